#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <deque>
#include <optional>
#include <utility>

class QNetworkAccessManager;

// One textbook document as the service serves it to the signed-in user.
struct BookRequest final {
    QString baseUrl;
    QString bookId;
    std::optional<QString> token; // as it was when the page was built

    // "book-" + the book id + the token: a new sign-in fetches the book again.
    [[nodiscard]] QString identity() const;
};

// "推拿学 · 教材原页" for book "35", "推拿手法学 · 教材原页" for any other.
[[nodiscard]] QString bookTitle(const QString &bookId);

// GET base URL + "/api/books/" + id with the bearer token. A status other than
// 200 fails with the service's error text (CloudFailure), anything else that
// goes wrong (a time-out, a broken or cut-off answer) with a failure that says
// the book cannot be opened now.
QCoro::Task<QByteArray> fetchBook(QNetworkAccessManager &network, BookRequest request,
    std::chrono::milliseconds limit = std::chrono::minutes(3));

// The documents fetched lately, by identity. Books are large, so only the last
// few are kept.
class BookCache final {
public:
    explicit BookCache(std::size_t capacity = 2)
        : m_capacity(capacity)
    {
    }

    [[nodiscard]] std::optional<QByteArray> find(const QString &identity) const;
    void keep(const QString &identity, QByteArray document);

private:
    std::size_t m_capacity;
    std::deque<std::pair<QString, QByteArray>> m_documents; // oldest first
};
