#include "app/core/app_state.h"
#include "app/data/storage.h"
#include "app/floating/floating_host.h"
#include "app/floating/floating_mode.h"
#include "app/floating/qt_window_manager.h"
#include "app/floating/window_shape_channel.h"
#include "app/net/cloud_client.h"
#include "app/platform/window_shape.h"
#include "app/teaching/study_page/controller_voice.h"
#include "app/teaching/study_page/study_page.h"
#include "app/teaching/study_page/study_page_view.h"
#include "app/teaching/teaching_service.h"
#include "app/ui/markdown_view.h"
#include "app/voice/cloud_voice_api.h"
#include "app/voice/native_voice_hardware.h"
#include "app/voice/voice_service.h"
#include "tests/support/english_speech.h"
#include "tests/support/local_service.h"
#include "tests/support/private_pulse.h"
#include "tests/support/private_session.h"
#include "tests/support/service_client.h"
#include "tests/support/speaker_check.h"

#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// Milliseconds allowed for each step that has to wait for the local service: the answer, the start
// of the reading, and its sound.
constexpr int serviceWait = 60000;
const QString password = QStringLiteral("xuanfu-2024");

} // namespace

// Floating mode for real: the study page in a top-level window on an X server, the
// real window manager and shape channel, the local teaching service, and voice on a
// private PulseAudio server whose "heard" input carries what the speaker plays, so
// that English played there is a learner speaking.
class TestFloatingMode final : public QObject {
    Q_OBJECT

    PrivateSession m_session;
    // Before the first use of QtMultimedia.
    PrivatePulse m_pulse;
    LocalService m_service;
    std::unique_ptr<CloudClient> m_cloud;
    // One folder for the whole run. It carries the history from askWhileFloating into
    // startFloating, so the order of these two slots matters.
    QTemporaryDir m_data;
    AppState m_state;
    // The test's own speaker, separate from the hardware that each page's controllers create. It
    // plays the learner's speech.
    NativeVoiceHardware m_speaker;
    // Receives what the monitor records. It is declared before the monitor, so it outlives it on
    // destruction.
    QByteArray m_heard;
    std::unique_ptr<AudioCapture> m_monitor;

    // The app's window with a study page in it, as the app entry builds both.
    struct App {
        QWidget window;
        std::unique_ptr<QtWindowManager> windows;
        std::unique_ptr<WindowShapeChannel> channel;
        std::unique_ptr<ChannelFloatingHost> host;
        // Once it is in the layout the view is a child of the window, which deletes it; App does
        // not.
        StudyPageView *view = nullptr;
    };

    // Gives null when the window is not exposed in time, so callers have to check the result
    // before using it.
    std::unique_ptr<App> _open(bool startFloating)
    {
        auto app = std::make_unique<App>();
        app->windows = std::make_unique<QtWindowManager>(app->window);
        app->channel = std::make_unique<WindowShapeChannel>(shapeableWindow(app->window));
        app->host = std::make_unique<ChannelFloatingHost>(*app->channel);
        // A factory, not one controller: it is called once for the page and handed on as it is for
        // the floating parts, so each side gets its own controller and its own hardware.
        auto voice = [this] {
            return std::make_unique<VoiceController>(
                std::make_unique<CloudVoiceApi>(*m_cloud), std::make_unique<NativeVoiceHardware>());
        };
        StudyPageInputs inputs;
        inputs.userId = QStringLiteral("xuanfu");
        inputs.startFloating = startFloating;
        inputs.store = std::make_shared<LocalStore>(m_data.path());
        // Loaded to the end before the page is built, so the page has its turns from the start.
        inputs.history = QCoro::waitFor(inputs.store->loadHistory());
        inputs.service = std::make_unique<CloudTeachingService>(*m_cloud);
        inputs.voice = std::make_unique<ControllerVoice>(voice());
        FloatingParts parts;
        // The return type is spelled out so that the lambda gives the base class pointer instead
        // of the derived one that make_unique returns.
        parts.service = [this]() -> std::unique_ptr<TeachingService> {
            return std::make_unique<CloudTeachingService>(*m_cloud);
        };
        parts.voice = voice;
        inputs.floating = std::make_unique<FloatingMode>(
            inputs.store, *app->windows, *app->host, m_state, std::move(parts));
        app->view = new StudyPageView(std::make_unique<StudyPage>(std::move(inputs), m_state));
        auto *layout = new QVBoxLayout(&app->window);
        // Without margins the view fills the window. At the ball's 44 by 44 pixels, any margin
        // would take its space from the ball.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(app->view);
        app->window.setGeometry(60, 50, 900, 640);
        app->window.show();
        if (!QTest::qWaitForWindowExposed(&app->window))
            return {};
        return app;
    }

    // Looks a widget up by its object name anywhere below the window, and gives null when there is
    // none.
    template<typename Widget = QWidget> static Widget *find(const App &app, const char *key)
    {
        return app.window.findChild<Widget *>(QString::fromLatin1(key));
    }

    // A missing widget counts as not shown. Qt also reports a widget as invisible when one of its
    // parents is hidden, so this covers whole pages being switched.
    static bool shown(const App &app, const char *key)
    {
        const QWidget *widget = find(app, key);
        return widget && widget->isVisible();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A skip in initTestCase skips all tests of the class, not just this function.
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            QSKIP("needs an X server");
        if (!m_pulse.running())
            QSKIP(qPrintable(m_pulse.failure()));
        QVERIFY(m_service.start());
        QVERIFY(!m_service.addUser(QStringLiteral("xuanfu"), QStringLiteral("member"), password).isEmpty());
        // The account must exist before a token can be fetched, and the client needs the token
        // before any page is opened with it.
        const QString token = ServiceClient(m_service.baseUrl()).tokenFor(QStringLiteral("xuanfu"), password);
        QVERIFY(!token.isEmpty());
        m_cloud = std::make_unique<CloudClient>(m_service.baseUrl().toString());
        m_cloud->setToken(token);
        m_monitor = speakerCheck::listen(m_pulse, m_speaker, m_heard);
        QVERIFY(m_monitor);
    }

    // Into the ball and the panel, a spoken question answered and read aloud, and back
    // to the page with the window as it was and the turn in the history.
    void askWhileFloating()
    {
        const std::unique_ptr<App> app = _open(false);
        QVERIFY(app);
        StudyPage &page = app->view->page();
        QTRY_VERIFY(page.voicePreferencesLoaded());
        QCoro::waitFor(page.selectMicrophone(
            AudioInputDevice { QStringLiteral("heard"), QStringLiteral("扬声器回声") }));
        const QRect normal = app->window.geometry();

        find<QToolButton>(*app, "enter-floating")->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_state.floatingVisible(), 10000);
        QTRY_COMPARE(app->window.size(), QSize(44, 44));
        QVERIFY(app->window.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(app->window.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(shown(*app, "floating-ball"));

        // Dragged by the pointer to the middle of the screen, the ball snaps to the nearer side.
        QWidget *ball = find(*app, "floating-ball");
        const QRect area = app->window.screen()->availableGeometry();
        QTest::mousePress(ball, Qt::LeftButton, {}, QPoint(22, 22));
        for (int step = 1; step <= 10; ++step) {
            const QPoint to(area.left() + area.width() / 4 + step * 10, area.top() + 200 + step * 5);
            QCursor::setPos(to);
            QTest::mouseMove(ball, ball->mapFromGlobal(to));
        }
        QTest::mouseRelease(ball, Qt::LeftButton, {}, ball->mapFromGlobal(QCursor::pos()));
        QTRY_COMPARE(app->window.geometry().topLeft(), QPoint(area.left(), area.top() + 250 - 22));
        QTRY_VERIFY(QFile::exists(m_data.filePath(QStringLiteral("floating-window.json"))));

        QTest::mouseClick(find(*app, "floating-ball"), Qt::LeftButton, {}, QPoint(22, 22));
        QTRY_COMPARE(app->window.size(), QSize(380, 560));
        QTRY_VERIFY(shown(*app, "floating-mic"));

        // The learner speaks into the "heard" input while holding the button.
        QWidget *mic = find(*app, "floating-mic");
        QTest::mousePress(mic, Qt::LeftButton, {}, QPoint(34, 34));
        QTRY_VERIFY_WITH_TIMEOUT(
            find<QLabel>(*app, "floating-status")->toolTip().startsWith(QStringLiteral("松开提问")), 10000);
        const QByteArray speech = englishRecording("what is the best massage for the shoulder");
        QVERIFY(!speech.isEmpty());
        QCoro::waitFor(m_speaker.play(speech, std::nullopt));
        QTest::mouseRelease(mic, Qt::LeftButton, {}, QPoint(34, 34));

        QTRY_VERIFY_WITH_TIMEOUT(page.turns().size() == 1, serviceWait);
        QVERIFY(shown(*app, "floating-question"));
        QVERIFY(!find<MarkdownView>(*app, "floating-answer")->toPlainText().isEmpty());
        // Read aloud on the speaker, until the learner stops it.
        QTRY_COMPARE_WITH_TIMEOUT(
            find<QPushButton>(*app, "floating-cancel")->text(), QStringLiteral("停止朗读"), serviceWait);
        m_heard.clear();
        QTRY_VERIFY_WITH_TIMEOUT(speakerCheck::peakLevel(m_heard) > 0.05, serviceWait);
        find<QPushButton>(*app, "floating-cancel")->click();
        QTRY_VERIFY(!find<QPushButton>(*app, "floating-cancel")->isVisible());

        find<QToolButton>(*app, "floating-return")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!m_state.floatingVisible(), 10000);
        QTRY_COMPARE(app->window.geometry(), normal);
        QVERIFY(!(app->window.windowFlags() & Qt::WindowStaysOnTopHint));
        QVERIFY(shown(*app, "composer"));
        QCOMPARE(page.selectedIndex(), std::optional<int>(0));
        QCOMPARE(QCoro::waitFor(LocalStore(m_data.path()).loadHistory()).size(), std::size_t(1));
    }

    // "--floating": the page goes floating as soon as it is first shown. The global key then
    // goes back the floating assistant's own way, and in again.
    void startFloating()
    {
        const std::unique_ptr<App> app = _open(true);
        QVERIFY(app);
        QTRY_VERIFY_WITH_TIMEOUT(m_state.floatingVisible(), 10000);
        QTRY_COMPARE(app->window.size(), QSize(44, 44));
        // The turn asked before is the page's history in this run too.
        QCOMPARE(app->view->page().turns().size(), std::size_t(1));
        StudyPage &page = app->view->page();
        page.toggleFloating();
        QTRY_VERIFY_WITH_TIMEOUT(!page.floating().active(), 10000);
        QVERIFY(!m_state.floatingVisible());
        QVERIFY(!(app->window.windowFlags() & Qt::FramelessWindowHint));
        page.toggleFloating();
        QTRY_VERIFY_WITH_TIMEOUT(m_state.floatingVisible(), 10000);
        QTRY_COMPARE(app->window.size(), QSize(44, 44));
        QCoro::waitFor(page.returnFromFloating());
        QVERIFY(!m_state.floatingVisible());
    }

    void cleanupTestCase()
    {
        // The monitor was opened through the speaker object, so it is closed before the speaker is
        // disposed of.
        m_monitor.reset();
        QCoro::waitFor(m_speaker.dispose());
    }
};

// Needs the full application with widgets, unlike the neighbouring tests.
QTEST_MAIN(TestFloatingMode)
#include "test_floating_mode.moc"
