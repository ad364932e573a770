/*
 * Drives a VoiceController through dictation, read-aloud, device choice and shutdown, with fake
 * sound hardware below it and a local scripted HTTP server in place of the speech service. A test
 * scripts the server's answers, starts an operation, and then moves it along by emitting capture
 * signals or releasing a held step in the shared script. What the controller did is read back from
 * three places: its phase, status and error, the requests the server recorded, and the log the
 * fake hardware kept. Server answers have to be in place before the step that asks for them.
 */
#include "app/core/json.h"
#include "app/net/cloud_client.h"
#include "app/voice/cloud_voice_api.h"
#include "app/voice/voice_service.h"
#include "app/voice/wav.h"
#include "tests/support/fake_voice_hardware.h"
#include "tests/support/scripted_http_server.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

// Qt Test carries table values in QVariant, so a type used in addColumn and QFETCH has to be known
// to the meta-type system. The macro specialises a Qt template and therefore stands at global
// scope, outside the anonymous namespace below.
Q_DECLARE_METATYPE(ScriptedAnswer)
Q_DECLARE_METATYPE(VoicePhase)

namespace {

using namespace std::chrono_literals;

ScriptedAnswer json(int status, const Json &body)
{
    return ScriptedAnswer::body(status, dumpJson(body));
}

// A WAV the fake adapter "plays"; only its size shows in the log.
QByteArray partWav(int part)
{
    // Part 0 holds 3200 bytes of samples and part 1 holds 3202. With the 44-byte WAV header they
    // log as 3244 and 3246, so a swapped or repeated part shows up. The step of two keeps 16-bit
    // samples whole.
    return pcmToWav(QByteArray(3200 + 2 * part, '\0'));
}

// One controller over the fake adapter, speaking to a scripted speech service.
struct Rig {
    explicit Rig(VoiceTiming timing = { 20ms, 1s })
    {
        // The token is set before the controller is built, so the client already has it when the
        // first request goes out.
        cloud.setToken(QStringLiteral("token"));
        voice = std::make_unique<VoiceController>(
            std::make_unique<CloudVoiceApi>(cloud), std::make_unique<FakeVoiceHardware>(script), timing);
    }

    // The speech service answers `prepare` with `parts` parts and each part with a small WAV.
    void answerReading(const Json &parts)
    {
        // The handler runs long after this function has returned, so it holds its own copy of the
        // part count.
        server.setHandler([parts](const RecordedRequest &request) {
            if (request.target.endsWith("/prepare"))
                return json(200, Json { { "parts", parts }, { "sourceId", "s-1" } });
            // The audio is chosen by the part number in the request, not by arrival order, so
            // asking for the wrong part gives a WAV of the wrong size.
            const Json body = parseJson(request.body);
            return json(200,
                Json { { "audio", partWav(body["part"].get<int>()).toBase64().toStdString() },
                    { "cost", Json::object() } });
        });
    }

    [[nodiscard]] QStringList paths() const
    {
        QStringList paths;
        for (const RecordedRequest &request : server.requests())
            paths << QString::fromUtf8(request.target);
        return paths;
    }

    void record()
    {
        // The task is kept in a local while the QTRY macro spins the event loop that lets the
        // opening complete. Returning from here drops the task but does not end the recording.
        auto starting = voice->startRecording();
        QTRY_COMPARE(voice->phase(), VoicePhase::recording);
        QVERIFY(script->capture);
    }

    // Declaration order matters: the client's initialiser asks the server for its address, and the
    // controller, being last, is destroyed before the client and the server it was built on.
    ScriptedHttpServer server;
    CloudClient cloud { server.baseUrl() };
    // Shared with the fake hardware inside the controller, so a test can steer it and can still
    // read the log after the controller is gone.
    std::shared_ptr<FakeVoiceHardware::Script> script = std::make_shared<FakeVoiceHardware::Script>();
    std::unique_ptr<VoiceController> voice;
};

const QString noAudio = QStringLiteral("未收到麦克风音频数据，请选择其他麦克风重试，或继续打字。");
const QString nothingReadable = QStringLiteral("这条回答没有可朗读的内容。");

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table for the slot
// of the same name. Every test builds its own Rig, so no state passes from one to the next.
class TestVoiceController final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dictationRecognisesTheCapture()
    {
        Rig rig;
        rig.server.enqueue(json(200, Json { { "text", "  推拿的基本手法  " }, { "cost", Json::object() } }));
        rig.record();
        // An open microphone is not yet a recording to the user: the status changes to the
        // recording text once the first buffer arrives.
        QCOMPARE(rig.voice->status(), QStringLiteral("等待麦克风音频数据…"));
        Q_EMIT rig.script->capture->chunk(QByteArray(32000, '\x10'));
        QCOMPARE(rig.voice->status(), QStringLiteral("正在录音"));
        // The seconds shown come from the controller's timer, which this rig runs at 20 ms, so the
        // wait is far shorter than a real second.
        QTRY_VERIFY(rig.voice->recordedSeconds() >= 1);

        const std::optional<QString> text = QCoro::waitFor(rig.voice->finishRecording());
        QCOMPARE(text, QStringLiteral("推拿的基本手法"));
        QCOMPARE(rig.voice->phase(), VoicePhase::idle);
        QCOMPARE(rig.voice->status(), QStringLiteral("已识别，请检查或修改文字，再点“开始学习”。"));
        QVERIFY(!rig.voice->error());
        // Earlier capture and playback are cleared before the microphone opens, and a normal
        // finish ends with "stop", not "cancel", which would mean the audio was discarded.
        QCOMPARE(rig.script->log, QStringList({ "cancel", "stopPlayback", "record:default", "stop" }));

        // The request carries the capture as base64 of a complete WAV, so the comparison covers
        // the header as well as the samples.
        const Json sent = parseJson(rig.server.requests().at(0).body);
        QCOMPARE(rig.paths(), QStringList { "/api/speech/transcribe" });
        QCOMPARE(QByteArray::fromBase64(QByteArray::fromStdString(sent["audio"].get<std::string>())),
            pcmToWav(QByteArray(32000, '\x10')));
        QCOMPARE(sent["requestId"].get<std::string>().size(), 36u);
    }

    // Each buffer's level goes out while recording; a sample split between buffers counts once, whole.
    void recordingReportsTheLevelOfEachBuffer()
    {
        Rig rig;
        QSignalSpy levels(rig.voice.get(), &VoiceController::levelChanged);
        rig.record();
        QByteArray pcm(6, '\0');
        pcm[1] = '\x40'; // 16384: half of full scale
        pcm[3] = '\x40';
        pcm[5] = '\x40';
        // The cut falls inside the second sample: the first buffer holds sample one and the low
        // byte of sample two, the second buffer holds the high byte and sample three. The odd byte
        // must be carried over. If it were dropped, the second buffer would be read from 0x40
        // 0x00, a sample of 64 instead of 16384.
        Q_EMIT rig.script->capture->chunk(pcm.first(3));
        Q_EMIT rig.script->capture->chunk(pcm.sliced(3));
        QCOMPARE(levels.size(), 2);
        QCOMPARE(levels.at(0).at(0).value<AudioLevel>(), audioLevel(pcm.first(2)));
        QCOMPARE(levels.at(1).at(0).value<AudioLevel>(), audioLevel(pcm.sliced(2)));
        // Half of full scale is 20·log10(0.5), about -6.02 dB.
        QVERIFY(std::abs(levels.at(1).at(0).value<AudioLevel>().peakDb + 6.02) < 0.01);
    }

    void dictationFailures_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("error");
        // A good answer is queued even for the rows that expect a length error, so that error
        // can't have come from the service.
        const ScriptedAnswer heard = json(200, Json { { "text", "按法" } });
        QTest::newRow("no audio at all") << 0 << heard << noAudio;
        // 3000 bytes are refused as too short, while the 6400 bytes of the later rows are enough
        // for the service's answer to decide the result.
        QTest::newRow("released within a tenth of a second")
            << 3000 << heard << QStringLiteral("录音太短或时长不正确，请重新录制。");
        // Recognised text is trimmed before it is judged, so blanks alone count as nothing heard.
        QTest::newRow("nothing recognised")
            << 6400 << json(200, Json { { "text", "   " } })
            << QStringLiteral("没有识别到清楚的说话内容，请重新录音或继续打字。");
        // An "error" string in a JSON reply reaches the user word for word. The HTML page in the
        // next row has none, so the general message is used instead.
        QTest::newRow("the service's own text")
            << 6400 << json(429, Json { { "error", "语音额度已用完" } }) << QStringLiteral("语音额度已用完");
        QTest::newRow("an error page")
            << 6400 << ScriptedAnswer::body(502, "<html>bad gateway</html>", "text/html")
            << QStringLiteral("语音识别未完成，请重新录音或继续打字。");
    }
    void dictationFailures()
    {
        QFETCH(int, bytes);
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, error);
        Rig rig;
        rig.server.enqueue(answer);
        rig.record();
        if (bytes > 0)
            Q_EMIT rig.script->capture->chunk(QByteArray(bytes, '\x01'));
        // A failed dictation gives no text, leaves its reason in error(), clears the status and
        // returns to idle, so the user can try again.
        QCOMPARE(QCoro::waitFor(rig.voice->finishRecording()), std::nullopt);
        QCOMPARE(rig.voice->error(), error);
        QCOMPARE(rig.voice->status(), QString());
        QCOMPARE(rig.voice->phase(), VoicePhase::idle);
    }

    void stopWhileStartingDropsTheLateCapture()
    {
        Rig rig;
        // Holds the fake's opening of the microphone until recordReleased is given, which keeps
        // the controller in the starting phase for as long as the test needs.
        rig.script->holdRecord = true;
        auto starting = rig.voice->startRecording();
        QTRY_VERIFY(rig.script->log.contains("record:default"));
        QCOMPARE(rig.voice->phase(), VoicePhase::starting);
        // Finishing before the microphone is open gives no text and must leave the phase alone,
        // because the opening is still under way.
        QCOMPARE(QCoro::waitFor(rig.voice->finishRecording()), std::nullopt);
        QCOMPARE(rig.voice->phase(), VoicePhase::starting);

        auto stopping = rig.voice->stop();
        // Checked without spinning the event loop: stop() switches to idle at once, while its
        // clearing goes on in the task awaited below.
        QCOMPARE(rig.voice->phase(), VoicePhase::idle);
        rig.script->recordReleased.give();
        QCoro::waitFor(stopping);
        // The stop's clearing waited for the opening and cancelled what it opened.
        QCOMPARE(rig.script->log,
            QStringList({ "cancel", "stopPlayback", "record:default", "cancel", "stopPlayback" }));
        QCOMPARE(rig.voice->phase(), VoicePhase::idle);
        QVERIFY(!rig.voice->error());
    }

    void stopWhileRecognisingIgnoresTheLateText()
    {
        Rig rig;
        // The request is recorded but no text comes back, so the controller stays in the
        // recognizing phase until the test stops it.
        rig.server.setHandler([](const RecordedRequest &) { return ScriptedAnswer::silence(); });
        rig.record();
        Q_EMIT rig.script->capture->chunk(QByteArray(6400, '\x01'));
        auto finishing = rig.voice->finishRecording();
        QTRY_COMPARE(rig.server.requests().size(), std::size_t(1));
        QCOMPARE(rig.voice->phase(), VoicePhase::recognizing);
        // capturing() covers recognition too, not just the time the microphone is open.
        QVERIFY(rig.voice->capturing());

        auto stopping = rig.voice->stop();
        QCOMPARE(rig.voice->phase(), VoicePhase::idle);
        // The interrupted finish still has to complete for its caller. It gives no text and
        // reports no error, since stopping was the user's choice.
        QCOMPARE(QCoro::waitFor(finishing), std::nullopt);
        QCOMPARE(rig.voice->phase(), VoicePhase::idle);
        QVERIFY(!rig.voice->error());
        QCOMPARE(rig.voice->status(), QString());
    }

    void theLimitEndsARecording_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("sixty seconds of clock") << true;
        QTest::newRow("a full buffer") << false;
    }
    void theLimitEndsARecording()
    {
        QFETCH(bool, silent);
        // The first timing value is the length of one counted second. At 5 ms the clock reaches
        // the limit in a fraction of a real second; at 10 s it can't advance during the loop, so
        // the amount of audio alone must trigger the limit.
        Rig rig(silent ? VoiceTiming { 5ms, 1s } : VoiceTiming { 10s, 1s });
        rig.server.enqueue(json(200, Json { { "text", "按法" } }));
        int limits = 0;
        // Reaching the limit just calls this handler. The recording stays open until
        // finishRecording is called, which the test does itself further down.
        rig.voice->setOnLimit([&] { ++limits; });
        rig.record();
        if (silent) {
            QTRY_COMPARE(rig.voice->recordedSeconds(), VoiceController::secondsLimit);
            QTRY_COMPARE(limits, 1);
        } else {
            // Sixty-one one-second buffers run past the limit. The handler may be called more than
            // once here, hence the check for at least one call.
            for (int second = 0; second < 61; ++second)
                Q_EMIT rig.script->capture->chunk(QByteArray(speechAudio::bytesPerSecond, '\x02'));
            QVERIFY(limits >= 1);
        }
        const std::optional<QString> text = QCoro::waitFor(rig.voice->finishRecording());
        if (silent) {
            // The clock ran to the limit but no buffer arrived, so the result is the missing-audio
            // error and the queued answer plays no part.
            QCOMPARE(text, std::nullopt);
            QCOMPARE(rig.voice->error(), noAudio);
        } else {
            QCOMPARE(text, QStringLiteral("按法"));
            const Json sent = parseJson(rig.server.requests().at(0).body);
            // Audio beyond the longest length is cut off, not sent, and the 44 added bytes are the
            // WAV header.
            QCOMPARE(
                QByteArray::fromBase64(QByteArray::fromStdString(sent["audio"].get<std::string>())).size(),
                speechAudio::longestBytes + 44);
        }
    }

    void aBrokenCaptureEndsTheRecording()
    {
        Rig rig;
        rig.record();
        // The adapter's own text does not reach the user; a general message that offers typing as
        // the way on takes its place.
        Q_EMIT rig.script->capture->failed(QStringLiteral("device removed"));
        QTRY_COMPARE(rig.voice->phase(), VoicePhase::idle);
        QCOMPARE(rig.voice->error(), QStringLiteral("麦克风录音中断，请重新录制或继续打字。"));
    }

    void devices()
    {
        Rig rig;
        rig.script->devices = { { "usb-1", "USB 麦克风" }, { "mic-1", "内置麦克风" } };
        QCOMPARE(QCoro::waitFor(rig.voice->listInputDevices()), rig.script->devices);

        // A chosen microphone that has been unplugged is named by its stored label.
        QVERIFY(rig.voice->selectInputDevice(AudioInputDevice { "usb-2", "会议麦克风" }));
        QCoro::waitFor(rig.voice->startRecording());
        QCOMPARE(rig.voice->phase(), VoicePhase::idle);
        QCOMPARE(rig.voice->error(), QStringLiteral("所选麦克风“会议麦克风”未连接，请重新选择麦克风。"));

        // The device is matched by id, so a label that no longer agrees with the list does no
        // harm.
        QVERIFY(rig.voice->selectInputDevice(AudioInputDevice { "usb-1", "旧名字" }));
        rig.record();
        QVERIFY(rig.script->log.contains("record:usb-1"));
        // The microphone can't be changed while recording: the call returns false and the earlier
        // choice stays.
        QVERIFY(!rig.voice->selectInputDevice(std::nullopt));
        QCOMPARE(rig.voice->selectedDevice()->id, QStringLiteral("usb-1"));
    }

    // Every part plays on the chosen speaker, or on the default one when none is chosen.
    void readingPlaysThePartsInOrder_data()
    {
        QTest::addColumn<QString>("speaker");
        QTest::newRow("system default") << QString();
        QTest::newRow("chosen speaker") << QStringLiteral("hdmi-2");
    }
    void readingPlaysThePartsInOrder()
    {
        QFETCH(QString, speaker);
        Rig rig;
        if (!speaker.isEmpty())
            QVERIFY(rig.voice->selectOutputDevice(AudioOutputDevice { speaker, QStringLiteral("显示器") }));
        rig.answerReading(2);
        QStringList statuses;
        // changed may fire several times with the same status, so repeats in a row are dropped and
        // the list shows just the transitions.
        connect(rig.voice.get(), &VoiceController::changed, [&] {
            if (statuses.isEmpty() || statuses.last() != rig.voice->status())
                statuses << rig.voice->status();
        });
        auto reading = rig.voice->read(Json { { "text", "答案" } }, true);
        for (int part = 0; part < 2; ++part) {
            // plays goes up when a part starts, and playEnded lets that part end. Waiting for the
            // count before giving the signal proves that the second part starts after the first
            // was released.
            QTRY_COMPARE(rig.script->plays, part + 1);
            rig.script->playEnded.give();
        }
        QCoro::waitFor(reading);
        QCOMPARE(statuses,
            QStringList({ "正在准备朗读…", "正在准备第 1/2 段…", "正在朗读 1/2", "正在准备第 2/2 段…",
                "正在朗读 2/2", "朗读结束" }));
        QCOMPARE(rig.voice->phase(), VoicePhase::idle);
        QCOMPARE(rig.paths(),
            QStringList({ "/api/speech/prepare", "/api/speech/synthesize", "/api/speech/synthesize" }));
        const Json second = parseJson(rig.server.requests().at(2).body);
        // Part numbers are zero-based in requests but one-based in the status, so "2/2" on screen
        // is part 1 here. The sourceId from the prepare answer and the reveal flag given to read()
        // must both be passed on.
        QVERIFY(second["part"] == 1);
        QVERIFY(second["sourceId"] == "s-1");
        QVERIFY(second["revealAnswer"] == true);
        // The fake adds "@" and the device id to its log entry when a speaker is chosen, as in
        // "play:3244@hdmi-2", and nothing for the default speaker.
        const QString on = speaker.isEmpty() ? QString() : QStringLiteral("@") + speaker;
        QCOMPARE(rig.script->log.filter("play:"),
            QStringList({ QStringLiteral("play:%1").arg(partWav(0).size()) + on,
                QStringLiteral("play:%1").arg(partWav(1).size()) + on }));
    }

    void readingStoppedBetweenParts_data()
    {
        QTest::addColumn<bool>("byRecording");
        QTest::newRow("stop") << false;
        QTest::newRow("a new recording") << true;
    }
    void readingStoppedBetweenParts()
    {
        QFETCH(bool, byRecording);
        Rig rig;
        rig.answerReading(3);
        auto reading = rig.voice->read(Json { { "text", "答案" } }, false);
        QTRY_COMPARE(rig.script->plays, 1);
        // The first part is still playing, as playEnded is not given in this test. Stopping or
        // starting a recording must therefore break off the playback itself for the reading task
        // to complete.
        if (byRecording) {
            rig.record();
        } else {
            auto stopping = rig.voice->stop();
            QCOMPARE(rig.voice->phase(), VoicePhase::idle);
        }
        QCoro::waitFor(reading);
        QCOMPARE(rig.script->plays, 1);
        // One prepare and one synthesize request: the remaining two parts are not asked for.
        QCOMPARE(rig.server.requests().size(), std::size_t(2));
        QVERIFY(!rig.voice->error());
        // When a recording took over, the old reading must not set the phase back to idle as it
        // unwinds.
        QCOMPARE(rig.voice->phase(), byRecording ? VoicePhase::recording : VoicePhase::idle);
    }

    void nothingToRead_data()
    {
        QTest::addColumn<int>("parts");
        QTest::newRow("0") << 0;
        QTest::newRow("1001") << 1001;
        QTest::newRow("-1") << -1;
    }
    void nothingToRead()
    {
        QFETCH(int, parts);
        Rig rig;
        // The service's part count is checked before use: zero, a negative number and 1001 all end
        // as nothing readable, with no playback.
        rig.answerReading(Json(parts));
        QCoro::waitFor(rig.voice->read(Json { { "text", "" } }, false));
        QCOMPARE(rig.voice->error(), nothingReadable);
        QCOMPARE(rig.voice->status(), QString());
        QCOMPARE(rig.voice->phase(), VoicePhase::idle);
        QCOMPARE(rig.script->plays, 0);
    }

    void disposeAtEachPhase_data()
    {
        QTest::addColumn<VoicePhase>("phase");
        QTest::newRow("idle") << VoicePhase::idle;
        QTest::newRow("starting") << VoicePhase::starting;
        QTest::newRow("recording") << VoicePhase::recording;
        QTest::newRow("recognizing") << VoicePhase::recognizing;
        QTest::newRow("reading") << VoicePhase::reading;
    }
    void disposeAtEachPhase()
    {
        QFETCH(VoicePhase, phase);
        Rig rig;
        rig.answerReading(2);
        rig.script->holdRecord = phase == VoicePhase::starting;
        // Holds the task for the rows that leave an operation pending, so it outlives the branch
        // that started it and is still there when the controller is destroyed.
        std::optional<QCoro::Task<>> running;
        if (phase == VoicePhase::starting) {
            running = rig.voice->startRecording();
            QTRY_VERIFY(rig.script->log.contains("record:default"));
        } else if (phase == VoicePhase::recording || phase == VoicePhase::recognizing) {
            rig.record();
            Q_EMIT rig.script->capture->chunk(QByteArray(6400, '\x01'));
            if (phase == VoicePhase::recognizing) {
                // Replaced after the recording has begun and before the finish, so the transcribe
                // request stays unanswered and the phase holds at recognizing.
                rig.server.setHandler([](const RecordedRequest &) { return ScriptedAnswer::silence(); });
                auto finishing = rig.voice->finishRecording();
                QTRY_COMPARE(rig.server.requests().size(), std::size_t(1));
            }
        } else if (phase == VoicePhase::reading) {
            running = rig.voice->read(Json { { "text", "答案" } }, false);
            QTRY_COMPARE(rig.script->plays, 1);
        }
        QCOMPARE(rig.voice->phase(), phase);

        // Attached after the setup, so it counts just the signals sent during and after disposal,
        // of which there must be none.
        QSignalSpy changes(rig.voice.get(), &VoiceController::changed);
        rig.voice->dispose();
        rig.voice.reset();
        // Lets a held opening complete after the controller is gone. In the starting row this late
        // result must cause no signal and leave "dispose" as the last hardware call.
        rig.script->recordReleased.give();
        QTRY_COMPARE(rig.script->log.last(), QStringLiteral("dispose"));
        QCOMPARE(changes.size(), 0);
        // dispose() is followed by the destructor, yet the hardware must be disposed of a single
        // time.
        QCOMPARE(rig.script->log.count("dispose"), 1);
        QCOMPARE(rig.script->plays, phase == VoicePhase::reading ? 1 : 0);
    }
};

// Runs the tests under a QCoreApplication, which gives the event loop that the waits need without
// a display. The generated moc source is included below because the Q_OBJECT class is defined in a
// .cpp file.
QTEST_GUILESS_MAIN(TestVoiceController)
#include "test_voice_controller.moc"
