#include "app/core/app_state.h"
#include "app/data/storage.h"
#include "app/net/cloud_client.h"
#include "app/teaching/study_page/quick_view.h"
#include "app/teaching/study_page/study_page.h"
#include "app/teaching/study_page/study_page_view.h"
#include "app/teaching/teaching_service.h"
#include "app/ui/markdown_view.h"
#include "tests/support/local_service.h"
#include "tests/support/sample_history.h"
#include "tests/support/service_client.h"
#include "tests/support/task_failure.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// The local service answers in seconds; the limit only ends a hung run.
constexpr int answerWait = 60000;

const QString password = QStringLiteral("xuetu-2024");

QCoro::Task<> loadInto(LocalStore &store, std::vector<StudyTurn> &turns)
{
    turns = co_await store.loadHistory();
}

} // namespace

// A learner's study page on the real local service: both answer modes, then a
// restart that reads the history back from the account's folder.
class TestStudyEndToEnd final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void answersSurviveRestart();
    void stoppedQuickAnswerKeepsWhatCame();

private:
    // A new store object on the account folder, as after a restart.
    [[nodiscard]] std::shared_ptr<LocalStore> _accountStore() const;
    // The page as the gateway builds it for a signed-in learner, shown.
    [[nodiscard]] std::unique_ptr<StudyPageView> _open(
        std::shared_ptr<LocalStore> store, std::vector<StudyTurn> history);
    // Picks the answer mode, types the question and presses send, as the learner does.
    static void _ask(const StudyPageView &view, const QString &answerMode, const QString &question);

    LocalService m_service;
    QString m_learnerId;
    QTemporaryDir m_data;
    AppState m_state;
    std::unique_ptr<CloudClient> m_cloud; // outlives every page's teaching service
};

void TestStudyEndToEnd::initTestCase()
{
    QVERIFY(m_service.start());
    m_learnerId = m_service.addUser(QStringLiteral("xuetu"), QStringLiteral("member"), password);
    QVERIFY(!m_learnerId.isEmpty());
    ServiceClient signIn(m_service.baseUrl());
    const QString token = signIn.tokenFor(QStringLiteral("xuetu"), password);
    QVERIFY(!token.isEmpty());
    m_cloud = std::make_unique<CloudClient>(m_service.baseUrl().toString());
    m_cloud->setToken(token);
}

std::shared_ptr<LocalStore> TestStudyEndToEnd::_accountStore() const
{
    return CloudSessionStore(std::make_shared<LocalStore>(m_data.path())).userStore(m_learnerId);
}

std::unique_ptr<StudyPageView> TestStudyEndToEnd::_open(
    std::shared_ptr<LocalStore> store, std::vector<StudyTurn> history)
{
    StudyPageInputs inputs;
    inputs.userId = m_learnerId;
    inputs.store = std::move(store);
    inputs.config = AppConfig::builtIn();
    inputs.history = std::move(history);
    inputs.service = std::make_unique<CloudTeachingService>(*m_cloud);
    auto view = std::make_unique<StudyPageView>(std::make_unique<StudyPage>(std::move(inputs), m_state));
    view->resize(1280, 850);
    view->show();
    return view;
}

void TestStudyEndToEnd::_ask(const StudyPageView &view, const QString &answerMode, const QString &question)
{
    view.findChild<QPushButton *>(QStringLiteral("response-") + answerMode)->click();
    view.findChild<QPlainTextEdit *>(QStringLiteral("question"))->setPlainText(question);
    view.findChild<QPushButton *>(QStringLiteral("send"))->click();
}

void TestStudyEndToEnd::answersSurviveRestart()
{
    std::unique_ptr<StudyPageView> view = _open(_accountStore(), {});
    StudyPage *page = &view->page();

    // Quick: the text grows in the live view, then the done event's text becomes the turn.
    QString longestLive;
    connect(page, &StudyPage::streamTextChanged, this, [&] {
        if (page->streamText().size() > longestLive.size())
            longestLive = page->streamText();
    });
    const QString quickQuestion = QStringLiteral("揉法的要领是什么？");
    _ask(*view, responseMode::quick, quickQuestion);
    QCOMPARE(page->responseMode(), responseMode::quick);
    QVERIFY(page->busy());
    QVERIFY(m_state.learningActive());
    QTRY_VERIFY_WITH_TIMEOUT(!page->busy(), answerWait);
    QVERIFY2(page->notice().isEmpty(), qPrintable(page->notice()));
    QCOMPARE(page->turns().size(), std::size_t(1));
    const QuickAnswer *quick = page->turns()[0].asQuick();
    QVERIFY(quick);
    QCOMPARE(page->turns()[0].question, quickQuestion);
    QVERIFY(!quick->text.trimmed().isEmpty());
    QCOMPARE(longestLive, quick->text);
    QVERIFY(view->quickView()->isVisible());
    QVERIFY(!view->quickView()->isLive());
    QCOMPARE(view->quickView()->answerView()->markdown(), quick->text);
    QVERIFY(page->questionInput().isEmpty());
    QVERIFY(!m_state.learningActive());

    // Thought: a lesson whose statements are backed by textbook excerpts, following the quick turn.
    const QString thoughtQuestion = QStringLiteral("滚法和揉法有什么区别？");
    _ask(*view, responseMode::thought, thoughtQuestion);
    QCOMPARE(page->responseMode(), responseMode::thought);
    QTRY_VERIFY_WITH_TIMEOUT(!page->busy(), answerWait);
    QVERIFY2(page->notice().isEmpty(), qPrintable(page->notice()));
    QCOMPARE(page->turns().size(), std::size_t(2));
    QCOMPARE(page->selectedIndex(), std::optional<int>(1));
    const Lesson *lesson = page->turns()[1].asLesson();
    QVERIFY(lesson);
    QCOMPARE(page->turns()[1].question, thoughtQuestion);
    QVERIFY(!lesson->sections().empty());
    QVERIFY(!lesson->evidence().empty());
    auto *title = view->findChild<QLabel *>(QStringLiteral("lesson-title"));
    QVERIFY(title && title->isVisible());
    const QString lessonTitle = lesson->title();
    QCOMPARE(title->text(), lessonTitle);
    const Json answered = sampleHistory::historyJson(page->turns());

    // Restart: a new store object on the same folder, loaded as the gateway loads it.
    view.reset();
    std::vector<StudyTurn> loaded;
    const std::shared_ptr<LocalStore> store = _accountStore();
    QCOMPARE(taskFailure::messageOf(loadInto(*store, loaded)), QString());
    QCOMPARE(sampleHistory::historyJson(loaded), answered);

    view = _open(store, std::move(loaded));
    page = &view->page();
    QCOMPARE(sampleHistory::historyJson(page->turns()), answered);
    QCOMPARE(page->selectedIndex(), std::optional<int>(1));
    QTRY_COMPARE(page->responseMode(), responseMode::thought);
    QCOMPARE(view->findChild<QListView *>(QStringLiteral("history-list"))->model()->rowCount(), 2);
    title = view->findChild<QLabel *>(QStringLiteral("lesson-title"));
    QVERIFY(title && title->isVisible());
    QCOMPARE(title->text(), lessonTitle);
}

// Stopped while the service streams: the text received so far stays as a turn, marked
// as stopped, on screen and in the account's history.
void TestStudyEndToEnd::stoppedQuickAnswerKeepsWhatCame()
{
    std::vector<StudyTurn> before;
    QCOMPARE(taskFailure::messageOf(loadInto(*_accountStore(), before)), QString());
    std::unique_ptr<StudyPageView> view = _open(_accountStore(), before);
    StudyPage *page = &view->page();
    const QString question = QStringLiteral("推法怎么练？");
    _ask(*view, responseMode::quick, question);
    QTRY_VERIFY_WITH_TIMEOUT(page->streamText().size() >= 8, answerWait);
    QVERIFY(page->busy());
    const QString received = page->streamText();
    view->findChild<QPushButton *>(QStringLiteral("send"))->click(); // "停止"
    QVERIFY(!page->busy());
    QCOMPARE(page->notice(), QStringLiteral("已停止本轮回答，已有学习记录保留。"));
    const QString kept = received + QStringLiteral("\n\n（已停止）");
    QCOMPARE(page->turns().size(), before.size() + 1);
    QCOMPARE(page->current()->question, question);
    QVERIFY(page->current()->asQuick());
    QCOMPARE(page->current()->asQuick()->text, kept);
    QVERIFY(view->quickView()->isVisible());
    QVERIFY(!view->quickView()->isLive());
    QCOMPARE(view->quickView()->answerView()->markdown(), kept);
    QCOMPARE(page->questionInput(), question); // to be asked again

    std::vector<StudyTurn> saved;
    QTRY_VERIFY(taskFailure::messageOf(loadInto(*_accountStore(), saved)).isEmpty()
        && saved.size() == before.size() + 1);
    QCOMPARE(saved.back().question, question);
    QVERIFY(saved.back().asQuick());
    QCOMPARE(saved.back().asQuick()->text, kept);
}

QTEST_MAIN(TestStudyEndToEnd)
#include "test_study_end_to_end.moc"
