// Sign-in, sign-out and the signed-in user's record.
#include "service/accounts/accounts.h"
#include "service/accounts/member_record.h"
#include "service/accounts/sign_in_throttle.h"
#include "service/accounts/usage.h"
#include "service/core/service_failure.h"
#include "service/http/json_body.h"
#include "service/http/router.h"
#include "service/routes/routes.h"

namespace {

// Shared by both fields, so a missing account name and a missing password get the same reply.
const std::string missingCredentials = "请输入账号和密码";
const std::string tooManyAttempts = "登录尝试过多，请稍后再试";

// Wrong credentials count towards the throttle; a disabled account's right password does not.
SignIn signInCounted(ServiceContext &context, const std::string &username, const std::string &password,
    const std::string &address)
{
    try {
        SignIn signIn = context.accounts.signIn(username, password);
        context.signIns.succeeded(username);
        return signIn;
    } catch (const ServiceFailure &failure) {
        // The status alone decides whether the attempt counts, so changing what Accounts throws
        // for a wrong password would also change the throttle. The failure is rethrown either way
        // and reaches the caller as it was.
        if (failure.status() == 401)
            context.signIns.failed(username, address);
        throw;
    }
}

// Built from the same two inputs as the administrators' list, so the app gets one shape of user
// record from both.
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
            const std::string username = http::requireText(body, "username", missingCredentials);
            const std::string password = http::requireText(body, "password", missingCredentials);
            // Checked before the password is looked at: while the lock lasts, even the right
            // password gets 429, and the attempt is not counted as another failure.
            if (const std::optional<std::int64_t> waitMs
                = context.signIns.lockedForMs(username, request.remote_addr)) {
                // The header counts whole seconds, so the wait is rounded up: 1 ms becomes 1 and
                // 1500 ms becomes 2. Rounding down would invite the app back while it is still
                // locked out.
                response.set_header("Retry-After", std::to_string((*waitMs + 999) / 1000));
                throw ServiceFailure(429, tooManyAttempts);
            }
            const SignIn signIn = signInCounted(context, username, password, request.remote_addr);
            http::sendJson(
                response, Json { { "token", signIn.token }, { "user", userJson(context, signIn.user) } });
        });

    // A disabled account may still end its session.
    router.post("/api/auth/logout",
        [&context](const httplib::Request &request, const std::string &content, httplib::Response &response) {
            const Session session = context.accounts.session(http::bearerToken(request));
            // The content is not used, but it is parsed before signOut, so if readObject throws
            // the session stays open.
            static_cast<void>(http::readObject(content));
            context.accounts.signOut(session);
            http::sendJson(response, Json { { "ok", true } });
        });

    router.get("/api/me", [&context](const httplib::Request &request, httplib::Response &response) {
        const Session session = context.accounts.activeSession(http::bearerToken(request));
        http::sendJson(response, Json { { "user", userJson(context, session.user) } });
    });
}
