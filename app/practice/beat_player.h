#pragma once

#include <QAudioDevice>
#include <QObject>
#include <QTimer>

#include <memory>

class QAudioSink;

// Plays the metronome on an audio output: the sound device pulls the generated beat
// (pull mode), so the beat keeps the device's own clock and no timer sets its time.
// `beat` follows what the device has played, for the visual pulse.
class BeatPlayer final : public QObject {
    Q_OBJECT
public:
    explicit BeatPlayer(QAudioDevice output, QObject *parent = nullptr);
    ~BeatPlayer() override;

    [[nodiscard]] bool playing() const { return m_sink != nullptr; }
    // Starts over at `perMinute`, the first beat at once.
    void start(int perMinute);
    void stop();
    // The next beat comes at the new tempo; ignored while stopped.
    void setPerMinute(int perMinute);

Q_SIGNALS:
    // Beat `index` (from 0) has been played.
    void beat(qint64 index);
    // The output could not be opened or failed while playing; the player has stopped.
    void failed(const QString &message);

private:
    class Stream;

    void _follow();

    QAudioDevice m_output;
    std::unique_ptr<Stream> m_stream;
    std::unique_ptr<QAudioSink> m_sink;
    QTimer m_follow;
    qint64 m_beatsShown = 0;
};
