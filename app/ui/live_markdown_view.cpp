#include "app/ui/live_markdown_view.h"

#include "app/ui/markdown_view.h"

#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// A line that starts a block of its own at the margin: after a blank line it
// cannot continue a list item, an indented block or anything above it. Thematic
// breaks and HTML lines are left out too: at the start of a text of their own, Qt's
// reader puts an empty line before them.
bool opensAtMargin(QStringView line)
{
    static const QRegularExpression notHere(
        QStringLiteral(R"(^(([-*+]|\d{1,9}[.)])(\s|$)|([-*_])( *\4){2,} *$|<))"));
    return !line.isEmpty() && !line.front().isSpace() && !notHere.match(line).hasMatch();
}

struct Fence {
    QStringView mark; // "```", "~~~~", …; empty when the line is no fence
    bool indented = false;
};

// The fence a line opens or closes. A backtick fence's info string has no backtick.
Fence fenceOf(QStringView line)
{
    static const QRegularExpression fence(QStringLiteral(R"(^( {0,3})(`{3,}(?=[^`]*$)|~{3,}))"));
    const QRegularExpressionMatch match = fence.match(line);
    if (!match.hasMatch())
        return {};
    return { match.capturedView(2), match.capturedLength(1) > 0 };
}

// The space between two texts shown one under another, as in one text.
int gapBetween(const MarkdownView &upper, const MarkdownView &lower)
{
    return qRound(qMax(upper.outerMargins().bottom, lower.outerMargins().top));
}

} // namespace

qsizetype settledEnd(const QString &markdown, qsizetype from, qsizetype minimum)
{
    // Definitions (also inside quotes and list items) and these HTML blocks can tie
    // text across blank lines.
    static const QRegularExpression reaching(
        QStringLiteral(R"((?m)^ {0,3}(?:>\s*|[-*+]\s+|\d{1,9}[.)]\s+)*\[[^\]\n]+\]:)"
                       R"(|<(pre|script|style|textarea)\b|<!--|<\?|<![A-Za-z]|<!\[CDATA\[)"),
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
        const Fence fence = fenceOf(line);
        // An indented fence may belong to a list item that a later line ends, which
        // changes where the fence closes: nothing after it is cut.
        if (fence.indented)
            break;
        if (!openFence.isEmpty()) {
            if (!fence.mark.isEmpty() && fence.mark.front() == openFence.front()
                && fence.mark.size() >= openFence.size() && line.trimmed().size() == fence.mark.size())
                openFence = {};
            afterBlank = false;
        } else {
            if (afterBlank && opensAtMargin(line) && start - from >= minimum)
                settled = start;
            openFence = fence.mark;
            afterBlank = fence.mark.isEmpty() && line.trimmed().isEmpty();
        }
        start = end + 1;
    }
    return settled;
}

LiveMarkdownView::LiveMarkdownView(int pointSize, QWidget *parent)
    : QWidget(parent)
    , m_pointSize(pointSize)
    , m_pieces(new QVBoxLayout(this))
    , m_openGap(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed))
    , m_open(new MarkdownView(pointSize, Pictures::description))
{
    m_pieces->setContentsMargins(0, 0, 0, 0);
    m_pieces->setSpacing(0);
    m_pieces->addItem(m_openGap);
    m_pieces->addWidget(m_open);
}

void LiveMarkdownView::showMarkdown(const QString &markdown)
{
    if (!markdown.startsWith(QStringView(m_markdown).left(m_settled)))
        startOver();
    m_markdown = markdown;
    const qsizetype settled = settledEnd(markdown, m_settled, pieceLength);
    if (settled > m_settled) {
        auto *piece = new MarkdownView(m_pointSize, Pictures::description);
        piece->setAccessibleName(accessibleName());
        piece->showMarkdown(markdown.mid(m_settled, settled - m_settled));
        const int openAt = m_pieces->indexOf(m_openGap);
        if (m_lastPiece)
            m_pieces->insertSpacing(openAt, gapBetween(*m_lastPiece, *piece));
        m_pieces->insertWidget(m_pieces->indexOf(m_openGap), piece);
        m_lastPiece = piece;
        m_settled = settled;
    }
    m_open->setAccessibleName(accessibleName());
    m_open->showMarkdown(markdown.mid(m_settled));
    m_openGap->changeSize(
        0, m_lastPiece ? gapBetween(*m_lastPiece, *m_open) : 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_pieces->invalidate();
}

int LiveMarkdownView::pieceCount() const
{
    return int(findChildren<MarkdownView *>(Qt::FindDirectChildrenOnly).size());
}

void LiveMarkdownView::startOver()
{
    while (m_pieces->itemAt(0) != m_openGap) {
        QLayoutItem *item = m_pieces->takeAt(0);
        delete item->widget();
        delete item;
    }
    m_lastPiece = nullptr;
    m_settled = 0;
}
