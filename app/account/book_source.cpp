/*
 * Fetches a textbook's bytes from the service and keeps a limited number of them in memory.
 * fetchBook makes the request and turns a refusal into a failure with a text to show. BookCache is
 * separate from it: the caller looks up and stores documents under BookRequest::identity.
 */
#include "app/account/book_source.h"

#include "app/core/failures.h"
#include "app/core/json.h"
#include "app/net/http_exchange.h"

#include <algorithm>

namespace {

QString unavailable()
{
    return QStringLiteral("教材暂时无法打开，请稍后再试。");
}

// The service's `error` text when the body carries one.
QString serviceError(const QByteArray &body)
{
    try {
        const Json answer = parseJson(body);
        if (answer.is_object())
            return optionalText(answer, "error").value_or(unavailable());
    } catch (const Failure &) {
        // Not a JSON answer (a proxy's page): the plain message below.
    }
    return unavailable();
}

HttpMessages bookMessages()
{
    return { unavailable(), unavailable() };
}

HttpRequest bookGet(const BookRequest &request)
{
    return { request.baseUrl + QStringLiteral("/api/books/") + request.bookId, request.token, {},
        std::nullopt };
}

} // namespace

// The token is part of the key, so a book stored under one sign-in is not found under another.
QString BookRequest::identity() const
{
    return QStringLiteral("book-") + bookId + token.value_or(QString());
}

QString bookTitle(const QString &bookId)
{
    return bookId == QStringLiteral("35") ? QStringLiteral("推拿学 · 教材原页")
                                          : QStringLiteral("推拿手法学 · 教材原页");
}

// The request is taken by value to live as long as the coroutine; `network` is a reference and
// must outlive the task.
QCoro::Task<QByteArray> fetchBook(
    QNetworkAccessManager &network, BookRequest request, std::chrono::milliseconds limit)
{
    auto fetching = exchange(network, bookGet(request), HttpLimits { .whole = limit }, bookMessages());
    const HttpAnswer answer = co_await fetching;
    if (answer.status != 200)
        throw CloudFailure(serviceError(answer.body), answer.status);
    co_return answer.body;
}

// Looking up does not renew an entry's place in the queue.
std::optional<QByteArray> BookCache::find(const QString &identity) const
{
    const auto found = std::find_if(
        m_documents.begin(), m_documents.end(), [&](const auto &entry) { return entry.first == identity; });
    if (found == m_documents.end())
        return std::nullopt;
    return found->second;
}

void BookCache::keep(const QString &identity, QByteArray document)
{
    // Removing the old entry first keeps one document per identity and moves it to the back. With
    // room for two, keeping A, B, A, C drops B.
    std::erase_if(m_documents, [&](const auto &entry) { return entry.first == identity; });
    m_documents.emplace_back(identity, std::move(document));
    while (m_documents.size() > m_capacity)
        m_documents.pop_front();
}
