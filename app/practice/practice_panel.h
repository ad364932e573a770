#pragma once

#include "app/practice/practice_rate.h"

#include <QAudioDevice>
#include <QDialog>

#include <chrono>

class BeatPlayer;
class BeatPulse;
class PracticeLog;
class PracticeSession;
class QButtonGroup;
class QLabel;
class QPushButton;
class QSpinBox;

// "按此节律练习": the technique and the textbook's sentence, a pulse on every beat
// heard, the tempo, the length and the time left, and start and stop.
class PracticePanel final : public QDialog {
    Q_OBJECT
public:
    // The beat plays on `output`; `minute` as for PracticeSession.
    PracticePanel(PracticeRate rate, PracticeLog &log, QAudioDevice output, QWidget *parent = nullptr,
        std::chrono::milliseconds minute = std::chrono::minutes(1));

    [[nodiscard]] PracticeSession &session() const { return *m_session; }
    [[nodiscard]] BeatPlayer &player() const { return *m_player; }

private:
    [[nodiscard]] QWidget *rateRow();
    [[nodiscard]] QWidget *lengthRow();
    void render();

    PracticeSession *m_session;
    BeatPlayer *m_player;
    BeatPulse *m_pulse;
    QSpinBox *m_tempo;
    QButtonGroup *m_lengths;
    QLabel *m_left;
    QLabel *m_notice;
    QPushButton *m_start;
};
