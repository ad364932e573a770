#pragma once

#include "service/core/ordered_json.h"

#include <httplib.h>

#include <optional>
#include <string>

// JSON in and out of HTTP handlers. Refusals are thrown as ServiceFailure; the server
// turns them into {"error": text} answers.
namespace http {

void sendJson(httplib::Response &response, const Json &body, int status = 200);
void sendError(httplib::Response &response, int status, const std::string &message);

// Deeper nesting is refused: nothing we accept needs it, and copying a value nested tens of
// thousands deep recurses until the stack runs out.
inline constexpr int deepestNesting = 256;

// The body as a JSON object; 400 unless it is valid UTF-8 JSON holding an object, nested no
// deeper than deepestNesting.
[[nodiscard]] Json readObject(std::string_view body);
// The token of "Authorization: Bearer …", or empty.
[[nodiscard]] std::string bearerToken(const httplib::Request &request);

// A text field; 400 with `message` when it is missing or not text.
[[nodiscard]] std::string requireText(const Json &body, const char *key, const std::string &message);
// A text field that may be missing or null; 400 with `message` for any other type.
[[nodiscard]] std::optional<std::string> optionalText(
    const Json &body, const char *key, const std::string &message);
// The "requestId" of a metered request, or a new one when it is missing; 400 unless it is text
// of 1 to 64 bytes.
[[nodiscard]] std::string requestId(const Json &body);

} // namespace http
