#pragma once

#include <QWidget>

class LevelMeter;
class MicrophoneSelector;
class QButtonGroup;
class QLabel;
class QPushButton;
class StudyPage;
class SwitchButton;
class VoiceController;

// The composer's voice row: typing or dictation, the microphone, reading new answers
// aloud, sending what was recognised at once, the record button and a way to stop;
// under it a hint, the controller's status, the microphone's level while it records
// and the controller's error. It renders from the page
// and its voice controller and hands every action to the page.
class VoiceControls final : public QWidget {
    Q_OBJECT
public:
    VoiceControls(StudyPage &page, VoiceController &controller, QWidget *parent = nullptr);

    void render();

private:
    QWidget *row();
    void renderRecordButton(bool enabled);

    StudyPage &m_page;
    VoiceController &m_controller;
    QButtonGroup *m_inputs;
    MicrophoneSelector *m_selector;
    SwitchButton *m_autoRead;
    SwitchButton *m_autoSend;
    QPushButton *m_record;
    QPushButton *m_cancel;
    QLabel *m_hint;
    QLabel *m_status;
    LevelMeter *m_meter;
    QLabel *m_error;
};
