#include "tools/cloud_sign_in.h"

#include "app/core/json.h"
#include "app/net/cloud_client.h"

namespace {

Json signInBody(const QString &username, const QString &password)
{
    Json body = Json::object();
    body["username"] = toStd(username.trimmed());
    body["password"] = toStd(password);
    return body;
}

} // namespace

QCoro::Task<> signIn(CloudClient &cloud, QString username, QString password)
{
    auto login = cloud.call(QStringLiteral("/api/auth/password"), signInBody(username, password));
    const Json signedIn = co_await login;
    cloud.setToken(optionalText(signedIn, "token"));
    auto me = cloud.call(QStringLiteral("/api/me"));
    const Json user = co_await me;
    requireObject(valueOrNull(user, "user"), "user");
}
