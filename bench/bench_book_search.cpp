// Searching a textbook of 400 dense pages from its search field: the window must keep its
// turns, so the longest stretch the search holds the event loop has to stay within a
// frame's budget of 50 ms (one slice plus the page that ends it), whatever the whole takes.
#include "app/account/book_document.h"
#include "app/account/book_search.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int pageCount = 400;
constexpr int linesPerPage = 30;
constexpr double turnBudgetMs = 50.0;

QByteArray denseBook()
{
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&bytes);
        writer.setResolution(72);
        QPainter painter(&writer);
        for (int page = 0; page < pageCount; ++page) {
            if (page > 0)
                writer.newPage();
            for (int line = 0; line < linesPerPage; ++line)
                painter.drawText(QPointF(48, 48 + line * 24),
                    QStringLiteral("第%1页第%2行：一指禅推法要求沉肩、垂肘、悬腕、掌虚、指实，紧推慢移。")
                        .arg(page + 1)
                        .arg(line + 1));
        }
    }
    return bytes.data();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const std::unique_ptr<BookDocument> book = BookDocument::open(denseBook());
    if (!book) {
        std::fprintf(stderr, "the book did not open\n");
        return 1;
    }
    BookSearch search;
    QElapsedTimer whole;
    QElapsedTimer sinceTurn;
    double longestTurn = 0;
    // A timer that wants every turn of the loop: the gaps between its calls are what the window waits.
    QTimer beat;
    beat.setInterval(0);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        longestTurn = std::max(longestTurn, double(sinceTurn.nsecsElapsed()) / 1e6);
        sinceTurn.restart();
        if (!search.searching())
            application.quit();
    });
    whole.start();
    sinceTurn.start();
    search.start(*book, QStringLiteral("紧推慢移"));
    // The first slice runs inside start, before the loop.
    longestTurn = double(sinceTurn.nsecsElapsed()) / 1e6;
    sinceTurn.restart();
    beat.start();
    application.exec();
    const double total = double(whole.nsecsElapsed()) / 1e6;
    const bool ok
        = longestTurn <= turnBudgetMs && search.hits().size() == std::size_t(pageCount * linesPerPage);
    std::printf("book search: %d pages, %zu hits in %.0f ms; longest turn held %.1f ms (budget %.0f) %s\n",
        pageCount, search.hits().size(), total, longestTurn, turnBudgetMs, ok ? "ok" : "TOO SLOW");
    return ok ? 0 : 1;
}
