#pragma once

#include "app/core/json.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class LocalStore;
class QNetworkAccessManager;

// The one client of the cloud teaching service: base URL, bearer token and the
// JSON call convention shared by every request of the app.
class CloudClient final : public QObject {
    Q_OBJECT
public:
    explicit CloudClient(QString baseUrl, std::chrono::milliseconds answerLimit = std::chrono::seconds(540),
                         QObject *parent = nullptr);
    ~CloudClient() override;

    [[nodiscard]] const QString &baseUrl() const { return m_baseUrl; }
    [[nodiscard]] const std::optional<QString> &token() const { return m_token; }
    void setToken(std::optional<QString> token) { m_token = std::move(token); }

    // GET without a body, POST with one (also with an empty object). Returns the
    // decoded object of a 200 answer; any other status is a CloudFailure.
    QCoro::Task<Json> call(QString path, std::optional<Json> body = std::nullopt);

    // Calls in flight fail with a connection failure; the client is not used afterwards.
    void close();

private:
    QString m_baseUrl;
    std::chrono::milliseconds m_answerLimit;
    std::optional<QString> m_token;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

// The saved sign-in session and the per-account folders under the data folder root.
class CloudSessionStore final {
public:
    explicit CloudSessionStore(std::shared_ptr<LocalStore> root);

    // The file `cloud-session.dpapi` in the root.
    [[nodiscard]] QString session() const;
    // The saved token, or none when there is no session file.
    QCoro::Task<std::optional<QString>> load();
    QCoro::Task<> save(QString token);
    QCoro::Task<> clear();
    // The store of the account folder "accounts/<id>"; the id must be 36 characters of
    // [0-9a-f-], otherwise a format failure "账号标识不正确". Creates no folder.
    [[nodiscard]] std::shared_ptr<LocalStore> userStore(const QString &identifier) const;

private:
    std::shared_ptr<LocalStore> m_root;
};
