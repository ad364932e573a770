/*
 * Runs one spoken question at a time from the held button to the saved answer: press() records,
 * release() recognises the speech and waits a moment, and _ask() streams the answer, stores it and
 * may read it aloud. m_generation ties these steps together: a press, a cancel or the disposal
 * raises it, and work that wakes up with an older number leaves the state alone. Changes are
 * announced through _changed(), which also tells the app whether learning is active. After each
 * wait a QPointer guard is checked before members are used, since the object may have been deleted
 * meanwhile.
 */
#include "app/floating/floating_conversation.h"

#include "app/core/app_state.h"
#include "app/core/failures.h"
#include "app/data/storage.h"
#include "app/teaching/teaching_service.h"
#include "app/voice/voice_service.h"

#include <QDateTime>
#include <QPointer>

#include <qcoro/qcorotimer.h>

#include <exception>

// The turns are held by reference, so the caller's list must outlive this object; answers are
// appended straight to it.
FloatingConversation::FloatingConversation(std::unique_ptr<TeachingService> service,
    std::shared_ptr<LocalStore> store, std::vector<StudyTurn> &turns, std::unique_ptr<VoiceController> voice,
    AppState &appState, std::chrono::milliseconds sendDelay, QObject *parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_store(std::move(store))
    , m_turns(turns)
    , m_voice(std::move(voice))
    , m_appState(appState)
    , m_sendDelay(sendDelay)
{
    connect(m_voice.get(), &VoiceController::changed, this, &FloatingConversation::_changed);
    // A recording at its limit is asked as if the button had been let go.
    m_voice->setOnLimit([guard = QPointer<FloatingConversation>(this)] {
        if (guard)
            guard->release();
    });
}

FloatingConversation::~FloatingConversation()
{
    dispose();
}

// Other parts learn about new state from here, so a method that changes something visible calls
// this afterwards. Voice activity counts as learning even when no question is running.
void FloatingConversation::_changed()
{
    if (m_disposed)
        return;
    m_appState.setLearningActive(m_busy || m_voice->phase() != VoicePhase::idle);
    Q_EMIT changed();
}

void FloatingConversation::loadPreferences(VoicePreferences preferences)
{
    m_preferences = std::move(preferences);
    if (m_disposed)
        return;
    if (!m_voice->selectInputDevice(savedDevice(m_preferences.inputDeviceId, m_preferences.inputDeviceLabel))
        || !m_voice->selectOutputDevice(
            savedDevice(m_preferences.outputDeviceId, m_preferences.outputDeviceLabel)))
        m_notice = QStringLiteral("语音设置读取失败，本次使用默认朗读；可重新选择。");
    // Refused devices leave a notice but do not block the conversation; without this flag press()
    // and the device choices would do nothing.
    m_ready = true;
    _changed();
}

QCoro::Task<> FloatingConversation::press()
{
    if (!m_ready || m_busy || m_holding || m_disposed || m_appState.updateInstalling())
        co_return;
    // Both flags are set before the first wait, so a second press arriving meanwhile is turned
    // away.
    m_holding = true;
    m_busy = true;
    m_notice.clear();
    m_status = QStringLiteral("正在打开麦克风…");
    ++m_generation;
    _changed();

    const QPointer<FloatingConversation> guard(this);
    auto starting = m_voice->startRecording();
    co_await starting;
    if (!guard || m_disposed)
        co_return;
    // The microphone did not open, or something newer took over; the controller's error says why.
    if (m_voice->phase() != VoicePhase::recording && m_holding) {
        // If the button was let go or the question cancelled during the opening, m_holding is
        // already false, and that other path clears m_busy.
        m_holding = false;
        m_busy = false;
    }
    _changed();
}

QCoro::Task<> FloatingConversation::release()
{
    if (!m_holding || m_disposed)
        co_return;
    m_holding = false;
    // Let go before the microphone was open, there is nothing to recognise, so the press is
    // treated as cancelled.
    if (m_voice->phase() == VoicePhase::starting) {
        auto cancelling = cancel();
        co_await cancelling;
        co_return;
    }
    // If the press made the generation 5 and a cancel during the delay below makes it 6, the check
    // after the delay finds 5 against 6 and the question is not sent.
    const quint64 generation = m_generation;
    m_status = QStringLiteral("正在识别…");
    _changed();

    const QPointer<FloatingConversation> guard(this);
    auto finishing = m_voice->finishRecording();
    const std::optional<QString> text = co_await finishing;
    if (!guard)
        co_return;
    if (_current(generation) && text && !text->isEmpty()) {
        // The learner sees what was heard and can still take it back.
        m_pendingQuestion = *text;
        m_status = QStringLiteral("即将提问，点“取消”可放弃");
        _changed();
        auto waiting = QCoro::sleepFor(m_sendDelay);
        co_await waiting;
        if (!guard || !_current(generation))
            co_return;
        m_pendingQuestion.clear();
        auto asking = _ask(*text, generation);
        co_await asking;
        if (!guard)
            co_return;
    }
    // Empty or missing text comes straight here and frees the button. With an older generation
    // m_busy belongs to the cancel or to a newer press and is left alone.
    if (_current(generation)) {
        m_busy = false;
        _changed();
    }
}

QCoro::Task<> FloatingConversation::_ask(QString question, quint64 generation)
{
    m_question = question;
    m_answer.clear();
    m_answerComplete = false;
    m_status = QStringLiteral("正在回答…");
    _changed();
    _warnQuota(generation); // never waited for: the question goes out at once

    const QPointer<FloatingConversation> guard(this);
    TextCallback onProgress = [guard, generation](const QString &line) {
        if (guard && guard->_current(generation)) {
            guard->m_status = line;
            guard->_changed();
        }
    };
    // Pieces of a cancelled answer may still arrive; the generation check keeps them out of the
    // text of the next one.
    TextCallback onDelta = [guard, generation](const QString &piece) {
        if (guard && guard->_current(generation)) {
            guard->m_answer += piece;
            guard->_changed();
        }
    };
    std::optional<QuickAnswer> answer;
    std::exception_ptr failure;
    try {
        auto answering = m_service->quick(
            question, teachingMode::explain, m_turns, std::move(onProgress), std::move(onDelta));
        answer = co_await answering;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard || !_current(generation))
        co_return;
    if (failure) {
        m_notice = QStringLiteral("回答失败：") + failureText(failure);
        co_return;
    }

    const auto kept = std::make_shared<const QuickAnswer>(std::move(*answer));
    // The finished text replaces the streamed pieces, so what is shown is what gets saved.
    m_answer = kept->text;
    m_answerComplete = true;
    // The turn joins the list before the save, so the next question has it as context even if the
    // write fails.
    m_turns.push_back(StudyTurn { question, teachingMode::explain, kept });
    m_turns.back().askedAt = QDateTime::currentMSecsSinceEpoch();
    m_status = QStringLiteral("回答完成");
    _changed();

    bool saved = true;
    try {
        // The store outlives the conversation while the write finishes.
        const std::shared_ptr<LocalStore> store = m_store;
        auto saving = store->saveHistory(m_turns);
        co_await saving;
    } catch (...) {
        saved = false;
    }
    if (!guard || !_current(generation))
        co_return;
    if (!saved)
        m_notice = QStringLiteral("回答已生成，但学习记录保存失败。");
    // Reading aloud is started but not awaited, so release() can clear m_busy while the voice is
    // still speaking.
    if (m_preferences.autoRead)
        auto reading = m_voice->read(kept->toJson(), false);
}

QCoro::Task<> FloatingConversation::_warnQuota(quint64 generation)
{
    if (!m_quotaNotice)
        co_return;
    const QPointer<FloatingConversation> guard(this);
    QString notice;
    try {
        QCoro::Task<QString> asking = m_quotaNotice();
        notice = co_await std::move(asking);
    } catch (...) {
        // The answer's own failure, if any, says what matters.
        co_return;
    }
    // The warning gives way to a notice already on display and is dropped once the question is no
    // longer the current one.
    if (guard && _current(generation) && !notice.isEmpty() && m_notice.isEmpty()) {
        m_notice = notice;
        _changed();
    }
}

QCoro::Task<> FloatingConversation::cancel()
{
    if (!m_answerComplete && !m_answer.isEmpty())
        m_notice = QStringLiteral("已取消，以上内容尚未完成，未保存为学习记录。");
    // The generation rises before the service and the voice are stopped, so whatever they still
    // report while stopping is already out of date.
    ++m_generation;
    m_holding = false;
    m_pendingQuestion.clear();
    m_service->cancel();
    const QPointer<FloatingConversation> guard(this);
    auto stopping = m_voice->stop();
    co_await stopping;
    if (!guard || m_disposed)
        co_return;
    // The question stays busy until the voice has stopped, which keeps a new press from starting a
    // recording too early.
    m_busy = false;
    m_status = QStringLiteral("已取消，按住可重新提问");
    _changed();
}

QCoro::Task<> FloatingConversation::setAutoRead(bool on)
{
    m_preferences.autoRead = on;
    _changed();
    co_await _savePreferences(QStringLiteral("朗读已切换，但设置保存失败。"));
}

QCoro::Task<> FloatingConversation::selectMicrophone(std::optional<AudioInputDevice> device)
{
    if (!m_ready || m_busy || m_disposed)
        co_return;
    // A refused device leaves the preferences untouched, so they keep naming the one in use.
    if (!m_voice->selectInputDevice(device))
        co_return;
    m_preferences.inputDeviceId = device ? std::optional(device->id) : std::nullopt;
    m_preferences.inputDeviceLabel = device ? std::optional(device->label) : std::nullopt;
    _changed();
    co_await _savePreferences(QStringLiteral("麦克风已切换，但设置保存失败。"));
}

QCoro::Task<> FloatingConversation::selectSpeaker(std::optional<AudioOutputDevice> device)
{
    if (!m_ready || m_busy || m_disposed)
        co_return;
    if (!m_voice->selectOutputDevice(device))
        co_return;
    m_preferences.outputDeviceId = device ? std::optional(device->id) : std::nullopt;
    m_preferences.outputDeviceLabel = device ? std::optional(device->label) : std::nullopt;
    _changed();
    co_await _savePreferences(QStringLiteral("扬声器已切换，但设置保存失败。"));
}

// The switch has already taken effect when this runs; a failed write brings up the caller's notice
// and does not undo the choice.
QCoro::Task<> FloatingConversation::_savePreferences(QString failureNotice)
{
    const QPointer<FloatingConversation> guard(this);
    const std::shared_ptr<LocalStore> store = m_store;
    bool saved = true;
    try {
        auto saving = store->saveVoicePreferences(m_preferences);
        co_await saving;
    } catch (...) {
        saved = false;
    }
    if (guard && !saved) {
        m_notice = failureNotice;
        _changed();
    }
}

void FloatingConversation::setQuotaNotice(std::function<QCoro::Task<QString>()> quotaNotice)
{
    m_quotaNotice = std::move(quotaNotice);
}

void FloatingConversation::setNotice(const QString &notice)
{
    m_notice = notice;
    _changed();
}

// Shuts the conversation down once; later calls return at the flag. The limit callback and the
// signals are cut before the voice is disposed, so nothing it emits while closing comes back here.
void FloatingConversation::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    ++m_generation;
    m_service->cancel();
    m_voice->setOnLimit({});
    disconnect(m_voice.get(), nullptr, this, nullptr);
    m_voice->dispose();
    // Set directly, because _changed() does nothing any more once m_disposed is true.
    m_appState.setLearningActive(false);
}
