#pragma once

#include <httplib.h>

class ConnectionGuard;

namespace http {

// What every request goes through, whatever its route: `workers` threads serve connections;
// bodies are capped; only GET and POST are served (other methods could make the library read a
// body past every cap); failures, the library's own included, answer {"error": Chinese text};
// each request leaves one log line; the guard hears when an answer is out.
void prepareServer(httplib::Server &server, ConnectionGuard &guard, int workers);

} // namespace http
