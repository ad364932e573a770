#pragma once

#include "app/core/audio_level.h"

#include <QWidget>

// A thin bar showing how loud the microphone is: the loudness (RMS) as a filled
// track from -60 dBFS to full scale, the buffer's peak as a mark on it, and red
// once the peak nears clipping.
class LevelMeter final : public QWidget {
    Q_OBJECT
public:
    explicit LevelMeter(QWidget *parent = nullptr);

    void setLevel(AudioLevel level);
    [[nodiscard]] const AudioLevel &level() const { return m_level; }
    // The share of the track that the loudness fills, 0 to 1.
    [[nodiscard]] double fill() const;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AudioLevel m_level;
};
