#include "app/account/book_source.h"

#include "app/core/failures.h"
#include "app/core/json.h"
#include "app/net/tls.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <qcoro/qcoronetworkreply.h>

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

} // namespace

QString BookRequest::identity() const
{
    return QStringLiteral("book-") + bookId + token.value_or(QString());
}

QString bookTitle(const QString &bookId)
{
    return bookId == QStringLiteral("35") ? QStringLiteral("推拿学 · 教材原页")
                                          : QStringLiteral("推拿手法学 · 教材原页");
}

QCoro::Task<QByteArray> fetchBook(
    QNetworkAccessManager &network, BookRequest request, std::chrono::milliseconds limit)
{
    QNetworkRequest get(QUrl(request.baseUrl + QStringLiteral("/api/books/") + request.bookId));
    get.setSslConfiguration(trustedSslConfiguration());
    if (request.token)
        get.setRawHeader("Authorization", "Bearer " + request.token->toUtf8());
    const QPointer<QNetworkReply> reply = network.get(get);

    // Only the reply and locals from here on: the manager may close while we wait.
    auto waiting = qCoro(reply.data()).waitForFinished(limit);
    const bool finished = co_await waiting;
    if (!reply)
        throw ConnectionFailure(unavailable());
    reply->deleteLater();
    if (!finished) {
        reply->abort();
        throw TimeoutFailure(unavailable());
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw ConnectionFailure(unavailable());
    const QByteArray body = reply->readAll();
    if (status.toInt() != 200)
        throw CloudFailure(serviceError(body), status.toInt());
    // A document cut off on the way is no document.
    if (reply->error() != QNetworkReply::NoError)
        throw ConnectionFailure(unavailable());
    co_return body;
}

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
    std::erase_if(m_documents, [&](const auto &entry) { return entry.first == identity; });
    m_documents.emplace_back(identity, std::move(document));
    while (m_documents.size() > m_capacity)
        m_documents.pop_front();
}
