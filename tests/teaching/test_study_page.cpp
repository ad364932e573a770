/*
 * Tests the study page's logic without its view: which questions are sent, how answers stream,
 * end, fail or are stopped, what is saved, and how floating mode is entered and left. The fixture
 * joins a real store in a temporary folder with scripted doubles for teaching, voice and floating
 * mode. A test usually sends a question, finds the request already recorded in the fake service,
 * plays its callbacks by hand, settles it, and only then awaits the send task. This works because
 * a QCoro task runs at once up to its first real wait. Results are checked on the page, in the
 * shared application state and on disk.
 */
#include "app/core/app_state.h"
#include "app/core/failures.h"
#include "app/data/storage.h"
#include "app/teaching/study_page/study_page.h"
#include "app/teaching/study_page/study_voice.h"
#include "tests/support/fake_teaching_service.h"
#include "tests/support/sample_history.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <exception>
#include <memory>
#include <stdexcept>

// QTest columns and QFETCH carry their values through Qt's metatype system, so an exception
// pointer needs this declaration before it can be a column. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

const QString stopNotice = QStringLiteral("已停止本轮回答，已有学习记录保留。");
const QString connectionFailure = QStringLiteral("快问连接中断或超时，未保存半截回答。");

// A voice controller that holds the microphone while `capturing` is set.
class ScriptedVoice final : public StudyVoice {
public:
    bool capturing() const override { return capturingNow; }
    bool idle() const override { return !capturingNow; }
    QCoro::Task<> stop() override { co_return; }
    void stopNow() override { }
    // Records the answer and plays nothing, so a test can tell both that something was read aloud
    // and which answer it was.
    void read(const AnswerPointer &answer, bool) override { readAloud.push_back(answer); }
    [[nodiscard]] VoiceController *controller() const override { return nullptr; }

    // Set by a test before it sends; capturing() and idle() both derive from it and so can never
    // agree with each other.
    bool capturingNow = false;
    std::vector<AnswerPointer> readAloud;
};

// Floating mode that turns on when asked, or fails with `failure`, and appends
// `askedWhileFloating` to the page's turns as a floating conversation would.
class ScriptedFloating final : public StudyFloating {
public:
    bool available() const override { return true; }
    bool active() const override { return on; }
    bool settled() const override { return true; }
    // Runs to its end without waiting, so the mode is on, or the exception stored in the task,
    // when the call returns. The turns are the caller's own list, changed in place.
    QCoro::Task<> enter(std::vector<StudyTurn> &turns, VoicePreferences preferences) override
    {
        // Counted before the failure is thrown, so enters tells how often the page tried, not how
        // often it succeeded.
        ++enters;
        if (!failure.isEmpty())
            throw StateFailure(failure);
        on = true;
        taken = preferences;
        for (const StudyTurn &turn : askedWhileFloating)
            turns.push_back(turn);
        // Emitted after on, taken and the turns are set, so that a listener reading them from the
        // signal sees the finished state.
        Q_EMIT changed();
        co_return;
    }
    QCoro::Task<VoicePreferences> leave() override
    {
        on = false;
        Q_EMIT changed();
        co_return given;
    }
    // Only counts the request and leaves the mode on. A test that wants to be back has to call the
    // page's returnFromFloating() itself.
    void askToLeave() override { ++leaveAsks; }
    QWidget *createSurface(std::function<QCoro::Task<>()>) override { return nullptr; }

    bool on = false;
    int enters = 0;
    int leaveAsks = 0;
    // An empty text means that entering succeeds. The value stays until it is cleared, so a second
    // attempt fails the same way.
    QString failure;
    // The settings the page passed on entering, kept as a copy so they can be checked later; given
    // holds the ones that leave() hands back.
    VoicePreferences taken;
    VoicePreferences given;
    std::vector<StudyTurn> askedWhileFloating;
};

// A page on a real store in a temporary folder, answered by a scripted service.
struct Fixture {
    explicit Fixture(std::vector<StudyTurn> history = {}, AppConfig config = AppConfig::builtIn())
    {
        StudyPageInputs inputs;
        inputs.userId = QStringLiteral("learner-1");
        // The callback holds a pointer to this fixture, which therefore has to stay in place for
        // as long as the page may call it.
        inputs.openAccount = [this]() -> QCoro::Task<> {
            ++accountOpened;
            co_return;
        };
        inputs.store = store;
        inputs.config = std::move(config);
        inputs.history = std::move(history);
        // The fake service is built on a state object the fixture shares. Tests can still inspect
        // requests and answer them after the page, and the service with it, has been destroyed.
        inputs.service = std::make_unique<FakeTeachingService>(teaching);
        auto scripted = std::make_unique<ScriptedVoice>();
        // The page will own the double, so its plain pointer is taken before the move. It is valid
        // only while the page lives: after page.reset() neither voice nor floating may be used.
        voice = scripted.get();
        inputs.voice = std::move(scripted);
        auto floats = std::make_unique<ScriptedFloating>();
        floating = floats.get();
        inputs.floating = std::move(floats);
        page = std::make_unique<StudyPage>(std::move(inputs), state);
    }

    // Reads through a new store object, so the result comes from the files and not from anything
    // the page's store may hold in memory.
    [[nodiscard]] std::vector<StudyTurn> savedHistory() const
    {
        return QCoro::waitFor(LocalStore(dir.path()).loadHistory());
    }

    // The order of the members matters. The folder comes first because the store takes its path
    // while being built, and the page comes last so that it is destroyed before the state, store
    // and folder it works with.
    QTemporaryDir dir;
    std::shared_ptr<LocalStore> store = std::make_shared<LocalStore>(dir.path());
    std::shared_ptr<FakeTeaching> teaching = std::make_shared<FakeTeaching>();
    AppState state;
    int accountOpened = 0;
    ScriptedVoice *voice = nullptr;
    ScriptedFloating *floating = nullptr;
    std::unique_ptr<StudyPage> page;
};

QString repeated(const QString &unit, int count)
{
    return unit.repeated(count);
}

// QVERIFY returns from the function it stands in, so a failed open ends this helper and marks the
// test failed but does not leave the calling test. The file is closed, and its bytes written out,
// when the helper returns.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestStudyPage final : public QObject {
    Q_OBJECT

private slots:
    // Nothing at all happens: no request, no notice, no ticket.
    void sendIgnored_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("situation");
        // The last blank is the ideographic space U+3000, which Chinese input methods produce and
        // which must count as blank too.
        QTest::newRow("blank") << QStringLiteral("  \n\t　") << QString();
        QTest::newRow("update installing") << QStringLiteral("揉法") << QStringLiteral("installing");
        QTest::newRow("voice capturing") << QStringLiteral("揉法") << QStringLiteral("capturing");
    }
    void sendIgnored()
    {
        QFETCH(QString, question);
        QFETCH(QString, situation);
        Fixture f;
        // The situation's name switches on one obstacle at a time. In the blank row the name is
        // empty and neither is set, so the question alone is the reason.
        f.state.setUpdateInstalling(situation == QStringLiteral("installing"));
        f.voice->capturingNow = situation == QStringLiteral("capturing");
        QCoro::waitFor(f.page->send(question));
        QVERIFY(f.teaching->requests.empty());
        QCOMPARE(f.page->notice(), QString());
        // The ticket still has its starting value, so an ignored call leaves no trace that a
        // listener could take for a sent question.
        QCOMPARE(f.page->sendTicket(), quint64(0));
        QVERIFY(!f.page->busy());
        QVERIFY(!f.page->responseChosen());
    }

    void secondSendWhileBusyIgnored()
    {
        Fixture f;
        auto first = f.page->send(QStringLiteral("揉法"));
        // Can be awaited while the first answer is still open, because a refused send returns
        // without waiting for anything.
        QCoro::waitFor(f.page->send(QStringLiteral("摩法")));
        QCOMPARE(f.teaching->requests.size(), std::size_t(1));
        f.teaching->succeed(0, fakeAnswers::quick(QStringLiteral("答")));
        QCoro::waitFor(first);
    }

    // The limit counts characters as the learner sees them: an emoji is one.
    void questionChecks_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("fromVoice");
        QTest::addColumn<QString>("notice"); // empty: sent
        const QString tooLong = QStringLiteral("问题较长，请控制在4000字以内。");
        const QString notReady = QStringLiteral("先连接本项目的百炼教材库，再开始学习。");
        QTest::newRow("4000") << repeated(QStringLiteral("揉"), 4000) << true << false << QString();
        // This emoji takes two UTF-16 units, so the string has a size() of 8000 and must still
        // pass. A limit compared with size() would refuse it from the 2001st emoji on.
        QTest::newRow("4000 emoji") << repeated(QStringLiteral("💆"), 4000) << true << false << QString();
        // Blanks around the question are cut before counting: 2 + 4000 + 1 = 4003 characters come
        // in and exactly 4000 are judged and sent.
        QTest::newRow("4000 inside blanks")
            << QStringLiteral("  ") + repeated(QStringLiteral("揉"), 4000) + QStringLiteral("\n") << true
            << false << QString();
        QTest::newRow("4001") << repeated(QStringLiteral("揉"), 4001) << true << false << tooLong;
        QTest::newRow("4001 dictated") << repeated(QStringLiteral("揉"), 4001) << true << true << tooLong;
        QTest::newRow("not ready") << QStringLiteral("揉法") << false << false << notReady;
        QTest::newRow("not ready, dictated") << QStringLiteral("揉法") << false << true << notReady;
    }
    void questionChecks()
    {
        QFETCH(QString, question);
        QFETCH(bool, ready);
        QFETCH(bool, fromVoice);
        QFETCH(QString, notice);
        AppConfig config = AppConfig::builtIn();
        // A configuration without its key is what makes the page not ready.
        if (!ready)
            config.key.clear();
        Fixture f({}, config);
        // The draft ends in two blanks on purpose: they show whether a refusal left the field
        // untouched or rewrote it.
        f.page->setQuestionInput(QStringLiteral("草稿  "));
        auto sending = f.page->send(question, {}, {}, fromVoice);
        QCOMPARE(f.page->notice(), notice);
        if (notice.isEmpty()) {
            QCOMPARE(f.teaching->requests.size(), std::size_t(1));
            QCOMPARE(f.teaching->last()->question, question.trimmed());
            f.teaching->succeed(0, fakeAnswers::quick(QStringLiteral("答")));
        } else {
            QVERIFY(f.teaching->requests.empty());
            QVERIFY(!f.page->busy());
            // A dictated question is never lost.
            const QString field = fromVoice ? QStringLiteral("草稿\n") + question : QStringLiteral("草稿  ");
            // In the row for a dictated 揉法 on an unready page the field becomes 草稿, a line break
            // and 揉法, with the draft's trailing blanks cut. A typed question that is refused
            // leaves the draft exactly as it was, blanks included.
            QCOMPARE(f.page->questionInput(), field);
        }
        QCoro::waitFor(sending);
    }

    void quickAnswerStreamsThenIsKept()
    {
        Fixture f(sampleHistory::history(1, 2));
        f.page->setQuestionInput(QStringLiteral("  揉法和摩法的区别？ "));
        // Without an argument the question comes from the input field, trimmed for the request.
        auto sending = f.page->send();
        QVERIFY(f.page->busy());
        QVERIFY(f.state.learningActive());
        QCOMPARE(f.page->progressText(), QStringLiteral("准备讲解…"));
        const auto request = f.teaching->last();
        QVERIFY(request->quick);
        QCOMPARE(request->question, QStringLiteral("揉法和摩法的区别？"));
        QCOMPARE(request->mode, QStringLiteral("讲解"));
        // Both earlier turns go along, because the page starts on the last one and the request
        // follows the conversation up to the selected turn.
        QCOMPARE(request->history.size(), std::size_t(2));
        request->onProgress(QStringLiteral("正在回答"));
        request->onDelta(QStringLiteral("揉法"));
        request->onDelta(QStringLiteral("带动皮下"));
        QCOMPARE(f.page->progressText(), QStringLiteral("正在回答"));
        QCOMPARE(f.page->streamText(), QStringLiteral("揉法带动皮下"));

        // The returned text has an ending that the deltas lack, so the check on the kept text can
        // tell the two sources apart.
        f.teaching->succeed(0, fakeAnswers::quick(QStringLiteral("揉法带动皮下组织。")));
        QCoro::waitFor(sending);
        QCOMPARE(f.page->turns().size(), std::size_t(3));
        QCOMPARE(f.page->selectedIndex(), std::optional<int>(2));
        // The final answer is the one the service returned, not the joined deltas.
        QCOMPARE(f.page->current()->asQuick()->text, QStringLiteral("揉法带动皮下组织。"));
        QCOMPARE(f.page->questionInput(), QString());
        QCOMPARE(f.page->streamText(), QString());
        QVERIFY(!f.page->busy());
        QVERIFY(!f.state.learningActive());
        QCOMPARE(f.page->notice(), QString());
        // Read aloud exactly once, and with the very answer that the selected turn holds.
        QCOMPARE(f.voice->readAloud, std::vector<AnswerPointer> { f.page->current()->lesson });
        // The folder was empty at the start and two turns were only handed in. Three on disk show
        // that a save writes the whole history, not just the new turn.
        QCOMPARE(f.savedHistory().size(), std::size_t(3));
    }

    // A stopped quick answer keeps what came, marked as stopped, as a turn that is saved;
    // the question stays in its field. Nothing is kept when nothing came.
    void cancelledQuickAnswerKeepsWhatCame_data()
    {
        QTest::addColumn<QStringList>("deltas");
        QTest::addColumn<QString>("kept"); // empty: no turn
        QTest::newRow("nothing came") << QStringList() << QString();
        // The joined pieces are a line break and two blanks. Nothing remains after trimming, so
        // this counts as if no text had come.
        QTest::newRow("only blanks came")
            << QStringList { QStringLiteral("\n"), QStringLiteral("  ") } << QString();
        // The pieces are joined as they came, Markdown included, and the mark follows as a
        // paragraph of its own: 揉法要 and **吸定** become one line, then an empty line, then the mark.
        QTest::newRow("half an answer") << QStringList { QStringLiteral("揉法要"),
            QStringLiteral("**吸定**") } << QStringLiteral("揉法要**吸定**\n\n（已停止）");
    }

    void cancelledQuickAnswerKeepsWhatCame()
    {
        QFETCH(QStringList, deltas);
        QFETCH(QString, kept);
        Fixture f;
        f.page->setQuestionInput(QStringLiteral("揉法？"));
        // The null question makes the page take it from the field. That is why the field can still
        // hold it after the stop, when an answered question would have been cleared.
        auto sending = f.page->send(std::nullopt, QStringLiteral("复习"));
        const auto request = f.teaching->last();
        for (const QString &delta : deltas)
            request->onDelta(delta);
        f.page->cancel();
        QCoro::waitFor(sending);
        QCOMPARE(f.teaching->cancels, 1);
        QCOMPARE(f.page->notice(), stopNotice);
        QVERIFY(f.page->canAskAgain());
        QVERIFY(!f.page->busy());
        QCOMPARE(f.page->streamText(), QString());
        QCOMPARE(f.page->progressText(), QString());
        QCOMPARE(f.page->questionInput(), QStringLiteral("揉法？"));
        // A stopped answer is kept but not read aloud.
        QVERIFY(f.voice->readAloud.empty());
        if (kept.isEmpty()) {
            QVERIFY(f.page->turns().empty());
            QVERIFY(!f.page->current());
        } else {
            QCOMPARE(f.page->turns().size(), std::size_t(1));
            QCOMPARE(f.page->selectedIndex(), std::optional<int>(0));
            const StudyTurn &turn = *f.page->current();
            QCOMPARE(turn.question, QStringLiteral("揉法？"));
            QCOMPARE(turn.mode, QStringLiteral("复习"));
            QVERIFY(turn.asQuick());
            QCOMPARE(turn.asQuick()->text, kept);
            // The send task may end before the save does, so the file is polled until the turn
            // appears.
            QTRY_COMPARE(f.savedHistory().size(), std::size_t(1));
            QCOMPARE(f.savedHistory()[0].asQuick()->text, kept);
        }
        // Callbacks of the stale request change nothing.
        request->onDelta(QStringLiteral("晚到"));
        request->onProgress(QStringLiteral("晚到"));
        QCOMPARE(f.page->streamText(), QString());
        QCOMPARE(f.page->progressText(), QString());
        QCOMPARE(f.page->turns().size(), std::size_t(kept.isEmpty() ? 0 : 1));
    }

    void thoughtAnswerAfterCancelIsDropped()
    {
        Fixture f;
        QCoro::waitFor(f.page->chooseResponse(QStringLiteral("thought")));
        auto sending = f.page->send(QStringLiteral("揉法"));
        QVERIFY(!f.teaching->last()->quick);
        f.page->cancel();
        // The lesson arrives in full after the stop. A lesson has no partial text to keep, so
        // unlike a quick answer it leaves no turn.
        f.teaching->succeed(0, fakeAnswers::lesson(QStringLiteral("揉法")));
        QCoro::waitFor(sending);
        QVERIFY(f.page->turns().empty());
        QCOMPARE(f.page->notice(), stopNotice);
        QVERIFY(f.voice->readAloud.empty());
        // Not even an empty history may be written, so the file itself must be absent.
        QVERIFY(!QFile::exists(f.dir.filePath(QStringLiteral("history.json"))));

        // The page answers again after a cancel.
        f.teaching->planned.push_back(fakeAnswers::lesson(QStringLiteral("摩法")));
        // The planned answer settles the request by itself, so this send can be awaited directly.
        // The empty notice afterwards shows that a new question clears the one left by the stop.
        QCoro::waitFor(f.page->send(QStringLiteral("摩法")));
        QCOMPARE(f.page->turns().size(), std::size_t(1));
        QCOMPARE(f.page->notice(), QString());
    }

    // Step 13: the failure's own message, and a dictated question goes back into the field.
    void failureBecomesNotice_data()
    {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("notice");
        QTest::newRow("cloud") << std::make_exception_ptr(CloudFailure(QStringLiteral("服务暂时不可用"), 503))
                               << QStringLiteral("服务暂时不可用");
        QTest::newRow("format") << std::make_exception_ptr(FormatFailure(QStringLiteral("教学段落格式错误")))
                                << QStringLiteral("教学段落格式错误");
        QTest::newRow("time-out") << std::make_exception_ptr(TimeoutFailure(QStringLiteral("请求超时")))
                                  << QStringLiteral("请求超时");
        // An exception from outside the application's own failure types is shown with the text of
        // its what().
        QTest::newRow("foreign") << std::make_exception_ptr(std::runtime_error("disk full"))
                                 << QStringLiteral("disk full");
    }
    void failureBecomesNotice()
    {
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, notice);
        Fixture f;
        // The last argument marks the question as dictated. It never stood in the field, so the
        // page has to put it there when the request fails; a typed one would still be there.
        auto sending
            = f.page->send(QStringLiteral("揉法"), QStringLiteral("复习"), QStringLiteral("thought"), true);
        QCOMPARE(f.teaching->last()->mode, QStringLiteral("复习"));
        QVERIFY(!f.teaching->last()->quick);
        f.teaching->fail(0, failure);
        QCoro::waitFor(sending);
        QCOMPARE(f.page->notice(), notice);
        QCOMPARE(f.page->questionInput(), QStringLiteral("揉法"));
        QVERIFY(f.page->turns().empty());
        QVERIFY(!f.page->busy());
        QVERIFY(f.state.learningActive()); // the field now holds the question
    }

    // The answer follows the conversation on screen; the new turn still goes to the end.
    void sendFromOlderTurn()
    {
        const std::vector<StudyTurn> history = sampleHistory::history(2, 4, true);
        Fixture f(history);
        QCOMPARE(f.page->selectedIndex(), std::optional<int>(3));
        // Of the turns 0 to 3 the second is put on screen, so the request has to carry turns 0 and
        // 1 and leave out the two after them.
        f.page->select(1);
        f.page->setQuizAnswerInput(QStringLiteral("我的回答"));
        f.teaching->planned.push_back(fakeAnswers::quick(QStringLiteral("答")));
        QCoro::waitFor(f.page->send(QStringLiteral("接着问")));
        const auto &sent = f.teaching->last()->history;
        QCOMPARE(sent.size(), std::size_t(2));
        QCOMPARE(sent[0].question, history[0].question);
        QCOMPARE(sent[1].question, history[1].question);
        QCOMPARE(f.page->turns().size(), std::size_t(5));
        QCOMPARE(f.page->selectedIndex(), std::optional<int>(4));
        QCOMPARE(f.page->current()->question, QStringLiteral("接着问"));
        // The quiz answer was written for turn 1. Once the new turn is selected it belongs to
        // nothing on screen and has to go.
        QCOMPARE(f.page->quizAnswerInput(), QString());
        const std::vector<StudyTurn> saved = f.savedHistory();
        QCOMPARE(saved.size(), std::size_t(5));
        QCOMPARE(saved[4].question, QStringLiteral("接着问"));
    }

    void failedHistorySaveKeepsAnswer()
    {
        Fixture f;
        // A folder with the name of the store's temporary file stops that file from being opened,
        // so the save fails while the rest of the folder still works.
        QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("history.json.tmp")));
        f.teaching->planned.push_back(fakeAnswers::quick(QStringLiteral("答")));
        QCoro::waitFor(f.page->send(QStringLiteral("揉法")));
        QCOMPARE(f.page->turns().size(), std::size_t(1));
        QCOMPARE(f.page->selectedIndex(), std::optional<int>(0));
        // The notice speaks of the save alone: the answer stays as a selected turn, and the page
        // is ready for the next question.
        QCOMPARE(f.page->notice(), QStringLiteral("讲解已生成，但学习记录保存失败。"));
        QVERIFY(!f.page->busy());
    }

    void savedResponseMode_data()
    {
        QTest::addColumn<QByteArray>("saved");
        QTest::addColumn<QString>("chosen"); // before the read ends; empty: none
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("notice");
        const QByteArray thought = R"({"responseMode": "thought"})";
        QTest::newRow("saved thought") << thought << QString() << QStringLiteral("thought") << QString();
        QTest::newRow("late read loses to a choice")
            << thought << QStringLiteral("quick") << QStringLiteral("quick") << QString();
        // A lone brace is incomplete JSON. The page falls back to quick answers and says so, but
        // still lets the learner choose.
        QTest::newRow("unreadable") << QByteArray("{") << QString() << QStringLiteral("quick")
                                    << QStringLiteral("回答方式偏好未能读取，本次仍可选择。");
    }
    void savedResponseMode()
    {
        QFETCH(QByteArray, saved);
        QFETCH(QString, chosen);
        QFETCH(QString, mode);
        QFETCH(QString, notice);
        Fixture f;
        writeFile(f.dir.filePath(QStringLiteral("learning-preferences.json")), saved);
        // The read is begun but not awaited, which leaves room for a choice before its result is
        // taken up. In the second row the file says thought and the learner says quick, and the
        // learner has to win.
        auto starting = f.page->start();
        if (!chosen.isEmpty())
            QCoro::waitFor(f.page->chooseResponse(chosen));
        QCoro::waitFor(starting);
        QCOMPARE(f.page->responseMode(), mode);
        QCOMPARE(f.page->notice(), notice);
    }

    void failedResponseModeSaveKeepsChoice()
    {
        Fixture f;
        // The same obstacle as for the history, here in the way of the preferences file. The mode
        // has to change for this session even though it cannot be remembered.
        QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("learning-preferences.json.tmp")));
        QCoro::waitFor(f.page->chooseResponse(QStringLiteral("thought")));
        QCOMPARE(f.page->responseMode(), QStringLiteral("thought"));
        QCOMPARE(f.page->notice(), QStringLiteral("回答方式已切换，但未能记住本次选择。"));
    }

    void accountManagement_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("quizAnswer");
        QTest::addColumn<bool>("opened");
        // Fields holding nothing but blanks count as empty, so they do not keep the account page
        // closed. One real character in either field does.
        QTest::newRow("blank fields") << QStringLiteral(" ") << QStringLiteral("\n") << true;
        QTest::newRow("quiz answer") << QString() << QStringLiteral("带动皮下组织") << false;
        QTest::newRow("question") << QStringLiteral("揉法") << QString() << false;
    }
    void accountManagement()
    {
        QFETCH(QString, question);
        QFETCH(QString, quizAnswer);
        QFETCH(bool, opened);
        Fixture f(sampleHistory::history(3, 1));
        f.page->setQuestionInput(question);
        f.page->setQuizAnswerInput(quizAnswer);
        QCoro::waitFor(f.page->settings());
        QCOMPARE(f.accountOpened, opened ? 1 : 0);
        QCOMPARE(f.page->notice(),
            opened ? QString() : QStringLiteral("请先完成或清空当前问题和答案，再打开账号管理。"));
    }

    void accountManagementRefusedWhileBusy()
    {
        Fixture f;
        auto sending = f.page->send(QStringLiteral("揉法"));
        QCoro::waitFor(f.page->settings());
        QCOMPARE(f.accountOpened, 0);
        // The open request is stopped and its task awaited, so that nothing of it is still running
        // when the fixture is taken down.
        f.page->cancel();
        QCoro::waitFor(sending);
    }

    void learningActiveFollowsWork()
    {
        Fixture f(sampleHistory::history(4, 2));
        QSignalSpy changes(&f.state, &AppState::learningActiveChanged);
        // Blanks alone are no work in progress, so this step must not send a change signal either.
        f.page->setQuestionInput(QStringLiteral("  "));
        QVERIFY(!f.state.learningActive());
        f.page->setQuestionInput(QStringLiteral("揉"));
        QVERIFY(f.state.learningActive());
        f.page->setQuestionInput(QString());
        QVERIFY(!f.state.learningActive());
        QVERIFY(f.page->safeToInstall());
        f.page->setQuizAnswerInput(QStringLiteral("答"));
        QVERIFY(f.state.learningActive());
        QVERIFY(!f.page->safeToInstall());
        f.page->select(0); // clears the quiz answer
        QVERIFY(!f.state.learningActive());
        QVERIFY(f.page->safeToInstall());
        // One signal for each real change: on with 揉, off with the emptied field, on with the quiz
        // answer, off with the selection. The blanks at the start add none, and a page that
        // repeated an unchanged value would exceed four.
        QCOMPARE(changes.size(), 4);

        auto sending = f.page->send(QStringLiteral("揉法"));
        QVERIFY(f.state.learningActive());
        QVERIFY(!f.page->safeToInstall());
        f.page->select(1); // not while busy
        QCOMPARE(f.page->selectedIndex(), std::optional<int>(0));
        // The page goes away mid-answer: nothing is active, the stream is closed.
        f.page.reset();
        QVERIFY(!f.state.learningActive());
        // Destroying the page has to cancel the quick request itself, since nobody called cancel()
        // here.
        QCOMPARE(f.teaching->cancels, 1);
        // The task outlives its page. It must still come to an end, and without touching the page
        // that is gone.
        QCoro::waitFor(sending);
    }

    // A thought request is not reached by cancel; its late answer must find no page.
    void answerAfterPageIsGone()
    {
        Fixture f;
        QCoro::waitFor(f.page->chooseResponse(QStringLiteral("thought")));
        auto sending = f.page->send(QStringLiteral("揉法"));
        f.page.reset();
        // The waiting send is resumed only now, with no page behind it. It has to notice that
        // before it adds a turn or saves.
        f.teaching->succeed(0, fakeAnswers::lesson(QStringLiteral("揉法")));
        QCoro::waitFor(sending);
        QVERIFY(!QFile::exists(f.dir.filePath(QStringLiteral("history.json"))));
    }

    // Floating mode starts only from a settled page, and the way back selects the last
    // turn, asked there or here, with the voice settings floating mode ended with.
    void floatingMode()
    {
        Fixture f(sampleHistory::history(2, 2));
        QCoro::waitFor(f.page->start());
        auto sending = f.page->send(QStringLiteral("揉法"));
        QCoro::waitFor(f.page->enterFloating());
        // While an answer is open the page refuses by itself, without trying the floating side at
        // all.
        QCOMPARE(f.floating->enters, 0);
        f.page->cancel();
        QCoro::waitFor(sending);

        f.floating->failure = QStringLiteral("窗口不能置顶");
        QCoro::waitFor(f.page->enterFloating());
        QCOMPARE(f.page->notice(), QStringLiteral("无法进入悬浮模式：窗口不能置顶"));
        // The flag has to be lowered after a failure too, or the page would stay in the middle of
        // entering and could not try again.
        QVERIFY(!f.page->enteringFloating());

        f.floating->failure.clear();
        f.floating->askedWhileFloating = { StudyTurn { "悬浮时问的", "讲解", fakeAnswers::quick("答") } };
        // Both settings are given values that the page must take over on return: voice input on
        // and reading aloud off, although the page went in with reading aloud on.
        f.floating->given.voiceInput = true;
        f.floating->given.autoRead = false;
        QCoro::waitFor(f.page->enterFloating());
        QVERIFY(f.page->floating().active());
        QVERIFY(f.floating->taken.autoRead); // the page's settings went along
        QCoro::waitFor(f.page->returnFromFloating());
        // The stopped question had received no text and left no turn, so the two old turns are
        // followed directly by the one asked while floating, at index 2.
        QCOMPARE(f.page->selectedIndex(), std::optional<int>(2));
        QCOMPARE(f.page->current()->question, QStringLiteral("悬浮时问的"));
        QVERIFY(f.page->voiceInput());
        QVERIFY(!f.page->autoRead());
    }

    // The global key enters floating mode where the button would, and while floating asks the
    // assistant to go back its own way (its conversation stops first), never entering again.
    void floatingKey()
    {
        Fixture f(sampleHistory::history(2, 2));
        QCoro::waitFor(f.page->start());
        auto sending = f.page->send(QStringLiteral("揉法"));
        // An answer is open, so the key is ignored just as the button would be, and the number of
        // attempts stays at 0.
        f.page->toggleFloating();
        QCOMPARE(f.floating->enters, 0);
        f.page->cancel();
        QCoro::waitFor(sending);

        f.page->toggleFloating();
        // The key only starts the change and gives no task to await, so the result is polled.
        QTRY_VERIFY(f.page->floating().active());
        QCOMPARE(f.floating->enters, 1);
        f.page->toggleFloating();
        // The double merely counts the wish and is still floating. The unchanged number of
        // attempts shows that the second press was not taken as another request to enter.
        QCOMPARE(f.floating->leaveAsks, 1);
        QCOMPARE(f.floating->enters, 1);

        QCoro::waitFor(f.page->returnFromFloating());
        f.page->toggleFloating();
        // After the return the key enters again: what it does follows the current mode, not the
        // number of presses.
        QTRY_COMPARE(f.floating->enters, 2);
        QCOMPARE(f.floating->leaveAsks, 1);
    }

    // A quiz answer written for the turn shown before floating mode is no longer on screen
    // once turns asked while floating are: it must not stay behind, holding back updates.
    void returnFromFloatingDropsTheHiddenQuizAnswer_data()
    {
        QTest::addColumn<bool>("askedWhileFloating");
        QTest::newRow("a turn asked while floating") << true;
        QTest::newRow("nothing asked: the same quiz is shown again") << false;
    }
    void returnFromFloatingDropsTheHiddenQuizAnswer()
    {
        QFETCH(bool, askedWhileFloating);
        Fixture f(sampleHistory::history(2, 2));
        QCoro::waitFor(f.page->start());
        if (askedWhileFloating)
            f.floating->askedWhileFloating = { StudyTurn { "悬浮时问的", "讲解", fakeAnswers::quick("答") } };
        // The answer belongs to the quiz of turn 1, the one on screen before floating mode. Until
        // it is dropped or cleared it keeps learning active.
        f.page->setQuizAnswerInput(QStringLiteral("揉法吸定带动皮下组织"));
        QVERIFY(f.state.learningActive());
        QCoro::waitFor(f.page->enterFloating());
        QVERIFY(f.page->floating().active());
        QCoro::waitFor(f.page->returnFromFloating());

        // With a floated turn the selection moves to index 2, the quiz answer is cleared and an
        // update may be installed. Without one, turn 1 is shown again, and the same answer must
        // still be there and still hold updates back.
        QCOMPARE(f.page->selectedIndex(), std::optional<int>(askedWhileFloating ? 2 : 1));
        QCOMPARE(f.page->quizAnswerInput().isEmpty(), askedWhileFloating);
        QCOMPARE(f.state.learningActive(), !askedWhileFloating);
        QCOMPARE(f.page->safeToInstall(), askedWhileFloating);
    }

    void voiceDraftAppendsOnNewLine_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QString() << QStringLiteral("新问题");
        QTest::newRow("blank") << QStringLiteral(" \n ") << QStringLiteral("新问题");
        // Blanks at the end of the field are cut and those at its start stay, so two blanks and
        // 旧问题 are followed by one line break and the new text. A blank field is replaced, with no
        // empty line in front.
        QTest::newRow("text with trailing blanks")
            << QStringLiteral("  旧问题 \n") << QStringLiteral("  旧问题\n新问题");
    }
    void voiceDraftAppendsOnNewLine()
    {
        QFETCH(QString, field);
        QFETCH(QString, expected);
        Fixture f;
        f.page->setQuestionInput(field);
        f.page->appendVoiceDraft(QStringLiteral("新问题"));
        QCOMPARE(f.page->questionInput(), expected);
    }
};

// No widget is created here, even the floating double returns a null surface, so a core
// application is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestStudyPage)
#include "test_study_page.moc"
