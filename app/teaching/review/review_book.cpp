/*
 * Keeps the review questions and the streak in memory and writes them to the store as a whole
 * after each change. collect and add wait for load first, while review does nothing until the book
 * is loaded. A change sets the item's next due time, emits changed and then saves, so views show
 * the new state before it is written. Store failures end up in m_notice instead of reaching the
 * caller. The coroutines hold a QPointer to the book, which may be destroyed while they wait.
 */
#include "app/teaching/review/review_book.h"

#include "app/core/failures.h"
#include "app/data/storage.h"
#include "app/teaching/review/card_source.h"
#include "app/teaching/review/review_schedule.h"
#include "app/teaching/review/review_streak.h"

#include <QCryptographicHash>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace {

// Outside the coroutines: QStringLiteral does not compile in some coroutine bodies.
QString loadNotice(const std::exception_ptr &failure)
{
    return QStringLiteral("复习记录无法读取（%1），为保护原记录，新的复习结果不会保存。")
        .arg(failureText(failure));
}

QString saveNotice(const std::exception_ptr &failure)
{
    return QStringLiteral("复习记录未能保存：") + failureText(failure);
}

// Gives review a task to return when there is nothing to save.
QCoro::Task<> nothing()
{
    co_return;
}

} // namespace

// The id comes from the turn's content: the first 16 of the 64 hex digits of a SHA-256 over its
// JSON. The same turn gets the same id in a later run, and any change to its JSON gives another.
QString turnIdOf(const StudyTurn &turn)
{
    const std::string text = turn.toJson().dump();
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(text.data(), qsizetype(text.size())), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex().left(16));
}

// Nothing for a quick answer or a lesson without a quiz. With an empty `answer` it also serves
// quizCard, which needs just the quiz's own texts.
std::optional<QuizAnswer> quizAnswerOf(const StudyTurn &turn, const QString &answer, bool right)
{
    const Lesson *lesson = turn.asLesson();
    const std::optional<Json> quiz = lesson ? lesson->quiz() : std::nullopt;
    if (!quiz)
        return std::nullopt;
    QuizAnswer quizAnswer;
    quizAnswer.turnId = turnIdOf(turn);
    quizAnswer.lessonTitle = lesson->title();
    quizAnswer.question = requireText(*quiz, "question");
    // Choices are kept when a quiz offers them; the lesson check does not require any.
    if (const Json &options = valueOrNull(*quiz, "options"); options.is_array()) {
        for (const Json &option : options) {
            if (option.is_string())
                quizAnswer.options.push_back(toQString(option.get_ref<const std::string &>()));
        }
    }
    quizAnswer.answer = answer.trimmed();
    quizAnswer.right = right;
    quizAnswer.feedback = requireText(*quiz, "answer");
    quizAnswer.sources = sourcesOf(*lesson, *quiz);
    return quizAnswer;
}

ReviewBook::ReviewBook(std::shared_ptr<LocalStore> store, Clock clock, QObject *parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_clock(std::move(clock))
{
}

QCoro::Task<> ReviewBook::load()
{
    // A caller that comes during or after the first load waits on m_loaded instead of reading
    // again. load leaves m_loading set, also after a failed read.
    if (m_loading) {
        co_await m_loaded;
        co_return;
    }
    m_loading = true;
    const QPointer<ReviewBook> self(this);
    OneShot<> loaded = m_loaded; // given even when the book is gone by then
    ReviewFile file;
    QString notice;
    try {
        auto reading = m_store->loadReview();
        file = co_await reading;
    } catch (...) {
        // `file` stays empty here, so the book opens without items but with a notice, and those
        // waiting still go on.
        notice = loadNotice(std::current_exception());
    }
    if (self) {
        // derived reads the items, so this must come before they are moved out on the next line.
        m_streak = file.streak ? file.streak : reviewStreak::derived(file.items);
        m_items = std::move(file.items);
        m_notice = notice;
    }
    // Given once the items are in place, so that whoever waits finds them. The book is checked
    // again afterwards, as code woken here could have deleted it.
    loaded.give();
    if (self)
        Q_EMIT changed();
}

std::vector<ReviewItem> ReviewBook::due() const
{
    // One reading of the clock for all items, so they are measured against the same moment.
    const QDateTime now = m_clock();
    std::vector<ReviewItem> due;
    std::copy_if(m_items.begin(), m_items.end(), std::back_inserter(due),
        [&now](const ReviewItem &item) { return reviewSchedule::isDue(item.due, now); });
    // Earliest due first, then the one answered longest ago; items equal in both keep their stored
    // order.
    std::stable_sort(due.begin(), due.end(), [](const ReviewItem &a, const ReviewItem &b) {
        return std::pair(a.due, a.answeredAt) < std::pair(b.due, b.answeredAt);
    });
    return due;
}

// The same test as in due, without copying the items.
int ReviewBook::dueCount() const
{
    const QDateTime now = m_clock();
    return int(std::count_if(m_items.begin(), m_items.end(),
        [&now](const ReviewItem &item) { return reviewSchedule::isDue(item.due, now); }));
}

QDate ReviewBook::today() const
{
    return reviewSchedule::beijingDay(m_clock());
}

// Records a quiz result. Answering the same turn's quiz again overwrites its item instead of
// adding a second one.
QCoro::Task<> ReviewBook::collect(QuizAnswer answer)
{
    const QPointer<ReviewBook> self(this);
    auto loading = load();
    co_await loading;
    if (!self)
        co_return;
    const QDateTime now = m_clock().toUTC();
    ReviewItem *item = _find(answer.turnId);
    if (!item) {
        m_items.push_back(ReviewItem {});
        // Taken after push_back, which may move the whole vector and leave older pointers
        // dangling.
        item = &m_items.back();
        item->turnId = answer.turnId;
    }
    item->lessonTitle = answer.lessonTitle;
    item->question = answer.question;
    item->options = answer.options;
    item->answer = answer.answer;
    item->correct = answer.right;
    item->feedback = answer.feedback;
    item->sources = answer.sources;
    item->answeredAt = now;
    // nullopt means no earlier step: the schedule starts anew even for a quiz that was in the book
    // already.
    const reviewSchedule::Slot slot = reviewSchedule::next(std::nullopt, answer.right, now);
    item->step = slot.step;
    item->due = slot.due;
    Q_EMIT changed();
    auto saving = _save();
    co_await saving;
}

QCoro::Task<> ReviewBook::add(ReviewItem card)
{
    const QPointer<ReviewBook> self(this);
    auto loading = load();
    co_await loading;
    // A card the book already holds keeps its progress: nothing is changed, announced or saved.
    if (!self || _find(card.key()))
        co_return;
    const QDateTime now = m_clock().toUTC();
    // Whatever the caller left in these fields is reset, since a new card has not been answered.
    // For the same reason its first slot is asked for with `false`.
    card.answer.clear();
    card.correct = false;
    card.answeredAt = now;
    card.reviews = 0;
    const reviewSchedule::Slot slot = reviewSchedule::next(std::nullopt, false, now);
    card.step = slot.step;
    card.due = slot.due;
    m_items.push_back(std::move(card));
    Q_EMIT changed();
    auto saving = _save();
    co_await saving;
}

// Not a coroutine: the question has moved when the call returns, so a view can
// show where it went.
QCoro::Task<> ReviewBook::review(const QString &key, const QString &answer, bool right)
{
    // Before loading is done, or for an unknown key, the call has no effect.
    ReviewItem *item = loaded() ? _find(key) : nullptr;
    if (!item)
        return nothing();
    const QDateTime now = m_clock().toUTC();
    // Works from the step the item is on now, so it has to run before item->step is overwritten
    // below.
    const reviewSchedule::Slot slot = reviewSchedule::next(item->step, right, now);
    item->answer = answer.trimmed();
    item->correct = right;
    item->answeredAt = now;
    item->reviews += 1;
    item->step = slot.step;
    item->due = slot.due;
    // Only a review moves the streak; collect and add leave it alone. The day is counted in
    // Beijing time, whatever the computer's time zone.
    m_streak = reviewStreak::after(m_streak, reviewSchedule::beijingDay(now));
    Q_EMIT changed();
    return _save();
}

// The pointer leads into m_items and holds only until the items next change.
const ReviewItem *ReviewBook::item(const QString &key) const
{
    const auto found = std::find_if(
        m_items.begin(), m_items.end(), [&key](const ReviewItem &item) { return item.key() == key; });
    return found == m_items.end() ? nullptr : &*found;
}

// The questions and the streak as they are now; writes of one store run in call order.
QCoro::Task<> ReviewBook::_save()
{
    const QPointer<ReviewBook> self(this);
    try {
        // Hands over copies, so a change made while this write is running does not alter it and
        // goes out with its own save.
        auto saving = m_store->saveReview(ReviewFile { m_items, m_streak });
        co_await saving;
    } catch (...) {
        // The task ends normally and the failure shows as a notice. The changes stay in memory,
        // and the next save includes them because it writes everything.
        if (self) {
            m_notice = saveNotice(std::current_exception());
            Q_EMIT changed();
        }
    }
}

// The writable twin of item. Do not keep the result across a push_back or a co_await, as the
// vector may have moved by then.
ReviewItem *ReviewBook::_find(const QString &key)
{
    const auto found = std::find_if(
        m_items.begin(), m_items.end(), [&key](const ReviewItem &item) { return item.key() == key; });
    return found == m_items.end() ? nullptr : &*found;
}
