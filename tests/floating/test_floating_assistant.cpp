#include "app/core/app_state.h"
#include "app/data/storage.h"
#include "app/floating/floating_assistant.h"
#include "app/floating/floating_conversation.h"
#include "app/floating/floating_window.h"
#include "app/floating/talk_button.h"
#include "app/net/cloud_client.h"
#include "app/voice/cloud_voice_api.h"
#include "app/voice/voice_service.h"
#include "tests/support/accessible_names.h"
#include "tests/support/fake_floating_host.h"
#include "tests/support/fake_teaching_service.h"
#include "tests/support/fake_voice_hardware.h"
#include "tests/support/fake_window_manager.h"
#include "tests/support/scripted_http_server.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// The floating screen over a real conversation and floating window, on fake audio,
// a fake window manager and scripted services; the recogniser hears one question.
struct Fixture {
    Fixture()
    {
        speech.setHandler([](const RecordedRequest &request) {
            if (request.target.endsWith("/transcribe"))
                return ScriptedAnswer::body(200, "{\"text\":\"推法\"}");
            return ScriptedAnswer::body(200, "{\"parts\":1,\"sourceId\":\"s\"}");
        });
        QFile marker(store->path(QStringLiteral("microphone-setup-prompted"))); // no first-use offer
        if (marker.open(QIODevice::WriteOnly))
            marker.write("prompted");
        VoicePreferences quiet;
        quiet.autoRead = false;
        conversation.loadPreferences(quiet);
        assistant.show();
    }

    template<typename Widget = QWidget> Widget *find(const char *key) const
    {
        return assistant.findChild<Widget *>(QString::fromLatin1(key));
    }

    // Opens the panel at its real size.
    void expand()
    {
        QCoro::waitFor(assistant.resize(true));
        assistant.resize(380, 560);
        QTRY_VERIFY(find("floating-mic")->isVisible());
    }

    // Holds the talk button until the microphone records.
    void hold(QPoint at = QPoint(34, 34))
    {
        QTest::mousePress(find("floating-mic"), Qt::LeftButton, {}, at);
        QTRY_COMPARE(conversation.voice().phase(), VoicePhase::recording);
        Q_EMIT devices->capture->chunk(QByteArray(32000, '\x10'));
    }

    QTemporaryDir dir;
    ScriptedHttpServer speech;
    CloudClient cloud { speech.baseUrl() };
    std::shared_ptr<LocalStore> store = std::make_shared<LocalStore>(dir.path());
    AppState state;
    FakeWindowManager windows;
    FakeFloatingHost host { windows };
    FloatingWindow window { *store, windows, host, state };
    std::shared_ptr<FakeVoiceHardware::Script> devices = std::make_shared<FakeVoiceHardware::Script>();
    std::shared_ptr<FakeTeaching> teaching = std::make_shared<FakeTeaching>();
    std::vector<StudyTurn> turns;
    FloatingConversation conversation { std::make_unique<FakeTeachingService>(teaching), store, turns,
        std::make_unique<VoiceController>(
            std::make_unique<CloudVoiceApi>(cloud), std::make_unique<FakeVoiceHardware>(devices)),
        state };
    int returns = 0;
    FloatingAssistant assistant { conversation, window,
        [this]() -> QCoro::Task<> {
            ++returns;
            co_return;
        },
        [](QWidget &, std::optional<QString>) -> QCoro::Task<std::optional<AudioInputDevice>> {
            co_return {};
        } };
};

} // namespace

class TestFloatingAssistant final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Screen readers speak a Chinese name for every control of the ball and the panel.
    void everyControlIsNamed()
    {
        Fixture f;
        const accessibleNames::Walk ball = accessibleNames::walk(f.assistant);
        QVERIFY2(ball.unnamed.isEmpty(), qPrintable(ball.unnamed.join(u'\n')));
        f.expand();
        const accessibleNames::Walk panel = accessibleNames::walk(f.assistant);
        QVERIFY2(panel.controls >= 3, qPrintable(QString::number(panel.controls)));
        QVERIFY2(panel.unnamed.isEmpty(), qPrintable(panel.unnamed.join(u'\n')));
    }

    // The panel needs room: a window still the ball's size shows the ball.
    void theBallUntilThePanelHasRoom()
    {
        Fixture f;
        f.assistant.resize(44, 44);
        QVERIFY(f.find("floating-ball")->isVisible());
        QCoro::waitFor(f.assistant.resize(true));
        QVERIFY(f.window.expanded());
        QVERIFY(f.find("floating-ball")->isVisible());
        f.assistant.resize(380, 560);
        QTRY_VERIFY(f.find("floating-mic")->isVisible());
    }

    // Letting go more than 64 pixels from where the press began cancels; at 64 it asks.
    void slidingAwayCancels_data()
    {
        QTest::addColumn<int>("distance");
        QTest::addColumn<bool>("asked");
        QTest::newRow("64 pixels") << 64 << true;
        QTest::newRow("65 pixels") << 65 << false;
    }
    void slidingAwayCancels()
    {
        QFETCH(int, distance);
        QFETCH(bool, asked);
        Fixture f;
        f.expand();
        f.hold(QPoint(34, 34));
        auto *mic = f.find<TalkButton>("floating-mic");
        QTest::mouseMove(mic, QPoint(34, 34 - distance));
        QCOMPARE(mic->cancelArmed(), !asked);
        if (!asked)
            QCOMPARE(f.find<QLabel>("floating-status")->toolTip(), QStringLiteral("松开取消"));
        QTest::mouseRelease(mic, Qt::LeftButton, {}, QPoint(34, 34 - distance));
        if (asked) {
            QTRY_COMPARE(f.teaching->requests.size(), std::size_t(1));
        } else {
            QTRY_COMPARE(f.conversation.status(), QStringLiteral("已取消，按住可重新提问"));
            QVERIFY(f.teaching->requests.empty());
        }
    }

    void aSecondButtonIsIgnored()
    {
        Fixture f;
        f.expand();
        f.hold();
        QTest::mousePress(f.find("floating-mic"), Qt::RightButton, {}, QPoint(30, 30));
        QTest::mouseRelease(f.find("floating-mic"), Qt::RightButton, {}, QPoint(30, 30));
        QVERIFY(f.conversation.holding());
        QTest::mouseRelease(f.find("floating-mic"), Qt::LeftButton, {}, QPoint(34, 34));
        QTRY_COMPARE(f.teaching->requests.size(), std::size_t(1));
    }

    // While a question runs the panel cannot collapse; the way back and the quit button stay.
    void buttonsWhileAQuestionRuns()
    {
        Fixture f;
        f.expand();
        f.hold();
        QTest::mouseRelease(f.find("floating-mic"), Qt::LeftButton, {}, QPoint(34, 34));
        QTRY_COMPARE(f.teaching->requests.size(), std::size_t(1));
        f.teaching->last()->onDelta(QStringLiteral("推法要"));
        QVERIFY(!f.find("floating-collapse")->isEnabled());
        QVERIFY(f.find("floating-return")->isEnabled());

        // Quitting cancels the answer, which is not kept, and closes the window.
        f.find<QToolButton>("floating-quit")->click();
        QTRY_VERIFY(f.windows.closed);
        QTRY_VERIFY(!f.conversation.busy());
        QVERIFY(f.turns.empty());
        QCOMPARE(f.find<QLabel>("floating-error")->text(),
            QStringLiteral("已取消，以上内容尚未完成，未保存为学习记录。"));
    }

    void leavingCancelsAndReturns()
    {
        Fixture f;
        f.expand();
        f.find<QToolButton>("floating-return")->click();
        QTRY_COMPARE(f.returns, 1);
        QCOMPARE(f.conversation.status(), QStringLiteral("已取消，按住可重新提问"));
    }
};

QTEST_MAIN(TestFloatingAssistant)
#include "test_floating_assistant.moc"
