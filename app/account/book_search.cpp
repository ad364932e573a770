/*
 * Finds a text in an open book and keeps the hits, the current hit and the texts that describe
 * them. start() drops what was there and launches a coroutine that appends hits page by page,
 * giving the event loop a turn when its time slice is used up. A ticket number, raised by clear(),
 * tells a resumed run that it has been replaced. Moving between hits goes through one setter,
 * which signals only a real change.
 */
#include "app/account/book_search.h"

#include "app/account/book_document.h"

#include <QElapsedTimer>
#include <QPointer>

#include <qcoro/qcorotimer.h>

QString hitExcerpt(const QString &line, const QString &text, int around)
{
    const QString simplified = line.simplified();
    const qsizetype at = simplified.indexOf(text, 0, Qt::CaseInsensitive);
    if (at < 0)
        return simplified;
    // With the text at 20, 2 characters long, in a line of 50 and 14 around, this keeps 6 up to 36
    // and marks both ends as cut.
    const qsizetype from = std::max<qsizetype>(0, at - around);
    const qsizetype to = std::min(simplified.size(), at + text.size() + around);
    QString excerpt = simplified.mid(from, to - from);
    if (from > 0)
        excerpt.prepend(u'…');
    if (to < simplified.size())
        excerpt.append(u'…');
    return excerpt;
}

QString hitEntryText(const BookHit &hit)
{
    // The excerpt goes in last, so a "%1" within the book's own text is not taken for a
    // placeholder.
    return QStringLiteral("第 %1 页  %2").arg(hit.page + 1).arg(hit.excerpt);
}

QString searchCountText(const BookSearch &search)
{
    const int count = int(search.hits().size());
    if (search.text().isEmpty())
        return {};
    if (count == 0)
        return search.searching() ? QStringLiteral("正在搜索…") : QStringLiteral("未找到");
    const QString shown = QStringLiteral("第 %1 / %2 处").arg(search.current() + 1).arg(count);
    return search.searching() ? shown + QStringLiteral("，仍在搜索…") : shown;
}

BookSearch::BookSearch(std::chrono::milliseconds slice, QObject *parent)
    : QObject(parent)
    , m_slice(slice)
{
}

void BookSearch::start(const BookDocument &document, const QString &text)
{
    // Copied before clear(), which would empty the argument if it refers to m_text.
    const QString wanted = text.trimmed();
    clear();
    if (wanted.isEmpty())
        return;
    m_text = wanted;
    m_searching = true;
    Q_EMIT hitsChanged();
    // Runs at once up to its first pause, so a short search may be complete when start() returns.
    _run(document, wanted, m_ticket);
}

void BookSearch::clear()
{
    ++m_ticket;
    const bool had = !m_text.isEmpty() || !m_hits.empty();
    m_text.clear();
    m_hits.clear();
    m_searching = false;
    if (had)
        Q_EMIT hitsChanged();
    _setCurrent(-1);
}

// The text is taken by value because the coroutine outlives the call that started it.
QCoro::Task<> BookSearch::_run(const BookDocument &document, QString text, int ticket)
{
    const QPointer<BookSearch> guard(this);
    const int pages = document.pageCount();
    QElapsedTimer turn;
    turn.start();
    for (int page = 0; page < pages; ++page) {
        const std::size_t before = m_hits.size();
        const QList<QRectF> places = document.find(page, text, BookDocument::Match::ignoringCase);
        const QStringList lines = document.linesAt(page, places);
        for (qsizetype at = 0; at < places.size(); ++at)
            m_hits.push_back({ page, places[at], hitExcerpt(lines[at], text) });
        if (m_hits.size() != before) {
            Q_EMIT hitsChanged();
            // Only the first hits found set the current one; later pages leave the reader's choice
            // alone.
            if (m_current < 0)
                _setCurrent(0);
        }
        // With a slice of 8 ms and pages of 3 ms, the pause comes after the third page. The last
        // page needs none.
        if (turn.elapsed() >= m_slice.count() && page + 1 < pages) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            // The page may have closed, or a newer search begun, while the window had its turn.
            if (!guard || ticket != m_ticket)
                co_return;
            turn.restart();
        }
    }
    // Signalled even without hits, so that "searching" can turn into "not found".
    m_searching = false;
    Q_EMIT hitsChanged();
}

void BookSearch::next()
{
    if (!m_hits.empty())
        _setCurrent((m_current + 1) % int(m_hits.size()));
}

void BookSearch::previous()
{
    // The size is added first to keep the remainder from going negative: of 3 hits, 0 leads to 2.
    if (!m_hits.empty())
        _setCurrent((m_current - 1 + int(m_hits.size())) % int(m_hits.size()));
}

void BookSearch::choose(int index)
{
    if (index >= 0 && index < int(m_hits.size()))
        _setCurrent(index);
}

void BookSearch::_setCurrent(int index)
{
    // Stops the echo when a view reports back the row it was just given.
    if (index == m_current)
        return;
    m_current = index;
    Q_EMIT currentChanged();
}
