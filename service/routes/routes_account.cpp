// "/api/account/password": every signed-in user changes their own password.
#include "service/accounts/accounts.h"
#include "service/http/json_body.h"
#include "service/http/router.h"
#include "service/routes/password_attempt.h"
#include "service/routes/routes.h"

void addAccountRoutes(http::Router &router, ServiceContext &context)
{
    // The user name for the throttle comes from the session, not the body, so a caller cannot have
    // guesses counted against another name.
    router.post("/api/account/password",
        [&context](const httplib::Request &request, const std::string &content, httplib::Response &response) {
            const Session session = context.accounts.activeSession(http::bearerToken(request));
            const Json body = http::readObject(content);
            const std::string missing = "请输入当前密码和新密码";
            const std::string current = http::requireText(body, "current", missing);
            const std::string password = http::requireText(body, "password", missing);
            // Only a 403 from changeOwnPassword counts as a wrong guess; failures with another
            // status are withdrawn. The lambda may capture locals by reference because
            // passwordAttempt runs it before returning.
            passwordAttempt(context.signIns, session.user.username, request, response, 403,
                [&] { context.accounts.changeOwnPassword(session, current, password); });
            http::sendJson(response, Json { { "ok", true } });
        });
}
