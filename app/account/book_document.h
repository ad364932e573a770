#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>

namespace Poppler {
class Document;
}

// A textbook's PDF, opened from its bytes with Poppler, the one renderer that serves
// every system we build for. Pages count from 0; places are in page points with the
// origin at the page's top left.
class BookDocument final {
public:
    // None when the bytes are not a PDF that opens without a password.
    [[nodiscard]] static std::unique_ptr<BookDocument> open(const QByteArray &bytes);
    ~BookDocument();
    BookDocument(const BookDocument &) = delete;
    BookDocument &operator=(const BookDocument &) = delete;

    [[nodiscard]] int pageCount() const;
    // Empty for a page the book does not have.
    [[nodiscard]] QSizeF pagePointSize(int page) const;
    [[nodiscard]] QString title() const;
    // The text of the whole page, lines apart.
    [[nodiscard]] QString pageText(int page) const;
    // The text that stands inside `area` of the page.
    [[nodiscard]] QString textIn(int page, const QRectF &area) const;
    enum class Match { exact, ignoringCase };
    // Every place of `text` on the page, in reading order, one rectangle each.
    [[nodiscard]] QList<QRectF> find(int page, const QString &text, Match match = Match::exact) const;
    // For each place on the page, the text of the line it stands on; the page's text is
    // read once for all of them.
    [[nodiscard]] QStringList linesAt(int page, const QList<QRectF> &places) const;
    // The page drawn `pixelsPerPoint` pixels for each point; a null image when it cannot be drawn.
    [[nodiscard]] QImage render(int page, qreal pixelsPerPoint) const;

private:
    BookDocument(QByteArray bytes, std::unique_ptr<Poppler::Document> document);

    QByteArray m_bytes; // Poppler reads from them while the document is open
    std::unique_ptr<Poppler::Document> m_document;
};
