#include "app/core/failures.h"
#include "app/net/cloud_client.h"
#include "app/voice/cloud_voice_api.h"
#include "app/voice/native_voice_hardware.h"
#include "app/voice/voice_service.h"
#include "tests/support/local_service.h"
#include "tests/support/private_pulse.h"
#include "tests/support/private_session.h"
#include "tests/support/service_client.h"
#include "tests/support/service_database.h"
#include "tests/support/speaker_check.h"

#include <QTest>

namespace {

const QString password = QStringLiteral("voice-pass-1");

} // namespace

// Dictation and read-aloud for real: the app's controller on QtMultimedia, a private
// PulseAudio server as the sound card and the local teaching service as the cloud.
class TestVoiceEndToEnd final : public QObject {
    Q_OBJECT

    PrivateSession m_session;
    // Before the first use of QtMultimedia.
    PrivatePulse m_pulse;
    LocalService m_service;
    std::unique_ptr<CloudClient> m_cloud;

    [[nodiscard]] std::unique_ptr<VoiceController> _controller() const
    {
        return std::make_unique<VoiceController>(
            std::make_unique<CloudVoiceApi>(*m_cloud), std::make_unique<NativeVoiceHardware>());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_service.start());
        QVERIFY(!m_service.addUser(QStringLiteral("listener"), QStringLiteral("member"), password).isEmpty());
        const QString token
            = ServiceClient(m_service.baseUrl()).tokenFor(QStringLiteral("listener"), password);
        QVERIFY(!token.isEmpty());
        m_cloud = std::make_unique<CloudClient>(m_service.baseUrl().toString());
        m_cloud->setToken(token);
    }

    // The tone of the default input goes through the whole dictation road: captured,
    // packaged, checked and recognised by the service (which finds no English words in
    // a tone), and metered by the second.
    void dictationFromTheMicrophone()
    {
        if (!m_pulse.running())
            QSKIP(qPrintable(m_pulse.failure()));
        const std::unique_ptr<VoiceController> voice = _controller();
        auto starting = voice->startRecording();
        QTRY_COMPARE_WITH_TIMEOUT(voice->phase(), VoicePhase::recording, 10000);
        // The seconds count from the start of the recording, and the test tone takes up to
        // two of them to deliver its first period: two more after the first sound make
        // sure that more than the shortest recording arrives.
        QTRY_COMPARE_WITH_TIMEOUT(voice->status(), QStringLiteral("正在录音"), 10000);
        const int firstSound = voice->recordedSeconds();
        QTRY_VERIFY_WITH_TIMEOUT(voice->recordedSeconds() >= firstSound + 2, 10000);

        const std::optional<QString> text = QCoro::waitFor(voice->finishRecording());
        QCOMPARE(voice->phase(), VoicePhase::idle);
        if (text)
            QVERIFY(!text->trimmed().isEmpty());
        else
            QCOMPARE(voice->error(), QStringLiteral("没有识别到清楚的说话内容，请重新录音或继续打字。"));
        ServiceDatabase database(m_service.databasePath());
        QCOMPARE(database.run("SELECT count(*) FROM usage_records WHERE kind = 'asr' AND state = 'completed'")
                     .toInt(),
            1);
    }

    // A lesson of the local service read aloud to the null sink: the parts in order, heard
    // on the sink's monitor, until the learner stops it in the second part.
    void readingALessonAloud()
    {
        if (!m_pulse.running())
            QSKIP(qPrintable(m_pulse.failure()));
        const Json lesson
            = QCoro::waitFor(speakerCheck::lessonJson(*m_cloud, QStringLiteral("滚法的操作要领是什么？")));
        NativeVoiceHardware listener;
        QByteArray heard;
        const std::unique_ptr<AudioCapture> monitor = speakerCheck::listen(m_pulse, listener, heard);
        QVERIFY(monitor);

        const std::unique_ptr<VoiceController> voice = _controller();
        QStringList statuses;
        connect(voice.get(), &VoiceController::changed, this, [&] {
            if (statuses.isEmpty() || statuses.last() != voice->status())
                statuses << voice->status();
        });
        auto reading = voice->read(lesson, false);
        QTRY_VERIFY_WITH_TIMEOUT(statuses.size() >= 3, 20000);
        const QString parts = statuses.at(2).section(u'/', 1);
        QCOMPARE(statuses.mid(0, 3),
            QStringList({ "正在准备朗读…", "正在准备第 1/" + parts + " 段…", "正在朗读 1/" + parts }));
        QVERIFY2(parts.toInt() >= 3, qPrintable(parts)); // the title, the sections and the quiz question
        heard.clear();
        QTRY_VERIFY_WITH_TIMEOUT(speakerCheck::peakLevel(heard) > 0.05, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(statuses.contains("正在朗读 2/" + parts), 60000);
        QCOMPARE(statuses.at(3), "正在准备第 2/" + parts + " 段…");

        QCoro::waitFor(voice->stop());
        QCoro::waitFor(reading);
        QCOMPARE(voice->phase(), VoicePhase::idle);
        QVERIFY(!voice->error());
        QCoro::waitFor(listener.dispose());
    }
};

QTEST_GUILESS_MAIN(TestVoiceEndToEnd)
#include "test_voice_end_to_end.moc"
