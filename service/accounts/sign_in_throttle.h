#pragma once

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
};

// Slows down password guessing, per user name (in any letter case) and per client address.
// Safe to use from several threads.
class SignInThrottle final {
public:
    explicit SignInThrottle(const Clock &clock, SignInLimits limits = {});

    // How long sign-ins for this name from this address must wait; none when they may go ahead.
    [[nodiscard]] std::optional<std::int64_t> lockedForMs(
        std::string_view username, std::string_view address);
    void failed(std::string_view username, std::string_view address);
    // A successful sign-in clears the name's failures; the address keeps its count.
    void succeeded(std::string_view username);

private:
    struct Failures {
        int count = 0;
        std::int64_t lastMs = 0;
        std::int64_t lockedUntilMs = 0;
    };
    using Ledger = std::map<std::string, Failures, std::less<>>;

    void count(Ledger &ledger, const std::string &key, int free, std::int64_t now);
    void forgetQuiet(Ledger &ledger, std::int64_t now);

    const Clock &m_clock;
    const SignInLimits m_limits;
    std::mutex m_mutex;
    Ledger m_names;
    Ledger m_addresses;
};
