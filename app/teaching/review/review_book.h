#pragma once

#include "app/core/app_export.h"
#include "app/core/one_shot.h"
#include "app/data/models.h"
#include "app/data/review_record.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class LocalStore;

// What the learner did with a lesson's quiz on the study page.
struct QuizAnswer final {
    QString turnId;
    QString lessonTitle;
    QString question;
    std::vector<QString> options;
    QString answer;
    bool right = false;
    QString feedback; // the reference answer the learner compared theirs with
    std::vector<ReviewSource> sources; // the evidence the quiz cites
};

// A turn's own id: the same turn, saved and read again, keeps it.
[[nodiscard]] QString turnIdOf(const StudyTurn &turn);
// The quiz of `turn` answered with `answer`; none when the turn holds no quiz.
[[nodiscard]] std::optional<QuizAnswer> quizAnswerOf(
    const StudyTurn &turn, const QString &answer, bool right);

// The learner's review questions: collected from answered quizzes and the cards
// the learner makes, due again on the review schedule, kept in the account's store
// after every change with the run of days reviewed. No widget code; the header
// button and the review view render from `changed`.
class APP_EXPORT ReviewBook final : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    ReviewBook(std::shared_ptr<LocalStore> store, Clock clock, QObject *parent = nullptr);

    // Reads the saved questions, once; collecting and reviewing wait for it.
    QCoro::Task<> load();
    [[nodiscard]] bool loaded() const { return m_loaded.given(); }
    // Why the questions could not be read or saved; empty when all is well.
    [[nodiscard]] const QString &notice() const { return m_notice; }
    [[nodiscard]] const std::vector<ReviewItem> &items() const { return m_items; }
    // The questions due now, the longest waiting first.
    [[nodiscard]] std::vector<ReviewItem> due() const;
    [[nodiscard]] int dueCount() const;
    // The day in Beijing on the book's clock.
    [[nodiscard]] QDate today() const;
    // The run of days with answers given in review (reviewStreak::shown tells its days today).
    [[nodiscard]] const std::optional<ReviewStreak> &streak() const { return m_streak; }

    // Keeps an answered quiz, due after the first interval; a quiz kept before
    // starts over with this answer.
    QCoro::Task<> collect(QuizAnswer answer);
    // Keeps a card made from an answer (madeCard, quizCard), due after the first
    // interval from now; nothing for an item the book already holds.
    QCoro::Task<> add(ReviewItem card);
    // An answer given in review moves the question along the schedule within the
    // call; the task ends with the save. Ignored before the load or for a question
    // the book does not hold.
    QCoro::Task<> review(const QString &key, const QString &answer, bool right);
    // By ReviewItem::key.
    [[nodiscard]] const ReviewItem *item(const QString &key) const;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> _save();
    [[nodiscard]] ReviewItem *_find(const QString &key);

    std::shared_ptr<LocalStore> m_store;
    Clock m_clock;
    std::vector<ReviewItem> m_items;
    std::optional<ReviewStreak> m_streak;
    QString m_notice;
    bool m_loading = false;
    OneShot<> m_loaded;
};
