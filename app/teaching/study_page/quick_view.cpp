/*
 * Shows a quick answer in one column that holds two Markdown views, one for finished and one for
 * streaming text; setLive shows one and hides the other. setLiveText switches to the streaming
 * view when needed and hands it the whole text so far. showTurn switches back, fills the finished
 * view and empties the streaming one.
 */
#include "app/teaching/study_page/quick_view.h"

#include "app/teaching/study_page/answer_icons.h"
#include "app/ui/answer_buttons.h"
#include "app/ui/answer_text_percent.h"
#include "app/ui/live_markdown_view.h"
#include "app/ui/markdown_view.h"
#include "app/ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QuickView::QuickView(QWidget *parent)
    : CenteredScroll(880, parent)
    , m_question(makeLabel(QString(), 12, false, QColor(theme::mutedText)))
    , m_label(makeLabel(QString(), 12, true, QColor(theme::seed)))
    , m_answer(new MarkdownView(17, Pictures::description))
    , m_liveAnswer(new LiveMarkdownView(17))
    , m_readSlot(new QWidget)
    , m_check(outlinedButton(
          QStringLiteral("用思考核对"), answerIcon(AnswerIcon::factCheck, QColor(theme::seed))))
{
    setObjectName(QStringLiteral("quick-scroll"));
    m_question->setObjectName(QStringLiteral("quick-question"));
    m_question->setTextInteractionFlags(Qt::TextSelectableByMouse);
    scaleWithAnswerText(*m_question);
    m_label->setObjectName(QStringLiteral("quick-label"));
    m_answer->setAccessibleName(QStringLiteral("快问回答"));
    m_liveAnswer->setAccessibleName(QStringLiteral("快问回答"));
    m_readSlot->setObjectName(QStringLiteral("quick-read-slot"));
    // The slot gets its layout while it is still empty; addShareControls casts it to QHBoxLayout
    // and adds its buttons there.
    auto *slotLayout = new QHBoxLayout(m_readSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    m_check->setObjectName(QStringLiteral("quick-check"));
    connect(m_check, &QPushButton::clicked, this, &QuickView::checkWithThoughtRequested);

    QVBoxLayout *layout = column();
    layout->addWidget(m_question);
    layout->addWidget(m_label);
    layout->addWidget(m_answer);
    layout->addWidget(m_liveAnswer);
    layout->addWidget(m_readSlot);
    layout->addWidget(makeLabel(
        QStringLiteral("未逐条核对教材，需要核对出处时可使用思考。"), 12, false, QColor(theme::mutedText)));
    layout->addWidget(m_check, 0, Qt::AlignLeft);
    layout->addStretch(1);

    // Comes after the widgets have joined the column, since setVisible(true) on a widget without a
    // parent would open it as a window of its own. It also sets the first label text.
    setLive(false);
}

void QuickView::showTurn(const QString &question, const QString &answer)
{
    m_question->setText(QStringLiteral("你问：") + question);
    setLive(false);
    m_answer->showMarkdown(answer);
    m_liveAnswer->showMarkdown(QString()); // the live text is not needed any more
}

void QuickView::setLiveText(const QString &text)
{
    // Only the first text after a finished answer switches the view; later calls just pass the
    // longer text on.
    if (!m_live)
        setLive(true);
    m_liveAnswer->streamMarkdown(text);
}

void QuickView::setBusy(bool busy)
{
    // Busy changes only the enabled state and setLive only the visibility, so a busy state set
    // while the button is hidden still holds when it comes back.
    m_check->setEnabled(!busy);
}

void QuickView::setLive(bool live)
{
    m_live = live;
    m_label->setText(
        live ? QStringLiteral("快问 · 正在回答（尚未完成）") : QStringLiteral("快问 · AI直接讲解"));
    m_answer->setVisible(!live);
    m_liveAnswer->setVisible(live);
    m_question->setVisible(!live);
    m_readSlot->setVisible(!live);
    m_check->setVisible(!live);
}

void QuickView::markTerms(const QStringList &terms)
{
    // Only the finished view is marked; the streaming text stays without marks.
    m_answer->markTerms(terms);
}
