#include "service/http/json_body.h"

#include "service/core/crypto.h"
#include "service/core/service_failure.h"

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

Json readObject(std::string_view body)
{
    // A container opened at depth d is the (d+1)-th level. Refusing it keeps the parser from
    // building anything below; it still reads on, in a loop rather than by recursion.
    bool tooDeep = false;
    const auto limitDepth = [&tooDeep](int depth, Json::parse_event_t event, Json &) {
        const bool opens
            = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        if (opens && depth >= deepestNesting)
            tooDeep = true;
        return !tooDeep;
    };
    // The parser refuses malformed UTF-8 inside strings and any byte above 0x7F outside them.
    Json object = Json::parse(body, limitDepth, false);
    if (tooDeep || object.is_discarded() || !object.is_object())
        throw ServiceFailure(400, badBody);
    return object;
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

std::string requestId(const Json &body)
{
    const std::string message = "请求编号不正确";
    std::string id = optionalText(body, "requestId", message).value_or(crypto::newUuid());
    if (id.empty() || id.size() > 64)
        throw ServiceFailure(400, message);
    return id;
}

} // namespace http
