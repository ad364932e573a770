/*
 * Drives the study page's view through its widgets, keys and mouse clicks, with a fake teaching
 * service answering, and checks the history column, the fresh topic and the offer to ask a
 * question again. A test builds a fixture from a list of turns and a window width, acts on widgets
 * found by name or on the page itself, then settles a request by its index with succeed or fail. A
 * send task that was kept is awaited only after its request was stopped, answered or failed, since
 * nothing else would end the wait. Saved turns are read back from the fixture's folder, not from
 * the page's memory.
 */
#include "app/core/failures.h"
#include "app/data/storage.h"
#include "app/teaching/study_page/composer.h"
#include "app/teaching/study_page/history_drawer.h"
#include "app/teaching/study_page/history_model.h"
#include "app/teaching/study_page/history_sidebar.h"
#include "app/teaching/study_page/study_page.h"
#include "app/teaching/study_page/study_page_view.h"
#include "tests/support/fake_teaching_service.h"
#include "tests/support/study_view_fixture.h"

#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

// Turn 0 is a quick answer and turn 1 a lesson, so one history covers both kinds. The question of
// turn 0 is the one with 频率 in it, which lets the drawer test's search leave a single row. A page
// opened on these turns starts on the last, index 1.
std::vector<StudyTurn> twoTurns()
{
    return { StudyTurn { QStringLiteral("揉法的频率是多少？"), teachingMode::explain,
                 fakeAnswers::quick(
                     QStringLiteral("每分钟一百二十至一百六十次。"), QStringLiteral("揉法要点")) },
        StudyTurn { QStringLiteral("滚法怎么做？"), teachingMode::review,
            fakeAnswers::lesson(QStringLiteral("滚法")) } };
}

// The page view with its history column and composer at hand.
struct ViewFixture : StudyViewFixture {
    using StudyViewFixture::StudyViewFixture;

    [[nodiscard]] HistorySidebar *sidebar() const { return find<HistorySidebar>(QStringLiteral("history")); }
    [[nodiscard]] QWidget *composer() const { return find(QStringLiteral("composer")); }
};

} // namespace

class TestStudyHistory final : public QObject {
    Q_OBJECT

private slots:
    void controlsAreNamed()
    {
        // The ask-again button is hidden on a fresh page but must be found all the same, so the
        // check covers names of controls that a learner sees only later.
        ViewFixture f({}, 899);
        for (const char *key : { "history-search", "new-topic", "open-history", "ask-again" }) {
            QWidget *control = f.find(QString::fromLatin1(key));
            QVERIFY2(control, key);
            QVERIFY2(!control->accessibleName().isEmpty(), key);
        }
        QCOMPARE(f.find(QStringLiteral("ask-again"))->accessibleName(), QStringLiteral("重新提问"));
    }

    // Narrower than 900 pixels the history opens over the answers and closes by Esc,
    // by a chosen entry, or when the window grows wide enough for the sidebar.
    void drawerBelowSidebarWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("899") << 899;
        QTest::newRow("900") << 900;
    }
    void drawerBelowSidebarWidth()
    {
        QFETCH(int, width);
        // The two rows sit on either side of the limit: 899 gives a drawer behind a button, 900
        // already gives the sidebar.
        const bool narrow = width < StudyPageView::sidebarMinimumWidth;
        ViewFixture f(twoTurns(), width);
        // The focus check below needs an active window, because a widget in an inactive one does
        // not report focus.
        QVERIFY(f.activate());
        HistorySidebar *sidebar = f.sidebar();
        auto *button = f.find<QToolButton>(QStringLiteral("open-history"));
        HistoryDrawer *drawer = f.view->historyDrawer();
        QCOMPARE(button->isVisible(), narrow);
        QCOMPARE(sidebar->isVisible(), !narrow);

        // Taken before the history opens, so the comparisons after opening and closing show that
        // the drawer never moves the page's layout.
        const QRect composerPlace = f.composer()->geometry();
        f.press(QKeySequence::Find);
        QTRY_VERIFY(sidebar->searchField()->hasFocus());
        QCOMPARE(drawer->isOpen(), narrow);
        QVERIFY(sidebar->isVisible());
        QCOMPARE(f.composer()->geometry(), composerPlace); // over the answers, not beside them
        // At 900 the shortcut only moves the focus to the search field. The steps from here on
        // concern the drawer and have no meaning for the wide page.
        if (!narrow)
            return;

        f.press(Qt::Key_Escape);
        QVERIFY(!drawer->isOpen());
        QVERIFY(!sidebar->isVisible());
        QCOMPARE(f.composer()->geometry(), composerPlace);

        button->click();
        QVERIFY(drawer->isOpen() && sidebar->isVisible());
        // Two inserts make the filter run on 频 and then on 频率, as typing would. The drawer and the
        // text must both survive the first run.
        sidebar->searchField()->insert(QStringLiteral("频"));
        sidebar->searchField()->insert(QStringLiteral("率"));
        QCOMPARE(sidebar->model()->rowCount(), 1);
        QListView &list = *sidebar->list();
        // visualRect() answers in viewport coordinates, so the click goes to the viewport and not
        // to the list itself. The page stood on turn 1, so landing on index 0 proves that the
        // click chose the entry.
        QTest::mouseClick(
            list.viewport(), Qt::LeftButton, {}, list.visualRect(sidebar->model()->index(0)).center());
        QCOMPARE(f.page().selectedIndex(), std::optional<int>(0));
        QVERIFY(!drawer->isOpen());
        QVERIFY(!sidebar->isVisible());

        button->click();
        QVERIFY(drawer->isOpen());
        // One pixel more than the start width crosses the limit while the drawer is open, which
        // has to close it and put the sidebar back into the page.
        f.view->resize(900, 850);
        QVERIFY(!drawer->isOpen());
        QVERIFY(sidebar->isVisible());
        QVERIFY(!button->isVisible());
        QTRY_VERIFY(f.composer()->x() >= sidebar->width()); // beside the answers again
        // The drawer and the wide page share one sidebar widget that changes its parent. That is
        // why the search text typed in the drawer is still there after the move.
        QVERIFY(sidebar->parentWidget() != drawer);
        QCOMPARE(sidebar->searchField()->text(), QStringLiteral("频率"));
        // Going narrow again hides the sidebar and does not reopen the drawer: the learner has to
        // ask for it with the button.
        f.view->resize(899, 850);
        QVERIFY(!sidebar->isVisible());
        QVERIFY(button->isVisible());
    }

    // "新话题" shows the welcome with no turn selected, and the next question goes without history.
    void newTopic()
    {
        ViewFixture f(twoTurns(), 899);
        QVERIFY(f.activate());
        QCOMPARE(f.page().selectedIndex(), std::optional<int>(1));
        QVERIFY(!f.find(QStringLiteral("welcome"))->isVisible());
        f.press(Qt::Key_N, Qt::ControlModifier);
        QVERIFY(!f.page().selectedIndex());
        QVERIFY(f.find(QStringLiteral("welcome"))->isVisible());
        QTRY_VERIFY(f.find(QStringLiteral("question"))->hasFocus());
        QVERIFY(!f.sidebar()->model()->index(0).data(HistoryModel::SelectedRole).toBool());

        // The page still holds two turns, but none is selected, so the request must carry an empty
        // history. The returned task is not kept, which is why the end is awaited through busy()
        // further down.
        f.page().send(QStringLiteral("推法是什么？"));
        QVERIFY(f.teaching->last()->history.empty());
        // Not while answering.
        QVERIFY(!f.find<QPushButton>(QStringLiteral("new-topic"))->isEnabled());
        f.teaching->succeed(0, fakeAnswers::quick(QStringLiteral("推法要点")));
        QTRY_VERIFY(!f.page().busy());
        // The topic is new only for the request. The turn itself joins the same list after the two
        // old ones, at index 2.
        QCOMPARE(f.page().selectedIndex(), std::optional<int>(2));

        // From the drawer: it closes on the welcome.
        f.find<QToolButton>(QStringLiteral("open-history"))->click();
        QVERIFY(f.view->historyDrawer()->isOpen());
        f.find<QPushButton>(QStringLiteral("new-topic"))->click();
        QVERIFY(!f.view->historyDrawer()->isOpen());
        QVERIFY(!f.page().selectedIndex());
        QVERIFY(f.find(QStringLiteral("welcome"))->isVisible());
    }

    // After a stop or a failure the notice offers the same question in the same modes;
    // nothing of the stopped or failed answer is saved.
    void askAgain_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::addColumn<QString>("answerMode");
        QTest::addColumn<QString>("mode");
        // Stop and failure are each paired with both answer modes, and the teaching modes are
        // mixed in, so a retry that fell back to fixed modes would fail in some row.
        QTest::newRow("stopped quick answer") << true << "quick"
                                              << "讲解";
        QTest::newRow("stopped lesson") << true << "thought"
                                        << "复习";
        QTest::newRow("failed quick answer") << false << "quick"
                                             << "复习";
        QTest::newRow("failed lesson") << false << "thought"
                                       << "讲解";
    }
    void askAgain()
    {
        QFETCH(bool, stop);
        QFETCH(QString, answerMode);
        QFETCH(QString, mode);
        const bool quick = answerMode == responseMode::quick;
        const QString question = QStringLiteral("揉法的要领？");
        ViewFixture f;
        auto *askAgain = f.find<QPushButton>(QStringLiteral("ask-again"));
        QVERIFY(!askAgain->isVisible());
        auto sending = f.page().send(question, mode, answerMode);
        QCOMPARE(f.teaching->last()->quick, quick);
        // A piece of text arrives before the stop or the failure, so the two quick rows differ
        // only in how the answer ended.
        if (quick)
            f.teaching->last()->onDelta(QStringLiteral("半截"));
        if (stop) {
            // While the page is busy the send button is the stop button, so the click ends the
            // request instead of asking anew.
            f.find<QPushButton>(QStringLiteral("send"))->click();
            if (!quick) // a lesson that comes after the stop is dropped
                f.teaching->succeed(0, fakeAnswers::lesson(QStringLiteral("晚到的讲解")));
        } else {
            f.teaching->fail(0, std::make_exception_ptr(CloudFailure(QStringLiteral("服务暂时不可用"), 503)));
        }
        QCoro::waitFor(sending);
        QVERIFY(askAgain->isVisible());
        QVERIFY(askAgain->isEnabled());
        // What came of a stopped quick answer stays as a turn; nothing else does.
        const std::size_t kept = stop && quick ? 1 : 0;
        QCOMPARE(f.page().turns().size(), kept);
        // Saving may end after the send task does, hence the retry. In the three rows that keep
        // nothing, no history may have been saved.
        QTRY_COMPARE(f.historySaved(), kept == 1);

        askAgain->click();
        // Checked without waiting: the click itself must send the second request, which has index
        // 1 below.
        QCOMPARE(f.teaching->requests.size(), std::size_t(2));
        QCOMPARE(f.teaching->last()->question, question);
        QCOMPARE(f.teaching->last()->mode, mode);
        QCOMPARE(f.teaching->last()->quick, quick);
        QVERIFY(!askAgain->isVisible()); // the notice went with the new try
        QVERIFY(!f.page().canAskAgain());
        f.teaching->succeed(1,
            quick ? fakeAnswers::quick(QStringLiteral("完整回答"))
                  : fakeAnswers::lesson(QStringLiteral("揉法")));
        QTRY_VERIFY(!f.page().busy());
        // The new answer is added to what was kept and does not replace it: a stopped quick answer
        // ends with 1 + 1 = 2 turns, the other rows with 0 + 1 = 1.
        QTRY_COMPARE(f.page().turns().size(), kept + 1);
        std::vector<StudyTurn> saved;
        // A new store on the same folder reads what is really on disk. The assignment inside the
        // retried condition leaves the last read in saved for the checks that follow.
        QTRY_VERIFY((saved = QCoro::waitFor(LocalStore(f.dir.path()).loadHistory())).size() == kept + 1);
        QCOMPARE(saved.back().question, question);
        QCOMPARE(saved.back().mode, mode);
        QCOMPARE(saved.back().asQuick() != nullptr, quick);
        QVERIFY(saved.back().askedAt && *saved.back().askedAt <= QDateTime::currentMSecsSinceEpoch());
        QVERIFY(!askAgain->isVisible());
    }

    // Only where another try can be answered: a spent or paused allowance refuses it again.
    void askAgainOnlyWhereItCanHelp_data()
    {
        QTest::addColumn<int>("status"); // 0: a time-out, no answer at all
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("offered");
        QTest::newRow("day's allowance used up")
            << 429 << QStringLiteral("今日使用额度已用完，请明天再试或联系管理员") << false;
        QTest::newRow("allowance paused")
            << 429 << QStringLiteral("账号使用额度已暂停，请联系管理员") << false;
        QTest::newRow("service unavailable") << 503 << QStringLiteral("服务暂时不可用") << true;
        QTest::newRow("timed out") << 0 << QStringLiteral("请求超时") << true;
    }
    void askAgainOnlyWhereItCanHelp()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(bool, offered);
        ViewFixture f;
        auto sending = f.page().send(QStringLiteral("揉法"));
        // Status 0 is no HTTP status here but picks the time-out exception; the other rows carry
        // their status in a CloudFailure, since the status belongs to what the page can judge by.
        f.teaching->fail(0,
            status ? std::make_exception_ptr(CloudFailure(message, status))
                   : std::make_exception_ptr(TimeoutFailure(message)));
        QCoro::waitFor(sending);
        QCOMPARE(f.page().notice(), message);
        QCOMPARE(f.page().canAskAgain(), offered);
        QCOMPARE(f.find(QStringLiteral("ask-again"))->isVisible(), offered);
    }

    // The offer belongs to its notice: another notice takes it away.
    void askAgainGoesWithItsNotice()
    {
        ViewFixture f;
        auto sending = f.page().send(QStringLiteral("揉法"));
        f.teaching->fail(0, std::make_exception_ptr(TimeoutFailure(QStringLiteral("请求超时"))));
        QCoro::waitFor(sending);
        QVERIFY(f.page().canAskAgain());
        // One character over the limit is refused before a request is made, so this send ends by
        // itself and can be awaited at once. Its notice replaces the time-out and takes the offer
        // along.
        QCoro::waitFor(f.page().send(QStringLiteral("长").repeated(StudyPage::maxQuestionLength + 1)));
        QCOMPARE(f.page().notice(), QStringLiteral("问题较长，请控制在4000字以内。"));
        QVERIFY(!f.page().canAskAgain());
        QVERIFY(!f.find(QStringLiteral("ask-again"))->isVisible());
        QVERIFY(f.teaching->requests.size() == 1);
    }
};

// The views are widgets and need a full QApplication, which this macro creates. The moc file is
// included because the class with Q_OBJECT is declared in a source file.
QTEST_MAIN(TestStudyHistory)
#include "test_study_history.moc"
