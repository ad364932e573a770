#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>

// A textbook's PDF, opened from its bytes with Poppler, the one renderer that serves
// every system we build for. Pages count from 0; places are in page points with the
// origin at the page's top left. Poppler and its image codecs live in a module of their
// own, loaded with the first book, so the program starts without them.
class BookDocument {
public:
    // None when the bytes are not a PDF that opens without a password, or when the
    // renderer module cannot be loaded.
    [[nodiscard]] static std::unique_ptr<BookDocument> open(const QByteArray &bytes);
    virtual ~BookDocument();
    BookDocument(const BookDocument &) = delete;
    BookDocument &operator=(const BookDocument &) = delete;

    [[nodiscard]] virtual int pageCount() const = 0;
    // Empty for a page the book does not have.
    [[nodiscard]] virtual QSizeF pagePointSize(int page) const = 0;
    [[nodiscard]] virtual QString title() const = 0;
    // The text of the whole page, lines apart.
    [[nodiscard]] virtual QString pageText(int page) const = 0;
    // The text that stands inside `area` of the page.
    [[nodiscard]] virtual QString textIn(int page, const QRectF &area) const = 0;
    enum class Match { exact, ignoringCase };
    // Every place of `text` on the page, in reading order, one rectangle each.
    [[nodiscard]] virtual QList<QRectF> find(int page, const QString &text, Match match) const = 0;
    [[nodiscard]] QList<QRectF> find(int page, const QString &text) const
    {
        return find(page, text, Match::exact);
    }
    // For each place on the page, the text of the line it stands on; the page's text is
    // read once for all of them.
    [[nodiscard]] virtual QStringList linesAt(int page, const QList<QRectF> &places) const = 0;
    // The page drawn `pixelsPerPoint` pixels for each point; a null image when it cannot be drawn.
    [[nodiscard]] virtual QImage render(int page, qreal pixelsPerPoint) const = 0;

protected:
    BookDocument() = default;
};

// The renderer module's one entry, by this name: the document for the bytes, or null.
using OpenBookDocument = BookDocument *(*)(const QByteArray &bytes);
inline constexpr char openBookDocumentEntry[] = "palmcraftOpenBookDocument";
