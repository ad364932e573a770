#pragma once

#include "app/teaching/study_page/study_floating.h"
#include "app/voice/voice_hardware.h"

#include <QPointer>

#include <functional>
#include <memory>

class AppState;
class FloatingConversation;
class FloatingHost;
class FloatingWindow;
class LocalStore;
class PracticeLog;
class TeachingService;
class VoiceController;
class WindowManager;

// What floating mode builds afresh each time it begins: a teaching service and a
// voice controller of its own (with their own speech client and audio adapter).
struct FloatingParts final {
    std::function<std::unique_ptr<TeachingService>()> service;
    std::function<std::unique_ptr<VoiceController>()> voice;
    // Runs the microphone check window over a screen, for the panel's microphone selector.
    std::function<QCoro::Task<std::optional<AudioInputDevice>>(QWidget &, std::optional<QString>)>
        openMicrophoneSetup;
    // The notice before a question when little of a spending limit is left; optional.
    std::function<QCoro::Task<QString>()> quotaNotice;
    // Where the assistant's practice panel keeps its sessions, shared with the page; optional.
    PracticeLog *practice = nullptr;
};

// Floating mode of a study page over the app's real window: the floating window
// and conversation exist from `enter` to `leave`, and the floating assistant shows them.
class FloatingMode final : public StudyFloating {
    Q_OBJECT
public:
    // The window manager, the host and the app state outlive every page.
    FloatingMode(std::shared_ptr<LocalStore> store, WindowManager &windows, FloatingHost &host,
        AppState &appState, FloatingParts parts, QObject *parent = nullptr);
    // Disposes the conversation and stops following the window.
    ~FloatingMode() override;

    [[nodiscard]] bool available() const override { return m_store != nullptr; }
    [[nodiscard]] bool active() const override { return m_conversation != nullptr; }
    [[nodiscard]] bool settled() const override;
    QCoro::Task<> enter(std::vector<StudyTurn> &turns, VoicePreferences preferences) override;
    QCoro::Task<VoicePreferences> leave() override;
    void askToLeave() override;
    [[nodiscard]] QWidget *createSurface(std::function<QCoro::Task<>()> back) override;

private:
    void _drop();

    std::shared_ptr<LocalStore> m_store;
    WindowManager &m_windows;
    FloatingHost &m_host;
    AppState &m_appState;
    FloatingParts m_parts;
    std::unique_ptr<FloatingWindow> m_window;
    std::unique_ptr<FloatingConversation> m_conversation;
    QPointer<QWidget> m_surface; // goes first when floating mode ends
};
