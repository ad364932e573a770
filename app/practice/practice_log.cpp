/*
 * Keeps the learner's practice sessions in memory and in the store, through two coroutines. load()
 * reads the store once, add() waits for that before it appends a session and saves the whole list,
 * and thisWeek() counts from memory. After a wait, a QPointer tells whether the log still exists
 * before its members are touched.
 */
#include "app/practice/practice_log.h"

#include "app/core/failures.h"
#include "app/data/storage.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace {

// Outside the coroutines: QStringLiteral does not compile in some coroutine bodies.
QString loadNotice(const std::exception_ptr &failure)
{
    return QStringLiteral("练习记录无法读取（%1），为保护原记录，新的练习不会保存。")
        .arg(failureText(failure));
}

QString saveNotice(const std::exception_ptr &failure)
{
    return QStringLiteral("练习记录未能保存：") + failureText(failure);
}

} // namespace

PracticeLog::PracticeLog(std::shared_ptr<LocalStore> store, Today today, QObject *parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_today(std::move(today))
{
}

QCoro::Task<> PracticeLog::load()
{
    // m_loading stays set after the first call, even when the read failed, so later callers only
    // wait for m_loaded.
    if (m_loading) {
        co_await m_loaded;
        co_return;
    }
    m_loading = true;
    const QPointer<PracticeLog> self(this);
    OneShot<> loaded = m_loaded; // given even when the log is gone by then
    std::vector<PracticeRecord> sessions;
    QString notice;
    try {
        auto reading = m_store->loadPractice();
        sessions = co_await reading;
    } catch (...) {
        notice = loadNotice(std::current_exception());
    }
    if (self) {
        m_sessions = std::move(sessions);
        m_notice = notice;
    }
    loaded.give();
    if (self)
        Q_EMIT changed();
}

PracticeWeek PracticeLog::thisWeek() const
{
    const QDate today = m_today();
    // Qt counts Monday as 1 and Sunday as 7: on a Wednesday (3) this goes back 2 days, on a Sunday
    // 6.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    PracticeWeek week;
    for (const PracticeRecord &session : m_sessions) {
        if (session.date >= monday && session.date <= today) {
            week.sessions += 1;
            week.minutes += session.minutes;
        }
    }
    return week;
}

QCoro::Task<> PracticeLog::add(QString technique, int perMinute, int minutes)
{
    const QPointer<PracticeLog> self(this);
    auto loading = load();
    co_await loading;
    if (!self)
        co_return;
    // The session is added and announced before the save, so a failed save leaves it in sessions()
    // with a notice.
    m_sessions.push_back(PracticeRecord { m_today(), std::move(technique), perMinute, minutes });
    Q_EMIT changed();
    try {
        auto saving = m_store->savePractice(m_sessions);
        co_await saving;
    } catch (...) {
        if (self) {
            m_notice = saveNotice(std::current_exception());
            Q_EMIT changed();
        }
    }
}
