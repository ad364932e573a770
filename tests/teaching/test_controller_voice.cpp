/*
 * Runs a StudyPage over a real VoiceController, with a scripted HTTP server for speech, a fake
 * teaching service and fake audio hardware. The tests build a Fixture, usually call start() to
 * load the preferences, act through the page or the controller, and then check the controller's
 * phase, the recorded requests or the question field. The fixture shares its teaching and hardware
 * scripts with the fakes inside the page, which lets a test answer a question or feed sound from
 * outside. Opening the page again on the same folder plays the part of a restart.
 */
#include "app/core/app_state.h"
#include "app/core/failures.h"
#include "app/data/storage.h"
#include "app/net/cloud_client.h"
#include "app/teaching/study_page/controller_voice.h"
#include "app/teaching/study_page/study_page.h"
#include "app/voice/cloud_voice_api.h"
#include "app/voice/voice_service.h"
#include "tests/support/fake_teaching_service.h"
#include "tests/support/fake_voice_hardware.h"
#include "tests/support/scripted_http_server.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The scripted transcription and the expected questions share this text, so the dictation tests
// compare against the very words the service returned.
const QString recognised = QStringLiteral("揉法的要领是什么");

// A study page whose voice is a real controller over the fake adapter; the speech
// service prepares one part, answers it with a short WAV and recognises every
// recording as the same question.
struct Fixture {
    explicit Fixture(QString folder = {})
    {
        // Set before openPage(), so that a request from the page finds its answer ready. Targets
        // are matched by their ending, which keeps the base URL out of the tests.
        speechServer.setHandler([](const RecordedRequest &request) {
            if (request.target.endsWith("/prepare"))
                return ScriptedAnswer::body(200, "{\"parts\":1,\"sourceId\":\"s\"}");
            if (request.target.endsWith("/transcribe"))
                return ScriptedAnswer::body(200, "{\"text\":\"" + recognised.toUtf8() + "\"}");
            // Any target that ends in neither of the two names above gets the audio reply.
            return ScriptedAnswer::body(200, "{\"audio\":\"UklGRg==\"}");
        });
        // With no folder given, the fixture's own temporary folder is used;
        // preferencesThatCannotBeSaved() passes a path that cannot be created.
        openPage(folder.isEmpty() ? dir.path() : folder);
    }

    // Builds a new page, controller and store while the server, the scripts and the AppState stay.
    // What a new page knows of earlier choices must therefore come from the folder. The caller
    // still has to call start().
    void openPage(const QString &folder)
    {
        // The old page goes first, so two pages are never alive on the same state. From here until
        // it is set again below, voice points to a controller that is gone.
        page.reset();
        StudyPageInputs inputs;
        inputs.userId = QStringLiteral("learner-1");
        inputs.store = std::make_shared<LocalStore>(folder);
        inputs.service = std::make_unique<FakeTeachingService>(teaching);
        auto controller = std::make_unique<VoiceController>(
            std::make_unique<CloudVoiceApi>(cloud), std::make_unique<FakeVoiceHardware>(hardware));
        // Taken before the move: ownership passes on to ControllerVoice and with it to the page,
        // so this pointer must not be used after the page is replaced.
        voice = controller.get();
        inputs.voice = std::make_unique<ControllerVoice>(std::move(controller));
        page = std::make_unique<StudyPage>(std::move(inputs), state);
    }

    void start() { QCoro::waitFor(page->start()); }

    // Asks a quick question and lets the service answer it.
    AnswerPointer answerOne()
    {
        // send() runs up to its wait for the teaching service, so its request is already the last
        // in the list. The page must accept the question: with an empty list, size() - 1 would
        // wrap round to a huge index.
        auto sending = page->send(QStringLiteral("滚法的要领？"));
        const AnswerPointer answer = fakeAnswers::quick(QStringLiteral("滚法要吸定。"));
        teaching->succeed(teaching->requests.size() - 1, answer);
        // Once send() has finished, the page has dealt with the answer, and a reading it sets off
        // has begun; the callers check the phase straight after this.
        QCoro::waitFor(sending);
        return answer;
    }

    // Records a second of sound through the page's record button.
    void record()
    {
        page->startRecording();
        // Sound can be fed only once the capture is running. If the phase is not reached in time,
        // the macro returns from record() and no chunk is sent.
        QTRY_COMPARE(voice->phase(), VoicePhase::recording);
        Q_EMIT hardware->capture->chunk(QByteArray(32000, '\x10'));
    }

    [[nodiscard]] std::vector<Json> requestsTo(const char *path) const
    {
        std::vector<Json> bodies;
        for (const RecordedRequest &request : speechServer.requests()) {
            if (request.target.endsWith(path))
                bodies.push_back(parseJson(request.body));
        }
        return bodies;
    }

    // The order of the members matters. The server must exist before cloud asks for its address,
    // and page comes last so that it is destroyed first, while the state, server and folder it
    // works with still stand.
    QTemporaryDir dir;
    ScriptedHttpServer speechServer;
    CloudClient cloud { speechServer.baseUrl() };
    std::shared_ptr<FakeTeaching> teaching = std::make_shared<FakeTeaching>();
    std::shared_ptr<FakeVoiceHardware::Script> hardware = std::make_shared<FakeVoiceHardware::Script>();
    AppState state;
    VoiceController *voice = nullptr;
    std::unique_ptr<StudyPage> page;
};

// A failed QVERIFY marks the test as failed but returns from this helper alone. The file is closed
// on return, so a page started afterwards reads the full bytes.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestControllerVoice final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aNewAnswerIsReadAloudWithoutTheReferenceAnswer_data()
    {
        QTest::addColumn<bool>("autoRead");
        QTest::newRow("auto-read on") << true;
        QTest::newRow("auto-read off") << false;
    }
    void aNewAnswerIsReadAloudWithoutTheReferenceAnswer()
    {
        QFETCH(bool, autoRead);
        Fixture f;
        f.start();
        QVERIFY(f.page->autoRead()); // nothing saved yet
        QCoro::waitFor(f.page->setAutoRead(autoRead));
        const AnswerPointer answer = f.answerOne();
        // With auto-read off the speech server must see no request whatever, not even one to
        // prepare the text.
        if (!autoRead) {
            QCOMPARE(f.voice->phase(), VoicePhase::idle);
            QCOMPARE(f.speechServer.requests().size(), std::size_t(0));
            return;
        }
        // No waiting here: the reading starts before send() ends. The request travels over HTTP,
        // so the count below has to be waited for.
        QCOMPARE(f.voice->phase(), VoicePhase::reading);
        QVERIFY(f.state.learningActive());
        QTRY_COMPARE(f.requestsTo("/prepare").size(), std::size_t(1));
        const Json prepared = f.requestsTo("/prepare").at(0);
        // The whole answer is sent, reference answer included; the revealAnswer flag is what tells
        // the service to leave that part unread.
        QVERIFY(prepared["answer"] == answer->toJson());
        QVERIFY(prepared["revealAnswer"] == false);

        // Turning auto-read off stops the reading at once.
        QCoro::waitFor(f.page->setAutoRead(false));
        QCOMPARE(f.voice->phase(), VoicePhase::idle);
    }

    void theMicrophoneHoldsQuestionsBack()
    {
        Fixture f;
        f.start();
        auto recording = f.voice->startRecording();
        QTRY_COMPARE(f.voice->phase(), VoicePhase::recording);
        QVERIFY(f.page->voice().capturing());
        QVERIFY(f.state.learningActive());
        // send() comes back without a request while the microphone is in use, so this wait needs
        // no scripted answer.
        QCoro::waitFor(f.page->send(QStringLiteral("按法的要领？")));
        QCOMPARE(f.teaching->requests.size(), std::size_t(0));

        // A question asked while an answer is read aloud stops the reading first.
        QCoro::waitFor(f.page->voice().stop());
        QVERIFY(f.page->voice().idle());
        auto reading = f.voice->read(Json { { "type", "quick" } }, false);
        QTRY_COMPARE(f.hardware->plays, 1);
        // This call is what ends the reading, before the next question is sent. It also keeps the
        // coming answer from being read, which is why plays is still 1 at the end.
        QCoro::waitFor(f.page->setAutoRead(false));
        QCOMPARE(f.voice->phase(), VoicePhase::idle);
        f.answerOne();
        QCOMPARE(f.teaching->requests.size(), std::size_t(1));
        // The stopped reading must run to its end instead of waiting for sound that will not come,
        // and must leave no error behind.
        QCoro::waitFor(reading);
        QCOMPARE(f.hardware->plays, 1);
        QVERIFY(!f.voice->error());
    }

    // A dictation lands in the question field, after what is there, or is sent at once.
    void dictation_data()
    {
        QTest::addColumn<bool>("autoSend");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("field"); // after the dictation
        QTest::addColumn<int>("questions"); // sent to the teaching service
        QTest::newRow("into an empty field") << false << "" << recognised << 0;
        // The two spaces and the line break at the end of the typed text are dropped, then one
        // line break joins it to the dictation.
        QTest::newRow("after typed text") << false << "先问一句  \n"
                                          << "先问一句\n" + recognised << 0;
        QTest::newRow("sent at once") << true << ""
                                      << "" << 1;
    }
    void dictation()
    {
        QFETCH(bool, autoSend);
        QFETCH(QString, typed);
        QFETCH(QString, field);
        QFETCH(int, questions);
        Fixture f;
        f.start();
        // Otherwise the answer in the "sent at once" row would be read aloud and the phase at the
        // end would not be idle.
        QCoro::waitFor(f.page->setAutoRead(false));
        QCoro::waitFor(f.page->setAutoSend(autoSend));
        f.page->setQuestionInput(typed);
        f.record();
        // Left running, because in the "sent at once" row the test has to answer the question that
        // comes out of it before it waits for the end.
        auto finishing = f.page->finishVoice();
        QTRY_COMPARE(int(f.teaching->requests.size()), questions);
        if (questions) {
            QCOMPARE(f.teaching->last()->question, recognised);
            f.teaching->succeed(0, fakeAnswers::quick(QStringLiteral("答")));
        }
        QCoro::waitFor(finishing);
        QCOMPARE(f.page->questionInput(), field);
        QCOMPARE(f.voice->phase(), VoicePhase::idle);
    }

    void aDictationSentAtOnceIsKeptWhenItsAnswerFails()
    {
        Fixture f;
        f.start();
        QCoro::waitFor(f.page->setAutoSend(true));
        f.record();
        auto finishing = f.page->finishVoice();
        QTRY_COMPARE(f.teaching->requests.size(), std::size_t(1));
        f.teaching->fail(0, std::make_exception_ptr(ConnectionFailure(QStringLiteral("断了"))));
        QCoro::waitFor(finishing);
        // The text left the field when it was sent; the failure must bring it back, so that the
        // learner need not dictate it again.
        QCOMPARE(f.page->questionInput(), recognised);
        QVERIFY(!f.page->notice().isEmpty());
    }

    void readCurrentRevealsTheReferenceAnswerOnlyWhenShown_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::newRow("hidden") << false;
        QTest::newRow("shown") << true;
    }
    void readCurrentRevealsTheReferenceAnswerOnlyWhenShown()
    {
        QFETCH(bool, shown);
        Fixture f;
        f.start();
        // Keeps the answer from being read by itself, so the single prepare request below must
        // come from readCurrent().
        QCoro::waitFor(f.page->setAutoRead(false));
        f.answerOne();
        f.page->setShowAnswer(shown);
        f.page->readCurrent();
        QCOMPARE(f.voice->phase(), VoicePhase::reading);
        QTRY_COMPARE(f.requestsTo("/prepare").size(), std::size_t(1));
        QVERIFY(f.requestsTo("/prepare").at(0)["revealAnswer"] == shown);
        f.page->readCurrent(); // the same button stops it
        QCOMPARE(f.voice->phase(), VoicePhase::idle);
    }

    // Settings are read back on the next start, per account, and a microphone chosen
    // before they have been read is ignored.
    void preferencesAreKeptPerAccount()
    {
        Fixture f;
        f.page->selectMicrophone(AudioInputDevice { QStringLiteral("early"), QStringLiteral("早") });
        QVERIFY(!f.voice->selectedDevice());
        f.start();
        QVERIFY(f.page->voicePreferencesLoaded());
        QVERIFY(!f.page->voiceInput());
        QVERIFY(f.page->autoRead());
        QVERIFY(!f.page->autoSend());

        // Each choice differs from the defaults checked above, so reading it back cannot be
        // mistaken for a default. Waiting for each call lets its save finish before the page is
        // replaced.
        QCoro::waitFor(f.page->chooseVoice());
        QCoro::waitFor(f.page->setAutoSend(true));
        QCoro::waitFor(f.page->setAutoRead(false));
        QCoro::waitFor(f.page->selectMicrophone(
            AudioInputDevice { QStringLiteral("usb-2"), QStringLiteral("USB 麦克风") }));
        QCoro::waitFor(
            f.page->selectSpeaker(AudioOutputDevice { QStringLiteral("hdmi-1"), QStringLiteral("显示器") }));

        // f.voice now points to a new controller, so the devices it has selected can only come
        // from the saved file.
        f.openPage(f.dir.path());
        f.start();
        QVERIFY(f.page->voiceInput());
        QVERIFY(f.page->autoSend());
        QVERIFY(!f.page->autoRead());
        QCOMPARE(f.voice->selectedDevice(),
            std::optional(AudioInputDevice { QStringLiteral("usb-2"), QStringLiteral("USB 麦克风") }));
        QCOMPARE(
            f.page->currentVoicePreferences().inputDeviceLabel, std::optional(QStringLiteral("USB 麦克风")));
        QCOMPARE(f.voice->selectedOutputDevice(),
            std::optional(AudioOutputDevice { QStringLiteral("hdmi-1"), QStringLiteral("显示器") }));

        // The user id is the same in openPage(); the folder is what keeps the accounts apart here.
        QTemporaryDir other;
        f.openPage(other.path());
        f.start();
        QVERIFY(!f.page->voiceInput());
        QVERIFY(f.page->autoRead());
        QVERIFY(!f.voice->selectedDevice());
        QVERIFY(!f.voice->selectedOutputDevice());

        // Typing again, and the system default microphone.
        f.openPage(f.dir.path());
        f.start();
        // Going back to the defaults has to be saved too: an empty choice must replace the stored
        // device, or usb-2 would return on the next start.
        QCoro::waitFor(f.page->chooseTyping());
        QCoro::waitFor(f.page->selectMicrophone(std::nullopt));
        QCoro::waitFor(f.page->selectSpeaker(std::nullopt));
        f.openPage(f.dir.path());
        f.start();
        QVERIFY(!f.page->voiceInput());
        QVERIFY(!f.voice->selectedDevice());
        QVERIFY(!f.voice->selectedOutputDevice());
    }

    void unreadablePreferences()
    {
        Fixture f;
        // The page exists already, but preferences are read in start(), so the broken file is
        // still met there.
        writeFile(f.dir.filePath(QStringLiteral("voice-preferences.json")), "{not json");
        f.start();
        QCOMPARE(f.page->notice(), QStringLiteral("语音偏好未能读取，本次仍可选择。"));
        // Counts as loaded even after the failure, since choices made before loading are ignored
        // and the controls would otherwise do nothing.
        QVERIFY(f.page->voicePreferencesLoaded());
        QVERIFY(f.page->autoRead());
    }

    void preferencesThatCannotBeSaved()
    {
        QTemporaryDir dir;
        const QString blocked = dir.filePath(QStringLiteral("file-not-folder"));
        // A plain file stands where a folder is needed, so nothing can be created below it,
        // whatever rights the test runs with.
        writeFile(blocked, "x");
        Fixture f(blocked + QStringLiteral("/account"));
        f.start();
        QCoro::waitFor(f.page->chooseVoice());
        QVERIFY(f.page->voiceInput()); // switched for this session all the same
        QCOMPARE(f.page->notice(), QStringLiteral("语音设置已切换，但未能记住本次选择。"));
    }
};

QTEST_GUILESS_MAIN(TestControllerVoice)
#include "test_controller_voice.moc"
