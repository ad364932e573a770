#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class Clock;

// Answers prepared for reading aloud, kept for a while under an opaque random id so that their
// parts can be asked for one by one. A source belongs to the user who prepared it; each user keeps
// a bounded number, the oldest dropped first. Safe to use from several threads.
class PreparedSources final {
public:
    PreparedSources(const Clock &clock, std::chrono::milliseconds lifetime, std::size_t keptPerUser);

    // The new source's id.
    [[nodiscard]] std::string keep(const std::string &userId, std::vector<std::string> parts);
    // Part `index` (from 0) of the user's source. 400 when the source is unknown, expired or
    // another user's, or the index is out of range.
    [[nodiscard]] std::string part(
        const std::string &userId, const std::string &sourceId, std::int64_t index);

private:
    struct Source final {
        std::string id;
        std::int64_t keptMs = 0;
        std::vector<std::string> parts;
    };
    // Oldest first.
    using UserSources = std::deque<Source>;

    void dropExpired(UserSources &sources, std::int64_t now) const;

    const Clock &m_clock;
    const std::chrono::milliseconds m_lifetime;
    const std::size_t m_keptPerUser;
    std::mutex m_lock;
    std::map<std::string, UserSources> m_sources; // by user id
};
