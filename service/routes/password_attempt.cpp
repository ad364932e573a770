/*
 * Brackets one password check with calls to the throttle: attempt decides whether the check may
 * run, and its outcome is then reported as failed, withdrawn or succeeded. A failure of the check
 * is reported first and then rethrown, so the caller still answers with it.
 */
#include "service/routes/password_attempt.h"

#include "service/accounts/sign_in_throttle.h"
#include "service/core/service_failure.h"

void passwordAttempt(SignInThrottle &throttle, const std::string &username, const httplib::Request &request,
    httplib::Response &response, int wrongStatus, const std::function<void()> &check)
{
    if (const std::optional<std::int64_t> waitMs = throttle.attempt(username, request.remote_addr)) {
        // Rounded up to whole seconds: 1001 ms gives 2, where 1 would bring the client back too
        // early.
        response.set_header("Retry-After", std::to_string((*waitMs + 999) / 1000));
        throw ServiceFailure(429, "登录尝试过多，请稍后再试");
    }
    try {
        check();
    } catch (const ServiceFailure &failure) {
        if (failure.status() == wrongStatus)
            throttle.failed(username, request.remote_addr);
        else
            throttle.withdrawn(username, request.remote_addr);
        throw;
    } catch (...) {
        throttle.withdrawn(username, request.remote_addr);
        throw;
    }
    throttle.succeeded(username, request.remote_addr);
}
