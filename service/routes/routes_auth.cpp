// Sign-in, sign-out and the signed-in user's record.
#include "accounts.h"
#include "http_json.h"
#include "member_record.h"
#include "routes.h"
#include "usage.h"

namespace {

const std::string missingCredentials = "请输入账号和密码";

Json userJson(ServiceContext &context, const User &user)
{
    return memberRecord(user, context.usage.occupancy(user.id));
}

} // namespace

void addAuthRoutes(httplib::Server &server, ServiceContext &context)
{
    server.Post(
        "/api/auth/password", [&context](const httplib::Request &request, httplib::Response &response) {
            const Json body = http::readObject(request);
            const std::string username = http::requireText(body, "username", missingCredentials);
            const std::string password = http::requireText(body, "password", missingCredentials);
            const SignIn signIn = context.accounts.signIn(username, password);
            http::sendJson(
                response, Json { { "token", signIn.token }, { "user", userJson(context, signIn.user) } });
        });

    // A disabled account may still end its session.
    server.Post("/api/auth/logout", [&context](const httplib::Request &request, httplib::Response &response) {
        const Session session = context.accounts.session(http::bearerToken(request));
        static_cast<void>(http::readObject(request));
        context.accounts.signOut(session);
        http::sendJson(response, Json { { "ok", true } });
    });

    server.Get("/api/me", [&context](const httplib::Request &request, httplib::Response &response) {
        const Session session = context.accounts.activeSession(http::bearerToken(request));
        http::sendJson(response, Json { { "user", userJson(context, session.user) } });
    });
}
