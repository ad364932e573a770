#include "app/teaching/answer_markdown.h"
#include "app/teaching/study_page/composer.h"
#include "app/teaching/study_page/history_sidebar.h"
#include "app/teaching/study_page/lesson_view.h"
#include "app/teaching/study_page/quick_view.h"
#include "app/teaching/study_page/study_page.h"
#include "app/teaching/study_page/study_page_view.h"
#include "app/teaching/study_page/thread/thread_view.h"
#include "app/teaching/study_page/thread/turn_card.h"
#include "tests/support/fake_teaching_service.h"
#include "tests/support/sample_history.h"
#include "tests/support/study_view_fixture.h"

#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

#include <algorithm>
#include <numeric>

namespace {

std::vector<int> range(int first, int end)
{
    std::vector<int> indices(std::size_t(end - first));
    std::iota(indices.begin(), indices.end(), first);
    return indices;
}

struct ThreadFixture : StudyViewFixture {
    using StudyViewFixture::StudyViewFixture;

    [[nodiscard]] ThreadView &thread() const { return *view->thread(); }
    [[nodiscard]] int scrolled() const { return thread().verticalScrollBar()->value(); }
    // The turns whose cards are on screen, top to bottom.
    [[nodiscard]] std::vector<int> cardsInView() const
    {
        std::vector<TurnCard *> cards;
        for (TurnCard *card : thread().findChildren<TurnCard *>()) {
            if (card->isVisible())
                cards.push_back(card);
        }
        std::sort(cards.begin(), cards.end(), [](TurnCard *a, TurnCard *b) { return a->y() < b->y(); });
        std::vector<int> indices;
        for (TurnCard *card : cards)
            indices.push_back(card->turnIndex());
        return indices;
    }
    // The opened turn's view stands in the thread where it is scrolled to.
    [[nodiscard]] bool openedInView() const { return scrolled() == thread().openTop(); }
    void answer(AnswerPointer answer) const
    {
        teaching->succeed(teaching->requests.size() - 1, std::move(answer));
        QTRY_VERIFY(!page().busy());
    }
};

} // namespace

class TestStudyThread final : public QObject {
    Q_OBJECT

private slots:
    // The loaded history is one topic: every turn, oldest first, the newest opened at the
    // bottom; scrolling up brings the earlier turns' cards, each acting on its own turn.
    void threadShowsTheTopicInOrder()
    {
        ThreadFixture f(sampleHistory::history(2, 12, true));
        QCOMPARE(f.thread().turnsShown(), range(0, 12));
        QTRY_VERIFY(f.view->lessonView()->isVisible());
        QVERIFY(f.openedInView());
        QVERIFY(f.scrolled() > 0);
        const std::vector<int> above = f.cardsInView();
        QVERIFY(above.empty() || above.back() == 10);

        f.thread().verticalScrollBar()->setValue(0);
        const std::vector<int> top = f.cardsInView();
        QVERIFY(top.size() >= 3);
        QCOMPARE(top, range(0, int(top.size())));
        // Only what is in view exists: a long thread costs a screenful of cards.
        QVERIFY(f.thread().findChildren<TurnCard *>().size() < 12);

        TurnCard *first = f.thread().cardOf(0);
        QCOMPARE(first->findChild<QLabel *>(QStringLiteral("turn-title"))->text(),
            answerTitle(f.page().turns()[0]));
        first->findChild<QPushButton *>(QStringLiteral("turn-copy"))->click();
        QCOMPARE(QApplication::clipboard()->text(), answerMarkdown(f.page().turns()[0]));
        QCOMPARE(f.page().selectedIndex(), std::optional<int>(11)); // copying opens nothing

        // Reading aloud needs a voice, which this page has not.
        QVERIFY(!first->findChild<QPushButton *>(QStringLiteral("turn-read"))->isVisible());
        // A lesson's card offers its evidence; the quick turn (every fifth) has none.
        QVERIFY(first->findChild<QPushButton *>(QStringLiteral("turn-evidence"))->isVisible());
        f.thread().verticalScrollBar()->setValue(4 * TurnCard::cardHeight);
        QCOMPARE(f.cardsInView().front(), 4);
        QVERIFY(
            !f.thread().cardOf(4)->findChild<QPushButton *>(QStringLiteral("turn-evidence"))->isVisible());
    }

    // 新话题 starts an empty thread on the welcome; the new topic's questions follow only
    // each other, and an older turn chosen in the history brings back its own topic.
    void newTopicStartsAnEmptyThread()
    {
        ThreadFixture f(sampleHistory::history(3, 4));
        f.page().newTopic();
        QVERIFY(f.thread().turnsShown().empty());
        QTRY_VERIFY(f.find(QStringLiteral("welcome"))->isVisible());
        QVERIFY(f.cardsInView().empty());
        QVERIFY(!f.find(QStringLiteral("ask-over"))->isVisible());

        f.page().send(QStringLiteral("推法是什么？"));
        f.answer(fakeAnswers::quick(QStringLiteral("推法要点")));
        f.page().send(QStringLiteral("推法的频率？"));
        QCOMPARE(f.teaching->last()->history.size(), std::size_t(1));
        QCOMPARE(f.teaching->last()->history[0].question, QStringLiteral("推法是什么？"));
        f.answer(fakeAnswers::quick(QStringLiteral("频率要点")));
        QCOMPARE(f.thread().turnsShown(), range(4, 6));
        QTRY_VERIFY(f.view->quickView()->isVisible());
        QVERIFY(f.openedInView());
        f.thread().verticalScrollBar()->setValue(0);
        QCOMPARE(f.cardsInView(), std::vector<int> { 4 });

        f.page().select(1);
        QCOMPARE(f.thread().turnsShown(), range(0, 4));
        f.page().send(QStringLiteral("接着上一课问"));
        QCOMPARE(f.teaching->last()->history.size(), std::size_t(2));
        f.answer(fakeAnswers::quick(QStringLiteral("接着讲")));
        // Appended at the end of the list, in the topic it was asked from.
        QCOMPARE(f.page().selectedIndex(), std::optional<int>(6));
        QCOMPARE(f.thread().turnsShown(), (std::vector<int> { 0, 1, 2, 3, 6 }));
    }

    // The live answer streams at the bottom, under every turn of the thread, also when the
    // question was asked from an older turn; the finished turn opens there.
    void liveAnswerAtTheBottom()
    {
        ThreadFixture f(sampleHistory::history(6, 3));
        f.page().select(0);
        f.page().send(QStringLiteral("再讲讲？"), teachingMode::explain, responseMode::quick);
        f.teaching->last()->onDelta(QStringLiteral("正在"));
        QTRY_VERIFY(f.view->quickView()->isLive() && f.view->quickView()->isVisible());
        QCOMPARE(f.thread().openTop(), 3 * TurnCard::cardHeight);
        QVERIFY(f.openedInView());
        QVERIFY(!f.find(QStringLiteral("ask-over"))->isVisibleTo(&f.thread()));
        f.answer(fakeAnswers::quick(QStringLiteral("讲完了")));
        QCOMPARE(f.page().selectedIndex(), std::optional<int>(3));
        QCOMPARE(f.thread().openTop(), 3 * TurnCard::cardHeight);
        QVERIFY(f.openedInView());
    }

    // A turn chosen in the history, or a card tapped, opens in the thread and scrolls into view.
    void selectingScrollsToTheTurn_data()
    {
        QTest::addColumn<bool>("fromCard");
        QTest::newRow("history") << false;
        QTest::newRow("card") << true;
    }
    void selectingScrollsToTheTurn()
    {
        QFETCH(bool, fromCard);
        ThreadFixture f(sampleHistory::history(4, 30, true));
        QTRY_VERIFY(f.openedInView());
        if (fromCard) {
            // The turn before the opened one is just above the view.
            f.thread().verticalScrollBar()->setValue(f.scrolled() - TurnCard::cardHeight);
            TurnCard *card = f.thread().cardOf(28);
            QVERIFY(card && card->isVisible());
            QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, 12));
        } else {
            Q_EMIT f.find<HistorySidebar>(QStringLiteral("history"))->turnSelected(3);
        }
        const int chosen = fromCard ? 28 : 3;
        QCOMPARE(f.page().selectedIndex(), std::optional<int>(chosen));
        QCOMPARE(f.thread().openTop(), chosen * TurnCard::cardHeight);
        QVERIFY(f.openedInView());
        LessonView *opened = f.view->lessonView(); // both are lessons
        QTRY_VERIFY(opened->isVisible());
        const QRect inThread(opened->mapTo(f.thread().viewport(), QPoint()), opened->size());
        QCOMPARE(inThread.top(), 0);
        QVERIFY(!f.thread().cardOf(chosen));
        // The opened turn fills the view; the next turn follows it.
        f.thread().verticalScrollBar()->setValue(f.scrolled() + f.thread().viewport()->height());
        QCOMPARE(f.cardsInView().front(), chosen + 1);
    }

    // Editing the last question or answering it again adds a turn after it; the earlier
    // answer stays, and the new one follows the conversation before the turn it replaces.
    void askOverTheLastTurn_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("quick");
        QTest::newRow("edit a lesson") << true << false;
        QTest::newRow("edit a quick answer") << true << true;
        QTest::newRow("regenerate a lesson") << false << false;
        QTest::newRow("regenerate a quick answer") << false << true;
    }
    void askOverTheLastTurn()
    {
        QFETCH(bool, edit);
        QFETCH(bool, quick);
        std::vector<StudyTurn> history = sampleHistory::history(5, 3);
        StudyTurn last = quick ? sampleHistory::quickTurn(5, 3) : sampleHistory::lessonTurn(5, 3);
        last.mode = teachingMode::review;
        history.push_back(last);
        ThreadFixture f(history);
        f.page().chooseResponse(quick ? responseMode::thought : responseMode::quick); // the turn's own counts
        f.page().select(1); // the action belongs to the thread's last turn, whichever is open

        auto *bar = f.find(QStringLiteral("ask-over"));
        QTRY_VERIFY(bar->isVisibleTo(&f.thread()));
        QString question = last.question;
        if (edit) {
            f.find<QPushButton>(QStringLiteral("edit-last"))->click();
            QCOMPARE(f.page().selectedIndex(), std::optional<int>(3));
            QCOMPARE(f.page().questionInput(), last.question);
            QCOMPARE(f.page().teachingMode(), teachingMode::review);
            QTRY_VERIFY(f.find(QStringLiteral("question"))->hasFocus());
            question = last.question + QStringLiteral("，请举例");
            f.page().setQuestionInput(question);
            f.find<QPushButton>(QStringLiteral("send"))->click();
        } else {
            f.find<QPushButton>(QStringLiteral("regenerate"))->click();
        }
        QVERIFY(f.page().busy());
        QVERIFY(!f.find<QPushButton>(QStringLiteral("regenerate"))->isEnabled());
        const FakeRequest &request = *f.teaching->last();
        QCOMPARE(request.question, question);
        QCOMPARE(request.mode, teachingMode::review);
        QCOMPARE(request.quick, edit ? !quick : quick); // an edit goes in the page's answer mode
        QCOMPARE(request.history.size(), std::size_t(3));
        QCOMPARE(request.history.back().question, history[2].question);

        f.answer(request.quick ? fakeAnswers::quick(QStringLiteral("再答一次"))
                               : fakeAnswers::lesson(QStringLiteral("再讲")));
        QCOMPARE(f.page().turns().size(), std::size_t(5));
        QCOMPARE(f.page().turns()[3].question, last.question);
        QCOMPARE(f.page().turns()[3].lesson, last.lesson);
        QCOMPARE(f.page().selectedIndex(), std::optional<int>(4));
        QCOMPARE(f.thread().turnsShown(), range(0, 5));
        QTRY_VERIFY(f.historySaved());
        QCOMPARE(QCoro::waitFor(LocalStore(f.dir.path()).loadHistory()).size(), std::size_t(5));

        // The next question follows the whole thread again, the new answer included.
        f.page().send(QStringLiteral("还有呢？"));
        QCOMPARE(f.teaching->last()->history.size(), std::size_t(5));
    }
};

QTEST_MAIN(TestStudyThread)
#include "test_study_thread.moc"
