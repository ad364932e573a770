/*
 * Tests spaced review from end to end: quizzes and cards are collected in a ReviewBook, come back
 * when due, and move to a longer or shorter interval when marked. BookFixture loads a book from
 * prepared items, while PageFixture shows a whole study page with review attached. Both give the
 * book a clock that reads their now field, so a test moves time by assigning it. Widgets are found
 * by object name and clicked like a user would, and saved() reads the file through a new store.
 * Clock values are in UTC while due dates are Beijing days, so a new day starts at 16:00 UTC.
 */
#include "app/core/app_state.h"
#include "app/data/storage.h"
#include "app/teaching/review/card_dialog.h"
#include "app/teaching/review/review_book.h"
#include "app/teaching/review/review_button.h"
#include "app/teaching/review/review_card.h"
#include "app/teaching/review/review_streak.h"
#include "app/teaching/review/review_view.h"
#include "app/teaching/review/study_review.h"
#include "app/teaching/study_page/study_page.h"
#include "app/teaching/study_page/study_page_view.h"
#include "tests/support/fake_teaching_service.h"
#include "tests/support/sample_history.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// 10:00 on 10 March in Beijing.
const QDateTime morning(QDate(2026, 3, 10), QTime(2, 0), Qt::UTC);

// Makes a question as the book would have kept it. The id is worked into the question and the
// reference answer, so a test can tell whose text a card shows. It was answered at 09:00 in
// Beijing on the day before it is due, whatever its step, and reviews is left at its default, so
// it does not count as reviewed.
ReviewItem dueItem(const QString &turnId, int step, const QDate &due)
{
    ReviewItem item;
    item.turnId = turnId;
    item.lessonTitle = QStringLiteral("推拿手法");
    item.question = QStringLiteral("问题 ") + turnId;
    item.answer = QStringLiteral("上次的回答");
    item.feedback = QStringLiteral("参考答案 ") + turnId;
    item.answeredAt = QDateTime(due.addDays(-1), QTime(1, 0), Qt::UTC);
    item.step = step;
    item.due = due;
    return item;
}

// A book over a real store in a temporary folder, on a clock the test sets.
struct BookFixture {
    explicit BookFixture(const std::vector<ReviewItem> &items)
    {
        // The items go through the file: saved first, then loaded by the book. No streak is given
        // with them, so the book has to work one out from the items.
        QCoro::waitFor(store->saveReview({ items }));
        QCoro::waitFor(book.load());
    }

    // Uses a new store, so the result is what lies on disk and not what the book holds in memory.
    // After a click the save may still be under way, which is why callers wait with QTRY.
    [[nodiscard]] std::vector<ReviewItem> saved() const
    {
        LocalStore reopened(dir.path());
        return QCoro::waitFor(reopened.loadReview()).items;
    }

    // Declared in the order of need: the store takes its path from dir, and the book takes the
    // store and the clock.
    QTemporaryDir dir;
    std::shared_ptr<LocalStore> store = std::make_shared<LocalStore>(dir.path());
    QDateTime now = morning;
    // The clock holds a pointer to this fixture and reads now at each call, so the fixture must
    // stay where it was built.
    ReviewBook book { store, [this] { return now; } };
};

// A shown study page with its review, on a real store and the test's clock.
struct PageFixture {
    explicit PageFixture(std::vector<StudyTurn> history)
    {
        StudyPageInputs inputs;
        inputs.userId = QStringLiteral("learner-1");
        inputs.store = std::make_shared<LocalStore>(dir.path());
        inputs.history = std::move(history);
        inputs.service = std::make_unique<FakeTeachingService>(teaching);
        view = std::make_unique<StudyPageView>(std::make_unique<StudyPage>(std::move(inputs), state));
        // The book is made here, on the page's store; the fixture keeps a plain pointer to it that
        // is good only while the view lives.
        book = addReview(
            *view, [this] { return now; }, nullptr);
        view->resize(1280, 850);
        // Needed for the checks with isVisible(): Qt reports a child as visible only when its
        // parents are shown too.
        view->show();
    }

    // Gives null when no child has this name or when it is of another type, so a test should check
    // the result where the widget may be absent.
    template<typename Widget = QWidget> [[nodiscard]] Widget *find(const QString &key) const
    {
        return view->findChild<Widget *>(key);
    }

    // Answers the shown quiz, reveals the reference answer and marks the answer.
    void answerQuiz(const QString &text, bool right) const
    {
        // The text has to come first, since the mark buttons stay disabled without an answer.
        find<QTextEdit>(QStringLiteral("quiz-answer"))->setPlainText(text);
        // Clicked only while the marks are hidden, because a test may have revealed the reference
        // answer already.
        if (!find(QStringLiteral("quiz-grade"))->isVisible())
            find<QPushButton>(QStringLiteral("quiz-toggle"))->click();
        find<QPushButton>(right ? QStringLiteral("quiz-right") : QStringLiteral("quiz-wrong"))->click();
    }

    [[nodiscard]] std::vector<ReviewItem> saved() const
    {
        LocalStore reopened(dir.path());
        return QCoro::waitFor(reopened.loadReview()).items;
    }

    // The view is declared after the state and the folder it works with, so it is destroyed before
    // them.
    QTemporaryDir dir;
    std::shared_ptr<FakeTeaching> teaching = std::make_shared<FakeTeaching>();
    AppState state;
    QDateTime now = morning;
    std::unique_ptr<StudyPageView> view;
    ReviewBook *book = nullptr;
};

// The index is not checked, so it must lie inside the table of sample sentences.
QString sentence(int index)
{
    return QString::fromUtf8(sampleHistory::sentences[std::size_t(index)]);
}

QStringList idsOf(const std::vector<ReviewSource> &sources)
{
    QStringList ids;
    for (const ReviewSource &source : sources)
        ids.append(source.id);
    return ids;
}

// The keys in the order shown. For items from dueItem() the key is the turn id, so the result can
// be compared with the ids a test put in.
QStringList turnIdsOf(const ReviewView &view)
{
    QStringList ids;
    for (const ReviewCard *card : view.cards())
        ids.append(card->key());
    return ids;
}

} // namespace

class TestReview final : public QObject {
    Q_OBJECT

private slots:
    void quizAnsweredOnTheStudyPageIsCollected_data()
    {
        QTest::addColumn<bool>("right");
        QTest::newRow("right") << true;
        QTest::newRow("wrong") << false;
    }
    void quizAnsweredOnTheStudyPageIsCollected()
    {
        QFETCH(bool, right);
        const StudyTurn turn = sampleHistory::lessonTurn(1, 0);
        // The quiz belongs to the lesson at place 1; the quick turn before it shows that the id is
        // taken from the selected turn.
        PageFixture f({ sampleHistory::quickTurn(1, 0), turn });
        f.view->page().select(1);
        auto *mark = f.find<QPushButton>(QStringLiteral("quiz-right"));
        QVERIFY(!mark->isVisible()); // until the reference answer is shown
        f.find<QPushButton>(QStringLiteral("quiz-toggle"))->click();
        QVERIFY(mark->isVisible());
        QVERIFY(!mark->isEnabled()); // nothing to keep without an answer

        f.answerQuiz(QStringLiteral("  小鱼际  "), right);
        QVERIFY(f.find(QStringLiteral("quiz-grade-result"))->isVisible());
        // The mark is shown at once, but the file is written later, so the test waits for the item
        // to arrive.
        QTRY_COMPARE(f.saved().size(), std::size_t(1));
        const ReviewItem item = f.saved().front();
        QCOMPARE(item.turnId, turnIdOf(turn));
        QCOMPARE(item.lessonTitle, QStringLiteral("第1版 第0课 推拿手法"));
        QCOMPARE(item.question, QStringLiteral("滚法的着力部位是什么？"));
        // The spaces typed around the answer are not kept.
        QCOMPARE(item.answer, QStringLiteral("小鱼际"));
        QCOMPARE(item.correct, right);
        QCOMPARE(item.feedback, QStringLiteral("小鱼际掌背侧。"));
        QCOMPARE(item.answeredAt, morning);
        // Right or wrong, a newly collected question starts at the first step and is due on the
        // next Beijing day.
        QCOMPARE(item.step, 0);
        QCOMPARE(item.due, QDate(2026, 3, 11));

        // Not due today; from midnight in Beijing the header counts it.
        auto *button = f.find<ReviewButton>(QStringLiteral("review"));
        QVERIFY(button && !button->accessibleName().isEmpty());
        QVERIFY(!f.find(QStringLiteral("review-badge"))->isVisible());
        // 16:00 UTC on the 10th is midnight on the 11th in Beijing, the first moment at which the
        // question is due.
        f.now = QDateTime(QDate(2026, 3, 10), QTime(16, 0), Qt::UTC);
        // Assigning now tells nobody, so the button has to be asked to count again.
        button->render();
        auto *badge = f.find<QLabel>(QStringLiteral("review-badge"));
        QVERIFY(badge->isVisible());
        QCOMPARE(badge->text(), QStringLiteral("1"));
        QCOMPARE(button->accessibleName(), QStringLiteral("复习（1 题待复习）"));
    }

    // The same quiz answered again is one question, and a turn keeps its id through the history file.
    void sameQuizIsOneQuestion()
    {
        const StudyTurn turn = sampleHistory::lessonTurn(2, 3);
        PageFixture f({ turn, sampleHistory::quickTurn(2, 4) });
        f.view->page().select(0);
        f.answerQuiz(QStringLiteral("掌根"), true);
        // The first answer must be in the file before the second is given, or the check that it
        // was replaced would prove nothing.
        QTRY_COMPARE(f.saved().size(), std::size_t(1));
        f.view->page().select(1);
        f.view->page().select(0); // the quiz comes back unmarked
        // Now 12 March, so the new due date below is the 13th. It counts from the second answer,
        // not from the first.
        f.now = morning.addDays(2);
        f.answerQuiz(QStringLiteral("小鱼际"), false);
        // Waits for the answer to change. The number of items would not do, as it is 1 both before
        // and after.
        QTRY_COMPARE(f.saved().front().answer, QStringLiteral("小鱼际"));
        QCOMPARE(f.saved().size(), std::size_t(1));
        QCOMPARE(f.saved().front().correct, false);
        QCOMPARE(f.saved().front().due, QDate(2026, 3, 13));

        QTemporaryDir historyDir;
        LocalStore history(historyDir.path());
        // The id must come out the same from a turn read back from the file, or a quiz answered
        // after a restart would be collected a second time.
        QCoro::waitFor(history.saveHistory({ turn }));
        const std::vector<StudyTurn> reread = QCoro::waitFor(history.loadHistory());
        QCOMPARE(turnIdOf(reread.front()), turnIdOf(turn));
        // The neighbouring sample lesson must have an id of its own, or two quizzes would be
        // merged into one question.
        QVERIFY(turnIdOf(sampleHistory::lessonTurn(2, 4)) != turnIdOf(turn));
    }

    void viewListsDueQuestionsOnly()
    {
        BookFixture f({ dueItem(QStringLiteral("tomorrow"), 1, QDate(2026, 3, 11)),
            dueItem(QStringLiteral("today"), 0, QDate(2026, 3, 10)),
            dueItem(QStringLiteral("last-week"), 2, QDate(2026, 3, 3)) });
        ReviewView view(f.book, nullptr);
        // The longest overdue comes first, although it was saved last.
        QCOMPARE(turnIdsOf(view), (QStringList { QStringLiteral("last-week"), QStringLiteral("today") }));
        QVERIFY(!view.findChild<QLabel *>(QStringLiteral("review-empty")));

        // One second before midnight on the 9th in Beijing, so the question due on the 10th is not
        // listed yet.
        f.now = QDateTime(QDate(2026, 3, 9), QTime(15, 59, 59), Qt::UTC); // the evening before, in Beijing
        ReviewView earlier(f.book, nullptr);
        QCOMPARE(turnIdsOf(earlier), QStringList { QStringLiteral("last-week") });
    }

    // Nothing due: when the next question comes back, counted in Beijing days.
    void emptyViewSaysWhenTheNextComesBack_data()
    {
        QTest::addColumn<QList<QDate>>("dues");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("empty");
        QTest::addColumn<QString>("next");
        const QString none = QStringLiteral("暂无需要复习的题目");
        // Used when questions are kept but none is due; an empty book has its own text, which
        // tells how to fill it.
        QTest::newRow("nothing kept")
            << QList<QDate> {} << morning << QStringLiteral("还没有复习题")
            << QStringLiteral("核对讲解里的练习题，或在回答下点“加入复习”，做成复习卡片。");
        QTest::newRow("tomorrow") << QList<QDate> { QDate(2026, 3, 11) } << morning << none
                                  << QStringLiteral("下一题将于明天回来");
        // The later date comes first in the list, so the nearest due date has to be searched for
        // and not taken from the front.
        QTest::newRow("the first of several")
            << QList<QDate> { QDate(2026, 3, 25), QDate(2026, 3, 15) } << morning << none
            << QStringLiteral("下一题将于 周日 3月15日 回来");
        // 23:30 on 10 March in UTC is already the 11th in Beijing.
        QTest::newRow("after midnight in Beijing") << QList<QDate> { QDate(2026, 3, 12), QDate(2026, 3, 20) }
                                                   << QDateTime(QDate(2026, 3, 10), QTime(23, 30), Qt::UTC)
                                                   << none << QStringLiteral("下一题将于明天回来");
    }
    void emptyViewSaysWhenTheNextComesBack()
    {
        QFETCH(QList<QDate>, dues);
        QFETCH(QDateTime, now);
        QFETCH(QString, empty);
        QFETCH(QString, next);
        std::vector<ReviewItem> items;
        for (const QDate &due : dues)
            items.push_back(dueItem(due.toString(Qt::ISODate), 1, due));
        BookFixture f(items);
        // Set before the dialog is built, so that its texts are worked out for this day.
        f.now = now;
        ReviewDialog dialog(f.book, nullptr);
        dialog.show();
        QVERIFY(dialog.view()->cards().isEmpty());
        auto *emptyLine = dialog.findChild<QLabel *>(QStringLiteral("review-empty"));
        QVERIFY(emptyLine && emptyLine->isVisible());
        QCOMPARE(emptyLine->text(), empty);
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("review-next"))->text(), next);
    }

    // The week ahead and the streak follow the answers given in review and the days in Beijing.
    void weekAheadAndStreakFollowTheReviews()
    {
        // Today is the 10th, so tile 1 stands for the 11th and tile 7 for the 17th. q1 is due
        // today and belongs to no tile, and q4 on the 18th lies one day beyond the last.
        BookFixture f({ dueItem(QStringLiteral("q1"), 0, QDate(2026, 3, 10)),
            dueItem(QStringLiteral("q2"), 1, QDate(2026, 3, 11)),
            dueItem(QStringLiteral("q3"), 2, QDate(2026, 3, 17)),
            dueItem(QStringLiteral("q4"), 2, QDate(2026, 3, 18)) });
        ReviewDialog dialog(f.book, nullptr);
        dialog.show();
        // Looks the tile up anew at each call, so it shows the state after an answer even if the
        // tiles were rebuilt. The day must have a tile, as the result is used unchecked.
        const auto tile = [&dialog](int day) {
            return dialog.findChild<QWidget *>(QStringLiteral("review-plan-day-%1").arg(day))
                ->accessibleName();
        };
        QCOMPARE(tile(1), QStringLiteral("明天：1 题"));
        QCOMPARE(tile(2), QStringLiteral("周四 3月12日：无"));
        QCOMPARE(tile(7), QStringLiteral("周二 3月17日：1 题")); // the 18th is past the week
        auto *streak = dialog.findChild<QLabel *>(QStringLiteral("review-streak"));
        QCOMPARE(streak->text(), QStringLiteral("今天复习一题，开始连续复习"));

        // Right after one day: back in three, on the 13th.
        ReviewCard *card = dialog.view()->cards().front();
        card->findChild<QTextEdit *>(QStringLiteral("review-answer"))->setPlainText(QStringLiteral("回答"));
        card->findChild<QPushButton *>(QStringLiteral("review-reveal"))->click();
        card->findChild<QPushButton *>(QStringLiteral("review-right"))->click();
        // q1 moves from step 0 to step 1, which means three days: the 13th, so tile 3. The dialog
        // that is already open must follow.
        QCOMPARE(tile(3), QStringLiteral("周五 3月13日：1 题"));
        // Read through the label found before the answer, so the dialog has to change that label
        // and not put a new one in its place.
        QCOMPARE(streak->text(), QStringLiteral("已连续复习 1 天"));
        // The book made below loads from the store, so the review has to be in the file first.
        QTRY_VERIFY(f.saved().front().reviews == 1);

        // The next evening in Beijing (still the 11th in UTC before 16:00), the run stands
        // until a review, which makes two days; a day missed breaks it.
        f.now = QDateTime(QDate(2026, 3, 11), QTime(13, 0), Qt::UTC);
        // A second book on the same store stands for the next start of the program; what it knows
        // of the run comes from the file.
        ReviewBook next(f.store, [&f] { return f.now; });
        QCoro::waitFor(next.load());
        ReviewView view(next, nullptr);
        auto *line = view.findChild<QLabel *>(QStringLiteral("review-streak"));
        QCOMPARE(line->text(), QStringLiteral("已连续复习 1 天，今天复习后继续"));
        QCoro::waitFor(next.review(QStringLiteral("q2"), QStringLiteral("回答"), true));
        // q1 was reviewed on the 10th and q2 on the 11th, two Beijing days in a row.
        QCOMPARE(reviewStreak::shown(next.streak(), next.today()), 2);
        f.now = QDateTime(QDate(2026, 3, 12), QTime(16, 0), Qt::UTC); // the 13th in Beijing
        ReviewBook later(f.store, [&f] { return f.now; });
        QCoro::waitFor(later.load());
        // Loading leaves the stored run as it was, ending on the 11th with two days. Whether it
        // still counts is decided when it is shown.
        QCOMPARE(later.streak(), (std::optional<ReviewStreak>(ReviewStreak { QDate(2026, 3, 11), 2 })));
        // Nothing was reviewed on the 12th. Seen from the 13th the last day is neither today nor
        // yesterday, so the text invites a fresh start.
        QCOMPARE(ReviewView(later, nullptr).findChild<QLabel *>(QStringLiteral("review-streak"))->text(),
            QStringLiteral("今天复习一题，开始连续复习"));
    }

    // A file from before the streak: the run its last answers in review show.
    void earlierFileGivesItsStreak()
    {
        std::vector<ReviewItem> items { dueItem(QStringLiteral("a"), 1, QDate(2026, 3, 12)),
            dueItem(QStringLiteral("b"), 1, QDate(2026, 3, 13)),
            dueItem(QStringLiteral("never"), 0, QDate(2026, 3, 14)) };
        // The two reviewed answers are an hour apart, at 23:30 and 00:30 in Beijing, and so count
        // as two days.
        items[0].reviews = 1;
        items[0].answeredAt = QDateTime(QDate(2026, 3, 8), QTime(15, 30), Qt::UTC); // the 8th in Beijing
        items[1].reviews = 3;
        items[1].answeredAt = QDateTime(QDate(2026, 3, 8), QTime(16, 30), Qt::UTC); // the 9th in Beijing
        // This is 07:00 on the 10th in Beijing. If merely collecting a question counted, the run
        // would be three days and end on the 10th.
        items[2].answeredAt = QDateTime(QDate(2026, 3, 9), QTime(23, 0), Qt::UTC); // collected, not reviewed
        BookFixture f(items);
        QCOMPARE(f.book.streak(), (std::optional<ReviewStreak>(ReviewStreak { QDate(2026, 3, 9), 2 })));
        // Today is the 10th and the run ended yesterday, so it still stands.
        QCOMPARE(reviewStreak::shown(f.book.streak(), f.book.today()), 2);
    }

    // "加入复习" under an answer: picked sentences and the written front, or the lesson's quiz.
    void cardFromAnAnswer_data()
    {
        QTest::addColumn<bool>("lesson");
        QTest::addColumn<QStringList>("ticks");
        QTest::addColumn<bool>("quiz");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("back");
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<QString>("cited");
        // The boxes are ticked from the bottom up, but the back of the card must follow the order
        // of the lesson: sentences 0, 2 and 3, with their sources in the same order.
        QTest::newRow("lesson sentences")
            << true
            << QStringList { QStringLiteral("card-sentence-3-1"), QStringLiteral("card-sentence-1-2"),
                   QStringLiteral("card-sentence-1-0") }
            << false << QStringLiteral("一指禅推法和滚法各有什么要求？")
            << (QStringLiteral("（7920）") + sentence(0) + u'\n' + sentence(2) + u'\n' + sentence(3))
            << QStringList { QStringLiteral("e2"), QStringLiteral("e4"), QStringLiteral("e6") }
            << QStringLiteral("依据：推拿学 原PDF第102页起；推拿学 原PDF第106页起；推拿学 原PDF第110页起");
        // A quick answer brings no sources here, so the card in review must show no evidence line.
        QTest::newRow("quick answer sentence")
            << false << QStringList { QStringLiteral("card-sentence-0-1") } << false
            << QStringLiteral("揉法的频率是多少？") << sentence(2) << QStringList() << QString();
        // Nothing to tick or write: the front, the back and the source come from the quiz in the
        // lesson.
        QTest::newRow("lesson quiz") << true << QStringList() << true
                                     << QStringLiteral("滚法的着力部位是什么？")
                                     << QStringLiteral("小鱼际掌背侧。")
                                     << QStringList { QStringLiteral("e2") }
                                     << QStringLiteral("依据：推拿学 原PDF第102页起");
    }
    void cardFromAnAnswer()
    {
        QFETCH(bool, lesson);
        QFETCH(QStringList, ticks);
        QFETCH(bool, quiz);
        QFETCH(QString, question);
        QFETCH(QString, back);
        QFETCH(QStringList, sources);
        QFETCH(QString, cited);
        const StudyTurn turn = lesson ? sampleHistory::lessonTurn(1, 0) : sampleHistory::quickTurn(1, 0);
        PageFixture f({ turn });
        f.view->page().select(0);
        const QString key = lesson ? QStringLiteral("lesson") : QStringLiteral("quick");
        auto *add = f.find<QPushButton>(key + QStringLiteral("-add-review"));
        QVERIFY(add && add->isVisible());
        add->click();
        auto *dialog = f.find<CardDialog>(QStringLiteral("card"));
        QVERIFY(dialog && dialog->isVisible());
        auto *save = dialog->findChild<QPushButton *>(QStringLiteral("card-save"));
        // The choice of making the quiz into a card is offered for a lesson, while a quick answer
        // has no quiz to offer.
        QCOMPARE(bool(dialog->findChild<QPushButton *>(QStringLiteral("card-kind-quiz"))), lesson);
        QVERIFY(!save->isEnabled());
        if (quiz) {
            dialog->findChild<QPushButton *>(QStringLiteral("card-kind-quiz"))->click();
        } else {
            for (const QString &tick : ticks) {
                auto *box = dialog->findChild<QCheckBox *>(tick);
                QVERIFY2(box, qPrintable(tick));
                box->click();
            }
            // Ticked sentences give the back of the card alone, which is not enough to save it.
            QVERIFY(!save->isEnabled()); // a front still to write
            // The space put in front must be gone from the saved question.
            dialog->findChild<QLineEdit *>(QStringLiteral("card-front"))->setText(u' ' + question);
        }
        QVERIFY(save->isEnabled());
        save->click();

        QTRY_COMPARE(f.saved().size(), std::size_t(1));
        const ReviewItem card = f.saved().front();
        QCOMPARE(card.question, question);
        QCOMPARE(card.feedback, back);
        QCOMPARE(idsOf(card.sources), sources);
        QCOMPARE(card.turnId, turnIdOf(turn));
        // Both kinds keep the id of their turn, so this prefix is what tells a hand-made card from
        // the quiz. It also leaves room for cards beside the quiz of one turn.
        QCOMPARE(card.cardId.startsWith(QStringLiteral("card-")), !quiz);
        QCOMPARE(
            card.lessonTitle, lesson ? QStringLiteral("第1版 第0课 推拿手法") : QStringLiteral("揉法要点"));
        // A card has been added but not yet answered, so there is no answer to keep; answeredAt
        // holds the moment of adding, which the line in review shows as 3月10日.
        QVERIFY(card.answer.isEmpty());
        QCOMPARE(card.answeredAt, morning);
        QCOMPARE(card.step, 0);
        QCOMPARE(card.due, QDate(2026, 3, 11)); // the schedule of every question

        // Tomorrow in review: the front, then the back with its evidence.
        f.now = morning.addDays(1);
        // Works on the page's own book, one day later, when the card has become due.
        ReviewView view(*f.book, nullptr);
        QCOMPARE(view.cards().size(), qsizetype(1));
        ReviewCard *shown = view.cards().front();
        QCOMPARE(shown->findChild<QLabel *>(QStringLiteral("review-question"))->text(), question);
        QCOMPARE(shown->findChild<QLabel *>(QStringLiteral("review-source"))->text(),
            card.lessonTitle + QStringLiteral(" · 3月10日加入复习"));
        shown->findChild<QPushButton *>(QStringLiteral("review-reveal"))->click();
        QCOMPARE(shown->findChild<QLabel *>(QStringLiteral("review-feedback"))->text(), back);
        auto *evidence = shown->findChild<QLabel *>(QStringLiteral("review-sources"));
        // Without sources the label does not exist at all; a missing label is read as an empty
        // text to match the quick answer row.
        QCOMPARE(evidence ? evidence->text() : QString(), cited);

        // A quiz the book holds is not offered again.
        if (lesson) {
            // The old dialog has to be gone first, or the search by name below could find it
            // again.
            QTRY_VERIFY(!f.find<CardDialog>(QStringLiteral("card"))); // closed with its card
            add->click();
            auto *again = f.find<CardDialog>(QStringLiteral("card"));
            QVERIFY(again);
            // After the quiz was saved its choice disappears, whereas a card from sentences leaves
            // the quiz on offer.
            QCOMPARE(bool(again->findChild<QPushButton *>(QStringLiteral("card-kind-quiz"))), !quiz);
        }
    }

    void answeringMovesTheQuestion_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("right");
        QTest::addColumn<int>("nextStep");
        QTest::addColumn<int>("days");
        // The row names give the interval a question had before the answer. Steps 0 to 4 stand for
        // 1, 3, 7, 14 and 30 days. A right answer goes up one step and stays at the last; a wrong
        // one goes back to step 0 from anywhere, so step 2 becomes one day and not three.
        QTest::newRow("1 day, right") << 0 << true << 1 << 3;
        QTest::newRow("14 days, right") << 3 << true << 4 << 30;
        QTest::newRow("30 days, right") << 4 << true << 4 << 30;
        QTest::newRow("7 days, wrong") << 2 << false << 0 << 1;
    }
    void answeringMovesTheQuestion()
    {
        QFETCH(int, step);
        QFETCH(bool, right);
        QFETCH(int, nextStep);
        QFETCH(int, days);
        // q1 is a day overdue, so the new date shows whether it is counted from today or from the
        // old due date. q2 is there to remain after q1 is answered.
        BookFixture f({ dueItem(QStringLiteral("q1"), step, QDate(2026, 3, 9)),
            dueItem(QStringLiteral("q2"), 0, QDate(2026, 3, 10)) });
        ReviewDialog dialog(f.book, nullptr);
        dialog.show();
        ReviewCard *card = dialog.view()->cards().front();
        QCOMPARE(card->key(), QStringLiteral("q1"));
        auto *feedback = card->findChild<QLabel *>(QStringLiteral("review-feedback"));
        QVERIFY(!feedback->isVisible());
        card->findChild<QPushButton *>(QStringLiteral("review-reveal"))->click();
        QVERIFY(feedback->isVisible());
        QCOMPARE(feedback->text(), QStringLiteral("参考答案 q1"));
        auto *mark = card->findChild<QPushButton *>(
            right ? QStringLiteral("review-right") : QStringLiteral("review-wrong"));
        // Revealing the reference answer is not enough; the mark waits for a written answer as
        // well.
        QVERIFY(!mark->isEnabled());
        card->findChild<QTextEdit *>(QStringLiteral("review-answer"))
            ->setPlainText(QStringLiteral("这次的回答"));
        mark->click();

        // Counted from the day of the answer. With 30 days this is 9 April, so the text below has
        // to follow the change of month.
        const QDate due = QDate(2026, 3, 10).addDays(days);
        auto *result = card->findChild<QLabel *>(QStringLiteral("review-result"));
        // The answered card stays in the open dialog to show its next date, though the book no
        // longer counts it as due.
        QVERIFY(result->isVisible());
        QCOMPARE(result->text(),
            QStringLiteral("下次复习：%1月%2日（%3 天后）").arg(due.month()).arg(due.day()).arg(days));
        QCOMPARE(f.book.dueCount(), 1);
        QTRY_COMPARE(f.saved().front().reviews, 1);
        // The new answer, mark and time replace the old ones, while the reference answer is
        // carried over from the kept question.
        const ReviewItem saved = f.saved().front();
        QCOMPARE(saved.step, nextStep);
        QCOMPARE(saved.due, due);
        QCOMPARE(saved.answer, QStringLiteral("这次的回答"));
        QCOMPARE(saved.correct, right);
        QCOMPARE(saved.answeredAt, morning);
        QCOMPARE(saved.feedback, QStringLiteral("参考答案 q1")); // kept with the question

        ReviewView reopened(f.book, nullptr);
        // A view opened afresh lists what is still due, so q1 is gone.
        QCOMPARE(turnIdsOf(reopened), QStringList { QStringLiteral("q2") });
    }

    void newControlsAreNamed()
    {
        // One question must be due, since the card and its controls exist only then.
        BookFixture f({ dueItem(QStringLiteral("q1"), 0, QDate(2026, 3, 10)) });
        ReviewDialog dialog(f.book, nullptr);
        for (const char *key :
            { "review-item", "review-answer", "review-reveal", "review-right", "review-wrong", "review-close",
                "review-feedback", "review-streak", "review-plan", "review-plan-day-1" }) {
            QWidget *control = dialog.findChild<QWidget *>(QString::fromLatin1(key));
            // The key is the message on failure, which tells which of the names in the loop is
            // missing.
            QVERIFY2(control, key);
            QVERIFY2(!control->accessibleName().isEmpty(), key);
        }
        PageFixture page({ sampleHistory::lessonTurn(1, 0) });
        page.view->page().select(0);
        for (const char *key : { "review", "quiz-grade", "quiz-right", "quiz-wrong", "lesson-add-review" }) {
            QWidget *control = page.find(QString::fromLatin1(key));
            QVERIFY2(control, key);
            QVERIFY2(!control->accessibleName().isEmpty(), key);
        }
        // The card controls exist only while this dialog is open. They are searched for from the
        // view, so the dialog must be its child.
        page.find<QPushButton>(QStringLiteral("lesson-add-review"))->click();
        for (const char *key :
            { "card-kind-quiz", "card-front", "card-sentences", "card-sentence-0-0", "card-save" }) {
            QWidget *control = page.find(QString::fromLatin1(key));
            QVERIFY2(control, key);
            QVERIFY2(!control->accessibleName().isEmpty(), key);
        }
    }

    // A damaged file is not replaced by the answers of this session, and the view says why.
    void unreadableFileIsShownAndKept()
    {
        QTemporaryDir dir;
        auto store = std::make_shared<LocalStore>(dir.path());
        const QString file = store->path(QStringLiteral("review.json"));
        {
            // The inner block closes the file before the book loads, so the book meets the cut-off
            // text in full.
            QFile broken(file);
            QVERIFY(broken.open(QIODevice::WriteOnly));
            broken.write("{\"version\": 1, \"items\": [");
        }
        ReviewBook book(store, [] { return morning; });
        QCoro::waitFor(book.load());
        QVERIFY(book.notice().startsWith(QStringLiteral("复习记录无法读取")));
        ReviewView view(book, nullptr);
        // The view repeats the book's notice word for word, so the learner sees why the list is
        // empty.
        QVERIFY(view.findChild<QLabel *>(QStringLiteral("review-notice"))->text() == book.notice());

        const StudyTurn turn = sampleHistory::lessonTurn(1, 0);
        // quizAnswerOf() may have no result, so it can be used directly here only because a sample
        // lesson has a quiz.
        QCoro::waitFor(book.collect(*quizAnswerOf(turn, QStringLiteral("小鱼际"), true)));
        // The attempt to save is refused, and the notice changes from the failed reading to the
        // failed saving.
        QCOMPARE(book.notice(), QStringLiteral("复习记录未能保存：原复习记录损坏，已阻止覆盖"));
        QFile kept(file);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The damaged text is still there byte for byte, so it can yet be repaired by hand.
        QCOMPARE(kept.readAll(), QByteArray("{\"version\": 1, \"items\": ["));
    }
};

QTEST_MAIN(TestReview)
#include "test_review.moc"
