#include "app/study_page/live_markdown_view.h"

#include "app/study_page/markdown_view.h"

#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// Qt's Markdown reader keeps this much space between paragraphs; each piece drops
// it at its edges, so the pieces' layout puts it back.
constexpr int paragraphGap = 10;

// A line that starts a block of its own at the margin: after a blank line it
// cannot continue a list item, an indented block or anything above it.
bool opensAtMargin(QStringView line)
{
    static const QRegularExpression listItem(QStringLiteral(R"(^([-*+]|\d{1,9}[.)])(\s|$))"));
    return !line.isEmpty() && !line.front().isSpace() && !listItem.match(line).hasMatch();
}

// The fence a line opens or closes ("```", "~~~~", …), or empty.
QStringView fenceOf(QStringView line)
{
    static const QRegularExpression fence(QStringLiteral(R"(^ {0,3}(`{3,}|~{3,}))"));
    const QRegularExpressionMatch match = fence.match(line);
    return match.hasMatch() ? match.capturedView(1) : QStringView();
}

} // namespace

qsizetype settledEnd(const QString &markdown, qsizetype from, qsizetype minimum)
{
    // Definitions and these HTML blocks can tie text across blank lines.
    static const QRegularExpression reaching(
        QStringLiteral(R"((?m)^ {0,3}\[[^\]\n]+\]:|<(pre|script|style|textarea)\b|<!--)"),
        QRegularExpression::CaseInsensitiveOption);
    if (markdown.contains(reaching))
        return from;

    qsizetype settled = from;
    QStringView openFence;
    bool afterBlank = false;
    for (qsizetype start = from; start < markdown.size();) {
        const qsizetype end = markdown.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            break; // a line still arriving decides nothing
        QStringView line = QStringView(markdown).mid(start, end - start);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QStringView fence = fenceOf(line);
        if (!openFence.isEmpty()) {
            if (!fence.isEmpty() && fence.front() == openFence.front() && fence.size() >= openFence.size()
                && line.trimmed().size() == fence.size())
                openFence = {};
            afterBlank = false;
        } else {
            if (afterBlank && opensAtMargin(line) && start - from >= minimum)
                settled = start;
            openFence = fence;
            afterBlank = fence.isEmpty() && line.trimmed().isEmpty();
        }
        start = end + 1;
    }
    return settled;
}

LiveMarkdownView::LiveMarkdownView(int pointSize, QWidget *parent)
    : QWidget(parent)
    , m_pointSize(pointSize)
    , m_pieces(new QVBoxLayout(this))
    , m_open(new MarkdownView(pointSize))
{
    m_pieces->setContentsMargins(0, 0, 0, 0);
    m_pieces->setSpacing(paragraphGap);
    m_pieces->addWidget(m_open);
}

void LiveMarkdownView::showMarkdown(const QString &markdown)
{
    if (!markdown.startsWith(QStringView(m_markdown).left(m_settled)))
        startOver();
    m_markdown = markdown;
    const qsizetype settled = settledEnd(markdown, m_settled, pieceLength);
    if (settled > m_settled) {
        auto *piece = new MarkdownView(m_pointSize);
        piece->setAccessibleName(accessibleName());
        piece->showMarkdown(markdown.mid(m_settled, settled - m_settled));
        m_pieces->insertWidget(m_pieces->count() - 1, piece);
        m_settled = settled;
    }
    m_open->setAccessibleName(accessibleName());
    m_open->showMarkdown(markdown.mid(m_settled));
}

int LiveMarkdownView::pieceCount() const
{
    return m_pieces->count();
}

void LiveMarkdownView::startOver()
{
    while (m_pieces->count() > 1) {
        QLayoutItem *item = m_pieces->takeAt(0);
        delete item->widget();
        delete item;
    }
    m_settled = 0;
}
