/*
 * Loads a PDF through Poppler and gathers its page count, text and font names into one PdfReading.
 */
#include "tests/support/pdf_reading.h"

#include <poppler-qt6.h>

#include <memory>

PdfReading readPdf(const QString &path)
{
    PdfReading reading;
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    // A file that fails to load or needs a password gives the default reading, with pages at 0.
    if (!document || document->isLocked())
        return reading;
    reading.pages = document->numPages();
    for (int index = 0; index < reading.pages; ++index) {
        const std::unique_ptr<Poppler::Page> page = document->page(index);
        // A page that fails to load adds no text but still counts in pages.
        if (!page)
            continue;
        if (index == 0)
            reading.firstPageSize = page->pageSizeF();
        reading.text += page->text(QRectF()) + u'\n';
    }
    for (const Poppler::FontInfo &font : document->fonts()) {
        reading.fonts.append(font.name());
        if (!font.isEmbedded())
            reading.unembeddedFonts.append(font.name());
    }
    return reading;
}
