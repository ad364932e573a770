#pragma once

#include <httplib.h>

class Accounts;
class Corpus;
class Textbooks;
class UsageLedger;

// What route handlers share. Handlers run on several server threads at once; everything
// here is safe for that (the database serialises its own use, the corpus is read-only).
struct ServiceContext final {
    Accounts &accounts;
    UsageLedger &usage;
    const Corpus &corpus;
    Textbooks &books; // makes each book once, on first request
};

// Each group of endpoints registers itself; a new group adds one function here and one call in server.cpp.
void addAuthRoutes(httplib::Server &server, ServiceContext &context);
void addTeachRoutes(httplib::Server &server, ServiceContext &context);
void addAccountRoutes(httplib::Server &server, ServiceContext &context);
void addAdminRoutes(httplib::Server &server, ServiceContext &context);
void addBookRoutes(httplib::Server &server, ServiceContext &context);
