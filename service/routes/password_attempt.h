#pragma once

#include <httplib.h>

#include <functional>
#include <string>

class SignInThrottle;

// One guess at a user's password, whether signing in or confirming the current one before a
// change: both meet the same throttle, so a stolen session cannot guess faster than a sign-in.
// While the name or address is locked: 429 with Retry-After, and `check` does not run. Otherwise
// the attempt fails when `check` fails with `wrongStatus`, succeeds when it returns, and does
// not count when it fails otherwise.
void passwordAttempt(SignInThrottle &throttle, const std::string &username, const httplib::Request &request,
    httplib::Response &response, int wrongStatus, const std::function<void()> &check);
