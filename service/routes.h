#pragma once

#include <httplib.h>

class Accounts;
class Corpus;
class UsageLedger;

// What route handlers share. Handlers run on several server threads at once; everything
// here is safe for that (the database serialises its own use, the corpus is read-only).
struct ServiceContext final {
    Accounts &accounts;
    UsageLedger &usage;
    const Corpus &corpus;
};

// Each group of endpoints registers itself; a new group adds one function here and one call in server.cpp.
void addAuthRoutes(httplib::Server &server, ServiceContext &context);
void addTeachRoutes(httplib::Server &server, ServiceContext &context);
