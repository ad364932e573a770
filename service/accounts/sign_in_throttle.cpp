/*
 * Slows down password guessing by counting failed sign-ins per name and per address, and locking
 * either for a doubling time once its free failures are used up. A caller first asks attempt(): a
 * number is the milliseconds to wait, while an empty result registers the attempt as being checked
 * in both ledgers. It must then report exactly one of failed(), succeeded() or withdrawn() with
 * the same name and address, which takes the mark away and wakes the attempts waiting for a
 * decision. One mutex guards both ledgers.
 */
#include "service/accounts/sign_in_throttle.h"

#include "service/core/clock.h"

#include <algorithm>

namespace {

// Entries are pruned only when there are this many, so a flood of made-up names costs memory
// in proportion to how fast the address may fail, no more.
constexpr std::size_t pruneAbove = 4096;

// "Anna" and "anna" share one count, so varying the letter case gains no extra tries. Only ASCII
// letters are folded; other bytes stay as they are.
std::string nameKey(std::string_view username)
{
    std::string key(username);
    std::transform(key.begin(), key.end(), key.begin(),
        [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return key;
}

} // namespace

SignInThrottle::SignInThrottle(const Clock &clock, SignInLimits limits)
    : m_clock(clock)
    , m_limits(limits)
{
}

// The later of the two locks, or 0 when neither key is known. The caller holds the mutex.
std::int64_t SignInThrottle::lockedUntil(const std::string &name, const std::string &address)
{
    std::int64_t until = 0;
    for (const auto &[ledger, key] :
        { std::pair { &m_names, &name }, std::pair { &m_addresses, &address } }) {
        const auto found = ledger->find(*key);
        if (found != ledger->end())
            until = std::max(until, found->second.lockedUntilMs);
    }
    return until;
}

bool SignInThrottle::mayGoAhead(const std::string &name, const std::string &address)
{
    // Alone, an attempt always goes ahead (the lock decides); beside others, only while all of
    // them failing would still not lock before it.
    const auto room = [](const Ledger &ledger, const std::string &key, int free) {
        const auto found = ledger.find(key);
        // With 5 free failures, 3 counted and 2 being checked, another may start: if both fail the
        // count is 5, which does not lock yet. With 3 being checked it has to wait.
        return found == ledger.end() || found->second.checking == 0
            || found->second.count + found->second.checking <= free;
    };
    return room(m_names, name, m_limits.freeNameFailures)
        && room(m_addresses, address, m_limits.freeAddressFailures);
}

std::optional<std::int64_t> SignInThrottle::attempt(std::string_view username, std::string_view address)
{
    const std::string name = nameKey(username);
    const std::string from(address);
    std::unique_lock lock(m_mutex);
    // Fixed once before the loop, so being woken repeatedly does not lengthen the wait.
    const auto deadline = std::chrono::steady_clock::now() + m_limits.longestWait;
    for (;;) {
        const std::int64_t now = m_clock.nowMs();
        const std::int64_t until = lockedUntil(name, from);
        if (until > now)
            return until - now;
        if (mayGoAhead(name, from))
            break;
        // Still undecided after the longest wait: as good as locked, for a second.
        if (m_settled.wait_until(lock, deadline) == std::cv_status::timeout && !mayGoAhead(name, from))
            return m_limits.firstLockMs;
    }
    // Read afresh, since the loop may have waited.
    const std::int64_t now = m_clock.nowMs();
    for (Ledger *ledger : { &m_names, &m_addresses }) {
        if (ledger->size() >= pruneAbove)
            forgetQuiet(*ledger, now);
    }
    // Marked under the same lock as the check above, so the next attempt already counts this one.
    ++m_names[name].checking;
    ++m_addresses[from].checking;
    return std::nullopt;
}

void SignInThrottle::settle(std::string_view username, std::string_view address, Outcome outcome)
{
    const std::int64_t now = m_clock.nowMs();
    const std::string name = nameKey(username);
    const std::string from(address);
    {
        std::lock_guard lock(m_mutex);
        Failures &nameFailures = m_names[name];
        --nameFailures.checking;
        --m_addresses[from].checking;
        if (outcome == Outcome::Failed) {
            count(m_names, name, m_limits.freeNameFailures, now);
            count(m_addresses, from, m_limits.freeAddressFailures, now);
        } else if (outcome == Outcome::Succeeded) {
            // Only the name's failures are cleared; the address keeps its own, so one good sign-in
            // does not excuse guesses at other names. `checking` is carried over because other
            // attempts still have to settle.
            nameFailures = Failures { 0, nameFailures.checking, 0, 0 };
        }
    }
    m_settled.notify_all();
}

void SignInThrottle::failed(std::string_view username, std::string_view address)
{
    settle(username, address, Outcome::Failed);
}

void SignInThrottle::succeeded(std::string_view username, std::string_view address)
{
    settle(username, address, Outcome::Succeeded);
}

// For an attempt that ended without a verdict on the password: it frees its place and counts
// neither way.
void SignInThrottle::withdrawn(std::string_view username, std::string_view address)
{
    settle(username, address, Outcome::Withdrawn);
}

void SignInThrottle::count(Ledger &ledger, const std::string &key, int free, std::int64_t now)
{
    Failures &failures = ledger[key];
    // A long enough pause since the last failure starts the count again from zero, but attempts
    // still being checked stay registered.
    if (now - failures.lastMs >= m_limits.forgetAfterMs)
        failures = Failures { 0, failures.checking, 0, 0 };
    failures.lastMs = now;
    // With 5 free failures the sixth gives 1 and locks for `firstLockMs`, the seventh twice that,
    // the eighth four times.
    const int beyond = ++failures.count - free;
    if (beyond <= 0)
        return;
    // Doubling stops at the longest lock; the shift stays far from overflowing.
    const std::int64_t lockMs
        = std::min(m_limits.longestLockMs, m_limits.firstLockMs << std::min(beyond - 1, 30));
    failures.lockedUntilMs = now + lockMs;
}

void SignInThrottle::forgetQuiet(Ledger &ledger, std::int64_t now)
{
    std::erase_if(ledger, [&](const auto &entry) {
        // An entry with an attempt in progress must stay: settle() would otherwise create a new
        // one and take its `checking` below zero.
        return entry.second.checking == 0 && now - entry.second.lastMs >= m_limits.forgetAfterMs
            && entry.second.lockedUntilMs <= now;
    });
}
