#include "app/core/app_state.h"
#include "app/data/storage.h"
#include "app/microphone/microphone_setup_window.h"
#include "app/net/cloud_client.h"
#include "app/teaching/study_page/controller_voice.h"
#include "app/teaching/study_page/study_page.h"
#include "app/teaching/study_page/study_page_view.h"
#include "app/teaching/teaching_service.h"
#include "app/voice/cloud_voice_api.h"
#include "app/voice/native_voice_hardware.h"
#include "app/voice/voice_service.h"
#include "tests/support/local_service.h"
#include "tests/support/private_pulse.h"
#include "tests/support/private_session.h"
#include "tests/support/service_client.h"
#include "tests/support/speaker_check.h"
#include "tests/support/test_paths.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr int serviceWait = 60000;
const QString password = QStringLiteral("shengyin-2024");
const QString nothingHeard = QStringLiteral("没有识别到清楚的说话内容，请重新录音或继续打字。");

} // namespace

// The study page's voice for real: the page on screen, its controller on QtMultimedia
// over a private PulseAudio server, the local teaching service for answers and speech,
// and the real microphone check window.
class TestStudyPageVoice final : public QObject {
    Q_OBJECT

    PrivateSession m_session;
    // Before the first use of QtMultimedia.
    PrivatePulse m_pulse;
    LocalService m_service;
    QTemporaryDir m_data;
    QTemporaryDir m_runtime;
    AppState m_state;
    std::unique_ptr<CloudClient> m_cloud;

    // A page for the account whose folder is `folder`, shown.
    [[nodiscard]] std::unique_ptr<StudyPageView> _open(const QString &folder)
    {
        StudyPageInputs inputs;
        inputs.userId = folder;
        inputs.store = std::make_shared<LocalStore>(m_data.filePath(folder));
        inputs.config = AppConfig::builtIn();
        inputs.service = std::make_unique<CloudTeachingService>(*m_cloud);
        inputs.voice = std::make_unique<ControllerVoice>(std::make_unique<VoiceController>(
            std::make_unique<CloudVoiceApi>(*m_cloud), std::make_unique<NativeVoiceHardware>()));
        inputs.openMicrophoneSetup = [this](QWidget &screen, std::optional<QString> reportFile) {
            return openMicrophoneSetup(screen, m_state, std::move(reportFile),
                SetupCommand { testPaths::hostProgram(), { QStringLiteral("--microphone-setup") } });
        };
        auto view = std::make_unique<StudyPageView>(std::make_unique<StudyPage>(std::move(inputs), m_state));
        view->resize(1280, 850);
        view->show();
        if (!QTest::qWaitFor([&] { return view->page().voicePreferencesLoaded(); }))
            qWarning("the voice preferences never loaded");
        return view;
    }

    template<typename Widget = QPushButton> static Widget *find(const QWidget &view, const QString &key)
    {
        auto *widget = view.findChild<Widget *>(key);
        if (!widget)
            qWarning("no %s", qPrintable(key));
        return widget;
    }

    [[nodiscard]] static VoiceController &controller(const StudyPageView &view)
    {
        return *view.page().voice().controller();
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!m_pulse.running())
            QSKIP(qPrintable(m_pulse.failure()));
        // The check window's single-instance lock lives in the runtime folder: a private
        // one keeps it apart from the check windows of other tests running beside this one.
        QVERIFY(m_runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        QVERIFY(m_service.start());
        QVERIFY(!m_service.addUser(QStringLiteral("shengyin"), QStringLiteral("member"), password).isEmpty());
        const QString token
            = ServiceClient(m_service.baseUrl()).tokenFor(QStringLiteral("shengyin"), password);
        QVERIFY(!token.isEmpty());
        m_cloud = std::make_unique<CloudClient>(m_service.baseUrl().toString());
        m_cloud->setToken(token);
    }

    // The tone of the default input through the page's record button: the seconds count,
    // nothing can be sent or read meanwhile, and the service's recognition ends in the
    // question field or, finding no words in a tone, in the page's error line.
    void dictation()
    {
        const std::unique_ptr<StudyPageView> view = _open(QStringLiteral("dictation"));
        find(*view, QStringLiteral("input-voice"))->click();
        QVERIFY(view->page().voiceInput());
        // The first dictation of an account offers a microphone check, once.
        QPushButton *later = nullptr;
        QTRY_VERIFY((later = view->findChild<QPushButton *>(QStringLiteral("microphone-offer-later"))));
        later->click();
        QTRY_VERIFY(QFile::exists(m_data.filePath(QStringLiteral("dictation/microphone-setup-prompted"))));
        QPushButton *record = find(*view, QStringLiteral("voice-record"));
        QVERIFY(record->isVisible());
        QCOMPARE(record->text(), QStringLiteral("开始录音"));
        record->click();
        // The seconds count from the opening of the microphone; a loaded sound server may
        // be late with the first audio, and only audio that came counts as a recording.
        QTRY_COMPARE_WITH_TIMEOUT(controller(*view).status(), QStringLiteral("正在录音"), 10000);
        const QRegularExpression twoSecondsOrMore(QStringLiteral("^结束录音 ([2-9]|\\d\\d+)s$"));
        QTRY_VERIFY_WITH_TIMEOUT(twoSecondsOrMore.match(record->text()).hasMatch(), 10000);
        QVERIFY(!find(*view, QStringLiteral("send"))->isEnabled());
        QVERIFY(!find(*view, QStringLiteral("read-answer"))->isEnabled());
        QCOMPARE(find(*view, QStringLiteral("cancel-voice"))->text(), QStringLiteral("取消"));

        record->click();
        QTRY_COMPARE_WITH_TIMEOUT(controller(*view).phase(), VoicePhase::idle, serviceWait);
        const QString question = find<QPlainTextEdit>(*view, QStringLiteral("question"))->toPlainText();
        auto *error = find<QLabel>(*view, QStringLiteral("voice-error"));
        if (question.isEmpty()) {
            QVERIFY(error->isVisible());
            QCOMPARE(error->text(), nothingHeard);
        } else {
            QCOMPARE(question, view->page().questionInput());
        }
        QVERIFY(find(*view, QStringLiteral("send"))->isEnabled());
    }

    // A new answer is read aloud at once and heard on the speaker; the read button
    // beside it stops the reading.
    void autoReadOfANewAnswer()
    {
        const std::unique_ptr<StudyPageView> view = _open(QStringLiteral("reading"));
        QVERIFY(view->page().autoRead());
        NativeVoiceHardware listener;
        QByteArray heard;
        const std::unique_ptr<AudioCapture> monitor = speakerCheck::listen(m_pulse, listener, heard);
        QVERIFY(monitor);

        find<QPlainTextEdit>(*view, QStringLiteral("question"))
            ->setPlainText(QStringLiteral("揉法的要领是什么？"));
        find(*view, QStringLiteral("send"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!view->page().busy(), serviceWait);
        QCOMPARE(controller(*view).phase(), VoicePhase::reading);
        QPushButton *read = nullptr;
        for (QPushButton *button : view->findChildren<QPushButton *>(QStringLiteral("read-answer"))) {
            if (button->isVisible())
                read = button;
        }
        QVERIFY(read);
        QCOMPARE(read->text(), QStringLiteral("停止朗读"));
        heard.clear();
        QTRY_VERIFY_WITH_TIMEOUT(speakerCheck::peakLevel(heard) > 0.05, serviceWait);
        QVERIFY(find<QLabel>(*view, QStringLiteral("voice-status"))
                    ->text()
                    .startsWith(QStringLiteral("正在朗读")));

        read->click();
        QTRY_COMPARE(controller(*view).phase(), VoicePhase::idle);
        QCOMPARE(read->text(), QStringLiteral("朗读回答"));
        QCoro::waitFor(listener.dispose());
    }

    // The microphone chosen in the real check window comes back to the page, is kept
    // for the account and is selected again after a restart.
    void microphoneChosenInTheCheckWindow()
    {
        qputenv("PALMCRAFT_MICROPHONE_SETUP_AUTOPILOT", "choose-recommended");
        std::unique_ptr<StudyPageView> view = _open(QStringLiteral("checking"));
        find(*view, QStringLiteral("microphone-diagnose"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(controller(*view).selectedDevice(), 120000);
        qunsetenv("PALMCRAFT_MICROPHONE_SETUP_AUTOPILOT");
        QCOMPARE(controller(*view).selectedDevice()->id, QStringLiteral("sine"));
        // The check's report is at hand beside the selector.
        QTRY_VERIFY(view->findChild<QWidget *>(QStringLiteral("microphone-last-report"))
            && view->findChild<QWidget *>(QStringLiteral("microphone-last-report"))->isVisible());
        QTRY_COMPARE(m_state.updateBlockers(), 0);
        // The check ends after the choice is kept: only then is the selector free again.
        QTRY_VERIFY(find(*view, QStringLiteral("microphone-diagnose"))->isEnabled());
        const QString label = controller(*view).selectedDevice()->label;
        // While a question runs the microphone stays as it is, but the last report can still be read.
        find<QPlainTextEdit>(*view, QStringLiteral("question"))
            ->setPlainText(QStringLiteral("揉法的要领是什么？"));
        find(*view, QStringLiteral("send"))->click();
        QVERIFY(view->page().busy());
        QVERIFY(!find(*view, QStringLiteral("microphone-diagnose"))->isEnabled());
        QVERIFY(find<QWidget>(*view, QStringLiteral("microphone-last-report"))->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!view->page().busy(), serviceWait);

        view.reset();
        view = _open(QStringLiteral("checking"));
        QCOMPARE(controller(*view).selectedDevice(),
            std::optional(AudioInputDevice { QStringLiteral("sine"), label }));
        QCOMPARE(find(*view, QStringLiteral("microphone-selector"))->accessibleName(),
            QStringLiteral("麦克风：") + label);
    }
};

QTEST_MAIN(TestStudyPageVoice)
#include "test_study_page_voice.moc"
