#include "app/core/app_state.h"
#include "app/core/audio_level.h"
#include "app/data/storage.h"
#include "app/floating/floating_assistant.h"
#include "app/floating/floating_conversation.h"
#include "app/floating/floating_window.h"
#include "app/floating/talk_button.h"
#include "app/net/cloud_client.h"
#include "app/practice/practice_log.h"
#include "app/practice/practice_offer.h"
#include "app/practice/practice_session.h"
#include "app/ui/level_meter.h"
#include "app/ui/live_markdown_view.h"
#include "app/ui/markdown_view.h"
#include "app/voice/cloud_voice_api.h"
#include "app/voice/voice_service.h"
#include "tests/support/accessible_names.h"
#include "tests/support/fake_floating_host.h"
#include "tests/support/fake_teaching_service.h"
#include "tests/support/fake_voice_hardware.h"
#include "tests/support/fake_window_manager.h"
#include "tests/support/scripted_http_server.h"

#include <QAccessible>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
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

    // Finds a child by object name and type and gives null if there is none, so the keys used here
    // must match the names set in the widgets.
    template<typename Widget = QWidget> Widget *find(const char *key) const
    {
        return assistant.findChild<Widget *>(QString::fromLatin1(key));
    }

    // Opens the panel at its real size.
    void expand()
    {
        // These are two different calls: resize(true) asks for the panel, while resize(380, 560)
        // gives the widget its size, which the first does not do under the fake window manager.
        QCoro::waitFor(assistant.resize(true));
        assistant.resize(380, 560);
        QTRY_VERIFY(find("floating-mic")->isVisible());
    }

    // Holds the talk button until the microphone records.
    void hold(QPoint at = QPoint(34, 34))
    {
        // Only presses; the caller decides where and when to let go.
        QTest::mousePress(find("floating-mic"), Qt::LeftButton, {}, at);
        // Recording starts asynchronously, so the sound below has to wait for it. It is fed in by
        // hand so that the recording is not empty on release.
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
    // Long enough for a click in it, short enough not to slow every question.
    std::chrono::milliseconds sendDelay { 1000 };
    FloatingConversation conversation { std::make_unique<FakeTeachingService>(teaching), store, turns,
        std::make_unique<VoiceController>(
            std::make_unique<CloudVoiceApi>(cloud), std::make_unique<FakeVoiceHardware>(devices)),
        state, sendDelay };
    int returns = 0;
    PracticeLog practice { store, [] { return QDate(2026, 3, 12); } };
    FloatingAssistant assistant { conversation, window,
        [this]() -> QCoro::Task<> {
            ++returns;
            co_return;
        },
        [](QWidget &, std::optional<QString>) -> QCoro::Task<std::optional<AudioInputDevice>> {
            co_return {};
        },
        &practice };
};

// Answers the quit dialog, once it shows, with the button whose key ends in `answer`.
void answerQuitDialog(const char *answer)
{
    QTimer::singleShot(0, [answer] {
        QTRY_VERIFY(QApplication::activeModalWidget());
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(dialog->objectName(), QStringLiteral("floating-quit-dialog"));
        dialog->findChild<QPushButton *>(QStringLiteral("floating-quit-dialog-") + QLatin1String(answer))
            ->click();
    });
}

// The text a Markdown view shows, without its marks.
QString shownText(const QWidget *view)
{
    QString text;
    for (const MarkdownView *piece : view->findChildren<MarkdownView *>())
        text += piece->toPlainText();
    if (const auto *single = qobject_cast<const MarkdownView *>(view))
        text += single->toPlainText();
    return text;
}

} // namespace

class TestFloatingAssistant final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Screen readers speak a Chinese name for every control of the ball and the panel.
    void everyControlIsNamed()
    {
        // Walked once as ball and once as panel, since they show different controls. The minimum
        // of three keeps the second check from passing on a panel that has hardly any.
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
        // expanded() is already true while the ball is still on screen: the request and the room
        // are separate conditions, and the panel needs both.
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
        // The pointer moves straight up to 34 - 64 = -30 or 34 - 65 = -31, above the button in
        // both rows, so it is the distance from the press that decides and not leaving the button.
        QTest::mouseMove(mic, QPoint(34, 34 - distance));
        // The button must show that it would cancel while it is still held, before the release
        // makes it final.
        QCOMPARE(mic->cancelArmed(), !asked);
        if (!asked)
            QCOMPARE(f.find<QLabel>("floating-status")->toolTip(), QStringLiteral("松开取消"));
        QTest::mouseRelease(mic, Qt::LeftButton, {}, QPoint(34, 34 - distance));
        if (asked) {
            QTRY_COMPARE(f.teaching->requests.size(), std::size_t(1));
        } else {
            // Waiting for the status first makes sure the cancel has gone through; an empty
            // request list checked at once would prove nothing.
            QTRY_COMPARE(f.conversation.status(), QStringLiteral("已取消，按住可重新提问"));
            QVERIFY(f.teaching->requests.empty());
        }
    }

    // A right press and release during the hold must neither end nor cancel the recording; the
    // left release afterwards still asks the question.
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

    // Holding shows the microphone's level buffer by buffer; what was heard shows with
    // "取消" before it is asked, and 取消 keeps it from being asked.
    void dictationShowsLevelAndWhatWasHeard()
    {
        Fixture f;
        f.expand();
        auto *meter = f.find<LevelMeter>("floating-level");
        QVERIFY(!meter->isVisible());
        f.hold();
        QVERIFY(meter->isVisible());
        QCOMPARE(meter->level(), audioLevel(QByteArray(32000, '\x10')));
        QByteArray loud(3200, '\0');
        for (qsizetype index = 0; index < loud.size(); index += 2)
            loud[index + 1] = '\x20'; // a quarter of full scale: -12 dBFS
        Q_EMIT f.devices->capture->chunk(loud);
        QVERIFY(std::abs(meter->level().rmsDb + 12.04) < 0.01);
        QVERIFY(meter->fill() > 0.79 && meter->fill() < 0.81);

        QTest::mouseRelease(f.find("floating-mic"), Qt::LeftButton, {}, QPoint(34, 34));
        QTRY_COMPARE(f.find<QLabel>("floating-question")->text(), QStringLiteral("识别为：推法"));
        QVERIFY(!meter->isVisible());
        QVERIFY(!f.find("floating-placeholder")->isVisible());
        auto *cancel = f.find<QPushButton>("floating-cancel");
        QVERIFY(cancel->isVisible());
        QCOMPARE(cancel->text(), QStringLiteral("取消"));
        cancel->click();
        QTRY_VERIFY(!f.conversation.busy());
        QVERIFY(f.conversation.pendingQuestion().isEmpty());
        QVERIFY(!f.find("floating-question")->isVisible());
        QVERIFY(f.teaching->requests.empty());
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

        // Quitting asks first; a learner who keeps the app keeps the answer streaming.
        answerQuitDialog("cancel");
        f.find<QToolButton>("floating-quit")->click();
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(!f.windows.closed);
        QVERIFY(f.conversation.busy());

        // Quitting cancels the answer, which is not kept, and closes the window.
        answerQuitDialog("save");
        f.find<QToolButton>("floating-quit")->click();
        QTRY_VERIFY(f.windows.closed);
        QTRY_VERIFY(!f.conversation.busy());
        QVERIFY(f.turns.empty());
        QCOMPARE(f.find<QLabel>("floating-error")->text(),
            QStringLiteral("已取消，以上内容尚未完成，未保存为学习记录。"));
    }

    // The answer is Markdown, shown as the study page shows it: while it streams and once done.
    void answerIsRendered()
    {
        Fixture f;
        f.expand();
        f.hold();
        QTest::mouseRelease(f.find("floating-mic"), Qt::LeftButton, {}, QPoint(34, 34));
        QTRY_COMPARE(f.teaching->requests.size(), std::size_t(1));
        QVERIFY(f.find("floating-placeholder")->isVisible());
        const QString markdown = QStringLiteral("**揉法**：\n\n- 以掌根着力\n- 轻柔和缓\n");
        f.teaching->last()->onDelta(markdown);
        QTRY_VERIFY(f.find("floating-live-answer")->isVisible());
        QVERIFY(!f.find("floating-placeholder")->isVisible());
        QCOMPARE(shownText(f.find("floating-live-answer")), QStringLiteral("揉法：\n以掌根着力\n轻柔和缓"));

        f.teaching->succeed(0, fakeAnswers::quick(markdown));
        QTRY_VERIFY(!f.conversation.busy());
        QVERIFY(f.find("floating-answer")->isVisible());
        QVERIFY(!f.find("floating-live-answer")->isVisible());
        QCOMPARE(shownText(f.find("floating-answer")), QStringLiteral("揉法：\n以掌根着力\n轻柔和缓"));
    }

    // A finished answer that gives a rate offers practice at it; a streaming one not yet.
    void practiceFromTheAnswer()
    {
        Fixture f;
        f.expand();
        f.hold();
        QTest::mouseRelease(f.find("floating-mic"), Qt::LeftButton, {}, QPoint(34, 34));
        QTRY_COMPARE(f.teaching->requests.size(), std::size_t(1));
        auto *offer = f.find<QPushButton>("floating-practice");
        QVERIFY(offer && !offer->isVisible());
        const QString markdown = QStringLiteral("**揉法**：轻柔和缓，每分钟120～160次。\n");
        f.teaching->last()->onDelta(markdown);
        QTRY_VERIFY(f.find("floating-live-answer")->isVisible());
        QVERIFY(!offer->isVisible());
        f.teaching->succeed(0, fakeAnswers::quick(markdown));
        QTRY_VERIFY(offer->isVisible());
        offer->click();
        PracticeOffer *practice = offer->findChild<PracticeOffer *>();
        QTRY_VERIFY(practice->panel() && practice->panel()->isVisible());
        QCOMPARE(practice->panel()->session().rate().technique, QStringLiteral("揉法"));
        QCOMPARE(practice->panel()->session().perMinute(), 120);
        practice->panel()->reject();
    }

    // A long failure text is cut at three lines with an ellipsis; the whole text is its tooltip.
    void errorLineKeepsToThreeLines()
    {
        Fixture f;
        f.expand();
        const QString text = QStringLiteral("回答失败：") + QString(300, QChar(u'慢'));
        f.conversation.setNotice(text);
        auto *error = f.find<QLabel>("floating-error");
        QTRY_VERIFY(error->isVisible());
        QVERIFY2(error->text().endsWith(QChar(u'…')), qPrintable(error->text()));
        QCOMPARE(error->toolTip(), text);
        QVERIFY(error->text().startsWith(QStringLiteral("回答失败：慢")));
        const int threeLines = error->fontMetrics().lineSpacing() * 3 + 4;
        QTRY_VERIFY2(error->height() <= threeLines,
            qPrintable(QStringLiteral("%1 > %2").arg(error->height()).arg(threeLines)));
    }

    // The talk button is a button to screen readers.
    void talkButtonIsAButton()
    {
        Fixture f;
        f.expand();
        QAccessibleInterface *talk = QAccessible::queryAccessibleInterface(f.find("floating-mic"));
        QVERIFY(talk);
        QCOMPARE(talk->role(), QAccessible::Button);
        QCOMPARE(talk->text(QAccessible::Name), QStringLiteral("按住说话，松开提问，移出取消"));
    }

    // A window that could not become the panel stays the ball, and says why.
    void failedExpandStaysTheBall()
    {
        Fixture f;
        f.host.failing = { QStringLiteral("shape") };
        QCoro::waitFor(f.assistant.resize(true));
        f.assistant.resize(380, 560);
        QVERIFY(f.find("floating-ball")->isVisible());
        QVERIFY(f.conversation.notice().startsWith(QStringLiteral("窗口切换失败：")));
        f.host.failing.clear();
        f.expand();
    }

    // What goes wrong while moving the window shows in the panel's error line.
    void windowNoticesAreShown_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("notice");
        QTest::newRow("cursor") << QStringLiteral("cursor") << QStringLiteral("窗口移动失败，请重试拖动。");
        QTest::newRow("work area") << QStringLiteral("workArea")
                                   << QStringLiteral("无法保存窗口位置，请重试拖动。");
        QTest::newRow("save") << QString() << QStringLiteral("悬浮位置保存失败，下次可能恢复默认位置。");
    }
    void windowNoticesAreShown()
    {
        QFETCH(QString, failing);
        QFETCH(QString, notice);
        Fixture f;
        QCoro::waitFor(f.window.enter());
        f.expand();
        QVERIFY(f.conversation.notice().isEmpty());
        if (failing.isEmpty()) { // a folder where the file belongs
            const QString file = f.store->path(QStringLiteral("floating-window.json"));
            QVERIFY(QFile::remove(file));
            QVERIFY(QDir().mkpath(file + QStringLiteral("/in-the-way")));
        } else {
            f.host.failing = { failing };
        }
        auto *title = f.find("floating-title");
        QTest::mousePress(title, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseMove(title, QPoint(60, 40));
        QTest::mouseRelease(title, Qt::LeftButton, {}, QPoint(60, 40));
        QTRY_COMPARE(f.find<QLabel>("floating-error")->text(), notice);
        QVERIFY(f.find("floating-error")->isVisible());
    }

    // Nothing was recorded here, yet leaving takes the conversation to the same cancelled status
    // as sliding away, and the way back must be called exactly once.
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
