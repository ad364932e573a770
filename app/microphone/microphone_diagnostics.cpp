#include "app/microphone/microphone_diagnostics.h"

#include "app/core/failures.h"
#include "app/core/time_limit.h"
#include "app/voice/wav.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

const QString deviceFailure = QStringLiteral("无法打开或读取设备：检查连接、权限或是否被其他程序占用。");

// Speech at this RMS level fills the level bar.
constexpr double fullLevel = 0.08;

} // namespace

MicrophoneDiagnostics::MicrophoneDiagnostics(VoiceHardwareFactory adapters, MicTiming timing, QObject *parent)
    : QObject(parent)
    , m_adapters(std::move(adapters))
    , m_timing(timing)
{
}

// Running steps find the engine gone at their next wait and end there; their
// adapters go with them.
MicrophoneDiagnostics::~MicrophoneDiagnostics()
{
    m_closed = true;
    ++m_generation;
    if (m_stopCapture)
        m_stopCapture->give();
}

void MicrophoneDiagnostics::_changed()
{
    // After `close` the status may still change while the run winds down, but no listener hears of
    // it.
    if (!m_closed)
        Q_EMIT changed();
}

QCoro::Task<> MicrophoneDiagnostics::scan()
{
    return _run(true, std::nullopt);
}

QCoro::Task<> MicrophoneDiagnostics::preview(AudioInputDevice device)
{
    return _run(false, std::move(device));
}

QCoro::Task<> MicrophoneDiagnostics::_run(bool scanning, std::optional<AudioInputDevice> device)
{
    // A refused call returns before the generation is raised, so it does not disturb the run in
    // progress.
    if (m_busy || m_closed)
        co_return;
    const quint64 generation = ++m_generation;
    // The local copy lives in this coroutine, so a waiting `stop` can still be answered when the
    // engine itself is gone.
    OneShot<> ended;
    m_runEnded = ended;
    const QPointer<MicrophoneDiagnostics> self(this);
    if (scanning) {
        auto scanning = _scan(generation);
        co_await scanning;
    } else {
        auto previewing = _preview(std::move(*device), generation);
        co_await previewing;
    }
    ended.give();
    // If the engine is busy again, `m_runEnded` already belongs to a newer run and must stay.
    if (self && m_runEnded && !m_busy)
        m_runEnded.reset();
}

// Waits at most the release limit and swallows every failure. Nothing of the engine is touched
// after the wait, so no check is needed here, but callers must test `self` afterwards.
QCoro::Task<> MicrophoneDiagnostics::_release(std::shared_ptr<VoiceHardware> adapter) const
{
    try {
        auto disposing = withinLimit(adapter->dispose(), m_timing.release, deviceFailure, adapter);
        co_await disposing;
    } catch (...) {
        // An adapter that will not go is left behind; the next step has its own.
    }
}

QCoro::Task<> MicrophoneDiagnostics::_scan(quint64 generation)
{
    const QPointer<MicrophoneDiagnostics> self(this);
    m_busy = true;
    m_results.clear();
    m_status = QStringLiteral("正在读取麦克风列表…");
    _changed();

    const std::shared_ptr<VoiceHardware> lister = m_adapters();
    bool failed = false;
    bool noDevices = false;
    try {
        auto listing = withinLimit(lister->listInputDevices(), m_timing.open, deviceFailure, lister);
        // Only locals are written between this wait and the check at the top of the loop.
        const QList<AudioInputDevice> devices = co_await listing;
        noDevices = devices.isEmpty();
        for (const AudioInputDevice &device : devices) {
            if (!self || !_current(generation))
                break;
            auto capturing = _capture(device, m_timing.scanCapture, generation, false);
            const Captured captured = co_await capturing;
            // The device being recorded when the run was stopped is dropped; results appended
            // earlier stay in the list.
            if (!self || !_current(generation))
                break;
            m_results.append(captured.result);
            _changed();
        }
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;

    // The order matters: a listing failure is reported even after a stop, and a stopped scan must
    // not claim that no device could be recommended.
    if (failed)
        m_status = QStringLiteral("无法读取麦克风列表，请检查设备连接与系统权限后重试。");
    else if (m_generation != generation)
        m_status = QStringLiteral("检测已停止，可重新开始。");
    else if (noDevices)
        m_status = QStringLiteral("未找到麦克风，请连接设备后重新检测。");
    else if (!recommendation())
        m_status = QStringLiteral("暂时没有可推荐的设备，请检查连接、静音或系统麦克风权限后重试。");
    else
        m_status = QStringLiteral("检测完成。建议录制并回放，确认听到的是你的声音，再使用推荐设备。");
    // Still busy here, so no new run starts before the listing adapter has gone or its limit has
    // passed.
    co_await _release(lister);
    if (!self)
        co_return;
    m_busy = false;
    m_currentDevice.reset();
    m_level = 0;
    _changed();
}

QCoro::Task<> MicrophoneDiagnostics::_preview(AudioInputDevice device, quint64 generation)
{
    const QPointer<MicrophoneDiagnostics> self(this);
    m_busy = true;
    _changed();
    auto capturing = _capture(std::move(device), m_timing.previewCapture, generation, true);
    const Captured captured = co_await capturing;
    if (!self)
        co_return;

    const MicSignal signal = captured.result.signal;
    if (_current(generation)
        && (signal == MicSignal::noData || signal == MicSignal::unavailable
            || signal == MicSignal::skipped)) {
        m_status = captured.result.summary();
    } else if (_current(generation)) {
        // A quiet sample is still played back: the learner hears how quiet it is.
        try {
            const QByteArray wav = pcmToWav(captured.audio);
            m_playing = true;
            m_status = QStringLiteral("正在回放，请确认是否是你刚才说的话。");
            _changed();
            m_playback = m_adapters();
            auto playing = withinLimit(
                m_playback->play(wav, std::nullopt), m_timing.playback, deviceFailure, m_playback);
            co_await playing;
            if (!self)
                co_return;
            if (m_generation == generation)
                m_status = QStringLiteral("回放结束。确认声音正确后，再点击使用此设备。");
        } catch (...) {
            if (!self)
                co_return;
            m_status = QStringLiteral("回放未完成，请检查扬声器或耳机，重试或选择其他设备。");
        }
    }
    if (std::shared_ptr<VoiceHardware> playback = std::exchange(m_playback, nullptr)) {
        co_await _release(std::move(playback));
        if (!self)
            co_return;
    }
    if (m_generation != generation)
        m_status = QStringLiteral("录音或回放已停止。");
    m_busy = false;
    m_playing = false;
    m_currentDevice.reset();
    m_level = 0;
    _changed();
}

// Records one device until the time is up, the stream fails, or `skip` or `stop` gives the signal.
// Failures of opening and recording end in the returned verdict instead of being thrown.
QCoro::Task<MicrophoneDiagnostics::Captured> MicrophoneDiagnostics::_capture(
    AudioInputDevice device, std::chrono::milliseconds duration, quint64 generation, bool keepAudio)
{
    const QPointer<MicrophoneDiagnostics> self(this);
    const std::shared_ptr<VoiceHardware> adapter = m_adapters();
    Captured captured;
    captured.result.device = device;
    std::optional<QString> failure;
    m_skip = false;
    OneShot<> stopSignal;
    // Published before the device opens, so a skip or stop is accepted during a slow opening too;
    // `abandoned` then picks it up.
    m_stopCapture = stopSignal;
    m_currentDevice = device;
    m_level = 0;
    // Rounds up to whole seconds: 3000 ms gives 3, and 2500 ms gives 3 as well.
    m_remaining = int((duration.count() + 999) / 1000);
    m_status
        = keepAudio ? QStringLiteral("请说话，正在录制回放样本…") : QStringLiteral("请持续说话，正在检测…");
    _changed();

    std::unique_ptr<AudioCapture> stream;
    QTimer tick;
    QElapsedTimer stopwatch;
    bool abandoned = false;
    try {
        auto opening = withinLimit(adapter->record(device), m_timing.open, deviceFailure, adapter);
        stream = co_await opening;
        if (!self)
            co_return captured;
        abandoned = !_current(generation) || m_skip;
        if (!abandoned) {
            // The handlers write to locals of this coroutine. Those are declared before `stream`,
            // so they outlive it on every way out.
            connect(stream.get(), &AudioCapture::chunk, this,
                [&, generation, keepAudio](const QByteArray &chunk) {
                    if (!_current(generation))
                        return;
                    captured.result.metrics.add(chunk);
                    if (keepAudio) {
                        // With 191000 bytes kept and a chunk of 1600, room is 1000 and only that
                        // much is appended. At the cap, room is 0 and nothing is. The metrics
                        // still count the whole chunk.
                        const qsizetype room = previewCap - captured.audio.size();
                        captured.audio.append(chunk.first(std::clamp<qsizetype>(room, 0, chunk.size())));
                    }
                    // Moves only when a window completes: an RMS of 0.04 shows as 0.5, and 0.08 or
                    // more fills the bar.
                    m_level = std::clamp(captured.result.metrics.lastRms / fullLevel, 0.0, 1.0);
                    _changed();
                });
            // The failure text is set before the signal, because the code that wakes up goes on to
            // read it.
            connect(stream.get(), &AudioCapture::failed, this, [&failure, stopSignal]() mutable {
                failure = QStringLiteral("录音中断：请检查连接或设备占用后重试。");
                stopSignal.give();
            });
            stopwatch.start();
            tick.setInterval(m_timing.tick);
            connect(&tick, &QTimer::timeout, this, [&, duration, stopSignal]() mutable {
                const qint64 left = duration.count() - stopwatch.elapsed();
                // After 100 of 3000 ms, 2900 are left and still show as 3. A late tick makes
                // `left` negative, hence the floor at 0.
                m_remaining = int(std::max<qint64>(0, (left + 999) / 1000));
                _changed();
                if (stopwatch.elapsed() >= duration.count())
                    stopSignal.give();
            });
            tick.start();
            co_await stopSignal;
            if (!self)
                co_return captured;
            // The stream stays connected meanwhile, so chunks delivered while recording stops are
            // still measured.
            auto stopping = withinLimit(adapter->stopRecording(), m_timing.release, deviceFailure, adapter);
            co_await stopping;
        }
    } catch (const InputFailure &refusal) {
        // The refusal's own text becomes the result's message, which `summary` shows in place of
        // the general one.
        failure = refusal.message();
    } catch (...) {
        failure = deviceFailure;
    }
    if (!self)
        co_return captured;
    tick.stop();
    // Ends the connections into this coroutine before the adapter is released and the counters are
    // judged.
    stream.reset();
    co_await _release(adapter);
    if (!self)
        co_return captured;
    m_stopCapture.reset();

    if (abandoned) {
        captured.result.signal = MicSignal::skipped;
        captured.result.metrics = {};
        co_return captured;
    }
    // A skip outranks a failure, so a device skipped while it failed to open is reported as
    // skipped.
    captured.result.signal = micVerdict(m_skip, failure.has_value(), captured.result.metrics);
    if (captured.result.signal == MicSignal::unavailable)
        captured.result.message = failure;
    co_return captured;
}

QCoro::Task<> MicrophoneDiagnostics::stop()
{
    const QPointer<MicrophoneDiagnostics> self(this);
    // Raised before anything is woken, so the run finds itself outdated as soon as it continues.
    ++m_generation;
    if (m_busy) {
        m_status = QStringLiteral("正在停止并释放麦克风…");
        _changed();
    }
    if (m_stopCapture)
        m_stopCapture->give();
    // Holds its own share of the adapter, since the run may clear `m_playback` during this wait.
    if (const std::shared_ptr<VoiceHardware> playback = m_playback) {
        try {
            auto stopping = withinLimit(playback->stopPlayback(), m_timing.release, deviceFailure, playback);
            co_await stopping;
        } catch (...) {
            // The run's own clean-up releases the adapter.
        }
        if (!self)
            co_return;
    }
    if (m_runEnded) {
        // Copied because `_run` resets the member once the signal is given.
        const OneShot<> ended = *m_runEnded;
        co_await ended;
    }
}

void MicrophoneDiagnostics::skip()
{
    if (!m_busy || m_playing)
        return;
    m_skip = true;
    if (m_stopCapture)
        m_stopCapture->give();
}

QCoro::Task<> MicrophoneDiagnostics::close()
{
    // Set before `stop`, so not even the stopping status is announced.
    m_closed = true;
    return stop();
}

void MicrophoneDiagnostics::dispose()
{
    // QCoro tasks start when called, so the stop is already under way when the handle is dropped.
    auto closing = close();
    disconnect(this, &MicrophoneDiagnostics::changed, nullptr, nullptr);
}
