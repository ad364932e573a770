// Part of the voice module: the metronome through QtMultimedia, loaded by the app library
// with the first practice beat (systemBeatOutput).

#include "app/practice/native/beat_player.h"

#include "app/practice/beat_generator.h"
#include "app/practice/system_beat_output.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include <type_traits>

namespace {

// The output's own rate and channels, in 16-bit samples: nothing converts the beat.
QAudioFormat beatFormat(const QAudioDevice &output)
{
    QAudioFormat format = output.preferredFormat();
    format.setSampleFormat(QAudioFormat::Int16);
    if (!output.isFormatSupported(format) || format.sampleRate() <= 0 || format.channelCount() <= 0) {
        format.setSampleRate(48000);
        format.setChannelCount(2);
    }
    return format;
}

// Enough buffer that a busy window does not break the beat, little enough that a
// new tempo is heard soon.
constexpr int bufferMilliseconds = 120;

QString playFailure()
{
    return QStringLiteral("无法播放节拍声，请检查扬声器或耳机");
}

} // namespace

// The beat as a endless read-only stream of samples.
class BeatPlayer::Stream final : public QIODevice {
public:
    Stream(const QAudioFormat &format, int perMinute)
        : m_generator(format.sampleRate(), format.channelCount(), perMinute)
        , m_frameBytes(format.bytesPerFrame())
    {
    }

    [[nodiscard]] BeatGenerator &generator() { return m_generator; }
    [[nodiscard]] bool isSequential() const override { return true; }
    [[nodiscard]] qint64 bytesAvailable() const override
    {
        return qint64(m_frameBytes) * m_generator.sampleRate() + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char *data, qint64 size) override
    {
        const qint64 bytes = size - size % m_frameBytes;
        m_generator.render(std::span(reinterpret_cast<qint16 *>(data), std::size_t(bytes / 2)));
        return bytes;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    BeatGenerator m_generator;
    int m_frameBytes;
};

BeatPlayer::BeatPlayer(QAudioDevice output, QObject *parent)
    : BeatOutput(parent)
    , m_output(std::move(output))
{
    m_follow.setInterval(10);
    connect(&m_follow, &QTimer::timeout, this, &BeatPlayer::_follow);
}

BeatPlayer::~BeatPlayer()
{
    stop();
}

void BeatPlayer::start(int perMinute)
{
    stop();
    const QAudioFormat format = beatFormat(m_output);
    m_stream = std::make_unique<Stream>(format, perMinute);
    m_stream->open(QIODevice::ReadOnly);
    m_sink = std::make_unique<QAudioSink>(m_output, format);
    m_sink->setBufferSize(format.bytesForDuration(bufferMilliseconds * 1000));
    connect(m_sink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::StoppedState && m_sink && m_sink->error() != QAudio::NoError) {
            stop();
            Q_EMIT failed(playFailure());
        }
    });
    m_beatsShown = 0;
    m_sink->start(m_stream.get());
    if (!m_sink)
        return; // failed within the start, and said so
    if (m_sink->error() != QAudio::NoError) {
        stop();
        Q_EMIT failed(playFailure());
        return;
    }
    m_follow.start();
}

void BeatPlayer::stop()
{
    m_follow.stop();
    // Reset first: stopping the sink reports a state change that must find it gone.
    std::unique_ptr<QAudioSink> sink = std::move(m_sink);
    if (sink)
        sink->stop();
    sink.reset();
    m_stream.reset();
}

void BeatPlayer::setPerMinute(int perMinute)
{
    if (m_stream)
        m_stream->generator().setPerMinute(perMinute);
}

void BeatPlayer::_follow()
{
    const BeatGenerator &generator = m_stream->generator();
    const qint64 played = m_sink->processedUSecs() * generator.sampleRate() / 1000000;
    const qint64 beats = generator.beatsBefore(played + 1);
    if (beats > m_beatsShown) {
        m_beatsShown = beats;
        Q_EMIT beat(beats - 1);
    }
}

namespace {

// The output named `id`, or the default one when none is named or it is gone.
QAudioDevice outputById(const QString &id)
{
    if (!id.isEmpty()) {
        for (const QAudioDevice &output : QMediaDevices::audioOutputs()) {
            if (output.id() == id.toUtf8())
                return output;
        }
    }
    return QMediaDevices::defaultAudioOutput();
}

} // namespace

extern "C" Q_DECL_EXPORT BeatOutput *palmcraftNativeBeatOutput(const QString &outputId)
{
    static_assert(std::is_same_v<decltype(&palmcraftNativeBeatOutput), MakeBeatOutput>);
    return new BeatPlayer(outputById(outputId));
}
