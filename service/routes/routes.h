#pragma once

#include <filesystem>

namespace http {
class Router;
}
class Accounts;
class Corpus;
class PreparedSources;
class Recogniser;
class SignInThrottle;
class Synthesiser;
class Textbooks;
class UsageLedger;

// What route handlers share. Handlers run on several server threads at once; everything
// here is safe for that (the database and the speech engines serialise their own use, the corpus
// is read-only).
struct ServiceContext final {
    Accounts &accounts;
    SignInThrottle &signIns;
    UsageLedger &usage;
    const Corpus &corpus;
    Textbooks &books; // makes each book once, on first request
    PreparedSources &speechSources; // answers prepared for reading aloud
    Synthesiser &synthesiser;
    Recogniser &recogniser;
    bool lessonDelay = true; // lessons take a moment, as a real teacher's would
    std::filesystem::path releases = {}; // what publish-release left for the update routes
};

// Each group of endpoints registers itself; a new group adds one function here and one call in
// the serve command.
void addAuthRoutes(http::Router &router, ServiceContext &context);
void addTeachRoutes(http::Router &router, ServiceContext &context);
void addAccountRoutes(http::Router &router, ServiceContext &context);
void addAdminRoutes(http::Router &router, ServiceContext &context);
void addBookRoutes(http::Router &router, ServiceContext &context);
void addSpeechRoutes(http::Router &router, ServiceContext &context);
void addUpdateRoutes(http::Router &router, ServiceContext &context);
