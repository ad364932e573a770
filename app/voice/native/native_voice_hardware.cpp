// The voice module: the sound hardware through QtMultimedia, loaded by the app library
// with the first voice (systemVoiceHardware).

#include "app/voice/native_voice_hardware.h"

#include "app/core/failures.h"
#include "app/platform/microphone_permission.h"
#include "app/voice/wav.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QBuffer>
#include <QIODevice>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>

#include <utility>

namespace {

// Qt's PulseAudio back end runs the event loop inside a sink's destructor; deleted
// from the event loop instead, a sink or source cannot run other code in the middle
// of one of ours.
struct DeleteLater final {
    void operator()(QObject *object) const { object->deleteLater(); }
};
template<typename Object> using LaterPtr = std::unique_ptr<Object, DeleteLater>;

constexpr std::chrono::milliseconds deviceCheckInterval(250);
// How often a play that the sink has taken whole looks whether it has sounded.
constexpr std::chrono::milliseconds endCheckInterval(10);

QString noPermission()
{
    return QStringLiteral("未获得麦克风许可，请在系统设置中允许，或继续打字。");
}

QString noMicrophone()
{
    return QStringLiteral("未找到麦克风，请连接设备，或继续打字。");
}

QString microphoneGone()
{
    return QStringLiteral("所选麦克风已断开，请重新选择，或继续打字。");
}

std::exception_ptr playbackTimeout()
{
    return std::make_exception_ptr(TimeoutFailure(QStringLiteral("语音播放超时。")));
}

// 16-bit mono 16 kHz. QtMultimedia has no switches for gain control, echo
// cancellation or noise suppression, so none of them is ever on: the recogniser
// gets the microphone's own signal.
QAudioFormat speechFormat()
{
    QAudioFormat format;
    format.setSampleRate(speechAudio::sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

QList<AudioDevice> listed(const QList<QAudioDevice> &devices)
{
    QList<AudioDevice> result;
    for (const QAudioDevice &device : devices)
        result.append(AudioDevice { QString::fromUtf8(device.id()), device.description() });
    return result;
}

// A null device when none has this id.
QAudioDevice byId(const QList<QAudioDevice> &devices, const QByteArray &id)
{
    for (const QAudioDevice &device : devices) {
        if (device.id() == id)
            return device;
    }
    return {};
}

QAudioDevice inputById(const QByteArray &id)
{
    return byId(QMediaDevices::audioInputs(), id);
}

// The wanted input, or the system default. Qt's PulseAudio back end waits forever for
// a device that does not exist, so one that has gone since it was listed fails here.
QAudioDevice chosenInput(const std::optional<AudioInputDevice> &wanted)
{
    if (!wanted)
        return QMediaDevices::defaultAudioInput();
    const QAudioDevice input = inputById(wanted->id.toUtf8());
    if (input.isNull())
        throw InputFailure(microphoneGone());
    return input;
}

// The wanted output, or the system default; one that has gone fails, as an input does.
QAudioDevice chosenOutput(const std::optional<AudioOutputDevice> &wanted)
{
    const QAudioDevice output = wanted ? byId(QMediaDevices::audioOutputs(), wanted->id.toUtf8())
                                       : QMediaDevices::defaultAudioOutput();
    if (output.isNull())
        throw StateFailure(wanted ? QStringLiteral("所选扬声器已断开，请重新选择。")
                                  : QStringLiteral("未找到扬声器或耳机，无法朗读。"));
    return output;
}

struct SinkAudio final {
    QAudioFormat format;
    QByteArray samples;
};

// The file's own rate and channels; 24-bit samples, which QAudioFormat lacks, widen to 32.
SinkAudio sinkAudio(const WavAudio &audio)
{
    SinkAudio result { {}, audio.data };
    result.format.setSampleRate(audio.sampleRate);
    result.format.setChannelCount(audio.channels);
    if (audio.samples == WavAudio::Samples::floatingPoint) {
        result.format.setSampleFormat(QAudioFormat::Float);
        return result;
    }
    switch (audio.bitsPerSample) {
    case 8:
        result.format.setSampleFormat(QAudioFormat::UInt8);
        return result;
    case 16:
        result.format.setSampleFormat(QAudioFormat::Int16);
        return result;
    case 24: {
        result.format.setSampleFormat(QAudioFormat::Int32);
        const qsizetype samples = audio.data.size() / 3;
        result.samples = QByteArray(samples * 4, '\0');
        for (qsizetype index = 0; index < samples; ++index)
            std::copy_n(audio.data.constData() + index * 3, 3, result.samples.data() + index * 4 + 1);
        return result;
    }
    default:
        result.format.setSampleFormat(QAudioFormat::Int32);
        return result;
    }
}

} // namespace

// One capture at a time from a QAudioSource in push mode, handed out as an AudioCapture
// that the caller owns; this side keeps only a guarded pointer to it.
class NativeVoiceHardware::Recorder final {
public:
    Recorder()
    {
        // Where the platform reports device changes, a removed microphone shows at once.
        QObject::connect(
            &m_devices, &QMediaDevices::audioInputsChanged, &m_devices, [this] { _checkDevice(); });
    }
    // Releases the device without a word to the capture: its owner is going away too.
    ~Recorder() { _close(); }
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    [[nodiscard]] std::unique_ptr<AudioCapture> start(const QAudioDevice &device)
    {
        if (!device.isFormatSupported(speechFormat()))
            throw InputFailure(
                QStringLiteral("这个麦克风不支持 16 kHz 单声道录音，请换一个设备，或继续打字。"));
        _finish(std::nullopt);

        LaterPtr<QAudioSource> source(new QAudioSource(device, speechFormat()));
        QIODevice *input = source->start();
        if (!input || source->error() != QAudio::NoError) {
            source->stop();
            throw StateFailure(QStringLiteral("麦克风无法开始录音，请检查设备，或继续打字。"));
        }
        auto capture = std::make_unique<AudioCapture>();
        m_subscriptions = std::make_unique<QObject>();
        QObject::connect(input, &QIODevice::readyRead, m_subscriptions.get(), [this] { _read(); });
        QObject::connect(
            source.get(), &QAudioSource::stateChanged, m_subscriptions.get(), [this](QAudio::State state) {
                if (state == QAudio::StoppedState && m_source->error() != QAudio::NoError)
                    _finish(QStringLiteral("麦克风出错，录音中止。"));
            });
        // PulseAudio moves the stream of a removed source to another one and Qt 6.4 tells
        // nobody, so a capture also looks for its device a few times a second.
        auto *deviceCheck = new QTimer(m_subscriptions.get());
        QObject::connect(deviceCheck, &QTimer::timeout, m_subscriptions.get(), [this] { _checkDevice(); });
        deviceCheck->start(deviceCheckInterval);
        // Nobody listens any more: the microphone is free for others.
        QObject::connect(capture.get(), &QObject::destroyed, m_subscriptions.get(), [this] { _close(); });
        m_source = std::move(source);
        m_input = input;
        m_capture = capture.get();
        m_deviceId = device.id();
        return capture;
    }

    // Ends the capture; what the device has delivered so far goes out first when kept.
    void stop(bool keepTheRest)
    {
        if (keepTheRest && m_capture && m_input) {
            const QByteArray rest = m_input->readAll();
            if (!rest.isEmpty())
                Q_EMIT m_capture->chunk(rest);
        }
        _finish(std::nullopt);
    }

private:
    void _read()
    {
        const QByteArray pcm = m_input ? m_input->readAll() : QByteArray();
        if (!pcm.isEmpty() && m_capture)
            Q_EMIT m_capture->chunk(pcm);
    }

    void _checkDevice()
    {
        if (m_capture && inputById(m_deviceId).isNull())
            _finish(microphoneGone());
    }

    // Closes the capture with `ended`, or with `failed` and the reason. The signal goes
    // last: its receiver may start another capture or release the adapter.
    void _finish(std::optional<QString> failure)
    {
        const QPointer<AudioCapture> capture = std::exchange(m_capture, nullptr);
        _close();
        if (!capture)
            return;
        if (failure)
            Q_EMIT capture->failed(*failure);
        else
            Q_EMIT capture->ended();
    }

    void _close()
    {
        m_subscriptions.reset();
        if (m_source)
            m_source->stop();
        m_source.reset();
        m_input = nullptr;
        m_capture = nullptr;
        m_deviceId.clear();
    }

    QMediaDevices m_devices;
    LaterPtr<QAudioSource> m_source;
    QPointer<QIODevice> m_input; // the source's own, gone when it stops
    QPointer<AudioCapture> m_capture;
    QByteArray m_deviceId;
    std::unique_ptr<QObject> m_subscriptions; // the connections of the running capture
};

// Plays one WAV at a time on the chosen output, in the file's own format, from memory.
class NativeVoiceHardware::Player final {
public:
    Player() = default;
    ~Player() { _release(); }
    Player(const Player &) = delete;
    Player &operator=(const Player &) = delete;

    // Starts the file as play `generation`; `end` is given nothing once it has played out, or the failure
    // when the output breaks. A file that cannot be decoded or started throws.
    void start(
        const QByteArray &wav, const QAudioDevice &output, qint64 generation, OneShot<std::exception_ptr> end)
    {
        const SinkAudio audio = sinkAudio(readWav(wav));
        if (!output.isFormatSupported(audio.format))
            throw FormatFailure(QStringLiteral("这段语音的格式无法在本机播放。"));
        _release();

        m_sink.reset(new QAudioSink(output, audio.format));
        auto *buffer = new QBuffer(m_sink.get());
        buffer->setData(audio.samples);
        buffer->open(QIODevice::ReadOnly);
        m_subscriptions = std::make_unique<QObject>();
        m_generation = generation;
        // Idle with the whole buffer read only means that the sink has taken the last
        // sample. The end is when the sink has also played the file's length: PulseAudio
        // goes idle as soon as the sound server holds the rest (up to the stream's whole
        // latency), and its processed time then runs on to the file's length. Windows
        // goes idle once played out and counts what it was given, so both read the same.
        const qint64 length = audio.format.durationForBytes(audio.samples.size());
        auto *playing = new QTimer(m_subscriptions.get());
        const auto checkEnd
            = [sink = QPointer<QAudioSink>(m_sink.get()), buffer, end, playing, length]() mutable {
                  if (!sink)
                      return;
                  if (sink->state() == QAudio::StoppedState && sink->error() != QAudio::NoError) {
                      end.give(std::make_exception_ptr(StateFailure(QStringLiteral("语音播放中断。"))));
                  } else if (sink->state() == QAudio::IdleState && buffer->atEnd()) {
                      if (sink->processedUSecs() >= length)
                          end.give(nullptr);
                      else if (!playing->isActive())
                          playing->start(endCheckInterval);
                  }
              };
        QObject::connect(m_sink.get(), &QAudioSink::stateChanged, m_subscriptions.get(), checkEnd);
        QObject::connect(playing, &QTimer::timeout, m_subscriptions.get(), checkEnd);
        m_sink->start(buffer);
        if (m_sink->error() != QAudio::NoError)
            throw StateFailure(QStringLiteral("语音无法开始播放。"));
    }

    // Drops the connections of that play, unless a newer play has its own by now.
    void unsubscribe(qint64 generation)
    {
        if (generation == m_generation)
            m_subscriptions.reset();
    }

    void stop()
    {
        if (m_sink)
            m_sink->stop();
    }

private:
    void _release()
    {
        m_subscriptions.reset();
        stop();
        m_sink.reset();
    }

    LaterPtr<QAudioSink> m_sink; // owns the buffer it reads
    std::unique_ptr<QObject> m_subscriptions; // the connections of the current play
    qint64 m_generation = 0; // the play they belong to
};

NativeVoiceHardware::NativeVoiceHardware(std::chrono::milliseconds playbackLimit)
    : m_playbackLimit(playbackLimit)
{
}

NativeVoiceHardware::~NativeVoiceHardware()
{
    // A play still waiting returns, from the event loop, once this object is gone.
    if (m_pendingPlayback)
        m_pendingPlayback->end.give(nullptr);
}

void NativeVoiceHardware::_ensureRecorder()
{
    if (!m_recorder)
        m_recorder = std::make_unique<Recorder>();
}

QCoro::Task<QList<AudioInputDevice>> NativeVoiceHardware::listInputDevices()
{
    _ensureRecorder();
    co_return listed(QMediaDevices::audioInputs());
}

QCoro::Task<QList<AudioOutputDevice>> NativeVoiceHardware::listOutputDevices()
{
    co_return listed(QMediaDevices::audioOutputs());
}

QCoro::Task<std::unique_ptr<AudioCapture>> NativeVoiceHardware::record(std::optional<AudioInputDevice> device)
{
    _ensureRecorder();
    if (!microphoneAllowed())
        throw InputFailure(noPermission());
    if (QMediaDevices::audioInputs().isEmpty())
        throw InputFailure(noMicrophone());
    co_return m_recorder->start(chosenInput(device));
}

QCoro::Task<> NativeVoiceHardware::stopRecording()
{
    if (m_recorder)
        m_recorder->stop(true);
    co_return;
}

QCoro::Task<> NativeVoiceHardware::cancelRecording()
{
    if (m_recorder)
        m_recorder->stop(false);
    co_return;
}

QCoro::Task<> NativeVoiceHardware::play(QByteArray wav, std::optional<AudioOutputDevice> device)
{
    if (!m_player)
        m_player = std::make_unique<Player>();
    const qint64 generation = ++m_playbackGeneration;
    OneShot<std::exception_ptr> end;
    m_pendingPlayback = PendingPlayback { generation, end };
    const std::weak_ptr<int> alive = m_alive;

    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [end]() mutable { end.give(playbackTimeout()); });
    std::exception_ptr failure;
    try {
        m_player->start(wav, chosenOutput(device), generation, end);
        limit.start(m_playbackLimit);
        failure = co_await end;
    } catch (...) {
        failure = std::current_exception();
    }

    if (!alive.expired()) {
        // A newer play or a stop owns the player now.
        if (failure && m_playbackGeneration == generation && m_player)
            m_player->stop();
        end.give(nullptr);
        if (m_player)
            m_player->unsubscribe(generation);
        if (m_pendingPlayback && m_pendingPlayback->generation == generation)
            m_pendingPlayback.reset();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> NativeVoiceHardware::stopPlayback()
{
    ++m_playbackGeneration;
    if (m_pendingPlayback)
        m_pendingPlayback->end.give(nullptr);
    if (m_player)
        m_player->stop();
    co_return;
}

QCoro::Task<> NativeVoiceHardware::dispose()
{
    auto stopping = stopPlayback();
    co_await stopping;
    m_player.reset();
    if (m_recorder)
        m_recorder->stop(false);
    m_recorder.reset();
}

extern "C" Q_DECL_EXPORT VoiceHardware *palmcraftNativeVoiceHardware()
{
    return new NativeVoiceHardware();
}
