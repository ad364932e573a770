// Sign-in, sign-out and the signed-in user's record.
#include "service/accounts/accounts.h"
#include "service/accounts/member_record.h"
#include "service/accounts/usage.h"
#include "service/http/json_body.h"
#include "service/http/router.h"
#include "service/routes/password_attempt.h"
#include "service/routes/routes.h"

namespace {

const std::string missingCredentials = "请输入账号和密码";

// Occupancy is asked for on each call, so both sign-in and "/api/me" report the usage at that
// moment rather than a stored figure.
Json userJson(ServiceContext &context, const User &user)
{
    return memberRecord(user, context.usage.occupancy(user.id));
}

} // namespace

void addAuthRoutes(http::Router &router, ServiceContext &context)
{
    router.post("/api/auth/password",
        [&context](const httplib::Request &request, const std::string &content, httplib::Response &response) {
            const Json body = http::readObject(content);
            // Both fields are required before passwordAttempt is called, so a request refused here
            // never reaches the throttle.
            const std::string username = http::requireText(body, "username", missingCredentials);
            const std::string password = http::requireText(body, "password", missingCredentials);
            // Wrong credentials count; a disabled account's right password does not.
            SignIn signIn;
            // The throttle gets the name as it was sent, before any account is looked up. The
            // lambda fills signIn from outside its own scope; when it throws, passwordAttempt
            // throws too, so the answer below is built only from a completed sign-in.
            passwordAttempt(context.signIns, username, request, response, 401,
                [&] { signIn = context.accounts.signIn(username, password); });
            http::sendJson(
                response, Json { { "token", signIn.token }, { "user", userJson(context, signIn.user) } });
        });

    // A disabled account may still end its session.
    router.post("/api/auth/logout",
        [&context](const httplib::Request &request, const std::string &content, httplib::Response &response) {
            const Session session = context.accounts.session(http::bearerToken(request));
            // No field of the body is used. Reading it before signOut means that a body readObject
            // throws on leaves the session open.
            static_cast<void>(http::readObject(content));
            context.accounts.signOut(session);
            http::sendJson(response, Json { { "ok", true } });
        });

    router.get("/api/me", [&context](const httplib::Request &request, httplib::Response &response) {
        // Uses activeSession, where logout uses session, because a disabled account may do no more
        // than sign out.
        const Session session = context.accounts.activeSession(http::bearerToken(request));
        http::sendJson(response, Json { { "user", userJson(context, session.user) } });
    });
}
