#include "app/ui/markdown_view.h"

#include "app/ui/answer_text_percent.h"
#include "app/ui/markdown_reading.h"
#include "app/ui/search_marks.h"

#include <QAbstractTextDocumentLayout>
#include <QFontInfo>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextList>
#include <QWheelEvent>

#include <memory>
#include <utility>
#include <vector>

namespace {

const QString pictureNote = QStringLiteral("插图请查看参考原页");

// A stretch of the text: [start, end).
struct Span final {
    qsizetype start;
    qsizetype end;
};

// The mark of the fence a line opens ("```", "~~~~"), or nothing. Quote and list
// markers may stand before it: a fence opens inside either. A backtick fence's
// info string has no backtick.
QStringView openingFence(QStringView line)
{
    static const QRegularExpression opening(
        QStringLiteral(R"(^(?:[ \t]*(?:>|[-*+][ \t]|\d{1,9}[.)][ \t]))*[ \t]*(`{3,}(?=[^`]*$)|~{3,}))"));
    const QRegularExpressionMatch match = opening.match(line);
    return match.hasMatch() ? match.capturedView(1) : QStringView();
}

bool closesFence(QStringView line, QStringView mark)
{
    static const QRegularExpression closing(QStringLiteral(R"(^(?:[ \t]*>)*[ \t]*(`{3,}|~{3,})[ \t]*$)"));
    const QRegularExpressionMatch match = closing.match(line);
    return match.hasMatch() && match.capturedView(1).front() == mark.front()
        && match.capturedLength(1) >= mark.size();
}

// Fenced code blocks, each from its opening line to the end of its closing line;
// an unclosed fence runs to the end of the text.
std::vector<Span> fencedBlocks(const QString &markdown)
{
    std::vector<Span> blocks;
    QStringView mark;
    qsizetype blockStart = 0;
    for (qsizetype start = 0; start < markdown.size();) {
        qsizetype end = markdown.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = markdown.size();
        QStringView line = QStringView(markdown).mid(start, end - start);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (mark.isEmpty()) {
            mark = openingFence(line);
            blockStart = start;
        } else if (closesFence(line, mark)) {
            blocks.push_back({ blockStart, end });
            mark = {};
        }
        start = end + 1;
    }
    if (!mark.isEmpty())
        blocks.push_back({ blockStart, markdown.size() });
    return blocks;
}

qsizetype backtickRunEnd(const QString &markdown, qsizetype from, qsizetype limit)
{
    while (from < limit && markdown.at(from) == QLatin1Char('`'))
        ++from;
    return from;
}

bool escaped(const QString &markdown, qsizetype at)
{
    qsizetype backslashes = 0;
    while (at - backslashes > 0 && markdown.at(at - backslashes - 1) == QLatin1Char('\\'))
        ++backslashes;
    return backslashes % 2 == 1;
}

// Inline code spans in [from, to): a run of backticks up to the next run of the same
// length within the paragraph. A run without its partner is plain text.
void addCodeSpans(const QString &markdown, qsizetype from, qsizetype to, std::vector<Span> &code)
{
    static const QRegularExpression blankLine(QStringLiteral(R"(\n[ \t]*\r?\n)"));
    for (qsizetype at = markdown.indexOf(QLatin1Char('`'), from); at >= 0 && at < to;) {
        if (escaped(markdown, at)) {
            at = markdown.indexOf(QLatin1Char('`'), at + 1);
            continue;
        }
        const qsizetype runEnd = backtickRunEnd(markdown, at, to);
        const qsizetype paragraphEnd = markdown.indexOf(blankLine, runEnd);
        const qsizetype limit = paragraphEnd >= 0 && paragraphEnd < to ? paragraphEnd : to;
        qsizetype next = runEnd;
        for (qsizetype close = markdown.indexOf(QLatin1Char('`'), runEnd); close >= 0 && close < limit;
             close = markdown.indexOf(QLatin1Char('`'), close)) {
            const qsizetype closeEnd = backtickRunEnd(markdown, close, limit);
            if (closeEnd - close == runEnd - at) {
                code.push_back({ at, closeEnd });
                next = closeEnd;
                break;
            }
            close = closeEnd;
        }
        at = markdown.indexOf(QLatin1Char('`'), next);
    }
}

// Fenced blocks and inline code spans, in order: Qt's reader shows them as written.
std::vector<Span> codeIn(const QString &markdown)
{
    std::vector<Span> code;
    qsizetype textStart = 0;
    for (const Span &block : fencedBlocks(markdown)) {
        addCodeSpans(markdown, textStart, block.start, code);
        code.push_back(block);
        textStart = block.end;
    }
    addCodeSpans(markdown, textStart, markdown.size(), code);
    return code;
}

// What a picture shows as text under `pictures`, given its description.
QString pictureText(Pictures pictures, const QString &description)
{
    return pictures == Pictures::pageNote ? pictureNote : description;
}

// Pictures in text outside code become text: Qt's reader would drop those inside
// tables, and nothing named in an answer is loaded.
QString picturesReplaced(QString markdown, Pictures pictures)
{
    static const QRegularExpression markdownPicture(
        QStringLiteral(R"(!\[([^\]\n]*)\](?:\((?:[^()\n]|\([^()\n]*\))*\)|\[[^\]\n]*\]))"));
    static const QRegularExpression htmlPicture(
        QStringLiteral(R"(<img\b[^>]*>)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression altText(
        QStringLiteral(R"re(\balt\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+)))re"),
        QRegularExpression::CaseInsensitiveOption);
    if (markdown.contains(QLatin1String("!["))) {
        QString result;
        qsizetype textStart = 0;
        for (const QRegularExpressionMatch &picture : markdownPicture.globalMatch(markdown)) {
            result += QStringView(markdown).mid(textStart, picture.capturedStart() - textStart);
            result += markdownEscaped(pictureText(pictures, picture.captured(1)));
            textStart = picture.capturedEnd();
        }
        if (textStart > 0)
            markdown = result + markdown.mid(textStart);
    }
    if (markdown.contains(QLatin1Char('<'))) {
        QString result;
        qsizetype textStart = 0;
        for (const QRegularExpressionMatch &picture : htmlPicture.globalMatch(markdown)) {
            const QRegularExpressionMatch alt = altText.match(picture.captured());
            const QString description
                = alt.hasMatch() ? alt.captured(1) + alt.captured(2) + alt.captured(3) : QString();
            result += QStringView(markdown).mid(textStart, picture.capturedStart() - textStart);
            result += markdownEscaped(pictureText(pictures, description));
            textStart = picture.capturedEnd();
        }
        if (textStart > 0)
            markdown = result + markdown.mid(textStart);
    }
    return markdown;
}

// Qt's Markdown reader loses all text after an unclosed HTML void element ("<br>"),
// so void elements are closed before reading. A line break is read as the line
// separator that Qt's HTML reader makes of it: reading HTML into a table cell
// costs the size of the whole document each time.
QString preparedText(const QString &markdown, Pictures pictures)
{
    static const QRegularExpression lineBreak(
        QStringLiteral(R"(<br\b[^>/]*/?>)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression voidElement(
        QStringLiteral(R"(<(hr|wbr)\b[^>/]*/?>)"), QRegularExpression::CaseInsensitiveOption);
    QString text = picturesReplaced(markdown, pictures);
    if (text.contains(QLatin1Char('<'))) {
        text.replace(lineBreak, QString(QChar::LineSeparator));
        text.replace(voidElement, QStringLiteral("<\\1/>"));
    }
    return text;
}

// `prepare` applied to the text outside code; code is left as written.
template<typename Prepare> QString outsideCode(const QString &markdown, Prepare prepare)
{
    if (!markdown.contains(QLatin1String("![")) && !markdown.contains(QLatin1Char('<')))
        return markdown;
    QString result;
    result.reserve(markdown.size());
    qsizetype textStart = 0;
    for (const Span &code : codeIn(markdown)) {
        result += prepare(markdown.mid(textStart, code.start - textStart));
        result += QStringView(markdown).mid(code.start, code.end - code.start);
        textStart = code.end;
    }
    result += prepare(markdown.mid(textStart));
    return result;
}

// Pictures that only the document knows (shortcut references, "![name]", and HTML that
// Qt's reader takes for text where the code around it ends sooner than ours) become text too.
void replacePictures(QTextDocument &document, Pictures pictures)
{
    std::vector<std::pair<QTextFragment, QString>> found;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().isImageFormat())
                found.emplace_back(fragment, fragment.charFormat().stringProperty(QTextFormat::ImageAltText));
        }
    }
    QTextCursor cursor(&document);
    // From the end, so that earlier positions stay valid.
    for (auto it = found.crbegin(); it != found.crend(); ++it) {
        cursor.setPosition(it->first.position());
        cursor.setPosition(it->first.position() + it->first.length(), QTextCursor::KeepAnchor);
        cursor.insertText(pictureText(pictures, it->second), QTextCharFormat());
    }
}

} // namespace

void readAnswer(QTextDocument &document, const QString &markdown, Pictures pictures)
{
    const QString source
        = outsideCode(markdown, [pictures](const QString &text) { return preparedText(text, pictures); });
    document.setMarkdown(source, QTextDocument::MarkdownDialectGitHub);
    if (source.contains(QLatin1String("![")) || source.contains(QLatin1Char('<')))
        replacePictures(document, pictures);
}

namespace {

// The height of one unspaced line of Chinese text, measured as laid out: the
// characters may come from a fallback font taller than `font` itself.
qreal naturalLineHeight(const QFont &font)
{
    QTextLayout layout(QStringLiteral("揉法 Ag"), font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1000);
    // The document's layout counts the font's leading in a line, so it is counted here too.
    line.setLeadingIncluded(true);
    layout.endLayout();
    return line.height();
}

} // namespace

// Qt's proportional height scales the font's natural line (about 1.45 em for CJK
// fonts), while a line height is meant in multiples of the font size.
qreal lineHeightPercent(const QFont &font, qreal lineHeight)
{
    const qreal naturalHeight = naturalLineHeight(font);
    return naturalHeight > 0 ? 100 * lineHeight * QFontInfo(font).pixelSize() / naturalHeight : 100;
}

void spaceBlocks(QTextDocument &document, qreal percent)
{
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        format.setLineHeight(percent, QTextBlockFormat::ProportionalHeight);
        // Items of one list read as one paragraph; the reader gives each its own margins.
        if (const QTextList *list = block.textList()) {
            const int item = list->itemNumber(block);
            if (item > 0)
                format.setTopMargin(0);
            if (item < list->count() - 1)
                format.setBottomMargin(0);
        }
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
    cursor.endEditBlock();
}

namespace {

// A block is changed only where its margin differs: a change lays out the text again from there.
void setTopMargin(const QTextBlock &block, qreal margin)
{
    QTextBlockFormat format = block.blockFormat();
    if (format.topMargin() == margin)
        return;
    format.setTopMargin(margin);
    QTextCursor(block).setBlockFormat(format);
}

void setBottomMargin(const QTextBlock &block, qreal margin)
{
    QTextBlockFormat format = block.blockFormat();
    if (format.bottomMargin() == margin)
        return;
    format.setBottomMargin(margin);
    QTextCursor(block).setBlockFormat(format);
}

} // namespace

void dropOuterMargins(QTextDocument &document)
{
    setTopMargin(document.firstBlock(), 0);
    setBottomMargin(document.lastBlock(), 0);
}

void spaceForReading(QTextDocument &document, qreal lineHeight)
{
    spaceBlocks(document, lineHeightPercent(document.defaultFont(), lineHeight));
    dropOuterMargins(document);
}

// A picture's description goes back into the answer this way too, so that one that spells
// a picture, a link or markup makes none.
QString markdownEscaped(const QString &plain)
{
    static const QString special = QStringLiteral("\\`*_[]<>#|~");
    QString text;
    text.reserve(plain.size());
    for (const QChar character : plain) {
        if (special.contains(character))
            text += u'\\';
        text += character;
    }
    return text;
}

QString picturesAsText(const QString &markdown, Pictures pictures)
{
    return outsideCode(
        markdown, [pictures](const QString &text) { return picturesReplaced(text, pictures); });
}

MarkdownView::MarkdownView(int pointSize, Pictures pictures, QWidget *parent)
    : QTextBrowser(parent)
    , m_pointSize(pointSize)
    , m_pictures(pictures)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setStyleSheet(QStringLiteral("MarkdownView { background: transparent; border: none; }"));
    viewport()->setAutoFillBackground(false);

    QTextDocument *text = document();
    text->setUndoRedoEnabled(false);
    text->setDocumentMargin(0);
    // The widget's font, not only the document's: a font change event would reset the document's.
    QFont font = this->font();
    font.setPointSize(pointSize);
    setFont(font);
    connect(text->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
        &MarkdownView::fitHeight);
    fitHeight();
}

void AnswerDocument::setAnswerMarkdown(const QString &markdown)
{
    readAnswer(*this, markdown, Pictures::pageNote);
}

QVariant AnswerDocument::loadResource(int, const QUrl &)
{
    return {};
}

AnswerDocument *MarkdownView::blankDocument()
{
    m_linePercent = lineHeightPercent(font(), lineHeight);
    auto *text = new AnswerDocument(this);
    text->setUndoRedoEnabled(false);
    text->setDocumentMargin(0);
    text->setDefaultFont(font());
    return text;
}

void MarkdownView::showDocument(AnswerDocument *text)
{
    // The document shown until now, unless it is the view's first (its machinery deletes that one).
    std::unique_ptr<QTextDocument> shown(document()->parent() == this ? document() : nullptr);
    setExtraSelections({}); // they point into the document shown until now
    setDocument(text);
    connect(text->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
        &MarkdownView::fitHeight);
    fitHeight();
}

// Each text is read into a document of its own, which is laid out only once it is
// shown: a document that is being read while the view lays it out costs the
// square of its size.
void MarkdownView::showMarkdown(const QString &markdown)
{
    m_markdown = markdown;
    m_growing = false;
    AnswerDocument *text = blankDocument();
    readAnswer(*text, markdown, m_pictures);
    m_linkColour = palette().color(QPalette::Link);
    addEndMarks(*text);
    spaceBlocks(*text, m_linePercent);
    dropOuterMargins(*text);
    showDocument(text);
    showMarkedTerms();
}

void MarkdownView::setEndMarks(QList<EndMark> marks)
{
    m_endMarks = std::move(marks);
    if (!m_markdown.isEmpty())
        showMarkdown(m_markdown);
}

void MarkdownView::markTerms(const QStringList &terms)
{
    if (terms == m_terms)
        return;
    m_terms = terms;
    showMarkedTerms();
}

// Raised and small, like a footnote's number, after a space that is not part of the link.
void MarkdownView::addEndMarks(QTextDocument &text) const
{
    if (m_endMarks.isEmpty())
        return;
    QTextCursor cursor(&text);
    cursor.movePosition(QTextCursor::End);
    for (const EndMark &mark : m_endMarks) {
        cursor.insertText(QStringLiteral(" "), QTextCharFormat());
        QTextCharFormat format;
        format.setAnchor(true);
        format.setAnchorHref(mark.link.toString());
        format.setToolTip(mark.toolTip);
        format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        format.setFontWeight(QFont::Bold);
        format.setForeground(m_linkColour);
        cursor.insertText(mark.text, format);
    }
}

void MarkdownView::showMarkedTerms()
{
    QList<ExtraSelection> marks;
    if (!m_terms.isEmpty()) {
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
            for (const QTextLayout::FormatRange &range : searchMarks(block.text(), m_terms)) {
                QTextCursor cursor(document());
                cursor.setPosition(block.position() + range.start);
                cursor.setPosition(block.position() + range.start + range.length, QTextCursor::KeepAnchor);
                marks.append({ cursor, range.format });
            }
        }
    }
    setExtraSelections(marks);
}

void MarkdownView::changeEvent(QEvent *event)
{
    QTextBrowser::changeEvent(event);
    if (event->type() != QEvent::PaletteChange)
        return;
    // Palettes change often while a page is polished; only a new colour is worth a rendering.
    if (!m_endMarks.isEmpty() && !m_markdown.isEmpty() && palette().color(QPalette::Link) != m_linkColour)
        showMarkdown(m_markdown);
    else if (!m_terms.isEmpty())
        showMarkedTerms();
}

QVariant MarkdownView::loadResource(int, const QUrl &)
{
    return {};
}

void MarkdownView::wheelEvent(QWheelEvent *event)
{
    event->ignore();
}

void MarkdownView::setTextPercent(int percent)
{
    if (percent == m_textPercent)
        return;
    m_textPercent = percent;
    QFont font = this->font();
    font.setPointSizeF(m_pointSize * percent / 100.0);
    setFont(font);
    // Line spacing is set in the document for the font it was laid out with.
    if (!m_markdown.isEmpty())
        showMarkdown(m_markdown);
    fitHeight();
}

void MarkdownView::showEvent(QShowEvent *event)
{
    QTextBrowser::showEvent(event);
    setTextPercent(answerTextPercentAbove(*this));
}

void MarkdownView::fitHeight()
{
    const QMargins margins = contentsMargins();
    setFixedHeight(qCeil(document()->size().height()) + margins.top() + margins.bottom());
}
