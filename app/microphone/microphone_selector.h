#pragma once

#include "app/microphone/microphone_dialog.h"
#include "app/voice/voice_hardware.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class LocalStore;
class QLabel;
class QPushButton;
class QToolButton;
class VoiceController;

// Starts the check window; the chosen device or none. Fails when the window cannot start.
using MicrophoneSetupOpener = std::function<QCoro::Task<std::optional<AudioInputDevice>>(
    QWidget &screen, std::optional<QString> reportFile)>;
// Applies the learner's choice (none = the system default); completes when applied.
using MicrophoneSelectAction = std::function<QCoro::Task<>(std::optional<AudioDevice>)>;

// The compact microphone control among the voice controls: the microphone in use,
// a dialog of the input devices, the check window and the summary of the last check,
// and, the first time an account uses voice input, one offer of a check; beside it the
// speaker that reads aloud, with a dialog of the output devices. It keeps neither
// choice: its host's select actions save and apply them.
class MicrophoneSelector final : public QWidget {
    Q_OBJECT
public:
    MicrophoneSelector(VoiceController &controller, MicrophoneSelectAction select,
        MicrophoneSelectAction selectSpeaker, std::shared_ptr<LocalStore> store,
        MicrophoneSetupOpener openSetup, QWidget *parent = nullptr);

    // The host's inputs changed (enabled, whether the first-use offer may show): redraws and offers again.
    void setInputs(bool enabled, bool offer);

    // Shows the device dialog and applies the pick; a failing select action is passed on.
    QCoro::Task<> open(DeviceDirection direction = DeviceDirection::input);
    // Runs the check window and applies the device chosen there.
    QCoro::Task<> diagnose();
    // Loads the last check's summary; an unreadable report changes nothing.
    QCoro::Task<> readReport();
    // Schedules the first-use offer of a check, once per account.
    void offer();
    // The store's report file, or none without a store.
    [[nodiscard]] std::optional<QString> reportFile() const;

    [[nodiscard]] const std::optional<QString> &lastReport() const { return m_lastReport; }

private:
    // Enabled, the controller idle, and no dialog, check or offer of this selector running.
    [[nodiscard]] bool ready() const;
    QCoro::Task<> _offer();
    void showLastReport();
    void redraw();

    VoiceController &m_controller;
    MicrophoneSelectAction m_select;
    MicrophoneSelectAction m_selectSpeaker;
    std::shared_ptr<LocalStore> m_store;
    MicrophoneSetupOpener m_openSetup;
    bool m_enabled = true;
    bool m_offerAllowed = false;
    bool m_busy = false;
    bool m_offered = false;
    std::optional<QString> m_lastReport;

    QPushButton *m_choose;
    QPushButton *m_speaker;
    QPushButton *m_diagnose;
    QToolButton *m_reportButton;
    QLabel *m_hint;
};
