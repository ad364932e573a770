// The study page's voice: its saved settings, dictation into the question field
// and reading answers aloud, over the page's voice controller.

#include "app/teaching/study_page/study_page.h"

#include "app/data/storage.h"
#include "app/voice/voice_service.h"

#include <QPointer>

// A snapshot for saving and for handing to floating mode. Without a controller or a chosen device,
// the device fields keep their defaults.
VoicePreferences StudyPage::currentVoicePreferences() const
{
    VoicePreferences preferences;
    preferences.voiceInput = m_voiceInput;
    preferences.autoRead = m_autoRead;
    preferences.autoSend = m_autoSend;
    const VoiceController *controller = m_voice->controller();
    if (controller && controller->selectedDevice()) {
        preferences.inputDeviceId = controller->selectedDevice()->id;
        preferences.inputDeviceLabel = controller->selectedDevice()->label;
    }
    if (controller && controller->selectedOutputDevice()) {
        preferences.outputDeviceId = controller->selectedOutputDevice()->id;
        preferences.outputDeviceLabel = controller->selectedOutputDevice()->label;
    }
    return preferences;
}

// Returns once loading has finished, whether or not it succeeded, because the load signals its end
// on both paths.
QCoro::Task<> StudyPage::voicePreferenceLoad()
{
    co_await m_voicePreferenceLoad;
}

QCoro::Task<> StudyPage::_loadVoicePreferences()
{
    const QPointer<StudyPage> guard(this);
    // A local copy, so that the signal at the end can still be given if the page is destroyed
    // during the load; otherwise those waiting would hang.
    OneShot<> loaded = m_voicePreferenceLoad;
    // Stays empty when reading fails, which leaves the current settings as they are. Without a
    // store, defaults are applied instead.
    std::optional<VoicePreferences> preferences;
    if (m_store) {
        // Holding the store here keeps it alive across the wait, even if the page goes.
        const std::shared_ptr<LocalStore> store = m_store;
        try {
            preferences = co_await store->loadVoicePreferences();
        } catch (...) {
            if (guard)
                _setNotice(QStringLiteral("语音偏好未能读取，本次仍可选择。"));
        }
    } else {
        preferences = VoicePreferences();
    }
    if (guard) {
        // A setting changed during the load wins over the stored one. The loaded flag is set even
        // after a failure, and before the signal below, because enterFloating() checks it right
        // after waiting.
        if (preferences && !m_voicePreferencesTouched)
            _applyVoicePreferences(*preferences);
        m_voicePreferencesLoaded = true;
        Q_EMIT changed();
    }
    loaded.give();
}

// Also how the settings come back from floating mode; nothing is saved here.
void StudyPage::_applyVoicePreferences(const VoicePreferences &preferences)
{
    m_voiceInput = preferences.voiceInput;
    m_autoRead = preferences.autoRead;
    m_autoSend = preferences.autoSend;
    if (VoiceController *controller = m_voice->controller()) {
        controller->selectInputDevice(savedDevice(preferences.inputDeviceId, preferences.inputDeviceLabel));
        controller->selectOutputDevice(
            savedDevice(preferences.outputDeviceId, preferences.outputDeviceLabel));
    }
    Q_EMIT changed();
}

QCoro::Task<> StudyPage::_saveVoicePreference()
{
    // Set before the write starts, so a load still under way cannot undo the choice.
    m_voicePreferencesTouched = true;
    Q_EMIT changed();
    // The preferences are captured when the save begins; a later change makes a save of its own.
    auto saving = _saveOrWarn([preferences = currentVoicePreferences()](
                                  LocalStore &store) { return store.saveVoicePreferences(preferences); },
        QStringLiteral("语音设置已切换，但未能记住本次选择。"));
    co_await std::move(saving);
}

QCoro::Task<> StudyPage::chooseTyping()
{
    const QPointer<StudyPage> guard(this);
    // The voice is stopped before the setting changes, and the page may be gone by the time that
    // ends.
    co_await m_voice->stop();
    if (!guard)
        co_return;
    m_voiceInput = false;
    co_await _saveVoicePreference();
}

QCoro::Task<> StudyPage::chooseVoice()
{
    m_voiceInput = true;
    co_await _saveVoicePreference();
}

QCoro::Task<> StudyPage::setAutoRead(bool on)
{
    m_autoRead = on;
    // Switching automatic reading off silences an answer being read, but leaves a recording
    // running.
    if (!on && m_voice->controller() && m_voice->controller()->phase() == VoicePhase::reading)
        m_voice->stopNow();
    co_await _saveVoicePreference();
}

QCoro::Task<> StudyPage::setAutoSend(bool on)
{
    m_autoSend = on;
    co_await _saveVoicePreference();
}

QCoro::Task<> StudyPage::selectMicrophone(std::optional<AudioInputDevice> device)
{
    VoiceController *controller = m_voice->controller();
    if (!controller || !m_voicePreferencesLoaded || m_busy)
        co_return;
    // Saves only when the controller reports that it took the selection.
    if (controller->selectInputDevice(std::move(device)))
        co_await _saveVoicePreference();
}

QCoro::Task<> StudyPage::selectSpeaker(std::optional<AudioOutputDevice> device)
{
    VoiceController *controller = m_voice->controller();
    if (!controller || !m_voicePreferencesLoaded || m_busy)
        co_return;
    if (controller->selectOutputDevice(std::move(device)))
        co_await _saveVoicePreference();
}

void StudyPage::startRecording()
{
    VoiceController *controller = m_voice->controller();
    if (!controller || !m_voicePreferencesLoaded || m_busy)
        return;
    auto recording = controller->startRecording();
}

QCoro::Task<> StudyPage::finishVoice()
{
    VoiceController *controller = m_voice->controller();
    if (!controller)
        co_return;
    const QPointer<StudyPage> guard(this);
    // If the controller's generation changes during the wait, the text belongs to an outdated
    // recording and is dropped. The guard is tested first, before the controller is touched again.
    const quint64 generation = controller->generation();
    // Read before the wait, so switching automatic sending meanwhile affects only the next
    // recording.
    const bool sendAtOnce = m_autoSend;
    const std::optional<QString> text = co_await controller->finishRecording();
    if (!guard || !text || controller->generation() != generation)
        co_return;
    if (sendAtOnce)
        co_await send(*text, std::nullopt, std::nullopt, true);
    else
        appendVoiceDraft(*text);
}

void StudyPage::readCurrent()
{
    VoiceController *controller = m_voice->controller();
    const StudyTurn *turn = current();
    if (!controller || !turn || m_busy)
        return;
    // Works as a toggle: idle starts reading, while any other phase, a recording included, is
    // stopped. Whether the reference answer is showing is passed along with the turn's answer.
    if (controller->phase() == VoicePhase::idle)
        m_voice->read(turn->lesson, m_showAnswer);
    else
        m_voice->stopNow();
}

void StudyPage::stopVoice()
{
    m_voice->stopNow();
}
