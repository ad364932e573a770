#pragma once

#include <QSizeF>
#include <QString>
#include <QStringList>

// What a reader finds in a PDF file, read by Poppler (the engine of pdfinfo, pdftotext and
// pdffonts) in this process, so the same checks run where those programs are not.
struct PdfReading {
    int pages = 0; // 0 when the file does not open as a PDF
    QSizeF firstPageSize; // in points
    QString text; // every page's text, in order
    QStringList fonts; // the fonts the pages use
    QStringList unembeddedFonts; // those of them the file does not carry
};

[[nodiscard]] PdfReading readPdf(const QString &path);
