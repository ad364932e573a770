#include "app/account/book_document.h"

#include <poppler-qt6.h>

namespace {

constexpr double pointsPerInch = 72.0;

} // namespace

std::unique_ptr<BookDocument> BookDocument::open(const QByteArray &bytes)
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(bytes);
    if (!document || document->isLocked())
        return nullptr;
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    return std::unique_ptr<BookDocument>(new BookDocument(bytes, std::move(document)));
}

BookDocument::BookDocument(QByteArray bytes, std::unique_ptr<Poppler::Document> document)
    : m_bytes(std::move(bytes))
    , m_document(std::move(document))
{
}

BookDocument::~BookDocument() = default;

int BookDocument::pageCount() const
{
    return m_document->numPages();
}

QSizeF BookDocument::pagePointSize(int page) const
{
    if (page < 0 || page >= pageCount())
        return {};
    const std::unique_ptr<Poppler::Page> opened = m_document->page(page);
    return opened ? opened->pageSizeF() : QSizeF();
}

QString BookDocument::title() const
{
    return m_document->info(QStringLiteral("Title"));
}

QString BookDocument::pageText(int page) const
{
    return textIn(page, QRectF());
}

QString BookDocument::textIn(int page, const QRectF &area) const
{
    if (page < 0 || page >= pageCount())
        return {};
    const std::unique_ptr<Poppler::Page> opened = m_document->page(page);
    return opened ? opened->text(area) : QString();
}

QList<QRectF> BookDocument::find(int page, const QString &text, Match match) const
{
    if (page < 0 || page >= pageCount() || text.isEmpty())
        return {};
    const std::unique_ptr<Poppler::Page> opened = m_document->page(page);
    const Poppler::Page::SearchFlags flags
        = match == Match::ignoringCase ? Poppler::Page::IgnoreCase : Poppler::Page::SearchFlags();
    return opened ? opened->search(text, flags) : QList<QRectF>();
}

QStringList BookDocument::linesAt(int page, const QList<QRectF> &places) const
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
            const qreal middle = word->boundingBox().center().y();
            if (middle < place.top() || middle > place.bottom())
                continue;
            line += word->text();
            if (word->hasSpaceAfter())
                line += u' ';
        }
        lines.append(line);
    }
    return lines;
}

QImage BookDocument::render(int page, qreal pixelsPerPoint) const
{
    if (page < 0 || page >= pageCount() || pixelsPerPoint <= 0)
        return {};
    const std::unique_ptr<Poppler::Page> opened = m_document->page(page);
    if (!opened)
        return {};
    const double resolution = pixelsPerPoint * pointsPerInch;
    return opened->renderToImage(resolution, resolution);
}
