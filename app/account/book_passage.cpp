#include "app/account/book_passage.h"

#include "app/account/book_document.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

constexpr qsizetype shortestBeginning = 8; // characters, or the whole passage when shorter

// Text without its white space, and where each of its characters stands in the original.
struct Compact final {
    QString text;
    std::vector<qsizetype> at;
};

Compact compact(const QString &text)
{
    Compact result;
    for (qsizetype index = 0; index < text.size(); ++index) {
        if (!text.at(index).isSpace()) {
            result.text += text.at(index);
            result.at.push_back(index);
        }
    }
    return result;
}

// Before `b` in reading order: a line above, or the same line further left.
bool before(const QRectF &a, const QRectF &b)
{
    if (a.bottom() <= b.top() + 1)
        return true;
    return a.top() < b.bottom() - 1 && a.left() < b.left();
}

// The longest beginning of `passage` in `page` (both compact) of at least the shortest
// length: where it starts and how long it is, or none.
std::optional<std::pair<qsizetype, qsizetype>> longestBeginning(const QString &page, const QString &passage)
{
    if (const qsizetype whole = page.indexOf(passage); whole >= 0)
        return std::pair { whole, passage.size() };
    // A beginning the page carries has every shorter beginning on the page too: halve the gap.
    std::optional<std::pair<qsizetype, qsizetype>> found;
    qsizetype low = std::min(shortestBeginning, passage.size());
    qsizetype high = passage.size() - 1;
    while (low <= high) {
        const qsizetype middle = (low + high) / 2;
        if (const qsizetype start = page.indexOf(passage.left(middle)); start >= 0) {
            found = std::pair { start, middle };
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return found;
}

} // namespace

QList<QRectF> passageRects(const BookDocument &document, int page, const QString &passage)
{
    if (page < 0 || page >= document.pageCount())
        return {};
    const QString pageText = document.pageText(page);
    const Compact onPage = compact(pageText);
    const QString wanted = compact(passage).text;
    if (wanted.isEmpty())
        return {};
    const auto found = longestBeginning(onPage.text, wanted);
    if (!found)
        return {};
    const qsizetype start = onPage.at[std::size_t(found->first)];
    const qsizetype end = onPage.at[std::size_t(found->first + found->second - 1)] + 1;

    QList<QRectF> rects;
    static const QRegularExpression lineBreak(QStringLiteral("[\\r\\n]+"));
    for (const QString &line : pageText.mid(start, end - start).split(lineBreak, Qt::SkipEmptyParts)) {
        const QString piece = line.trimmed();
        if (piece.isEmpty())
            continue;
        const QList<QRectF> places = document.find(page, piece);
        const auto next = std::find_if(places.begin(), places.end(),
            [&](const QRectF &place) { return rects.isEmpty() || before(rects.back(), place); });
        if (next == places.end())
            break;
        rects.push_back(*next);
    }
    return rects;
}
