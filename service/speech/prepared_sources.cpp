/*
 * Keeps one queue of prepared answers per user, which keep() appends to and part() reads by id.
 * Both work under the same mutex and first drop the calling user's expired entries, so cleaning up
 * needs no timer, and an idle user's entries stay until that user's next call. part() returns a
 * copy, so the text remains valid after its source is dropped.
 */
#include "service/speech/prepared_sources.h"

#include "service/core/clock.h"
#include "service/core/crypto.h"
#include "service/core/service_failure.h"

#include <algorithm>

PreparedSources::PreparedSources(
    const Clock &clock, std::chrono::milliseconds lifetime, std::size_t keptPerUser)
    : m_clock(clock)
    , m_lifetime(lifetime)
    , m_keptPerUser(keptPerUser)
{
}

void PreparedSources::dropExpired(UserSources &sources, std::int64_t now) const
{
    // Stops at the first entry still fresh, which relies on the queue being oldest first. An entry
    // whose age equals the lifetime has expired.
    while (!sources.empty() && now - sources.front().keptMs >= m_lifetime.count())
        sources.pop_front();
}

std::string PreparedSources::keep(const std::string &userId, std::vector<std::string> parts)
{
    Source source { crypto::newToken(), m_clock.nowMs(), std::move(parts) };
    // Copied now because `source` is moved into the queue below.
    std::string id = source.id;
    const std::lock_guard lock(m_lock);
    UserSources &sources = m_sources[userId];
    dropExpired(sources, source.keptMs);
    sources.push_back(std::move(source));
    // Runs after the new source is added, so a limit of 0 would drop that one too.
    while (sources.size() > m_keptPerUser)
        sources.pop_front();
    return id;
}

std::string PreparedSources::part(const std::string &userId, const std::string &sourceId, std::int64_t index)
{
    const std::lock_guard lock(m_lock);
    const auto user = m_sources.find(userId);
    if (user != m_sources.end()) {
        dropExpired(user->second, m_clock.nowMs());
        const auto source = std::find_if(user->second.begin(), user->second.end(),
            [&sourceId](const Source &kept) { return kept.id == sourceId; });
        if (source != user->second.end()) {
            if (index < 0 || static_cast<std::size_t>(index) >= source->parts.size())
                throw ServiceFailure(400, "朗读段落编号不正确");
            return source->parts[static_cast<std::size_t>(index)];
        }
    }
    // Reached for an unknown user, an unknown id and an expired source alike, so the reply doesn't
    // tell them apart.
    throw ServiceFailure(400, "朗读内容已过期，请重新朗读");
}
