#pragma once

#include "app/voice/voice_hardware.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class FloatingConversation;
class FloatingWindow;
class LevelMeter;
class LiveMarkdownView;
class MarkdownView;
class MassageIcon;
class MicrophoneSelector;
class PracticeLog;
class PracticeOffer;
class QCheckBox;
class QLabel;
class QPushButton;
class QStackedLayout;
class QToolButton;
class TalkButton;

// The screen of floating mode: the round ball, dragged and clicked open, and the
// panel with the hold-to-talk button, the question and the streaming answer. It
// renders from the conversation and hands gestures to it and to the floating window.
class FloatingAssistant final : public QWidget {
    Q_OBJECT
public:
    using MicrophoneSetup
        = std::function<QCoro::Task<std::optional<AudioInputDevice>>(QWidget &, std::optional<QString>)>;

    // `back` returns to the normal window; the conversation and the window outlive this screen,
    // and so does `practice`, where the practice panel keeps its sessions (none: no practice).
    FloatingAssistant(FloatingConversation &conversation, FloatingWindow &window,
        std::function<QCoro::Task<>()> back, MicrophoneSetup openMicrophoneSetup, PracticeLog *practice,
        QWidget *parent = nullptr);

    using QWidget::resize;
    // The panel (true) or the ball (false); not while another switch or the return runs.
    QCoro::Task<> resize(bool expand);
    // Back to the normal window.
    QCoro::Task<> leave();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *panel(MicrophoneSetup openMicrophoneSetup, PracticeLog *practice);
    QWidget *header();
    QWidget *readRow(PracticeLog *practice);
    void render();
    // The error line (its tooltip holds the whole text) cut at three lines for its width.
    void cutError();
    [[nodiscard]] QString statusLine() const;
    // Pointer down, move and up on the ball or the panel's title move the window.
    bool handleDrag(QWidget *area, QEvent *event);

    FloatingConversation &m_conversation;
    FloatingWindow &m_window;
    std::function<QCoro::Task<>()> m_back;
    bool m_expanded = false;
    bool m_busy = false;
    bool m_dragMoved = false; // the press on a drag area has moved the window

    QStackedLayout *m_stack;
    MassageIcon *m_ball;
    QWidget *m_panel;
    MicrophoneSelector *m_selector = nullptr;
    QLabel *m_title = nullptr;
    QToolButton *m_return = nullptr;
    QToolButton *m_collapse = nullptr;
    QLabel *m_question = nullptr;
    QLabel *m_placeholder = nullptr;
    MarkdownView *m_answer = nullptr;
    LiveMarkdownView *m_liveAnswer = nullptr;
    QLabel *m_error = nullptr;
    QCheckBox *m_autoRead = nullptr;
    QPushButton *m_stopButton = nullptr;
    PracticeOffer *m_practice = nullptr;
    LevelMeter *m_meter = nullptr;
    TalkButton *m_talk = nullptr;
    QLabel *m_status = nullptr;
};
