/*
 * Shows one turn in a card of fixed height and turns clicks into signals that carry the turn's
 * index. The constructor builds and connects everything once; showTurn() then replaces the texts,
 * the evidence and m_index each time the card is given a turn. The handlers read m_index at the
 * moment of the click, so they name the turn shown then. The card keeps no reference to the turn
 * itself.
 */
#include "app/teaching/study_page/thread/turn_card.h"

#include "app/core/json.h"
#include "app/teaching/answer_markdown.h"
#include "app/ui/answer_buttons.h"
#include "app/ui/theme.h"
#include "app/ui/view_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

constexpr int previewLength = 160; // more than two lines hold at the widest

// Uses the start of a quick answer, or a lesson's section headings joined by dots. A turn that is
// neither gives an empty preview.
QString previewOf(const StudyTurn &turn)
{
    QString text;
    if (const QuickAnswer *quick = turn.asQuick()) {
        // Cut to 320 characters first: the pattern then runs over a short text, with some to spare
        // for the marks and blanks removed before the final cut to 160.
        text = quick->text.left(previewLength * 2);
    } else if (const Lesson *lesson = turn.asLesson()) {
        QStringList headings;
        for (const Json &section : lesson->sections())
            headings.append(requireText(section, "heading"));
        text = headings.join(QStringLiteral(" · "));
    }
    // Markdown's marks mean nothing in two lines of plain text.
    text.replace(QRegularExpression(QStringLiteral("[#*>`_|]+")), QString());
    // Folds line breaks and runs of blanks into single spaces, so "## A  **b**" ends as "A b".
    return text.simplified().left(previewLength);
}

QPushButton *cardButton(const QString &text, const QString &key)
{
    auto *button = new QPushButton(text);
    button->setObjectName(key);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    theme::setSheet(*button,
        QStringLiteral("QPushButton { color: #28776B; border: none; padding: 2px 8px; }"
                       "QPushButton:hover { text-decoration: underline; }"
                       "QPushButton:disabled { color: #9AA6A2; }"));
    return button;
}

} // namespace

TurnCard::TurnCard(QWidget *parent)
    : QFrame(parent)
    , m_kind(makeLabel(QString(), 11, true, QColor(theme::seed)))
    , m_question(makeLabel(QString(), 11, false, QColor(theme::mutedText)))
    , m_title(makeLabel(QString(), 15, true))
    , m_preview(makeLabel(QString(), 12, false, QColor(theme::mutedText)))
    , m_read(cardButton(QStringLiteral("朗读"), QStringLiteral("turn-read")))
    , m_evidenceButton(cardButton(QStringLiteral("依据"), QStringLiteral("turn-evidence")))
{
    setObjectName(QStringLiteral("thread-turn"));
    // The 12 pixels are the gap ThreadView leaves between cards, so this has to match the height
    // it sets in place().
    setFixedHeight(cardHeight - 12);
    setCursor(Qt::PointingHandCursor);
    theme::setSheet(*this,
        QStringLiteral("#thread-turn { border: 1px solid #C5D3CD; border-radius: 10px; }"
                       "#thread-turn:hover { border-color: #28776B; }"));
    // A wrapped question or title would need more lines than the fixed height has room for.
    for (QLabel *line : { m_question, m_title })
        line->setWordWrap(false);
    // Two lines of room whatever the text, so the title above stays in the same place from card to
    // card.
    m_preview->setFixedHeight(2 * m_preview->fontMetrics().lineSpacing());
    m_preview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_title->setObjectName(QStringLiteral("turn-title"));

    QPushButton *open = cardButton(QStringLiteral("展开"), QStringLiteral("turn-open"));
    QPushButton *copy = cardButton(QStringLiteral("复制"), QStringLiteral("turn-copy"));
    QPushButton *exporting = cardButton(QStringLiteral("导出"), QStringLiteral("turn-export"));
    auto *formats = new QMenu(exporting);
    // The menu's actions capture the card and not an index, as the card may show another turn by
    // the time one is chosen.
    formats->addAction(
        QStringLiteral("Markdown 文件"), this, [this] { Q_EMIT exportRequested(m_index, false); });
    formats->addAction(QStringLiteral("PDF 文件"), this, [this] { Q_EMIT exportRequested(m_index, true); });
    exporting->setMenu(formats);
    connect(open, &QPushButton::clicked, this, [this] { Q_EMIT openRequested(m_index); });
    connect(copy, &QPushButton::clicked, this, [this] { Q_EMIT copyRequested(m_index); });
    connect(m_read, &QPushButton::clicked, this, [this] { Q_EMIT readRequested(m_index); });
    connect(m_evidenceButton, &QPushButton::clicked, this, &TurnCard::chooseEvidence);

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(4);
    for (QPushButton *button : { open, copy, exporting, m_read, m_evidenceButton })
        actions->addWidget(button);
    actions->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 6);
    layout->setSpacing(4);
    auto *top = new QHBoxLayout;
    top->addWidget(m_kind);
    top->addWidget(m_question, 1);
    layout->addLayout(top);
    layout->addWidget(m_title);
    layout->addWidget(m_preview);
    layout->addStretch(1);
    layout->addLayout(actions);
}

void TurnCard::showTurn(int index, const StudyTurn &turn)
{
    m_index = index;
    // Whatever is not a quick answer gets the second label, also a turn without a lesson.
    m_kind->setText((turn.asQuick() ? QStringLiteral("快问 · ") : QStringLiteral("思考 · ")) + turn.mode);
    // The question may hold line breaks, which the single line of the label has no room for.
    m_question->setText(QStringLiteral("你问：") + turn.question.simplified());
    m_title->setText(answerTitle(turn));
    m_preview->setText(previewOf(turn));
    // Replaced on each call, with an empty list for a turn without a lesson; otherwise a reused
    // card would offer the evidence of its former turn.
    m_evidence = turn.asLesson() ? turn.asLesson()->evidence() : std::vector<Evidence>();
    // Hidden without evidence, so a click reaches chooseEvidence() with at least one item.
    m_evidenceButton->setVisible(!m_evidence.empty());
}

void TurnCard::setReading(bool shown, bool enabled)
{
    m_read->setVisible(shown);
    m_read->setEnabled(enabled);
}

// One item opens at once; several are listed as the lesson's evidence list lists them.
void TurnCard::chooseEvidence()
{
    if (m_evidence.size() == 1) {
        Q_EMIT evidenceRequested(m_evidence.front());
        return;
    }
    auto *menu = new QMenu(this);
    // Each call builds a new menu; without this, closed ones would pile up as children of the card
    // until it is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const Evidence &item : m_evidence) {
        const std::optional<qint64> page = item.originalPage();
        // With original page 12 the entry ends in "原PDF第12页起"; without a page it names the source
        // document instead.
        const QString where = page ? QStringLiteral("原PDF第%1页起").arg(*page)
                                   : QStringLiteral("来源文档：") + item.document;
        menu->addAction(item.bookTitle() + QStringLiteral(" · ") + where, this,
            [this, item] { Q_EMIT evidenceRequested(item); });
    }
    // popup() returns at once, so the menu lives on after this method. It opens at the lower left
    // corner of the button.
    menu->popup(m_evidenceButton->mapToGlobal(QPoint(0, m_evidenceButton->height())));
}

// Opens the turn on a left release inside the card; pressing and then dragging off it before
// letting go does nothing. An enabled button accepts its own mouse events, so clicking one does
// not open the turn as well.
void TurnCard::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT openRequested(m_index);
}
