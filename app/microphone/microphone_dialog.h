#pragma once

#include "app/core/one_shot.h"
#include "app/voice/voice_hardware.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QPushButton;
class QVBoxLayout;
class VoiceController;

// The learner's pick in the device dialog: a device, or none for the system default.
struct Selection final {
    std::optional<AudioInputDevice> device;
};

// Which devices the dialog offers: microphones, or speakers for reading aloud.
enum class DeviceDirection { input, output };

// "选择麦克风" (or "选择扬声器"): the devices the voice controller lists, the system
// default first, the device in use highlighted. Its answer is none when it was
// cancelled or went away unanswered.
class MicrophoneDialog final : public QDialog {
    Q_OBJECT
public:
    explicit MicrophoneDialog(VoiceController &controller, DeviceDirection direction = DeviceDirection::input,
        QWidget *parent = nullptr);
    ~MicrophoneDialog() override;

    [[nodiscard]] OneShot<std::optional<Selection>> answer() const { return m_answer; }

    // Lists the devices again.
    QCoro::Task<> refresh();
    // Closes with the device (none: the system default); only while the controller is
    // idle and the list is not loading.
    void select(std::optional<AudioInputDevice> device);

    void done(int result) override;

private:
    void redraw();
    [[nodiscard]] QPushButton *entry(
        const QString &key, const QString &title, const QString &subtitle, bool current);
    [[nodiscard]] QString _key(const char *part) const;
    [[nodiscard]] const std::optional<AudioDevice> &_selected() const;

    VoiceController &m_controller;
    DeviceDirection m_direction;
    OneShot<std::optional<Selection>> m_answer;
    QList<AudioInputDevice> m_devices;
    std::optional<QString> m_error;
    bool m_loading = true;
    QVBoxLayout *m_content;
    QPushButton *m_refresh;
};
