/*
 * Drives a floating conversation through whole spoken questions without real sound or a real
 * teaching service. Each test builds its own Fixture, hands over preferences, since a press before
 * that does nothing, then presses, feeds sound and releases. Sound goes through the real voice
 * controller to a scripted HTTP server, and the recognised text reaches the scripted teaching
 * service as a request that the test itself streams, finishes or fails. Checks then read the
 * conversation's status, answer and notice, the shared list of turns, the application state and
 * the files in a temporary folder.
 */
#include "app/core/app_state.h"
#include "app/core/failures.h"
#include "app/core/one_shot.h"
#include "app/data/storage.h"
#include "app/floating/floating_conversation.h"
#include "app/net/cloud_client.h"
#include "app/voice/cloud_voice_api.h"
#include "app/voice/voice_service.h"
#include "tests/support/fake_teaching_service.h"
#include "tests/support/fake_voice_hardware.h"
#include "tests/support/scripted_http_server.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace std::chrono_literals;

// Both the default recognised text and the question the tests expect, so a match shows the words
// passed from transcription to the teaching request unchanged.
const QString asked = QStringLiteral("滚法的要领");

// A conversation on a real store, the scripted teaching service, and a real voice
// controller over the fake adapter; the speech service recognises every recording
// as `recognised` and reads anything with a short WAV.
struct Fixture {
    // The send delay is how long recognised text stays cancellable before it is asked. 20 ms keeps
    // most tests quick; a test that looks inside that interval passes a longer one.
    explicit Fixture(QString recognisedText = asked, std::chrono::milliseconds sendDelay = 20ms)
        : recognised(std::move(recognisedText))
    {
        // Answers are chosen by the end of the path, and whatever is neither prepare nor
        // transcribe gets audio. The handler reads the member when a request arrives.
        speechServer.setHandler([this](const RecordedRequest &request) {
            if (request.target.endsWith("/prepare"))
                return ScriptedAnswer::body(200, "{\"parts\":1,\"sourceId\":\"s\"}");
            // The text is spliced into the JSON unescaped, so a recognised text given to the
            // fixture must hold no quotes or backslashes.
            if (request.target.endsWith("/transcribe"))
                return ScriptedAnswer::body(200, "{\"text\":\"" + recognised.toUtf8() + "\"}");
            return ScriptedAnswer::body(200, "{\"audio\":\"UklGRg==\"}");
        });
        auto controller = std::make_unique<VoiceController>(
            std::make_unique<CloudVoiceApi>(cloud), std::make_unique<FakeVoiceHardware>(hardware));
        // Taken before the move below: the conversation owns the controller, and this pointer is
        // good only as long as the conversation lives.
        voice = controller.get();
        conversation = std::make_unique<FloatingConversation>(std::make_unique<FakeTeachingService>(teaching),
            store, turns, std::move(controller), state, sendDelay);
        // A repeat of the last status is dropped, so the list holds transitions rather than
        // signals. Anything set during construction is missed, because the connection comes
        // afterwards.
        QObject::connect(conversation.get(), &FloatingConversation::changed, [this] {
            if (statuses.isEmpty() || statuses.last() != conversation->status())
                statuses << conversation->status();
        });
    }

    // Presses the talk button and lets a second of sound arrive.
    void holdAndSpeak()
    {
        // The task is dropped on purpose: a QCoro task starts at the call and runs on without its
        // handle, while the next line turns the event loop until recording begins.
        conversation->press();
        QTRY_COMPARE(voice->phase(), VoicePhase::recording);
        // Sound is counted at 32000 bytes a second, the same rate theLimitAsksTheQuestion
        // multiplies by the limit.
        Q_EMIT hardware->capture->chunk(QByteArray(32000, '\x10'));
    }

    [[nodiscard]] std::vector<StudyTurn> savedHistory() const
    {
        // Reads through a second store on the same folder, so the result is what was written to
        // disk and not something the conversation's store keeps in memory.
        return QCoro::waitFor(LocalStore(dir.path()).loadHistory());
    }

    // Declaration order matters. The folder must exist before the store opened on it, and the
    // server before the client that takes its address; destruction runs backwards, so the
    // conversation goes before the turns and state it works on.
    QTemporaryDir dir;
    QString recognised;
    ScriptedHttpServer speechServer;
    CloudClient cloud { speechServer.baseUrl() };
    std::shared_ptr<LocalStore> store = std::make_shared<LocalStore>(dir.path());
    // Shared with the fake service that moves into the conversation, which lets a test inspect and
    // answer requests afterwards. The hardware script below works the same way.
    std::shared_ptr<FakeTeaching> teaching = std::make_shared<FakeTeaching>();
    std::shared_ptr<FakeVoiceHardware::Script> hardware = std::make_shared<FakeVoiceHardware::Script>();
    // The conversation appends to this very list, as the page's own list would be, so tests see
    // new turns here directly.
    std::vector<StudyTurn> turns;
    AppState state;
    VoiceController *voice = nullptr;
    std::unique_ptr<FloatingConversation> conversation;
    QStringList statuses;
};

// The quota notice, once the test gives it.
QCoro::Task<QString> noticeWhenGiven(OneShot<QString> notice)
{
    // Taking the notice by value keeps it in the coroutine frame while suspended. Copies share one
    // outcome: the test gives it through its own copy and this one wakes.
    co_return co_await notice;
}

} // namespace

class TestFloatingConversation final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nothingBeforeThePreferencesArrive()
    {
        Fixture f;
        // Waiting is possible because the ignored press finishes by itself.
        QCoro::waitFor(f.conversation->press());
        QVERIFY(!f.conversation->busy());
        VoicePreferences preferences;
        preferences.inputDeviceId = QStringLiteral("usb-1");
        f.conversation->loadPreferences(preferences);
        QVERIFY(f.conversation->ready());
        // With no label saved, the device id serves as the label too.
        QCOMPARE(f.voice->selectedDevice(), std::optional(AudioInputDevice { "usb-1", "usb-1" }));
    }

    // One question from press to answer: the statuses in order, the turn joins the
    // page's list and the history file, and is read aloud when the learner wants that.
    void oneQuestion_data()
    {
        QTest::addColumn<bool>("autoRead");
        QTest::newRow("read aloud") << true;
        QTest::newRow("not read") << false;
    }
    void oneQuestion()
    {
        QFETCH(bool, autoRead);
        Fixture f;
        // An earlier turn makes the later counts telling: the request carries one turn of history,
        // and afterwards both the list and the file hold two, so saving keeps the old turn.
        f.turns.push_back(StudyTurn { "旧问题", "讲解", fakeAnswers::quick("旧回答") });
        VoicePreferences preferences;
        preferences.autoRead = autoRead;
        f.conversation->loadPreferences(preferences);
        f.holdAndSpeak();
        QVERIFY(f.conversation->holding());
        QVERIFY(f.state.learningActive());
        // The task is kept, not awaited, since it ends only after the answer and the test has yet
        // to give that answer. Waiting here would hang.
        auto releasing = f.conversation->release();
        QTRY_COMPARE(f.teaching->requests.size(), std::size_t(1));
        const auto request = f.teaching->last();
        QCOMPARE(request->question, asked);
        QCOMPARE(request->mode, QStringLiteral("讲解"));
        QCOMPARE(request->history.size(), std::size_t(1));
        // Progress text becomes the status, while deltas build the visible answer.
        request->onProgress(QStringLiteral("正在组织回答"));
        request->onDelta(QStringLiteral("吸定"));
        QCOMPARE(f.conversation->answer(), QStringLiteral("吸定"));
        QVERIFY(!f.conversation->answerComplete());
        f.teaching->succeed(0, fakeAnswers::quick(QStringLiteral("吸定、带动皮下。")));
        QCoro::waitFor(releasing);

        QCOMPARE(f.statuses,
            QStringList({ "按住说话，松开提问", "正在打开麦克风…", "正在识别…", "即将提问，点“取消”可放弃",
                "正在回答…", "正在组织回答", "回答完成" }));
        // The finished answer replaces the streamed part. Appending would have left “吸定” twice.
        QCOMPARE(f.conversation->answer(), QStringLiteral("吸定、带动皮下。"));
        // Reading aloud does not count as busy, yet with automatic reading on it keeps learning
        // active, as the last two checks show.
        QVERIFY(!f.conversation->busy());
        QCOMPARE(f.turns.size(), std::size_t(2));
        QCOMPARE(f.turns.back().question, asked);
        QCOMPARE(f.savedHistory().size(), std::size_t(2));
        QCOMPARE(f.voice->phase(), autoRead ? VoicePhase::reading : VoicePhase::idle);
        QCOMPARE(f.state.learningActive(), autoRead);
    }

    // What was heard shows for the send delay before it is asked; a cancel in that time drops it.
    void recognisedTextWaitsBeforeItIsAsked_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("asked after the delay") << false;
        QTest::newRow("cancelled in the delay") << true;
    }
    void recognisedTextWaitsBeforeItIsAsked()
    {
        QFETCH(bool, cancelled);
        // Long enough for the polling checks to catch the pending text before it is sent.
        const auto delay = 400ms;
        Fixture f(asked, delay);
        f.conversation->loadPreferences({});
        f.holdAndSpeak();
        auto releasing = f.conversation->release();
        QTRY_COMPARE(f.conversation->pendingQuestion(), asked);
        QElapsedTimer shown;
        shown.start();
        QVERIFY(f.conversation->busy());
        QVERIFY(f.teaching->requests.empty());
        if (cancelled) {
            QCoro::waitFor(f.conversation->cancel());
            // The release task outlives the cancel. Waiting for it proves that it asks nothing
            // when it resumes.
            QCoro::waitFor(releasing); // past the end of the delay
            QVERIFY(f.teaching->requests.empty());
            QVERIFY(f.conversation->pendingQuestion().isEmpty());
            QVERIFY(f.conversation->question().isEmpty());
            QCOMPARE(f.conversation->status(), QStringLiteral("已取消，按住可重新提问"));
            QVERIFY(!f.conversation->busy());
            return;
        }
        QTRY_COMPARE(f.teaching->requests.size(), std::size_t(1));
        // The clock starts only when polling notices the text, a little after the real delay
        // began, so 350 ms of the 400 is enough.
        QVERIFY(shown.elapsed() >= delay.count() - 50);
        QCOMPARE(f.teaching->last()->question, asked);
        QCOMPARE(f.conversation->question(), asked);
        QVERIFY(f.conversation->pendingQuestion().isEmpty());
        f.teaching->succeed(0, fakeAnswers::quick(QStringLiteral("推法要点")));
        QCoro::waitFor(releasing);
    }

    void releasedBeforeTheMicrophoneOpens()
    {
        Fixture f;
        f.conversation->loadPreferences({});
        // Must be set before the press, so that opening the microphone hangs until recordReleased
        // is given.
        f.hardware->holdRecord = true;
        f.conversation->press();
        QCOMPARE(f.voice->phase(), VoicePhase::starting);
        // Released while still starting, the press is remembered as cancelled; once the microphone
        // opens, the conversation returns to rest without asking.
        auto releasing = f.conversation->release();
        f.hardware->recordReleased.give();
        QCoro::waitFor(releasing);
        QCOMPARE(f.conversation->status(), QStringLiteral("已取消，按住可重新提问"));
        QVERIFY(!f.conversation->busy());
        QVERIFY(f.teaching->requests.empty());
    }

    void nothingRecognised()
    {
        Fixture f(QString {});
        f.conversation->loadPreferences({});
        f.holdAndSpeak();
        // Awaiting the release directly works here, because empty text ends the question before
        // any answer is needed. The explanation lands in the voice controller's error.
        QCoro::waitFor(f.conversation->release());
        QVERIFY(f.teaching->requests.empty());
        QVERIFY(!f.conversation->busy());
        QCOMPARE(f.voice->error(), QStringLiteral("没有识别到清楚的说话内容，请重新录音或继续打字。"));
    }

    // Sixty seconds of sound: the controller's limit lets go of the button.
    void theLimitAsksTheQuestion()
    {
        Fixture f;
        f.conversation->loadPreferences({});
        f.holdAndSpeak();
        // Comes on top of the second already sent, so the limit is certainly reached. No release
        // is called: the request arrives through the controller alone.
        Q_EMIT f.hardware->capture->chunk(QByteArray(VoiceController::secondsLimit * 32000, '\x10'));
        QTRY_COMPARE(f.teaching->requests.size(), std::size_t(1));
        QVERIFY(!f.conversation->holding());
    }

    void cancelWhileTheAnswerStreams()
    {
        Fixture f;
        f.conversation->loadPreferences({});
        f.holdAndSpeak();
        auto releasing = f.conversation->release();
        QTRY_COMPARE(f.teaching->requests.size(), std::size_t(1));
        f.teaching->last()->onDelta(QStringLiteral("半截"));
        QCoro::waitFor(f.conversation->cancel());
        QCoro::waitFor(releasing);
        QCOMPARE(f.teaching->cancels, 1);
        // The partial answer stays on screen after a cancel, but it joins neither the list nor the
        // disk. The store began empty, so even the history file must not exist.
        QCOMPARE(f.conversation->answer(), QStringLiteral("半截"));
        QCOMPARE(f.conversation->notice(), QStringLiteral("已取消，以上内容尚未完成，未保存为学习记录。"));
        QCOMPARE(f.conversation->status(), QStringLiteral("已取消，按住可重新提问"));
        QVERIFY(f.turns.empty());
        QVERIFY(!QFile::exists(f.dir.filePath(QStringLiteral("history.json"))));
        QVERIFY(!f.state.learningActive());
    }

    void aFailedAnswer()
    {
        Fixture f;
        f.conversation->loadPreferences({});
        f.holdAndSpeak();
        auto releasing = f.conversation->release();
        QTRY_COMPARE(f.teaching->requests.size(), std::size_t(1));
        // The failure's own message is shown after a fixed prefix, and the release task still ends
        // normally instead of throwing.
        f.teaching->fail(0, std::make_exception_ptr(CloudFailure(QStringLiteral("额度已用完"), 402)));
        QCoro::waitFor(releasing);
        QCOMPARE(f.conversation->notice(), QStringLiteral("回答失败：额度已用完"));
        QVERIFY(!f.conversation->busy());
        QVERIFY(f.turns.empty());
    }

    // Little of a limit left: the notice shows while the question is answered, and the
    // question does not wait for it. Nothing is shown when enough is left.
    void quotaNoticeBeside_data()
    {
        QTest::addColumn<QString>("notice");
        QTest::newRow("little left") << QStringLiteral("今日额度仅剩 0.08 元");
        QTest::newRow("enough left") << QString();
    }
    void quotaNoticeBeside()
    {
        QFETCH(QString, notice);
        Fixture f;
        OneShot<QString> answered;
        f.conversation->setQuotaNotice([answered] { return noticeWhenGiven(answered); });
        f.conversation->loadPreferences({});
        f.holdAndSpeak();
        auto releasing = f.conversation->release();
        QTRY_COMPARE(f.teaching->requests.size(), std::size_t(1));
        // The request is already out while the notice is still pending, which proves that the
        // question did not wait for it.
        QVERIFY(f.conversation->notice().isEmpty());
        answered.give(notice);
        QTRY_COMPARE(f.conversation->notice(), notice);
        f.teaching->succeed(0, fakeAnswers::quick(QStringLiteral("吸定、带动皮下。")));
        QCoro::waitFor(releasing);
        // Finishing the answer must not clear the notice. In the empty case the earlier comparison
        // holds at once, so this later one carries the weight.
        QCOMPARE(f.conversation->notice(), notice);
        QCOMPARE(f.turns.size(), std::size_t(1));
    }

    void noPressWhileAnUpdateInstalls()
    {
        Fixture f;
        f.conversation->loadPreferences({});
        f.state.setUpdateInstalling(true);
        // The press ends without touching the microphone, so an installing update is never met by
        // a recording.
        QCoro::waitFor(f.conversation->press());
        QVERIFY(!f.conversation->busy());
        QCOMPARE(f.voice->phase(), VoicePhase::idle);
    }

    // The microphone waits for the question to end; automatic reading does not.
    void settingsWhileBusy()
    {
        Fixture f;
        f.conversation->loadPreferences({});
        f.holdAndSpeak();
        // During a recording the choice is dropped, not queued: the call finishes, no device is
        // selected, and the same choice has to be made again after the cancel.
        QCoro::waitFor(f.conversation->selectMicrophone(AudioInputDevice { "usb-2", "USB" }));
        QVERIFY(!f.voice->selectedDevice());
        QCoro::waitFor(f.conversation->setAutoRead(false));
        QVERIFY(!f.conversation->preferences().autoRead);
        QCoro::waitFor(f.conversation->cancel());
        QCoro::waitFor(f.conversation->selectMicrophone(AudioInputDevice { "usb-2", "USB" }));
        const VoicePreferences saved = QCoro::waitFor(LocalStore(f.dir.path()).loadVoicePreferences());
        // Saving the microphone must keep the automatic reading choice saved before it, so both
        // are read back from disk together.
        QVERIFY(!saved.autoRead);
        QCOMPARE(saved.inputDeviceId, std::optional(QStringLiteral("usb-2")));
        QCOMPARE(saved.inputDeviceLabel, std::optional(QStringLiteral("USB")));
    }
};

// Supplies an event loop without a GUI, which the polling checks and awaited tasks need; widgets
// cannot be used in these tests.
QTEST_GUILESS_MAIN(TestFloatingConversation)
#include "test_floating_conversation.moc"
