#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class Clock;

// When failed sign-ins start to cost time. Each failure past the free ones locks the name (or
// the address) for twice as long as the one before, from `firstLockMs` up to `longestLockMs`.
// A name or address that has not failed for `forgetAfterMs` starts afresh.
struct SignInLimits final {
    int freeNameFailures = 5; // a learner mistyping a few times is never slowed down
    int freeAddressFailures = 20; // every learner of the machine signs in from 127.0.0.1
    std::int64_t firstLockMs = 1000;
    std::int64_t longestLockMs = 5 * 60 * 1000;
    std::int64_t forgetAfterMs = 15 * 60 * 1000;
    // How long an attempt waits for those before it to be decided.
    std::chrono::milliseconds longestWait { 10000 };
};

// Slows down password guessing, per user name (in any letter case) and per client address.
// Attempts are counted while their slow password check runs: one goes ahead only while the
// failures so far and the attempts still being checked could not yet have locked its name or
// address; otherwise it waits for them. So guesses sent at once meet the lock as guesses sent
// one after another would, and a class signing in together waits a moment, never a lock.
// Safe to use from several threads.
class SignInThrottle final {
public:
    explicit SignInThrottle(const Clock &clock, SignInLimits limits = {});

    // Before checking a password: how long attempts for this name from this address must wait,
    // or none when this one may go ahead. One that goes ahead must be settled with exactly one
    // of failed(), succeeded() or withdrawn().
    [[nodiscard]] std::optional<std::int64_t> attempt(std::string_view username, std::string_view address);
    void failed(std::string_view username, std::string_view address);
    // Clears the name's failures; the address keeps its count.
    void succeeded(std::string_view username, std::string_view address);
    // The password was not checked after all.
    void withdrawn(std::string_view username, std::string_view address);

private:
    struct Failures {
        int count = 0;
        int checking = 0; // attempts going ahead whose password is being checked
        std::int64_t lastMs = 0;
        std::int64_t lockedUntilMs = 0;
    };
    using Ledger = std::map<std::string, Failures, std::less<>>;

    // With m_mutex held.
    [[nodiscard]] std::int64_t lockedUntil(const std::string &name, const std::string &address);
    [[nodiscard]] bool mayGoAhead(const std::string &name, const std::string &address);
    enum class Outcome { Failed, Succeeded, Withdrawn };
    void settle(std::string_view username, std::string_view address, Outcome outcome);
    void count(Ledger &ledger, const std::string &key, int free, std::int64_t now);
    void forgetQuiet(Ledger &ledger, std::int64_t now);

    const Clock &m_clock;
    const SignInLimits m_limits;
    std::mutex m_mutex;
    std::condition_variable m_settled;
    Ledger m_names;
    Ledger m_addresses;
};
