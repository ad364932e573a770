// "/api/account/password": every signed-in user changes their own password.
#include "accounts.h"
#include "http_json.h"
#include "routes.h"

void addAccountRoutes(httplib::Server &server, ServiceContext &context)
{
    server.Post(
        "/api/account/password", [&context](const httplib::Request &request, httplib::Response &response) {
            const Session session = context.accounts.activeSession(http::bearerToken(request));
            const Json body = http::readObject(request);
            const std::string missing = "请输入当前密码和新密码";
            const std::string current = http::requireText(body, "current", missing);
            const std::string password = http::requireText(body, "password", missing);
            context.accounts.changeOwnPassword(session, current, password);
            http::sendJson(response, Json { { "ok", true } });
        });
}
