// "/api/books/35" and "/api/books/36": the textbooks as PDF, for signed-in users only.
#include "service/accounts/accounts.h"
#include "service/core/service_failure.h"
#include "service/http/json_body.h"
#include "service/http/router.h"
#include "service/routes/routes.h"
#include "service/teaching/textbooks.h"

void addBookRoutes(http::Router &router, ServiceContext &context)
{
    router.get(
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
