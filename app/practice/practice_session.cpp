/*
 * Counts down one sitting: start() sets the clock and timer going, each tick announces the time
 * left or ends the sitting, and stop() ends it early. Both ways out pass through _end(), which
 * logs the minutes and emits changed(). The active timer is itself the running state, so no
 * separate flag has to match it.
 */
#include "app/practice/practice_session.h"

#include "app/practice/practice_log.h"

#include <algorithm>

namespace {

constexpr int defaultMinutes = 3;
constexpr std::array<int, 3> usualLengths { 1, 3, 5 };

} // namespace

PracticeSession::PracticeSession(
    PracticeRate rate, PracticeLog &log, std::chrono::milliseconds minute, QObject *parent)
    : QObject(parent)
    , m_rate(std::move(rate))
    , m_log(log)
    , m_minute(minute)
    , m_perMinute(std::clamp(m_rate.perMinute(), practiceRate::slowest, practiceRate::fastest))
    , m_minutes(m_rate.minutes.value_or(defaultMinutes))
{
    // The time left is read from the clock; the timer only refreshes it.
    m_timer.setInterval(std::max<qint64>(1, m_minute.count() / 240));
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (secondsLeft() <= 0)
            _end(m_minutes);
        else
            Q_EMIT changed();
    });
}

void PracticeSession::setPerMinute(int perMinute)
{
    perMinute = std::clamp(perMinute, practiceRate::slowest, practiceRate::fastest);
    if (perMinute == m_perMinute)
        return;
    m_perMinute = perMinute;
    Q_EMIT changed();
}

QList<int> PracticeSession::lengths() const
{
    QList<int> lengths;
    if (m_rate.minutes)
        lengths.append(*m_rate.minutes);
    // A length the text already gave is not repeated: 5 yields 5, 1, 3.
    for (int usual : usualLengths) {
        if (!lengths.contains(usual))
            lengths.append(usual);
    }
    return lengths;
}

void PracticeSession::setMinutes(int minutes)
{
    if (running() || minutes == m_minutes || minutes < 1 || minutes > practiceRate::longestMinutes)
        return;
    m_minutes = minutes;
    Q_EMIT changed();
}

int PracticeSession::secondsLeft() const
{
    // Only a running sitting reads the clock, so an idle one shows its full length.
    return int(std::max<qint64>(0, qint64(m_minutes) * 60 - (running() ? _secondsDone() : 0)));
}

void PracticeSession::start()
{
    if (running())
        return;
    m_clock.start();
    m_timer.start();
    Q_EMIT changed();
}

void PracticeSession::stop()
{
    if (!running())
        return;
    // To the nearest minute: a sitting of less than half a minute is not kept.
    _end(int((_secondsDone() + 30) / 60));
}

void PracticeSession::_end(int minutes)
{
    // Stopped first, so that listeners to changed() already find running() false.
    m_timer.stop();
    if (minutes > 0)
        m_log.add(m_rate.technique, m_perMinute, minutes);
    Q_EMIT changed();
}

qint64 PracticeSession::_secondsDone() const
{
    // Scaled to the length of m_minute: 90,500 ms give 90 when a minute is 60,000 ms, and 500 ms
    // give 30 when it is 1,000 ms.
    return m_clock.elapsed() * 60 / std::max<qint64>(1, m_minute.count());
}
