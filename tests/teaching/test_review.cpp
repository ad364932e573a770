#include "app/core/app_state.h"
#include "app/data/storage.h"
#include "app/teaching/review/review_book.h"
#include "app/teaching/review/review_button.h"
#include "app/teaching/review/review_card.h"
#include "app/teaching/review/review_view.h"
#include "app/teaching/review/study_review.h"
#include "app/teaching/study_page/study_page.h"
#include "app/teaching/study_page/study_page_view.h"
#include "tests/support/fake_teaching_service.h"
#include "tests/support/sample_history.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// 10:00 on 10 March in Beijing.
const QDateTime morning(QDate(2026, 3, 10), QTime(2, 0), Qt::UTC);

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
        QCoro::waitFor(store->saveReview(items));
        QCoro::waitFor(book.load());
    }

    [[nodiscard]] std::vector<ReviewItem> saved() const
    {
        LocalStore reopened(dir.path());
        return QCoro::waitFor(reopened.loadReview());
    }

    QTemporaryDir dir;
    std::shared_ptr<LocalStore> store = std::make_shared<LocalStore>(dir.path());
    QDateTime now = morning;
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
        book = addReview(
            *view, [this] { return now; }, nullptr);
        view->resize(1280, 850);
        view->show();
    }

    template<typename Widget = QWidget> [[nodiscard]] Widget *find(const QString &key) const
    {
        return view->findChild<Widget *>(key);
    }

    // Answers the shown quiz, reveals the reference answer and marks the answer.
    void answerQuiz(const QString &text, bool right) const
    {
        find<QTextEdit>(QStringLiteral("quiz-answer"))->setPlainText(text);
        if (!find(QStringLiteral("quiz-grade"))->isVisible())
            find<QPushButton>(QStringLiteral("quiz-toggle"))->click();
        find<QPushButton>(right ? QStringLiteral("quiz-right") : QStringLiteral("quiz-wrong"))->click();
    }

    [[nodiscard]] std::vector<ReviewItem> saved() const
    {
        LocalStore reopened(dir.path());
        return QCoro::waitFor(reopened.loadReview());
    }

    QTemporaryDir dir;
    std::shared_ptr<FakeTeaching> teaching = std::make_shared<FakeTeaching>();
    AppState state;
    QDateTime now = morning;
    std::unique_ptr<StudyPageView> view;
    ReviewBook *book = nullptr;
};

QStringList turnIdsOf(const ReviewView &view)
{
    QStringList ids;
    for (const ReviewCard *card : view.cards())
        ids.append(card->turnId());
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
        PageFixture f({ sampleHistory::quickTurn(1, 0), turn });
        f.view->page().select(1);
        auto *mark = f.find<QPushButton>(QStringLiteral("quiz-right"));
        QVERIFY(!mark->isVisible()); // until the reference answer is shown
        f.find<QPushButton>(QStringLiteral("quiz-toggle"))->click();
        QVERIFY(mark->isVisible());
        QVERIFY(!mark->isEnabled()); // nothing to keep without an answer

        f.answerQuiz(QStringLiteral("  小鱼际  "), right);
        QVERIFY(f.find(QStringLiteral("quiz-grade-result"))->isVisible());
        QTRY_COMPARE(f.saved().size(), std::size_t(1));
        const ReviewItem item = f.saved().front();
        QCOMPARE(item.turnId, turnIdOf(turn));
        QCOMPARE(item.lessonTitle, QStringLiteral("第1版 第0课 推拿手法"));
        QCOMPARE(item.question, QStringLiteral("滚法的着力部位是什么？"));
        QCOMPARE(item.answer, QStringLiteral("小鱼际"));
        QCOMPARE(item.correct, right);
        QCOMPARE(item.feedback, QStringLiteral("小鱼际掌背侧。"));
        QCOMPARE(item.answeredAt, morning);
        QCOMPARE(item.step, 0);
        QCOMPARE(item.due, QDate(2026, 3, 11));

        // Not due today; from midnight in Beijing the header counts it.
        auto *button = f.find<ReviewButton>(QStringLiteral("review"));
        QVERIFY(button && !button->accessibleName().isEmpty());
        QVERIFY(!f.find(QStringLiteral("review-badge"))->isVisible());
        f.now = QDateTime(QDate(2026, 3, 10), QTime(16, 0), Qt::UTC);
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
        QTRY_COMPARE(f.saved().size(), std::size_t(1));
        f.view->page().select(1);
        f.view->page().select(0); // the quiz comes back unmarked
        f.now = morning.addDays(2);
        f.answerQuiz(QStringLiteral("小鱼际"), false);
        QTRY_COMPARE(f.saved().front().answer, QStringLiteral("小鱼际"));
        QCOMPARE(f.saved().size(), std::size_t(1));
        QCOMPARE(f.saved().front().correct, false);
        QCOMPARE(f.saved().front().due, QDate(2026, 3, 13));

        QTemporaryDir historyDir;
        LocalStore history(historyDir.path());
        QCoro::waitFor(history.saveHistory({ turn }));
        const std::vector<StudyTurn> reread = QCoro::waitFor(history.loadHistory());
        QCOMPARE(turnIdOf(reread.front()), turnIdOf(turn));
        QVERIFY(turnIdOf(sampleHistory::lessonTurn(2, 4)) != turnIdOf(turn));
    }

    void viewListsDueQuestionsOnly()
    {
        BookFixture f({ dueItem(QStringLiteral("tomorrow"), 1, QDate(2026, 3, 11)),
            dueItem(QStringLiteral("today"), 0, QDate(2026, 3, 10)),
            dueItem(QStringLiteral("last-week"), 2, QDate(2026, 3, 3)) });
        ReviewView view(f.book, nullptr);
        QCOMPARE(turnIdsOf(view), (QStringList { QStringLiteral("last-week"), QStringLiteral("today") }));
        QVERIFY(!view.findChild<QLabel *>(QStringLiteral("review-empty")));

        f.now = QDateTime(QDate(2026, 3, 9), QTime(15, 59, 59), Qt::UTC); // the evening before, in Beijing
        ReviewView earlier(f.book, nullptr);
        QCOMPARE(turnIdsOf(earlier), QStringList { QStringLiteral("last-week") });
    }

    void emptyViewSaysSo()
    {
        BookFixture f({ dueItem(QStringLiteral("tomorrow"), 1, QDate(2026, 3, 11)) });
        ReviewDialog dialog(f.book, nullptr);
        dialog.show();
        QVERIFY(dialog.view()->cards().isEmpty());
        auto *empty = dialog.findChild<QLabel *>(QStringLiteral("review-empty"));
        QVERIFY(empty && empty->isVisible());
        QCOMPARE(empty->text(), QStringLiteral("暂无需要复习的题目"));
    }

    void answeringMovesTheQuestion_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("right");
        QTest::addColumn<int>("nextStep");
        QTest::addColumn<int>("days");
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
        BookFixture f({ dueItem(QStringLiteral("q1"), step, QDate(2026, 3, 9)),
            dueItem(QStringLiteral("q2"), 0, QDate(2026, 3, 10)) });
        ReviewDialog dialog(f.book, nullptr);
        dialog.show();
        ReviewCard *card = dialog.view()->cards().front();
        QCOMPARE(card->turnId(), QStringLiteral("q1"));
        auto *feedback = card->findChild<QLabel *>(QStringLiteral("review-feedback"));
        QVERIFY(!feedback->isVisible());
        card->findChild<QPushButton *>(QStringLiteral("review-reveal"))->click();
        QVERIFY(feedback->isVisible());
        QCOMPARE(feedback->text(), QStringLiteral("参考答案 q1"));
        auto *mark = card->findChild<QPushButton *>(
            right ? QStringLiteral("review-right") : QStringLiteral("review-wrong"));
        QVERIFY(!mark->isEnabled());
        card->findChild<QTextEdit *>(QStringLiteral("review-answer"))
            ->setPlainText(QStringLiteral("这次的回答"));
        mark->click();

        const QDate due = QDate(2026, 3, 10).addDays(days);
        auto *result = card->findChild<QLabel *>(QStringLiteral("review-result"));
        QVERIFY(result->isVisible());
        QCOMPARE(result->text(),
            QStringLiteral("下次复习：%1月%2日（%3 天后）").arg(due.month()).arg(due.day()).arg(days));
        QCOMPARE(f.book.dueCount(), 1);
        QTRY_COMPARE(f.saved().front().reviews, 1);
        const ReviewItem saved = f.saved().front();
        QCOMPARE(saved.step, nextStep);
        QCOMPARE(saved.due, due);
        QCOMPARE(saved.answer, QStringLiteral("这次的回答"));
        QCOMPARE(saved.correct, right);
        QCOMPARE(saved.answeredAt, morning);
        QCOMPARE(saved.feedback, QStringLiteral("参考答案 q1")); // kept with the question

        ReviewView reopened(f.book, nullptr);
        QCOMPARE(turnIdsOf(reopened), QStringList { QStringLiteral("q2") });
    }

    void newControlsAreNamed()
    {
        BookFixture f({ dueItem(QStringLiteral("q1"), 0, QDate(2026, 3, 10)) });
        ReviewDialog dialog(f.book, nullptr);
        for (const char *key : { "review-item", "review-answer", "review-reveal", "review-right",
                 "review-wrong", "review-close", "review-feedback" }) {
            QWidget *control = dialog.findChild<QWidget *>(QString::fromLatin1(key));
            QVERIFY2(control, key);
            QVERIFY2(!control->accessibleName().isEmpty(), key);
        }
        PageFixture page({ sampleHistory::lessonTurn(1, 0) });
        page.view->page().select(0);
        for (const char *key : { "review", "quiz-grade", "quiz-right", "quiz-wrong" }) {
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
            QFile broken(file);
            QVERIFY(broken.open(QIODevice::WriteOnly));
            broken.write("{\"version\": 1, \"items\": [");
        }
        ReviewBook book(store, [] { return morning; });
        QCoro::waitFor(book.load());
        QVERIFY(book.notice().startsWith(QStringLiteral("复习记录无法读取")));
        ReviewView view(book, nullptr);
        QVERIFY(view.findChild<QLabel *>(QStringLiteral("review-notice"))->text() == book.notice());

        const StudyTurn turn = sampleHistory::lessonTurn(1, 0);
        QCoro::waitFor(book.collect(*quizAnswerOf(turn, QStringLiteral("小鱼际"), true)));
        QCOMPARE(book.notice(), QStringLiteral("复习记录未能保存：原复习记录损坏，已阻止覆盖"));
        QFile kept(file);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("{\"version\": 1, \"items\": ["));
    }
};

QTEST_MAIN(TestReview)
#include "test_review.moc"
