#include "app/ui/markdown_view.h"

#include <QAbstractTextDocumentLayout>
#include <QFontInfo>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextList>
#include <QWheelEvent>

#include <utility>
#include <vector>

namespace {

const QString pictureNote = QStringLiteral("插图请查看参考原页");

// Qt's Markdown reader drops pictures inside tables and loses all text after an
// unclosed HTML void element ("<br>"), so pictures become the note and void
// elements are closed before reading.
QString prepared(QString markdown)
{
    static const QRegularExpression markdownPicture(
        QStringLiteral(R"(!\[[^\]\n]*\](?:\((?:[^()\n]|\([^()\n]*\))*\)|\[[^\]\n]*\]))"));
    static const QRegularExpression htmlPicture(
        QStringLiteral(R"(<img\b[^>]*>)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression voidElement(
        QStringLiteral(R"(<(br|hr|wbr)\b[^>/]*/?>)"), QRegularExpression::CaseInsensitiveOption);
    if (markdown.contains(QLatin1String("![")))
        markdown.replace(markdownPicture, pictureNote);
    if (markdown.contains(QLatin1Char('<'))) {
        markdown.replace(htmlPicture, pictureNote);
        markdown.replace(voidElement, QStringLiteral("<\\1/>"));
    }
    return markdown;
}

void replacePictures(QTextDocument &document)
{
    std::vector<std::pair<int, int>> pictures; // position, length
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().isImageFormat())
                pictures.emplace_back(fragment.position(), fragment.length());
        }
    }
    QTextCursor cursor(&document);
    // From the end, so that earlier positions stay valid.
    for (auto it = pictures.crbegin(); it != pictures.crend(); ++it) {
        cursor.setPosition(it->first);
        cursor.setPosition(it->first + it->second, QTextCursor::KeepAnchor);
        cursor.insertText(pictureNote, QTextCharFormat());
    }
}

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

void spaceForReading(QTextDocument &document, qreal lineHeight)
{
    // Qt's proportional height scales the font's natural line (about 1.45 em for CJK
    // fonts), while a line height is meant in multiples of the font size.
    const QFont font = document.defaultFont();
    const qreal naturalHeight = naturalLineHeight(font);
    const qreal percent
        = naturalHeight > 0 ? 100 * lineHeight * QFontInfo(font).pixelSize() / naturalHeight : 100;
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
        // The text sits flush in its card: no margin above the first block or below the last.
        if (block == document.firstBlock())
            format.setTopMargin(0);
        if (block == document.lastBlock())
            format.setBottomMargin(0);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
    cursor.endEditBlock();
}

MarkdownView::MarkdownView(int pointSize, QWidget *parent)
    : QTextBrowser(parent)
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

void MarkdownView::showMarkdown(const QString &markdown)
{
    m_markdown = markdown;
    QTextDocument &text = *document();
    const QString source = prepared(markdown);
    text.setMarkdown(source, QTextDocument::MarkdownDialectGitHub);
    // Shortcut references ("![name]") are pictures only when defined; the document knows.
    if (source.contains(QLatin1String("![")))
        replacePictures(text);
    m_outerMargins
        = { text.firstBlock().blockFormat().topMargin(), text.lastBlock().blockFormat().bottomMargin() };
    spaceForReading(text, lineHeight);
    fitHeight();
}

QVariant MarkdownView::loadResource(int, const QUrl &)
{
    return {};
}

void MarkdownView::wheelEvent(QWheelEvent *event)
{
    event->ignore();
}

void MarkdownView::fitHeight()
{
    const QMargins margins = contentsMargins();
    setFixedHeight(qCeil(document()->size().height()) + margins.top() + margins.bottom());
}
