/*
 * Lays out the question field, the choice chips and the one button that both sends and stops, and
 * reports what the learner does through signals. It starts no run itself: its owner answers those
 * signals and sets the state with setBusy, setCapturing and setProgressText. The button and the
 * progress line are derived from m_busy, m_capturing and the progress text, so each setter stores
 * its value first and then calls the matching update method. Key presses in the field and mouse
 * events on the button pass through eventFilter before the widgets see them.
 */
#include "app/teaching/study_page/composer.h"

#include "app/data/models.h"
#include "app/ui/choice_chip.h"
#include "app/ui/page_icons.h"
#include "app/ui/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QButtonGroup>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleHints>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

struct ResponseChoice {
    const QString &mode;
    const char *label;
    const char *help;
};

const ResponseChoice responseTable[] = {
    { responseMode::quick, "快问",
        "快速讲清按摩知识，用白话、对比和记忆线索帮助理解。由 AI 直接回答，未逐条核对教材；需要核对出处时，"
        "可改用“思考”。" },
    { responseMode::thought, "思考",
        "先查教材，再生成和核对讲解，适合深入学习、比较辨析和查阅依据。回答更慢一些，可展开查看教材原文与页码"
        "。" },
};

// Addresses rather than copies: taking them does not read the strings, so the array does not
// depend on their being constructed first.
const QString *const modeLabels[]
    = { &teachingMode::explain, &teachingMode::studyCard, &teachingMode::review };

// Padding and border of a text field, as the app theme draws them.
constexpr int fieldChrome = 2 * 16 + 2 * 2;
constexpr int maxQuestionLines = 4;

} // namespace

Composer::Composer(QWidget *parent)
    : QFrame(parent)
    , m_responses(new QButtonGroup(this))
    , m_modes(new QButtonGroup(this))
    , m_progress(new QLabel)
    , m_voicePlace(new QVBoxLayout)
    , m_question(new QPlainTextEdit)
    , m_send(new QPushButton)
{
    setObjectName(QStringLiteral("composer"));
    theme::setSheet(
        *this, QStringLiteral("#composer { background: #F7F8F3; border-top: 1px solid #DCE3E0; }"));

    m_progress->setObjectName(QStringLiteral("progress"));
    QFont progressFont = m_progress->font();
    progressFont.setPointSize(12);
    m_progress->setFont(progressFont);
    theme::setSheet(*m_progress, QStringLiteral("color: #28776B;"));
    m_progress->setWordWrap(true);
    m_progress->setTextFormat(Qt::PlainText);
    // Caps a long wrapped message at four lines of its own font, so that it cannot take over the
    // height of the page.
    m_progress->setMaximumHeight(QFontMetrics(progressFont).lineSpacing() * 4);
    m_progress->setVisible(false);

    m_question->setObjectName(QStringLiteral("question"));
    m_question->setAccessibleName(QStringLiteral("问题"));
    m_question->setPlaceholderText(QStringLiteral("想学习哪种按摩手法？或描述你想弄懂的问题。"));
    m_question->setTabChangesFocus(true);
    m_question->installEventFilter(this);
    connect(m_question, &QPlainTextEdit::textChanged, this,
        [this] { Q_EMIT questionEdited(m_question->toPlainText()); });
    // Also when the width changes and lines wrap differently.
    connect(m_question->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
        &Composer::fitQuestionField);

    m_send->setObjectName(QStringLiteral("send"));
    m_send->installEventFilter(this);
    m_send->setFixedHeight(54);
    m_send->setIconSize(QSize(20, 20));
    m_send->setCursor(Qt::PointingHandCursor);
    theme::setSheet(*m_send,
        QStringLiteral("QPushButton { color: white; background: #28776B; border: none; border-radius: 16px; "
                       "padding: 0 22px;"
                       " font-weight: bold; }"
                       "QPushButton:hover { background: #22685D; }"
                       "QPushButton:disabled { color: #F2F4F1; background: #A9BDB7; }"));
    connect(m_send, &QPushButton::clicked, this, [this] {
        // Decided at the moment of the click, since the same button serves both states.
        if (m_busy)
            Q_EMIT stopRequested();
        else
            Q_EMIT sendRequested();
    });

    auto *questionRow = new QHBoxLayout;
    questionRow->setSpacing(12);
    questionRow->addWidget(m_question, 1, Qt::AlignBottom);
    questionRow->addWidget(m_send, 0, Qt::AlignBottom);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 12, 24, 16);
    layout->setSpacing(10);
    layout->addWidget(responseChoices());
    layout->addWidget(modeChoices());
    layout->addWidget(m_progress);
    layout->addLayout(m_voicePlace);
    layout->addLayout(questionRow);

    // Neither a text change nor a state change has happened yet, so the first height and label are
    // set by hand.
    fitQuestionField();
    updateSendButton();
}

QWidget *Composer::responseChoices()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    for (const ResponseChoice &choice : responseTable) {
        const QString label = QString::fromUtf8(choice.label);
        const QString help = QString::fromUtf8(choice.help);
        QPushButton *chip = choiceChip(label, QStringLiteral("response-") + choice.mode);
        chip->setProperty("value", choice.mode);
        m_responses->addButton(chip);
        // Tied to clicked, which setChecked does not emit: checking a chip from code is not
        // reported as the learner's choice.
        connect(
            chip, &QPushButton::clicked, this, [this, mode = choice.mode] { Q_EMIT responseChosen(mode); });

        auto *helpButton = new QToolButton;
        helpButton->setObjectName(QStringLiteral("help-") + choice.mode);
        helpButton->setAccessibleName(label + QStringLiteral("是什么？"));
        helpButton->setToolTip(help);
        helpButton->setIcon(pageIcon(PageIcon::help, QColor(theme::mutedText)));
        helpButton->setAutoRaise(true);
        helpButton->setCursor(Qt::PointingHandCursor);
        connect(helpButton, &QToolButton::clicked, this, [this, label, help] { showHelp(label, help); });

        layout->addWidget(chip);
        layout->addWidget(helpButton);
        layout->addSpacing(10);
    }
    layout->addStretch(1);
    return row;
}

QWidget *Composer::modeChoices()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (const QString *mode : modeLabels) {
        QPushButton *chip = choiceChip(*mode, QStringLiteral("mode-") + *mode);
        chip->setProperty("value", *mode);
        m_modes->addButton(chip);
        connect(chip, &QPushButton::clicked, this, [this, mode = *mode] { Q_EMIT teachingModeChosen(mode); });
        layout->addWidget(chip);
    }
    layout->addStretch(1);
    return row;
}

// Opened, not run: the page's event loop keeps going under the dialog.
void Composer::showHelp(const QString &label, const QString &help)
{
    auto *dialog = new QMessageBox(
        QMessageBox::NoIcon, label + QStringLiteral("是什么？"), help, QMessageBox::NoButton, this);
    dialog->setObjectName(QStringLiteral("help-dialog"));
    dialog->addButton(QStringLiteral("知道了"), QMessageBox::AcceptRole);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void Composer::setResponseMode(const QString &mode)
{
    checkChip(*m_responses, mode);
}

bool Composer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_send)
        return holdsBackStop(event) || QFrame::eventFilter(watched, event);
    // Enter sends, as in a chat; Shift+Enter starts a new line.
    if (watched == m_question && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && !(key->modifiers() & Qt::ShiftModifier)) {
            // Enter bypasses the button, so it has to respect the button's disabled state itself,
            // for instance while capturing.
            if (!m_busy && m_send->isEnabled())
                Q_EMIT sendRequested();
            // Swallowed even when nothing was sent; otherwise the field would insert a line break.
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// "停止" takes the place of "开始学习" at once: the second click of a double click, or a
// press that follows a click as quickly, is not taken as a stop. Keys and click() still stop.
bool Composer::holdsBackStop(QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick
        && type != QEvent::MouseButtonRelease)
        return false;
    const quint64 time = static_cast<QMouseEvent *>(event)->timestamp();
    // The release is noted here before the button sees it and emits clicked, so the time is
    // already known when that click makes the composer busy. It is passed on, because without it
    // there would be no click at all.
    if (type == QEvent::MouseButtonRelease) {
        m_lastRelease = time;
        return false;
    }
    const auto moment = quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    // With an interval of 400 ms and a release at 1080, a press at 1250 comes 170 ms later and is
    // swallowed; the button never goes down, so its release causes no click either. A press at
    // 1600 is 520 ms later and stops the run. When not busy, or before any release, nothing is
    // held back.
    return m_busy && m_lastRelease && time - *m_lastRelease < moment;
}

void Composer::setTeachingMode(const QString &mode)
{
    checkChip(*m_modes, mode);
}

void Composer::setBusy(bool busy)
{
    // A repeated call with the same state must not disturb the focus or the held flag.
    if (busy == m_busy)
        return;
    m_busy = busy;
    // Disabling the focused field would pass the focus on to the stop button, where the
    // next Space (choosing an input method's candidate, say) would stop the answer.
    // The composer holds the focus meanwhile and hands it back.
    if (busy && m_question->hasFocus()) {
        m_focusHeld = true;
        setFocus(Qt::OtherFocusReason);
    }
    for (QAbstractButton *chip : m_responses->buttons() + m_modes->buttons())
        chip->setEnabled(!busy);
    // The field has to be enabled again before the focus is handed back below, as a disabled
    // widget cannot take it.
    m_question->setEnabled(!busy);
    // The flag is cleared at the end of each run, whether or not the focus moves, so it cannot
    // leak into the next one. If the learner has gone to another widget meanwhile, the composer no
    // longer has the focus and leaves it there.
    if (!busy && std::exchange(m_focusHeld, false) && hasFocus())
        m_question->setFocus(Qt::OtherFocusReason);
    updateProgress();
    updateSendButton();
}

void Composer::focusQuestion()
{
    if (m_busy) {
        // The field is disabled during a run, so the wish is remembered and setBusy(false) fulfils
        // it.
        m_focusHeld = true;
        setFocus(Qt::OtherFocusReason);
    } else {
        m_question->setFocus(Qt::OtherFocusReason);
    }
}

void Composer::setCapturing(bool capturing)
{
    if (capturing == m_capturing)
        return;
    // Affects only the send button; Enter follows along because eventFilter asks whether that
    // button is enabled.
    m_capturing = capturing;
    updateSendButton();
}

void Composer::setProgressText(const QString &text)
{
    m_progress->setText(text);
    updateProgress();
}

void Composer::setQuestion(const QString &text)
{
    // Writing the same text again would emit questionEdited once more and throw the cursor to the
    // end. An owner that echoes each edit back would otherwise make typing in the middle of the
    // text impossible.
    if (m_question->toPlainText() == text)
        return;
    m_question->setPlainText(text);
    m_question->moveCursor(QTextCursor::End);
}

void Composer::updateSendButton()
{
    const QString text = m_busy ? QStringLiteral("停止") : QStringLiteral("开始学习");
    m_send->setText(text);
    m_send->setAccessibleName(text);
    m_send->setIcon(pageIcon(m_busy ? PageIcon::stop : PageIcon::arrowUp, Qt::white));
    // Stopping stays possible during a run even while capturing; only starting is barred by a
    // capture.
    m_send->setEnabled(m_busy || !m_capturing);
}

void Composer::updateProgress()
{
    // Text set while idle is kept but hidden, and it appears when the next run begins unless it
    // has been replaced.
    m_progress->setVisible(m_busy && !m_progress->text().isEmpty());
}

// One to four lines tall, following the text; longer text scrolls inside.
void Composer::fitQuestionField()
{
    // The layout of a plain text edit measures its document height in lines, not pixels, and
    // counts wrapped lines too.
    const qreal lines = m_question->document()->documentLayout()->documentSize().height();
    const int shown = std::clamp(int(lines), 1, maxQuestionLines);
    const int margin = int(m_question->document()->documentMargin() * 2);
    // Three lines at a spacing of 20 with a document margin of 4 give 60 + 8 + 36 = 104 pixels;
    // nine lines are clamped to four and give 124.
    m_question->setFixedHeight(shown * m_question->fontMetrics().lineSpacing() + margin + fieldChrome);
}
