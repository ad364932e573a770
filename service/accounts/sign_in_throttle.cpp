/*
 * Counts failed sign-ins in two in-memory ledgers, by lowercased name and by address, and derives
 * from them how long the next try must wait. It does not block by itself: lockedForMs() reports
 * the wait, while failed() and succeeded() record outcomes. One mutex guards both ledgers, and
 * count() and forgetQuiet() rely on the caller holding it.
 */
#include "service/accounts/sign_in_throttle.h"

#include "service/core/clock.h"

#include <algorithm>

namespace {

// Entries are pruned only when there are this many, so a flood of made-up names costs memory
// in proportion to how fast the address may fail, no more.
constexpr std::size_t pruneAbove = 4096;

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

std::optional<std::int64_t> SignInThrottle::lockedForMs(std::string_view username, std::string_view address)
{
    const std::int64_t now = m_clock.nowMs();
    std::lock_guard lock(m_mutex);
    std::int64_t until = 0;
    for (const auto &[ledger, key] : { std::pair<Ledger *, std::string> { &m_names, nameKey(username) },
             std::pair<Ledger *, std::string> { &m_addresses, std::string(address) } }) {
        // find() adds no entry for a name that is merely asked about. The later of the two locks
        // decides.
        const auto found = ledger->find(key);
        if (found != ledger->end())
            until = std::max(until, found->second.lockedUntilMs);
    }
    return until > now ? std::optional<std::int64_t>(until - now) : std::nullopt;
}

void SignInThrottle::failed(std::string_view username, std::string_view address)
{
    const std::int64_t now = m_clock.nowMs();
    std::lock_guard lock(m_mutex);
    count(m_names, nameKey(username), m_limits.freeNameFailures, now);
    count(m_addresses, std::string(address), m_limits.freeAddressFailures, now);
}

void SignInThrottle::succeeded(std::string_view username)
{
    std::lock_guard lock(m_mutex);
    m_names.erase(nameKey(username));
}

void SignInThrottle::count(Ledger &ledger, const std::string &key, int free, std::int64_t now)
{
    if (ledger.size() >= pruneAbove)
        forgetQuiet(ledger, now);
    Failures &failures = ledger[key];
    if (now - failures.lastMs >= m_limits.forgetAfterMs)
        failures = Failures {};
    failures.lastMs = now;
    // With 5 free failures the fifth gives 0 and no lock, the sixth locks for 1 s, the seventh for
    // 2 s and the fourteenth for 256 s; the fifteenth would reach 512 s and is cut to 300 s.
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
    // An entry still under a lock stays even when it has been quiet long enough, since erasing it
    // would lift the lock.
    std::erase_if(ledger, [&](const auto &entry) {
        return now - entry.second.lastMs >= m_limits.forgetAfterMs && entry.second.lockedUntilMs <= now;
    });
}
