#pragma once

#include "app/practice/practice_rate.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

#include <chrono>

class PracticeLog;

// One sitting at the metronome: the tempo (the answer's rate, or the learner's within
// 30–300), the length chosen, and the time left while it runs. A sitting that runs
// out, or is stopped after half a minute or more, is kept in the log. No widget code;
// the panel plays the beat while `running`.
class PracticeSession final : public QObject {
    Q_OBJECT
public:
    // `minute` is how long a minute lasts, so that a test waits a second, not minutes.
    PracticeSession(PracticeRate rate, PracticeLog &log,
        std::chrono::milliseconds minute = std::chrono::minutes(1), QObject *parent = nullptr);

    [[nodiscard]] const PracticeRate &rate() const { return m_rate; }
    [[nodiscard]] int perMinute() const { return m_perMinute; }
    // Kept within 30–300; takes effect at once, also while running.
    void setPerMinute(int perMinute);
    // The lengths offered: the answer's own first, then 1, 3 and 5 minutes.
    [[nodiscard]] QList<int> lengths() const;
    [[nodiscard]] int minutes() const { return m_minutes; }
    // Ignored while running.
    void setMinutes(int minutes);

    [[nodiscard]] bool running() const { return m_timer.isActive(); }
    [[nodiscard]] int secondsLeft() const;
    void start();
    void stop();

Q_SIGNALS:
    // Any change of tempo, length, running or the time left.
    void changed();

private:
    void _end(int minutes);
    [[nodiscard]] qint64 _secondsDone() const;

    PracticeRate m_rate;
    PracticeLog &m_log;
    std::chrono::milliseconds m_minute;
    int m_perMinute;
    int m_minutes;
    QElapsedTimer m_clock;
    QTimer m_timer;
};
