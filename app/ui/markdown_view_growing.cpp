#include "app/ui/markdown_view.h"

#include "app/ui/markdown_reading.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextTable>

namespace {

// A table at the start of a document stands after an empty first block.
bool opensWithTable(const QTextDocument &document)
{
    const QTextBlock first = document.firstBlock();
    return first.length() == 1 && first.next().isValid() && QTextCursor(first.next()).currentTable();
}

// `markdown` read as a text of its own and added at the end of `document` with the
// blocks, formats and margins that reading both as one text gives, lines spaced at
// the proportional height `linePercent`.
void appendAnswer(QTextDocument &document, const QString &markdown, Pictures pictures, qreal linePercent)
{
    AnswerDocument part;
    part.setUndoRedoEnabled(false);
    part.setDefaultFont(document.defaultFont());
    readAnswer(part, markdown, pictures);
    spaceBlocks(part, linePercent);
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    // A fragment's first block joins the block it is put in and takes that block's
    // format, except in an empty document.
    if (!document.isEmpty()) {
        const QTextBlock first = part.firstBlock();
        QTextBlockFormat format = first.blockFormat();
        format.setObjectIndex(-1); // a list of its own is made by the fragment
        if (!opensWithTable(part))
            cursor.insertBlock(format, first.charFormat());
    }
    cursor.insertFragment(QTextDocumentFragment(&part));
}

} // namespace

void MarkdownView::showGrowingMarkdown(const QString &markdown, qsizetype settled)
{
    if (!m_growing || settled < m_settled || !markdown.startsWith(QStringView(m_markdown).left(m_settled))) {
        showDocument(blankDocument());
        m_growing = true;
        m_settled = 0;
        m_settledEnd = 0;
    }
    QTextDocument &text = *document();
    QTextCursor cursor(&text);
    // One change, laid out once.
    cursor.beginEditBlock();
    cursor.setPosition(m_settledEnd);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // The settled text's last block took the format of the last block removed with it.
    if (m_settled > 0) {
        cursor.setBlockFormat(m_settledLastFormat);
        cursor.setBlockCharFormat(m_settledLastCharFormat);
    }
    if (settled > m_settled) {
        appendAnswer(text, markdown.mid(m_settled, settled - m_settled), m_pictures, m_linePercent);
        m_settled = settled;
        m_settledEnd = text.characterCount() - 1;
        m_settledLastFormat = text.lastBlock().blockFormat();
        m_settledLastCharFormat = text.lastBlock().charFormat();
    }
    if (settled < markdown.size())
        appendAnswer(text, markdown.mid(settled), m_pictures, m_linePercent);
    dropOuterMargins(text);
    cursor.endEditBlock();
    m_markdown = markdown;
    fitHeight();
}
