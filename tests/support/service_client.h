#pragma once

#include "app/core/json.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

// One answer of the local service.
struct ServiceAnswer final {
    int status = 0; // 0 when no HTTP answer came
    QByteArray body;
    QString contentType;

    [[nodiscard]] Json json() const { return parseJson(body); }
    // The answer's "error" text, or empty.
    [[nodiscard]] QString error() const;
};

// Plain HTTPS calls to a running LocalService for tests: one request at a time, waited for.
class ServiceClient final : public QObject {
public:
    explicit ServiceClient(QUrl baseUrl);

    // A POST with the body, a GET without one. `readyReads` counts the answer's arrivals.
    [[nodiscard]] ServiceAnswer send(const QString &path, const std::optional<QByteArray> &body,
        const QString &token = {}, int *readyReads = nullptr);
    // The same request, not waited for: the reply as it arrives.
    [[nodiscard]] std::unique_ptr<QNetworkReply> begin(
        const QString &path, const std::optional<QByteArray> &body, const QString &token = {});
    [[nodiscard]] ServiceAnswer signIn(const QString &username, const QString &password);
    // The token of a successful sign-in, or empty.
    [[nodiscard]] QString tokenFor(const QString &username, const QString &password);
    [[nodiscard]] int meStatus(const QString &token);

private:
    QUrl m_baseUrl;
    QNetworkAccessManager m_network;
};
