#pragma once

#include "app/core/app_export.h"

#include <QObject>
#include <QRectF>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <vector>

class BookDocument;

// One place of the searched text in the book.
struct BookHit {
    int page = 0; // from 0
    QRectF place; // in page points
    QString excerpt; // the line around it, "…" where cut
};

// The line of text around a hit: `text` with at most `around` characters either side,
// "…" marking what was left out. The line as it is when `text` is not in it.
[[nodiscard]] APP_EXPORT QString hitExcerpt(const QString &line, const QString &text, int around = 14);

// A search through an open book, page by page in slices of the event loop, so that a
// big book never holds the window still (Poppler's pages of one document are read on
// the thread that draws them). Hits come in page order as they are found; the first
// becomes the current one, and next and previous move through them, round at the ends.
class APP_EXPORT BookSearch final : public QObject {
    Q_OBJECT
public:
    // `slice`: how long one turn of the event loop may search before it yields.
    explicit BookSearch(
        std::chrono::milliseconds slice = std::chrono::milliseconds(8), QObject *parent = nullptr);

    // Searches `document` (which outlives the search) for `text`, ignoring case; blank
    // text stops and clears. A search already running is dropped.
    void start(const BookDocument &document, const QString &text);
    void clear();

    [[nodiscard]] const QString &text() const { return m_text; }
    [[nodiscard]] const std::vector<BookHit> &hits() const { return m_hits; }
    [[nodiscard]] bool searching() const { return m_searching; }
    // The index of the current hit; -1 while there is none.
    [[nodiscard]] int current() const { return m_current; }

    void next();
    void previous();
    void choose(int index);

Q_SIGNALS:
    // Hits were added, or all of them dropped; the search started or ended.
    void hitsChanged();
    void currentChanged();

private:
    QCoro::Task<> _run(const BookDocument &document, QString text, int ticket);
    void _setCurrent(int index);

    std::chrono::milliseconds m_slice;
    QString m_text;
    std::vector<BookHit> m_hits;
    int m_current = -1;
    bool m_searching = false;
    int m_ticket = 0; // of the search running; a newer one drops its results
};

// "第 12 页  …excerpt…", as the hit list shows a hit.
[[nodiscard]] APP_EXPORT QString hitEntryText(const BookHit &hit);
// What the search bar says: the current hit of how many, none found, or that it is still looking.
[[nodiscard]] APP_EXPORT QString searchCountText(const BookSearch &search);
