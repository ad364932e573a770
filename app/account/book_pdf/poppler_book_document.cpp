// The textbook renderer module: BookDocument over Poppler, loaded by the app library
// with the first book.

#include "app/account/book_document.h"

#include <poppler-qt6.h>

namespace {

// A PDF point is 1/72 inch, so this factor turns pixels per point into the dots per inch that
// render() hands to Poppler.
constexpr double pointsPerInch = 72.0;

// Pages count from 0. The methods that take a page open it afresh for the call and answer with
// something empty when the number is out of range or the page will not open, so callers need no
// check of their own.
class PopplerBookDocument final : public BookDocument {
public:
    PopplerBookDocument(QByteArray bytes, std::unique_ptr<Poppler::Document> document)
        : m_bytes(std::move(bytes))
        , m_document(std::move(document))
    {
    }

    [[nodiscard]] int pageCount() const override;
    [[nodiscard]] QSizeF pagePointSize(int page) const override;
    [[nodiscard]] QString title() const override;
    [[nodiscard]] QString pageText(int page) const override;
    [[nodiscard]] QString textIn(int page, const QRectF &area) const override;
    [[nodiscard]] QList<QRectF> find(int page, const QString &text, Match match) const override;
    [[nodiscard]] QStringList linesAt(int page, const QList<QRectF> &places) const override;
    [[nodiscard]] QImage render(int page, qreal pixelsPerPoint) const override;

private:
    // Declared ahead of m_document because members are destroyed in reverse order: the document
    // closes first, then its bytes go.
    QByteArray m_bytes; // Poppler reads from them while the document is open
    std::unique_ptr<Poppler::Document> m_document;
};

int PopplerBookDocument::pageCount() const
{
    return m_document->numPages();
}

QSizeF PopplerBookDocument::pagePointSize(int page) const
{
    if (page < 0 || page >= pageCount())
        return {};
    const std::unique_ptr<Poppler::Page> opened = m_document->page(page);
    return opened ? opened->pageSizeF() : QSizeF();
}

QString PopplerBookDocument::title() const
{
    return m_document->info(QStringLiteral("Title"));
}

QString PopplerBookDocument::pageText(int page) const
{
    // Poppler takes a null rectangle to mean the whole page.
    return textIn(page, QRectF());
}

QString PopplerBookDocument::textIn(int page, const QRectF &area) const
{
    if (page < 0 || page >= pageCount())
        return {};
    const std::unique_ptr<Poppler::Page> opened = m_document->page(page);
    return opened ? opened->text(area) : QString();
}

QList<QRectF> PopplerBookDocument::find(int page, const QString &text, Match match) const
{
    if (page < 0 || page >= pageCount() || text.isEmpty())
        return {};
    const std::unique_ptr<Poppler::Page> opened = m_document->page(page);
    const Poppler::Page::SearchFlags flags
        = match == Match::ignoringCase ? Poppler::Page::IgnoreCase : Poppler::Page::SearchFlags();
    return opened ? opened->search(text, flags) : QList<QRectF>();
}

// Gives one line per place, in the same order, so that a caller can pair the two lists by index. A
// page number out of range gives an empty list.
QStringList PopplerBookDocument::linesAt(int page, const QList<QRectF> &places) const
{
    QStringList lines;
    if (places.isEmpty() || page < 0 || page >= pageCount())
        return lines;
    const std::unique_ptr<Poppler::Page> opened = m_document->page(page);
    const std::vector<std::unique_ptr<Poppler::TextBox>> words
        = opened ? opened->textList() : std::vector<std::unique_ptr<Poppler::TextBox>>();
    for (const QRectF &place : places) {
        // The words whose middle is level with the place, in reading order.
        QString line;
        for (const std::unique_ptr<Poppler::TextBox> &word : words) {
            // Only the height is compared, so words left and right of the place join its line. For
            // a place from 98 to 110, a word from 100 to 112 (middle 106) belongs; one from 114 to
            // 126 (middle 120) does not.
            const qreal middle = word->boundingBox().center().y();
            if (middle < place.top() || middle > place.bottom())
                continue;
            line += word->text();
            if (word->hasSpaceAfter())
                line += u' ';
        }
        // Added even when no word matched, or later lines would slip to the wrong place.
        lines.append(line);
    }
    return lines;
}

QImage PopplerBookDocument::render(int page, qreal pixelsPerPoint) const
{
    if (page < 0 || page >= pageCount() || pixelsPerPoint <= 0)
        return {};
    const std::unique_ptr<Poppler::Page> opened = m_document->page(page);
    if (!opened)
        return {};
    // At 1.5 pixels per point this is 108 dots per inch, and a page 600 points wide becomes 900
    // pixels wide.
    const double resolution = pixelsPerPoint * pointsPerInch;
    return opened->renderToImage(resolution, resolution);
}

} // namespace

// C linkage keeps the exported name unmangled, so it can be looked up by that name. The caller
// owns the returned document; null means that the bytes did not load or need a password.
extern "C" Q_DECL_EXPORT BookDocument *palmcraftOpenBookDocument(const QByteArray &bytes)
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(bytes);
    if (!document || document->isLocked())
        return nullptr;
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    return new PopplerBookDocument(bytes, std::move(document));
}
