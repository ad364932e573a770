// "/api/books/35" and "/api/books/36": the textbooks as PDF, for signed-in users only.
#include "accounts.h"
#include "http_json.h"
#include "routes.h"
#include "service_failure.h"
#include "textbooks.h"

void addBookRoutes(httplib::Server &server, ServiceContext &context)
{
    server.Get(
        R"(/api/books/([^/]+))", [&context](const httplib::Request &request, httplib::Response &response) {
            static_cast<void>(context.accounts.activeSession(http::bearerToken(request)));
            const std::string *document = context.books.pdf(request.matches[1].str());
            if (!document)
                throw ServiceFailure(404, "没有这本教材");
            // The books are for signed-in learners: nothing on the way may keep a copy.
            response.set_header("Cache-Control", "private, no-store");
            response.set_content(*document, "application/pdf");
        });
}
