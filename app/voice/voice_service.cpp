/*
 * Runs recording, recognition and reading aloud as coroutines over one speech client and one
 * hardware adapter, reporting through a phase, a status text and an optional error. Starting,
 * stopping or disposing raises a generation number; each coroutine remembers its own and, after a
 * wait, leaves without touching the state if a newer one has taken over. Captures, listings and
 * clearing go through the device queue `m_devices`, while playback goes straight to the adapter.
 * Audio collects in `m_pcm` from the capture's signals until `finishRecording` sends it off.
 */
#include "app/voice/voice_service.h"

#include "app/core/failures.h"
#include "app/voice/cloud_voice_api.h"
#include "app/voice/speech_bodies.h"
#include "app/voice/wav.h"

#include <algorithm>
#include <utility>

namespace {

QString notConnected(const QString &label)
{
    return QStringLiteral("所选麦克风“") + label + QStringLiteral("”未连接，请重新选择麦克风。");
}

} // namespace

VoiceController::VoiceController(std::unique_ptr<CloudVoiceApi> speech,
    std::unique_ptr<VoiceHardware> hardware, VoiceTiming timing, QObject *parent)
    : QObject(parent)
    , m_speech(std::move(speech))
    , m_hardware(std::move(hardware))
    , m_timing(timing)
{
    m_tick.setInterval(m_timing.tick);
    // The generation is read at each timeout, not when connecting, so this one connection serves
    // all recordings.
    connect(&m_tick, &QTimer::timeout, this, [this] { _onTick(m_tickGeneration); });
}

VoiceController::~VoiceController()
{
    dispose();
}

bool VoiceController::capturing() const
{
    return m_phase == VoicePhase::starting || m_phase == VoicePhase::recording
        || m_phase == VoicePhase::recognizing;
}

// A queued step returns nothing, so the result travels in a shared optional that the step and this
// coroutine both hold.
template<typename Result>
QCoro::Task<Result> VoiceController::_device(std::function<QCoro::Task<Result>()> action)
{
    auto result = std::make_shared<std::optional<Result>>();
    StepQueue::Step step = [action = std::move(action), result]() -> QCoro::Task<> {
        auto running = action();
        *result = co_await running;
    };
    auto queued = m_devices.run(std::move(step));
    co_await queued;
    co_return std::move(**result);
}

QCoro::Task<> VoiceController::_device(StepQueue::Step action)
{
    return m_devices.run(std::move(action));
}

// Cancels any capture and playback, then forgets the capture and its audio; all
// three happen whatever fails, and the first failure is passed on.
StepQueue::Step VoiceController::_clearDevices()
{
    // The step may run after the controller is gone: it shares ownership of the adapter and
    // reaches the controller only through a guarded pointer, looked at again after the waits.
    return [hardware = m_hardware, self = QPointer<VoiceController>(this)]() -> QCoro::Task<> {
        std::exception_ptr failure;
        try {
            auto cancelling = hardware->cancelRecording();
            co_await cancelling;
        } catch (...) {
            failure = std::current_exception();
        }
        try {
            auto stopping = hardware->stopPlayback();
            co_await stopping;
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
        if (self) {
            self->_forgetCapture();
            self->m_pcm = QByteArray();
        }
        if (failure)
            std::rethrow_exception(failure);
    };
}

void VoiceController::_changed()
{
    if (!m_disposed)
        Q_EMIT changed();
}

QString VoiceController::_message(const std::exception_ptr &failure, const QString &fallback)
{
    // Rethrows to sort by type: cloud and input failures bring a text fit for the learner,
    // anything else gets the caller's fallback.
    try {
        std::rethrow_exception(failure);
    } catch (const CloudFailure &cloudFailure) {
        return cloudFailure.message();
    } catch (const InputFailure &inputFailure) {
        return inputFailure.message();
    } catch (...) {
        return fallback;
    }
}

quint64 VoiceController::_supersede()
{
    // Raised before the cancel, so a coroutine whose speech call fails because of it already finds
    // itself superseded and does not report that failure as an error.
    ++m_generation;
    m_speech->cancel();
    m_tick.stop();
    return m_generation;
}

quint64 VoiceController::_begin(VoicePhase phase, const QString &status)
{
    const quint64 generation = _supersede();
    m_phase = phase;
    m_error.reset();
    m_status = status;
    _changed();
    return generation;
}

void VoiceController::_subscribe(std::unique_ptr<AudioCapture> capture, quint64 generation)
{
    // A fresh end for each capture. The handlers below hold their own copy, so a late signal from
    // an earlier capture cannot end this one.
    m_streamEnd = OneShot<bool>();
    m_pcm = QByteArray();
    m_recordedSeconds = 0;
    m_capture = capture.release();
    m_capture->setParent(this);
    connect(m_capture, &AudioCapture::chunk, this,
        [this, generation](const QByteArray &pcm) { _onChunk(pcm, generation); });
    connect(m_capture, &AudioCapture::ended, this, [end = m_streamEnd]() mutable { end.give(true); });
    connect(m_capture, &AudioCapture::failed, this, [this, generation, end = m_streamEnd]() mutable {
        // Given before the generation check, so a `finishRecording` waiting for the stream's end
        // does not have to sit out its time limit.
        end.give(true);
        if (!_current(generation))
            return;
        m_error = QStringLiteral("麦克风录音中断，请重新录制或继续打字。");
        // `stop` clears the status but keeps `m_error`, so the reason stays visible. The task
        // starts at once and runs on though nobody awaits it.
        auto stopping = stop();
    });
}

void VoiceController::_forgetCapture()
{
    if (!m_capture)
        return;
    // Deletion comes later from the event loop; until then no signal of the old capture may reach
    // this object.
    m_capture->disconnect(this);
    // It may be in the middle of one of its own signals.
    m_capture->deleteLater();
    m_capture = nullptr;
}

void VoiceController::_onChunk(const QByteArray &pcm, quint64 generation)
{
    // Chunks still count while recognizing, because stopping the hardware delivers the rest of the
    // audio after the phase has changed.
    if (!_current(generation) || (m_phase != VoicePhase::recording && m_phase != VoicePhase::recognizing))
        return;
    if (!pcm.isEmpty() && m_pcm.isEmpty() && m_phase == VoicePhase::recording) {
        m_status = QStringLiteral("正在录音");
        _changed();
    }
    const qsizetype room = speechAudio::longestBytes - m_pcm.size();
    // Measured on whole samples of what was kept, as a chunk may end inside a sample.
    const qsizetype measured = m_pcm.size() / 2 * 2;
    // Takes what fits below the cap and drops the rest. The level covers whole samples only: after
    // a first chunk of 641 bytes it measures 640; a second of 639 makes 1280, and bytes 640 to
    // 1279 are measured, including the sample split between the chunks.
    m_pcm.append(pcm.first(std::min(room, pcm.size())));
    if (m_phase == VoicePhase::recording && m_pcm.size() / 2 * 2 > measured)
        Q_EMIT levelChanged(
            audioLevel(QByteArrayView(m_pcm).sliced(measured, m_pcm.size() / 2 * 2 - measured)));
    // Further chunks can arrive before the capture stops and come through here again, so
    // `m_onLimit` has to bear repeated calls.
    if (m_pcm.size() >= speechAudio::longestBytes) {
        m_tick.stop();
        _limitReached();
    }
}

void VoiceController::_onTick(quint64 generation)
{
    // Also ends a timer that was started for a recording already superseded by a listener of
    // `changed`.
    if (!_current(generation)) {
        m_tick.stop();
        return;
    }
    // Counts ticks, not clock time, so the figure is in seconds only while `m_timing.tick` is one
    // second.
    ++m_recordedSeconds;
    _changed();
    if (m_recordedSeconds >= secondsLimit) {
        m_tick.stop();
        _limitReached();
    }
}

void VoiceController::_limitReached()
{
    if (m_onLimit)
        m_onLimit();
}

// The end of a recording, a transcription or a read-aloud that was not superseded.
void VoiceController::_settle()
{
    m_phase = VoicePhase::idle;
    // An error and a status are not shown together: the error wins, while a success keeps its
    // closing status.
    if (m_error)
        m_status.clear();
    _changed();
}

QCoro::Task<QList<AudioInputDevice>> VoiceController::listInputDevices()
{
    // The type is spelled out because `Result` cannot be deduced from a bare lambda.
    std::function<QCoro::Task<QList<AudioInputDevice>>()> listing
        = [hardware = m_hardware]() { return hardware->listInputDevices(); };
    auto queued = _device(std::move(listing));
    co_return co_await queued;
}

bool VoiceController::selectInputDevice(std::optional<AudioInputDevice> device)
{
    // Changes are refused outside idle, so the device stays the same through a whole recording or
    // read-aloud.
    if (m_disposed || m_phase != VoicePhase::idle)
        return false;
    m_selectedDevice = std::move(device);
    _changed();
    return true;
}

QCoro::Task<QList<AudioOutputDevice>> VoiceController::listOutputDevices()
{
    std::function<QCoro::Task<QList<AudioOutputDevice>>()> listing
        = [hardware = m_hardware]() { return hardware->listOutputDevices(); };
    auto queued = _device(std::move(listing));
    co_return co_await queued;
}

bool VoiceController::selectOutputDevice(std::optional<AudioOutputDevice> device)
{
    if (m_disposed || m_phase != VoicePhase::idle)
        return false;
    m_selectedOutputDevice = std::move(device);
    _changed();
    return true;
}

QCoro::Task<> VoiceController::startRecording()
{
    const quint64 generation = _begin(VoicePhase::starting, QStringLiteral("正在打开麦克风…"));

    const QPointer<VoiceController> self(this);
    // `self` is tested first, since `_current` would touch a deleted controller. Every wait below
    // is followed by this check before members are used.
    const auto superseded = [&] { return !self || !_current(generation); };
    bool failed = false;
    try {
        // Waits for earlier captures and playback to be cleared, so the microphone is opened only
        // after the old one is closed.
        auto clearing = _device(_clearDevices());
        co_await clearing;
        if (superseded())
            co_return;

        std::function<QCoro::Task<std::unique_ptr<AudioCapture>>()> open
            = [hardware = m_hardware,
                  wanted = m_selectedDevice]() -> QCoro::Task<std::unique_ptr<AudioCapture>> {
            // Stays empty without a selection, which means the system default. A selected device
            // is looked up by id in a fresh list, and a missing one fails instead of silently
            // recording from another microphone.
            std::optional<AudioInputDevice> device;
            if (wanted) {
                auto listing = hardware->listInputDevices();
                const QList<AudioInputDevice> devices = co_await listing;
                const auto found = std::find_if(devices.begin(), devices.end(),
                    [&](const AudioInputDevice &listed) { return listed.id == wanted->id; });
                if (found == devices.end())
                    throw InputFailure(notConnected(wanted->label));
                device = *found;
            }
            auto recording = hardware->record(device);
            co_return co_await recording;
        };
        auto opening = _device(std::move(open));
        std::unique_ptr<AudioCapture> capture = co_await opening;
        // A newer operation's queued clearing cancels this capture.
        if (superseded())
            co_return;

        _subscribe(std::move(capture), generation);
        m_phase = VoicePhase::recording;
        m_status = QStringLiteral("等待麦克风音频数据…");
        _changed();
        // Set before the timer starts, or the first tick would carry the previous recording's
        // generation and stop the timer.
        m_tickGeneration = generation;
        m_tick.start();
    } catch (...) {
        if (!superseded()) {
            m_error = _message(std::current_exception(),
                QStringLiteral("无法打开麦克风，请检查设备和系统权限，或继续打字。"));
            failed = true;
        }
    }
    // Done out here because a `catch` block cannot contain `co_await`. `stop` returns the phase to
    // idle and leaves `m_error` in place.
    if (failed) {
        auto stopping = stop();
        co_await stopping;
    }
}

QCoro::Task<std::optional<QString>> VoiceController::finishRecording()
{
    if (m_phase != VoicePhase::recording)
        co_return std::nullopt;
    // Taken over, not raised: the capture's handlers were connected with this generation, and the
    // last chunks must still be accepted.
    const quint64 generation = m_generation;
    m_phase = VoicePhase::recognizing;
    m_status = QStringLiteral("正在识别，可取消后继续打字…");
    m_tick.stop();
    _changed();

    const QPointer<VoiceController> self(this);
    const auto superseded = [&] { return !self || !_current(generation); };
    std::optional<QString> recognised;
    try {
        std::function<QCoro::Task<>()> stopping
            = [hardware = m_hardware] { return hardware->stopRecording(); };
        auto stopped = _device(std::move(stopping));
        co_await stopped;
        // A copy, because `m_streamEnd` may be replaced by a newer recording during the wait. The
        // stream's end gives true and the timer false; whichever comes first decides.
        OneShot<bool> end = m_streamEnd;
        QTimer::singleShot(m_timing.streamEnd, this, [end]() mutable { end.give(false); });
        const bool ended = co_await end;
        if (superseded())
            co_return std::nullopt;
        if (!ended)
            throw TimeoutFailure(QStringLiteral("麦克风没有结束录音"));

        // Empties the buffer before the network call; from here the audio lives only in `wav`.
        const QByteArray wav = pcmToWav(std::exchange(m_pcm, QByteArray()));
        _forgetCapture();
        auto transcribing = m_speech->call(QStringLiteral("transcribe"), transcribeBody(wav));
        const Json answer = co_await transcribing;
        if (superseded())
            co_return std::nullopt;
        const QString text = recognisedText(answer);
        // Silence counts as an error and returns nothing, so a caller does not receive an empty
        // text as a result.
        if (text.isEmpty()) {
            m_error = QStringLiteral("没有识别到清楚的说话内容，请重新录音或继续打字。");
        } else {
            m_status = QStringLiteral("已识别，请检查或修改文字，再点“开始学习”。");
            recognised = text;
        }
    } catch (...) {
        if (superseded())
            co_return std::nullopt;
        m_error
            = _message(std::current_exception(), QStringLiteral("语音识别未完成，请重新录音或继续打字。"));
    }
    // Covers the failures before the exchange above, which would otherwise leave the recording in
    // memory.
    m_pcm = QByteArray();
    _settle();
    co_return recognised;
}

QCoro::Task<> VoiceController::read(Json answer, bool revealAnswer)
{
    const quint64 generation = _begin(VoicePhase::reading, QStringLiteral("正在准备朗读…"));

    const QPointer<VoiceController> self(this);
    const auto superseded = [&] { return !self || !_current(generation); };
    // Playback bypasses the queue, so that a stop can end it; the adapter outlives this read.
    const std::shared_ptr<VoiceHardware> hardware = m_hardware;
    try {
        auto clearing = _device(_clearDevices());
        co_await clearing;
        if (superseded())
            co_return;
        auto preparing = m_speech->call(QStringLiteral("prepare"), prepareBody(answer, revealAnswer));
        const Json prepared = co_await preparing;
        if (superseded())
            co_return;
        const qint64 parts = partCount(prepared);
        const Json sourceId = valueOrNull(prepared, "sourceId");
        // Parts are numbered from 0 for the service and from 1 for the learner: with three parts,
        // 0 to 2 are requested and 1/3 to 3/3 shown. Each is synthesised only after the one before
        // has finished playing.
        for (qint64 part = 0; part < parts; ++part) {
            if (superseded())
                co_return;
            m_status = QStringLiteral("正在准备第 %1/%2 段…").arg(part + 1).arg(parts);
            _changed();
            auto synthesizing
                = m_speech->call(QStringLiteral("synthesize"), synthesizeBody(sourceId, part, revealAnswer));
            const Json synthesized = co_await synthesizing;
            if (superseded())
                co_return;
            m_status = QStringLiteral("正在朗读 %1/%2").arg(part + 1).arg(parts);
            _changed();
            // A stopped play completes normally, not with a failure, so the check at the top of
            // the loop is what ends the read.
            auto playing = hardware->play(partAudio(synthesized), m_selectedOutputDevice);
            co_await playing;
        }
        // Needed for a stop during the last part, which leaves the loop as if all had been read;
        // without it the closing status would overwrite newer state.
        if (superseded())
            co_return;
        m_status = QStringLiteral("朗读结束");
    } catch (...) {
        if (superseded())
            co_return;
        m_error = _message(
            std::current_exception(), QStringLiteral("朗读未完成，请检查声音设备和网络；文字回答仍可查看。"));
    }
    _settle();
}

QCoro::Task<> VoiceController::stop()
{
    // The state is idle and announced before the devices are cleared, so the interface does not
    // wait for the hardware. `m_error` is left alone for callers that have just set it. After the
    // wait no member is used, so the controller may be gone by then.
    _supersede();
    m_phase = VoicePhase::idle;
    m_status.clear();
    _changed();
    try {
        auto clearing = _device(_clearDevices());
        co_await clearing;
    } catch (...) {
        // Nothing left to do about a device that would not clear.
    }
}

void VoiceController::dispose()
{
    // Lets an explicit `dispose` be followed by the destructor's own.
    if (m_disposed)
        return;
    m_disposed = true;
    ++m_generation;
    m_tick.stop();
    m_speech->cancel();
    // Runs on after the controller is gone: the steps keep the adapter.
    StepQueue::Step releasing = [clearing = _clearDevices(), hardware = m_hardware]() -> QCoro::Task<> {
        // Each part has its own `try`, so a failed clearing does not keep the adapter from being
        // disposed. The clearing is called directly because this already runs as a queued step.
        try {
            auto cleared = clearing();
            co_await cleared;
        } catch (...) {
        }
        try {
            auto disposing = hardware->dispose();
            co_await disposing;
        } catch (...) {
        }
    };
    auto released = _device(std::move(releasing));
    disconnect(this, &VoiceController::changed, nullptr, nullptr);
}
