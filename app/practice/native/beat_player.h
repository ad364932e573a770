#pragma once

#include "app/practice/beat_output.h"

#include <QAudioDevice>
#include <QTimer>

#include <memory>

class QAudioSink;

// Plays the metronome on an audio output: the sound device pulls the generated beat
// (pull mode), so the beat keeps the device's own clock and no timer sets its time.
// `beat` follows what the device has played.
class BeatPlayer final : public BeatOutput {
    Q_OBJECT
public:
    explicit BeatPlayer(QAudioDevice output, QObject *parent = nullptr);
    ~BeatPlayer() override;

    [[nodiscard]] bool playing() const override { return m_sink != nullptr; }
    void start(int perMinute) override;
    void stop() override;
    void setPerMinute(int perMinute) override;

private:
    class Stream;

    void _follow();

    QAudioDevice m_output;
    std::unique_ptr<Stream> m_stream;
    std::unique_ptr<QAudioSink> m_sink;
    QTimer m_follow;
    qint64 m_beatsShown = 0;
};
