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

} // namespace

qsizetype settledEnd(const QString &markdown, qsizetype from)
{
    // Definitions (also inside quotes and list items) and these HTML blocks can tie
    // text across blank lines.
    static const QRegularExpression reaching(
        QStringLiteral(R"((?m)^ {0,3}(?:>\s*|[-*+]\s+|\d{1,9}[.)]\s+)*\[[^\]\n]+\]:)"
                       R"(|<(pre|script|style|textarea)\b|<!--|<\?|<![A-Za-z]|<!\[CDATA\[)"),
        QRegularExpression::CaseInsensitiveOption);
    if (QStringView(markdown).mid(from).contains(reaching))
        return 0;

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
            if (afterBlank && opensAtMargin(line))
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
    , m_view(new MarkdownView(pointSize, Pictures::description))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_frame.setSingleShot(true);
    m_frame.setInterval(LivePace::frameMilliseconds);
    connect(&m_frame, &QTimer::timeout, this, &LiveMarkdownView::drawIfDue);
}

void LiveMarkdownView::streamMarkdown(const QString &markdown)
{
    if (markdown == m_pending)
        return;
    const bool waiting = m_pending != this->markdown();
    m_pending = markdown;
    if (this->markdown().isEmpty() || !markdown.startsWith(this->markdown())) {
        showMarkdown(markdown);
        return;
    }
    if (!waiting)
        m_waiting.start();
    if (!m_frame.isActive())
        m_frame.start();
}

void LiveMarkdownView::showMarkdown(const QString &markdown)
{
    m_frame.stop();
    m_pending = markdown;
    if (!markdown.startsWith(QStringView(this->markdown()).left(m_settled)))
        m_settled = 0;
    m_settled = settledEnd(markdown, m_settled);
    m_view->setAccessibleName(accessibleName());
    m_view->showGrowingMarkdown(markdown, m_settled);
}

const QString &LiveMarkdownView::markdown() const
{
    return m_view->markdown();
}

void LiveMarkdownView::drawIfDue()
{
    if (LivePace::due(m_pending.size() - markdown().size(), m_waiting.elapsed()))
        showMarkdown(m_pending);
    else
        m_frame.start();
}
