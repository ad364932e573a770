#pragma once

#include "app/practice/practice_rate.h"

#include <QDialog>

#include <chrono>
#include <memory>

class BeatOutput;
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
    // The beat plays on `output`, which the panel keeps; `minute` as for PracticeSession.
    PracticePanel(PracticeRate rate, PracticeLog &log, std::unique_ptr<BeatOutput> output,
        QWidget *parent = nullptr, std::chrono::milliseconds minute = std::chrono::minutes(1));

    [[nodiscard]] PracticeSession &session() const { return *m_session; }

private:
    [[nodiscard]] QWidget *rateRow();
    [[nodiscard]] QWidget *lengthRow();
    void render();

    PracticeSession *m_session;
    BeatOutput *m_output;
    BeatPulse *m_pulse;
    QSpinBox *m_tempo;
    QButtonGroup *m_lengths;
    QLabel *m_left;
    QLabel *m_notice;
    QPushButton *m_start;
};
