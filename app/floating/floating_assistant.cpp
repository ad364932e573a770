/*
 * Draws floating mode as two stacked pages, ball and panel, and keeps little state of its own:
 * whether it is expanded, whether a switch or the return is running, and whether a press has
 * become a drag. Gestures go out to the conversation and the window; their signals come back into
 * render(), which sets the widgets afresh from the current state. Window changes run as coroutines
 * that set m_busy first and clear it at the end, and while it is set the talk button and the
 * switching buttons do nothing. The panel has to be built before the first render(), which uses
 * its widgets.
 */
#include "app/floating/floating_assistant.h"

#include "app/core/build_settings.h"
#include "app/core/failures.h"
#include "app/floating/floating_conversation.h"
#include "app/floating/floating_window.h"
#include "app/floating/talk_button.h"
#include "app/microphone/microphone_selector.h"
#include "app/practice/practice_offer.h"
#include "app/ui/answer_buttons.h"
#include "app/ui/dialog_parts.h"
#include "app/ui/level_meter.h"
#include "app/ui/line_icon.h"
#include "app/ui/live_markdown_view.h"
#include "app/ui/markdown_view.h"
#include "app/ui/massage_icon.h"
#include "app/ui/theme.h"
#include "app/ui/view_parts.h"
#include "app/update/update_ui.h"
#include "app/voice/voice_service.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {

// The panel needs this much room; a window still growing shows the ball.
constexpr QSize panelRoom(300, 350);

constexpr char returnShape[] = R"(<path d="M9 14l-5-5 5-5"/><path d="M4 9h10.5a5.5 5.5 0 0 1 0 11H11"/>)";
constexpr char collapseShape[] = R"(<circle cx="12" cy="12" r="8"/><path d="M8.5 12h7"/>)";
constexpr char quitShape[] = R"(<path d="M12 3v8"/><path d="M7 6.3a8 8 0 1 0 10 0"/>)";

QToolButton *iconButton(const char *shape, const QString &tooltip, const char *key = nullptr)
{
    auto *button = new QToolButton;
    if (key)
        button->setObjectName(QString::fromLatin1(key));
    button->setIcon(lineIcon(shape, QColor(theme::darkGreen)));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// With the Ignored policy the label's text has no say in the layout's width, so a long line cannot
// widen the panel.
QLabel *elidedLine(QLabel *label)
{
    label->setWordWrap(false);
    label->setMinimumWidth(0);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

void setElidedText(QLabel *label, const QString &text)
{
    // The whole text stays in the tooltip. Before the first layout the width may be tiny, so at
    // least 40 pixels are assumed for the cut.
    label->setToolTip(text);
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, std::max(label->width(), 40)));
}

// The text as it wraps at `width` in `font`, cut after `lines` lines with an ellipsis.
QString elidedLines(const QString &text, const QFont &font, int width, int lines)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<int> starts;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A line takes in its text when it gets its width, so this must happen before textStart()
        // of the next line means anything.
        line.setLineWidth(width);
        starts.append(line.textStart());
    }
    layout.endLayout();
    if (starts.size() <= lines)
        return text;
    // With three lines allowed and line starts 0, 20, 41 and 60, the third line begins at 41: the
    // text before 41 is kept as it is, and everything from 41 on is squeezed into one line with an
    // ellipsis.
    const int last = starts.at(lines - 1);
    // simplified() folds line breaks into spaces, so the remainder is measured as a single line.
    const QString rest = QFontMetrics(font).elidedText(text.mid(last).simplified(), Qt::ElideRight, width);
    return text.left(last) + rest;
}

// Quitting ends the whole app, the main window too: asked once more.
QDialog *quitDialog(QWidget *parent)
{
    // The parent owns the dialog, and closing deletes it, so asking several times leaves no old
    // dialogs behind.
    auto *dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QVBoxLayout *column
        = dialogParts::column(dialog, QStringLiteral("floating-quit-dialog"), QStringLiteral("退出应用？"));
    column->addWidget(
        makeLabel(QStringLiteral("退出后主界面和悬浮助手都会关闭，\n正在进行的提问会被取消。"), 11));
    dialogParts::addButtons(dialog, column, QStringLiteral("floating-quit-dialog"), QStringLiteral("退出"));
    return dialog;
}

} // namespace

FloatingAssistant::FloatingAssistant(FloatingConversation &conversation, FloatingWindow &window,
    std::function<QCoro::Task<>()> back, MicrophoneSetup openMicrophoneSetup, PracticeLog *practice,
    QWidget *parent)
    : QWidget(parent)
    , m_conversation(conversation)
    , m_window(window)
    , m_back(std::move(back))
    , m_stack(new QStackedLayout(this))
    , m_ball(new MassageIcon)
{
    setObjectName(QStringLiteral("floating-assistant"));
    m_ball->setObjectName(QStringLiteral("floating-ball"));
    m_ball->setToolTip(QStringLiteral("revu · 点击展开 · 拖动移动"));
    m_ball->setCursor(Qt::PointingHandCursor);
    m_ball->setAttribute(Qt::WA_Hover);
    // The ball's mouse and hover events are handled in eventFilter(), as are those of the panel's
    // title.
    m_ball->installEventFilter(this);
    // Building the panel fills the widget pointers that render() uses without a null check, so it
    // comes before the connections and the first render().
    m_panel = panel(std::move(openMicrophoneSetup), practice);
    m_stack->addWidget(m_ball);
    m_stack->addWidget(m_panel);
    connect(&conversation, &FloatingConversation::changed, this, &FloatingAssistant::render);
    connect(&conversation.voice(), &VoiceController::changed, this, &FloatingAssistant::render);
    // A failed move or save of the window is the learner's to know, in the error line.
    connect(&window, &FloatingWindow::noticed, this,
        [this](const QString &text) { m_conversation.setNotice(text); });
    render();
}

// Builds the panel once and stores the widgets that change later in members. They are created
// without a parent; the layouts and the scroll area hand them to their owners as they are added.
QWidget *FloatingAssistant::panel(MicrophoneSetup openMicrophoneSetup, PracticeLog *practice)
{
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("floating-panel"));
    theme::setSheet(*panel,
        QStringLiteral("#floating-panel { background: #F7F8F3; border: 1px solid #DCE3E0; "
                       "border-radius: 16px; }"));
    // The callbacks below hold the conversation itself and not this screen, which works because
    // the conversation outlives the screen.
    FloatingConversation *conversation = &m_conversation;
    m_selector = new MicrophoneSelector(
        conversation->voice(),
        [conversation](
            std::optional<AudioInputDevice> device) { return conversation->selectMicrophone(device); },
        [conversation](
            std::optional<AudioOutputDevice> device) { return conversation->selectSpeaker(device); },
        conversation->store(), std::move(openMicrophoneSetup));

    auto *scrolled = new QWidget;
    auto *messages = new QVBoxLayout(scrolled);
    messages->setContentsMargins(0, 4, 0, 4);
    m_question = makeLabel(QString(), 11, false, QColor(theme::darkGreen));
    m_question->setObjectName(QStringLiteral("floating-question"));
    theme::setSheet(
        *m_question, QStringLiteral("background: #D3EDE6; border-radius: 10px; padding: 6px 10px;"));
    m_placeholder = makeLabel(QStringLiteral("把问题说给我听\n\n按住下方麦克风说话，松开后回答。\n"
                                             "向上移出按钮可取消本次录音。"),
        12);
    m_placeholder->setObjectName(QStringLiteral("floating-placeholder"));
    // The panel's style sheet overrides palettes: the colour goes in a style sheet too.
    theme::setSheet(*m_placeholder, QStringLiteral("color: #8A9490;"));
    // Answers are Markdown, shown as on the study page: the streaming text grows
    // at its end, the finished answer is read again as a whole.
    m_answer = new MarkdownView(12, Pictures::description);
    m_answer->setObjectName(QStringLiteral("floating-answer"));
    m_answer->setAccessibleName(QStringLiteral("快问回答"));
    m_liveAnswer = new LiveMarkdownView(12);
    m_liveAnswer->setObjectName(QStringLiteral("floating-live-answer"));
    m_liveAnswer->setAccessibleName(QStringLiteral("快问回答"));
    messages->addWidget(m_question);
    messages->addWidget(m_placeholder);
    messages->addWidget(m_answer);
    messages->addWidget(m_liveAnswer);
    messages->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(scrolled);
    scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget() switches background filling on for its widget, so this must come
    // after it, or the fill would cover the panel's own colour.
    scrolled->setAutoFillBackground(false);

    m_error = makeLabel(QString(), 10, false, QColor(theme::warning));
    m_error->setObjectName(QStringLiteral("floating-error"));
    m_error->setMinimumWidth(0);
    // The line's width must come from the panel and not from its text, since the text is itself
    // cut to fit that width.
    m_error->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_error->installEventFilter(this); // cut again at each new width

    m_meter = new LevelMeter;
    m_meter->setObjectName(QStringLiteral("floating-level"));
    connect(&m_conversation.voice(), &VoiceController::levelChanged, m_meter, &LevelMeter::setLevel);
    m_talk = new TalkButton;
    // A press is dropped while the window is switching. Release and cancel are passed on even
    // then, so that a hold begun earlier can still end.
    connect(m_talk, &TalkButton::pressed, this, [this] {
        if (!m_busy)
            m_conversation.press();
    });
    connect(m_talk, &TalkButton::released, this, [this] { m_conversation.release(); });
    connect(m_talk, &TalkButton::cancelled, this, [this] { m_conversation.cancel(); });
    // Arming the cancel changes only the button, not the conversation, so the status line has to
    // be refreshed from here.
    connect(m_talk, &TalkButton::cancelArmedChanged, this, &FloatingAssistant::render);
    m_status = elidedLine(makeLabel(QString(), 11, false, QColor(theme::mutedText)));
    m_status->setObjectName(QStringLiteral("floating-status"));
    m_status->setAlignment(Qt::AlignCenter);
    QLabel *version
        = makeLabel(QStringLiteral("v") + buildSettings::appVersion() + QStringLiteral(" · 悬浮助手"), 9,
            false, QColor(theme::mutedText));
    version->setAlignment(Qt::AlignRight);

    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    theme::setSheet(*divider, QStringLiteral("color: #DCE3E0;"));

    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(14, 10, 14, 8);
    layout->setSpacing(6);
    layout->addWidget(m_selector);
    layout->addWidget(header());
    layout->addWidget(
        makeLabel(QStringLiteral("快问 · AI 直接讲解，未逐条核对教材"), 9, false, QColor(theme::mutedText)));
    layout->addWidget(new UpdateNotice);
    layout->addWidget(divider);
    layout->addWidget(scroll, 1);
    layout->addWidget(m_error);
    layout->addWidget(readRow(practice));
    layout->addWidget(m_meter);
    layout->addWidget(m_talk, 0, Qt::AlignHCenter);
    layout->addWidget(m_status);
    layout->addWidget(version);
    return panel;
}

// Builds the title row. The title takes the stretch and doubles as the panel's drag handle, which
// is why it has the move cursor and the event filter.
QWidget *FloatingAssistant::header()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_title = makeLabel(QStringLiteral("revu"), 14, true, QColor(theme::darkGreen));
    m_title->setObjectName(QStringLiteral("floating-title"));
    m_title->setCursor(Qt::SizeAllCursor);
    m_title->installEventFilter(this);
    m_return = iconButton(returnShape, QStringLiteral("返回主界面"), "floating-return");
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. The other button handlers here rely on the same.
    connect(m_return, &QToolButton::clicked, this, [this] { leave(); });
    m_collapse = iconButton(collapseShape, QStringLiteral("收起为悬浮球"), "floating-collapse");
    connect(m_collapse, &QToolButton::clicked, this, [this] { resize(false); });
    QToolButton *quit = iconButton(quitShape, QStringLiteral("退出应用"), "floating-quit");
    connect(quit, &QToolButton::clicked, this, [this] {
        QDialog *asking = quitDialog(this);
        // Accepting starts the cancel first and then the close. Neither is awaited, so the close
        // does not wait for the voice to stop.
        connect(asking, &QDialog::accepted, this, [this] {
            auto cancelling = m_conversation.cancel();
            auto closing = m_window.close();
        });
        asking->open();
    });
    layout->addWidget(m_title, 1);
    layout->addWidget(new UpdateButton);
    layout->addWidget(m_return);
    layout->addWidget(m_collapse);
    layout->addWidget(quit);
    return row;
}

// Builds the row under the answer. Without a practice log m_practice stays null, and render()
// tests for that.
QWidget *FloatingAssistant::readRow(PracticeLog *practice)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    m_autoRead = new QCheckBox(QStringLiteral("自动朗读"));
    m_autoRead->setObjectName(QStringLiteral("floating-auto-read"));
    // clicked comes from the user alone, unlike toggled, so the setChecked() in render() does not
    // lead back into setAutoRead() and another save.
    connect(m_autoRead, &QCheckBox::clicked, this, [this](bool on) { m_conversation.setAutoRead(on); });
    m_stopButton = textButton(QString());
    m_stopButton->setObjectName(QStringLiteral("floating-cancel"));
    connect(m_stopButton, &QPushButton::clicked, this, [this] { m_conversation.cancel(); });
    layout->addWidget(m_autoRead);
    if (practice) {
        // The speaker is looked up at each call, so a later choice in the selector counts; an
        // empty ID stands for no chosen device.
        m_practice = new PracticeOffer(*practice, QStringLiteral("floating"), [this] {
            const std::optional<AudioOutputDevice> &speaker = m_conversation.voice().selectedOutputDevice();
            return speaker ? speaker->id : QString();
        });
        layout->addWidget(m_practice->button());
    }
    layout->addStretch(1);
    layout->addWidget(m_stopButton);
    return row;
}

// Sends the events of the watched widgets to their handlers. For the ball and the title the result
// of handleDrag() decides whether the widget still sees the event; a resize of the error line is
// acted on and then passed along.
bool FloatingAssistant::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ball) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave)
            m_ball->setHighlighted(event->type() == QEvent::Enter);
        return handleDrag(m_ball, event);
    }
    if (watched == m_title)
        return handleDrag(m_title, event);
    if (watched == m_error && event->type() == QEvent::Resize)
        cutError();
    return QWidget::eventFilter(watched, event);
}

// Tells a click from a drag. The press notes where the window was grabbed, moves past the
// threshold drag the window, and the release ends the drag or, on the ball, opens the panel. True
// means the event is used up; other buttons and other events return false and go on to the widget.
bool FloatingAssistant::handleDrag(QWidget *area, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        m_dragMoved = false;
        // The offset is kept in window coordinates, so the same arithmetic serves the ball and the
        // title wherever they sit in the window.
        m_window.setDragOffset(area->mapTo(area->window(), mouse->position()));
        return true;
    }
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // A move without a noted press, or with the left button up, is not part of a drag.
        if (!(mouse->buttons() & Qt::LeftButton) || !m_window.dragOffset())
            return false;
        // With a start distance of 10, a pointer 4 right and 5 down of the grab point counts 9 and
        // may still be a click; at 6 and 5 it counts 11 and the drag begins. After that
        // m_dragMoved skips the test, so small moves count as well.
        const QPointF inWindow = area->mapTo(area->window(), mouse->position());
        if (!m_dragMoved
            && (inWindow - *m_window.dragOffset()).manhattanLength() < QApplication::startDragDistance())
            return true;
        m_dragMoved = true;
        auto dragging = m_window.drag();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        // The drag is finished before a click may open the panel, since that changes the size of
        // the same window.
        auto finishing = m_window.finishDrag();
        // A click without movement opens the ball.
        if (!m_dragMoved && area == m_ball && !m_busy)
            resize(true);
        m_dragMoved = false;
        return true;
    }
    default:
        return false;
    }
}

// The size decides between ball and panel and how much of the status line fits, so each new size
// needs a render().
void FloatingAssistant::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    render();
}

// Switches between ball and panel. Collapsing clears m_expanded before the window shrinks;
// expanding sets it after the window has grown. If collapsing fails, the ball therefore stays in
// the window as it is, and the notice gives the reason.
QCoro::Task<> FloatingAssistant::resize(bool expand)
{
    if (m_busy)
        co_return;
    m_busy = true;
    if (!expand)
        m_expanded = false; // the ball shows before the window shrinks
    render();
    // This screen may be deleted while the window is resizing. After the wait no member may be
    // touched until the guard has been checked.
    const QPointer<FloatingAssistant> guard(this);
    std::exception_ptr failure;
    try {
        auto resizing = m_window.resize(expand);
        co_await resizing;
    } catch (...) {
        // The exception is set aside here, because reporting it uses members and has to wait for
        // the guard check below.
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    // A window that did not become the panel stays the ball.
    if (failure)
        m_conversation.setNotice(QStringLiteral("窗口切换失败：") + failureText(failure));
    else
        m_expanded = expand;
    m_busy = false;
    render();
}

// Goes back to the normal window in two awaited steps: first the conversation is cancelled, so
// that no recording or question is left running, then m_back() is called. An exception from either
// step ends up as a notice and makes the buttons usable again.
QCoro::Task<> FloatingAssistant::leave()
{
    if (m_busy)
        co_return;
    m_busy = true;
    render();
    const QPointer<FloatingAssistant> guard(this);
    FloatingConversation *conversation = &m_conversation;
    std::exception_ptr failure;
    try {
        auto cancelling = m_conversation.cancel();
        co_await cancelling;
        auto returning = m_back();
        co_await returning;
    } catch (...) {
        failure = std::current_exception();
    }
    // The screen may be gone once m_back() has finished; then there is nothing left to reset.
    if (!guard)
        co_return;
    if (failure)
        conversation->setNotice(QStringLiteral("返回主界面失败：") + failureText(failure));
    m_busy = false;
    render();
}

// Brings the widgets in line with the state of the conversation, the voice and this screen. It
// runs at each change signal, each streamed piece and each resize, so calling it again with
// nothing changed must do no harm, and costly work such as parsing Markdown is skipped when the
// text is the same.
void FloatingAssistant::render()
{
    // A window of 300 by 349 still shows the ball even when m_expanded is set; one pixel more in
    // height brings the panel.
    const bool roomy = width() >= panelRoom.width() && height() >= panelRoom.height();
    m_stack->setCurrentWidget(m_expanded && roomy ? m_panel : m_ball);

    const FloatingConversation &conversation = m_conversation;
    const VoiceController &voice = conversation.voice();
    const bool ready = conversation.ready();
    const bool conversationBusy = conversation.busy();
    m_selector->setInputs(ready && !conversationBusy && !m_busy, m_expanded && roomy);
    m_return->setEnabled(!m_busy);
    // Collapsing is refused while a question is recorded or answered, but the return button stays
    // usable, because leave() cancels first.
    m_collapse->setEnabled(!m_busy && !conversationBusy);

    const QString &pending = conversation.pendingQuestion();
    // A question just heard and not yet sent takes precedence over the previous one, which stays
    // stored until the new one goes out.
    m_question->setVisible(!pending.isEmpty() || !conversation.question().isEmpty());
    m_question->setText(pending.isEmpty() ? QStringLiteral("你问：") + conversation.question()
                                          : QStringLiteral("识别为：") + pending);
    const QString &answer = conversation.answer();
    // A cancelled answer counts as live too: its text is there but was not completed, so it stays
    // in the streaming view.
    const bool live = !answer.isEmpty() && !conversation.answerComplete();
    m_placeholder->setVisible(answer.isEmpty() && pending.isEmpty());
    m_answer->setVisible(!answer.isEmpty() && !live);
    m_liveAnswer->setVisible(live);
    if (live)
        m_liveAnswer->streamMarkdown(answer);
    else if (answer != m_answer->markdown())
        m_answer->showMarkdown(answer);
    // Practice gets an empty text while the answer is still streaming, so it works from finished
    // answers.
    if (m_practice)
        m_practice->setAnswer(live ? QString() : answer);
    // The conversation's own notice outranks the voice error, which shows when there is no notice.
    const QString error
        = !conversation.notice().isEmpty() ? conversation.notice() : voice.error().value_or(QString());
    // cutError() takes the whole text from the tooltip, so the tooltip has to be set before it is
    // called.
    m_error->setToolTip(error);
    cutError();
    m_error->setVisible(!error.isEmpty());

    m_autoRead->setChecked(conversation.preferences().autoRead);
    m_autoRead->setEnabled(ready);
    const bool voiceIdle = voice.phase() == VoicePhase::idle;
    // Reading aloud goes on after the conversation has stopped being busy, so the voice phase is
    // asked as well; otherwise there would be no button to stop the reading.
    m_stopButton->setVisible(conversationBusy || !voiceIdle);
    m_stopButton->setText(
        voice.phase() == VoicePhase::reading ? QStringLiteral("停止朗读") : QStringLiteral("取消"));

    const bool recording = conversation.holding() && voice.phase() == VoicePhase::recording;
    // The meter is set back to zero outside a recording, so the next one does not open with the
    // last level.
    if (!recording)
        m_meter->setLevel({});
    m_meter->setVisible(recording);
    // press() makes the conversation busy, so this turns false in the middle of a hold; the hold
    // itself is passed on separately in the next line.
    m_talk->setAccepting(ready && !conversationBusy && !m_busy);
    m_talk->setHolding(conversation.holding());
    setElidedText(m_status, statusLine());
}

// Setting a new text can change the label's size, which leads back here through the event filter.
// Writing the text only when it differs ends that circle.
void FloatingAssistant::cutError()
{
    const QString cut = elidedLines(m_error->toolTip(), m_error->font(), std::max(m_error->width(), 40), 3);
    if (cut != m_error->text())
        m_error->setText(cut);
}

// Picks the line by urgency: an armed cancel, then a hold, then a busy conversation, then reading
// aloud, and the invitation to speak when none applies.
QString FloatingAssistant::statusLine() const
{
    const VoiceController &voice = m_conversation.voice();
    if (m_talk->cancelArmed())
        return QStringLiteral("松开取消");
    if (m_conversation.holding()) {
        // While recording, the voice's status gives way to the hint to let go, so after 12 seconds
        // the line reads “松开提问 · 12秒 / 60秒”. Another status, such as that of a microphone still
        // opening, is shown as it is.
        const QString what
            = voice.status() == QStringLiteral("正在录音") ? QStringLiteral("松开提问") : voice.status();
        return what + QStringLiteral(" · %1秒 / 60秒").arg(voice.recordedSeconds());
    }
    if (m_conversation.busy())
        return m_conversation.status();
    if (voice.phase() == VoicePhase::reading)
        return voice.status();
    return QStringLiteral("按住说话");
}
