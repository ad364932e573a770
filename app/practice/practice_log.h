#pragma once

#include "app/core/one_shot.h"
#include "app/data/practice_record.h"

#include <QDate>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

class LocalStore;

// Sessions and minutes of one week.
struct PracticeWeek final {
    int sessions = 0;
    int minutes = 0;
    bool operator==(const PracticeWeek &) const = default;
};

// The learner's practice sessions, kept in the account's store after each one. The
// study page and the floating assistant share one log. No widget code.
class PracticeLog final : public QObject {
    Q_OBJECT
public:
    // `today` is the learner's day, in the calendar the review counts in.
    using Today = std::function<QDate()>;

    PracticeLog(std::shared_ptr<LocalStore> store, Today today, QObject *parent = nullptr);

    // Reads the saved sessions, once; adding waits for it.
    QCoro::Task<> load();
    [[nodiscard]] bool loaded() const { return m_loaded.given(); }
    // Why the sessions could not be read or saved; empty when all is well.
    [[nodiscard]] const QString &notice() const { return m_notice; }
    [[nodiscard]] const std::vector<PracticeRecord> &sessions() const { return m_sessions; }
    // The sessions of the week (Monday to Sunday) that holds today.
    [[nodiscard]] PracticeWeek thisWeek() const;

    // Keeps a session practised today; the task ends with the save.
    QCoro::Task<> add(QString technique, int perMinute, int minutes);

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<LocalStore> m_store;
    Today m_today;
    std::vector<PracticeRecord> m_sessions;
    QString m_notice;
    bool m_loading = false;
    OneShot<> m_loaded;
};
