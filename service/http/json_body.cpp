#include "http_json.h"

#include "service_failure.h"

namespace http {

namespace {

const std::string badBody = "请求格式不正确";

} // namespace

void sendJson(httplib::Response &response, const Json &body, int status)
{
    response.status = status;
    response.set_content(body.dump(), "application/json; charset=utf-8");
}

void sendError(httplib::Response &response, int status, const std::string &message)
{
    sendJson(response, Json { { "error", message } }, status);
}

Json readObject(const httplib::Request &request)
{
    // The parser refuses malformed UTF-8 inside strings and any byte above 0x7F outside them.
    Json body = Json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object())
        throw ServiceFailure(400, badBody);
    return body;
}

std::string bearerToken(const httplib::Request &request)
{
    static const std::string scheme = "Bearer ";
    const std::string header = request.get_header_value("Authorization");
    return header.compare(0, scheme.size(), scheme) == 0 ? header.substr(scheme.size()) : std::string();
}

std::string requireText(const Json &body, const char *key, const std::string &message)
{
    const auto found = body.find(key);
    if (found == body.end() || !found->is_string())
        throw ServiceFailure(400, message);
    return found->get<std::string>();
}

std::optional<std::string> optionalText(const Json &body, const char *key, const std::string &message)
{
    const auto found = body.find(key);
    if (found == body.end() || found->is_null())
        return std::nullopt;
    if (!found->is_string())
        throw ServiceFailure(400, message);
    return found->get<std::string>();
}

} // namespace http
