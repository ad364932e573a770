#include "app/core/app_state.h"
#include "app/data/storage.h"
#include "app/net/cloud_client.h"
#include "app/teaching/study_page/controller_voice.h"
#include "app/teaching/study_page/study_page.h"
#include "app/voice/cloud_voice_api.h"
#include "app/voice/voice_service.h"
#include "tests/support/fake_teaching_service.h"
#include "tests/support/fake_voice_hardware.h"
#include "tests/support/scripted_http_server.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// A study page whose voice is a real controller over the fake adapter; the speech
// service prepares one part and answers it with a short WAV.
struct Fixture {
    explicit Fixture(bool autoRead)
    {
        speechServer.setHandler([](const RecordedRequest &request) {
            if (request.target.endsWith("/prepare"))
                return ScriptedAnswer::body(200, R"({"parts":1,"sourceId":"s"})");
            return ScriptedAnswer::body(200, R"({"audio":"UklGRg=="})");
        });
        StudyPageInputs inputs;
        inputs.userId = QStringLiteral("learner-1");
        inputs.store = std::make_shared<LocalStore>(dir.path());
        inputs.service = std::make_unique<FakeTeachingService>(teaching);
        auto controller = std::make_unique<VoiceController>(
            std::make_unique<CloudVoiceApi>(cloud), std::make_unique<FakeVoiceHardware>(hardware));
        voice = controller.get();
        inputs.voice = std::make_unique<ControllerVoice>(std::move(controller), autoRead);
        page = std::make_unique<StudyPage>(std::move(inputs), state);
    }

    // Asks a quick question and lets the service answer it.
    AnswerPointer answerOne()
    {
        auto sending = page->send(QStringLiteral("滚法的要领？"));
        const AnswerPointer answer = fakeAnswers::quick(QStringLiteral("滚法要吸定。"));
        teaching->succeed(teaching->requests.size() - 1, answer);
        QCoro::waitFor(sending);
        return answer;
    }

    QTemporaryDir dir;
    ScriptedHttpServer speechServer;
    CloudClient cloud { speechServer.baseUrl() };
    std::shared_ptr<FakeTeaching> teaching = std::make_shared<FakeTeaching>();
    std::shared_ptr<FakeVoiceHardware::Script> hardware = std::make_shared<FakeVoiceHardware::Script>();
    AppState state;
    VoiceController *voice = nullptr;
    std::unique_ptr<StudyPage> page;
};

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
        Fixture f(autoRead);
        const AnswerPointer answer = f.answerOne();
        if (!autoRead) {
            QCOMPARE(f.voice->phase(), VoicePhase::idle);
            QCOMPARE(f.speechServer.requests().size(), std::size_t(0));
            return;
        }
        QCOMPARE(f.voice->phase(), VoicePhase::reading);
        QVERIFY(f.state.learningActive());
        QTRY_VERIFY(!f.speechServer.requests().empty());
        const Json prepared = parseJson(f.speechServer.requests().at(0).body);
        QVERIFY(prepared["answer"] == answer->toJson());
        QVERIFY(prepared["revealAnswer"] == false);
    }

    void theMicrophoneHoldsQuestionsBack()
    {
        Fixture f(false);
        auto recording = f.voice->startRecording();
        QTRY_COMPARE(f.voice->phase(), VoicePhase::recording);
        QVERIFY(f.page->voice().capturing());
        QVERIFY(f.state.learningActive());
        QCoro::waitFor(f.page->send(QStringLiteral("按法的要领？")));
        QCOMPARE(f.teaching->requests.size(), std::size_t(0));

        // A question asked while an answer is read aloud stops the reading first.
        QCoro::waitFor(f.page->voice().stop());
        QVERIFY(f.page->voice().idle());
        auto reading = f.voice->read(Json { { "type", "quick" } }, false);
        QTRY_COMPARE(f.hardware->plays, 1);
        f.answerOne();
        QCOMPARE(f.teaching->requests.size(), std::size_t(1));
        QCoro::waitFor(reading);
        QCOMPARE(f.hardware->plays, 1);
        QVERIFY(f.hardware->log.count("stopPlayback") >= 2);
        QVERIFY(!f.voice->error());
    }
};

QTEST_GUILESS_MAIN(TestControllerVoice)
#include "test_controller_voice.moc"
