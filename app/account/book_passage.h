#pragma once

#include <QList>
#include <QRectF>
#include <QString>

class BookDocument;

// Where a cited passage stands on one page of a book, as rectangles in page points
// (origin at the top left), in reading order; empty when the page does not carry it.
//
// The passage is looked for in the page's text regardless of white space and line
// breaks; when the whole of it is not there, its longest beginning of at least a few
// characters is taken (a page that ran out of room), so a passage the page does not
// carry is not "found" in a word or two that it shares with the page. The page's
// search then finds it line by line, each line after the one before, since a short
// line may also stand earlier on the page.
[[nodiscard]] QList<QRectF> passageRects(const BookDocument &document, int page, const QString &passage);
