#include "app/practice/system_beat_output.h"
#include "app/voice/native_voice_hardware.h"
#include "tests/support/private_pulse.h"
#include "tests/support/private_session.h"
#include "tests/support/speaker_check.h"

#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// The speaker's monitor as the listener hears it: 16 kHz mono.
constexpr int heardRate = 16000;

// Where clicks begin in what the speaker played: the first loud sample after 50 ms
// without one (the resampler lets a little sound ring before each).
QList<qint64> clicksIn(const QByteArray &pcm)
{
    QList<qint64> found;
    qint64 quiet = heardRate;
    for (qint64 at = 0; at + 1 < pcm.size(); at += 2) {
        const int level = std::abs(int(qFromLittleEndian<qint16>(pcm.constData() + at)));
        if (level > 3000 && quiet >= heardRate / 20)
            found.append(at / 2);
        quiet = level > 3000 ? 0 : quiet + 1;
    }
    return found;
}

} // namespace

class TestBeatPlayer final : public QObject {
    Q_OBJECT

    PrivateSession m_session;
    // Before the first use of QtMultimedia.
    PrivatePulse m_pulse;

private Q_SLOTS:
    // The voice module's beat really plays on the sound server's default output, at its
    // rate, and the pulse follows what was played.
    void playsTheBeat()
    {
        if (!m_pulse.running())
            QSKIP(qPrintable(m_pulse.failure()));
        NativeVoiceHardware listener;
        QByteArray heard;
        const std::unique_ptr<AudioCapture> capture = speakerCheck::listen(m_pulse, listener, heard);
        QVERIFY(capture);

        const std::unique_ptr<BeatOutput> output = systemBeatOutput(QString());
        BeatOutput &player = *output;
        QSignalSpy beats(&player, &BeatOutput::beat);
        QSignalSpy failures(&player, &BeatOutput::failed);
        player.start(120);
        QVERIFY2(player.playing(), qPrintable(failures.value(0).value(0).toString()));
        QTRY_VERIFY_WITH_TIMEOUT(clicksIn(heard).size() >= 5, 10000);
        player.stop();
        QVERIFY(failures.isEmpty());
        QVERIFY(beats.size() >= 3);
        QCOMPARE(beats.first().first().toLongLong(), 0);

        const QList<qint64> clicks = clicksIn(heard);
        for (qsizetype beat = 1; beat < clicks.size(); ++beat) {
            const double gap = double(clicks[beat] - clicks[beat - 1]) / heardRate;
            QVERIFY2(std::abs(gap - 0.5) < 0.002, qPrintable(QStringLiteral("%1 s between beats").arg(gap)));
        }
    }

    // The beat plays on the speaker the learner chose for read-aloud, not on the default.
    void playsOnTheChosenSpeaker()
    {
        if (!m_pulse.running())
            QSKIP(qPrintable(m_pulse.failure()));
        const int sink
            = m_pulse.loadModule(QStringLiteral("module-null-sink"), QStringLiteral("sink_name=headset"));
        QVERIFY(sink >= 0);
        const auto unloadSink = qScopeGuard([&] { m_pulse.unloadModule(sink); });
        NativeVoiceHardware listener;
        QByteArray heard;
        const std::unique_ptr<AudioCapture> capture
            = speakerCheck::listen(m_pulse, listener, heard, QStringLiteral("headset"));
        QVERIFY(capture);

        const std::unique_ptr<BeatOutput> output = systemBeatOutput(QStringLiteral("headset"));
        QSignalSpy failures(output.get(), &BeatOutput::failed);
        output->start(120);
        QVERIFY2(output->playing(), qPrintable(failures.value(0).value(0).toString()));
        QTRY_VERIFY_WITH_TIMEOUT(clicksIn(heard).size() >= 3, 10000);
        output->stop();
        QVERIFY(failures.isEmpty());
    }
};

QTEST_MAIN(TestBeatPlayer)
#include "test_beat_player.moc"
