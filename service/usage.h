#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class Database;
struct User;

// Usage counted against a user's allowances, in micro-yuan: settled estimates plus open reservations.
struct Occupancy final {
    std::int64_t dayMicros = 0; // this Beijing day
    std::int64_t monthMicros = 0; // this Beijing month
    std::int64_t totalMicros = 0; // all time
};

// One record per metered request, in the shape the bill lists them.
class UsageLedger final {
public:
    explicit UsageLedger(Database &database);

    // Refuses with 429 when an allowance is paused or used up; otherwise records a
    // "running" request that reserves `reserveMicros` until it is settled. Returns the record id.
    [[nodiscard]] std::int64_t begin(
        const User &user, std::string_view kind, std::string_view requestId, std::int64_t reserveMicros);
    // Settles a record ("completed", "failed" or "interrupted"); nothing stays reserved.
    void finish(std::int64_t record, std::string_view state, std::int64_t estimatedMicros);
    [[nodiscard]] Occupancy occupancy(const std::string &userId);

private:
    Database &m_database;
};

// Estimated usage of a teaching answer from the text it read and wrote.
[[nodiscard]] std::int64_t estimateMicros(
    std::string_view kind, std::size_t inputCharacters, std::size_t outputCharacters);
