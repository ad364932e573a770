/*
 * Sends HTTP requests to the local service and turns a finished reply into a plain ServiceAnswer.
 * A request is built in begin; send adds the wait for its end, and the sign-in and token helpers
 * are thin layers over send. The wait runs an event loop, so other slots of the test may run
 * before send returns.
 */
#include "tests/support/service_client.h"

#include "tests/support/local_service.h"

#include <QNetworkReply>
#include <QSignalSpy>

#include <memory>

namespace {

// Serves both as the request's transfer timeout and as the limit of the wait in send.
constexpr int answerLimitMs = 60000;

} // namespace

QString ServiceAnswer::error() const
{
    return toQString(json().value("error", std::string()));
}

ServiceClient::ServiceClient(QUrl baseUrl)
    : m_baseUrl(std::move(baseUrl))
{
}

std::unique_ptr<QNetworkReply> ServiceClient::begin(
    const QString &path, const std::optional<QByteArray> &body, const QString &token)
{
    // The two parts are joined as text, so a path such as "/api/me" needs a base without a slash
    // at its end.
    QNetworkRequest request(QUrl(m_baseUrl.toString() + path));
    request.setSslConfiguration(LocalService::sslConfiguration());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(answerLimitMs);
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    // A body that is present but empty still makes a POST; std::nullopt makes a GET. The reply is
    // also a child of m_network, so the caller must drop it before this client goes away.
    return std::unique_ptr<QNetworkReply>(body ? m_network.post(request, *body) : m_network.get(request));
}

ServiceAnswer ServiceClient::send(
    const QString &path, const std::optional<QByteArray> &body, const QString &token, int *readyReads)
{
    const std::unique_ptr<QNetworkReply> reply = begin(path, body, token);
    if (readyReads)
        connect(reply.get(), &QNetworkReply::readyRead, this, [readyReads] { ++*readyReads; });
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    // A reply that finished before the spy was connected would never signal again, and the wait
    // would run to its limit.
    if (!reply->isFinished() && !finished.wait(answerLimitMs))
        qWarning() << "no answer for" << path;
    // Without an HTTP answer the attribute is invalid, and toInt below turns it into status 0.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        qWarning() << path << reply->errorString();
    return ServiceAnswer { status.toInt(), reply->readAll(),
        reply->header(QNetworkRequest::ContentTypeHeader).toString() };
}

ServiceAnswer ServiceClient::signIn(const QString &username, const QString &password)
{
    return send(QStringLiteral("/api/auth/password"),
        dumpJson(Json { { "username", toStd(username) }, { "password", toStd(password) } }));
}

QString ServiceClient::tokenFor(const QString &username, const QString &password)
{
    const ServiceAnswer answer = signIn(username, password);
    return answer.status == 200 ? toQString(answer.json().value("token", std::string())) : QString();
}

int ServiceClient::meStatus(const QString &token)
{
    return send(QStringLiteral("/api/me"), std::nullopt, token).status;
}
