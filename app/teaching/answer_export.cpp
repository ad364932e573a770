#include "app/teaching/answer_export.h"

#include "app/core/failures.h"
#include "app/ui/markdown_view.h"
#include "app/ui/theme.h"

#include <QDir>
#include <QFontDatabase>
#include <QMimeData>
#include <QPageLayout>
#include <QPdfWriter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace answerExport {

namespace {

constexpr int maxNameLength = 80; // characters, leaving room for the folder on every system

// A CJK face first: PDF readers draw only the fonts embedded in the file. Qt's
// PDF writer gives each glyph the first character the font maps to it; Noto CJK
// maps Kangxi radicals to the ideographs' glyphs, so text copied from its PDFs
// came out as radicals ("⽤" for "用"). WenQuanYi Micro Hei has no radicals.
QStringList paperFamilies()
{
    QStringList families;
    const QStringList installed = QFontDatabase::families();
    for (const QString &family :
        { QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC") })
        if (installed.contains(family))
            families.append(family);
    families.append(theme::fontFamilies());
    return families;
}

// Headings in the app's green, with room above them so each section stands apart.
// Paper is white in either look.
void styleHeadings(QTextDocument &document)
{
    QTextCharFormat green;
    green.setForeground(QColor(theme::darkGreen.light()));
    QTextBlockFormat spaced;
    spaced.setTopMargin(14);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() == 0)
            continue;
        QTextCursor cursor(block);
        cursor.mergeBlockFormat(spaced);
        cursor.select(QTextCursor::BlockUnderCursor);
        cursor.mergeCharFormat(green);
    }
}

[[noreturn]] void failWriting(const QString &path)
{
    throw FileSystemFailure(
        QStringLiteral("无法保存到“%1”，请换一个文件夹或文件名再试。").arg(QDir::toNativeSeparators(path)));
}

} // namespace

std::unique_ptr<QMimeData> mimeData(const QString &markdown)
{
    auto data = std::make_unique<QMimeData>();
    AnswerDocument document;
    document.setAnswerMarkdown(markdown);
    styleHeadings(document);
    data->setHtml(document.toHtml());
    data->setData(QStringLiteral("text/markdown"), markdown.toUtf8());
    data->setText(markdown);
    return data;
}

std::unique_ptr<QTextDocument> printDocument(const QString &markdown)
{
    auto document = std::make_unique<AnswerDocument>();
    QFont font;
    font.setFamilies(paperFamilies());
    font.setPointSize(11);
    document->setDefaultFont(font);
    document->setAnswerMarkdown(markdown);
    styleHeadings(*document);
    return document;
}

void print(const QString &markdown, QPagedPaintDevice &device)
{
    printDocument(markdown)->print(&device);
}

QString fileName(const QString &title, const QString &suffix)
{
    static const QString reserved = QStringLiteral("/\\:*?\"<>|");
    QString name;
    for (const QChar c : title.simplified()) {
        if (name.size() >= maxNameLength)
            break;
        if (reserved.contains(c) || c.category() == QChar::Other_Control
            || c.category() == QChar::Other_Format)
            name += u'_';
        else
            name += c;
    }
    // A pair cut at the limit would leave half a character.
    if (!name.isEmpty() && name.back().isHighSurrogate())
        name.chop(1);
    // Leading dots hide a file; trailing dots and spaces are dropped by Windows.
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    while (name.endsWith(u'.') || name.endsWith(u' '))
        name.chop(1);
    if (name.isEmpty())
        name = QStringLiteral("揉按学堂讲解");
    return name + u'.' + suffix;
}

QString defaultPath(const QString &title, const QString &suffix)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The save dialog would read a path in a missing folder as relative to where the app started.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    return QDir(folder).filePath(fileName(title, suffix));
}

void writeMarkdown(const QString &path, const QString &markdown)
{
    QSaveFile file(path);
    const QByteArray bytes = markdown.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        failWriting(path);
}

void writePdf(const QString &path, const QString &title, const QString &markdown)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        failWriting(path);
    {
        QPdfWriter writer(&file);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("揉按学堂"));
        writer.setPageSize(QPageSize(QPageSize::A4));
        // The document adds margins of its own around the text and the page numbers.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        writer.setResolution(300);
        print(markdown, writer);
    } // the writer finishes the file when it goes
    if (!file.commit())
        failWriting(path);
}

} // namespace answerExport
