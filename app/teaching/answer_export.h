#pragma once

#include <QString>

#include <memory>

class QMimeData;
class QPagedPaintDevice;
class QTextDocument;

// Answers in Markdown as the clipboard, a file, a PDF or a printed page see them.
// Failures to write are FileSystemFailures with a message for the learner.
namespace answerExport {

// Formatted text and the Markdown itself: text/html, text/markdown and text/plain (the Markdown).
[[nodiscard]] std::unique_ptr<QMimeData> mimeData(const QString &markdown);

// The Markdown laid out for paper: a CJK font, green headings.
[[nodiscard]] std::unique_ptr<QTextDocument> printDocument(const QString &markdown);
// Prints the document onto `device` (a PDF writer or a printer), page numbers at the foot.
void print(const QString &markdown, QPagedPaintDevice &device);

// `title` as a file name with `suffix` ("md", "pdf"): no path separators, no
// characters that some file system refuses, never empty or hidden.
[[nodiscard]] QString fileName(const QString &title, const QString &suffix);
// The file name in the learner's Documents folder, or the home folder when there is none.
[[nodiscard]] QString defaultPath(const QString &title, const QString &suffix);

// The whole new content of `path` in UTF-8; the old content stays when writing fails.
void writeMarkdown(const QString &path, const QString &markdown);
// An A4 PDF with the fonts it uses embedded; the old content stays when writing fails.
void writePdf(const QString &path, const QString &title, const QString &markdown);

} // namespace answerExport
