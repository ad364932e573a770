#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Clock;
class Database;
struct User;

// Usage counted against a user's allowances, in micro-yuan: settled estimates plus open reservations.
struct Occupancy final {
    std::int64_t dayMicros = 0; // this Beijing day
    std::int64_t monthMicros = 0; // this Beijing month
    std::int64_t totalMicros = 0; // all time
};

// One metered request as the bill lists it.
struct UsageItem final {
    std::int64_t id = 0;
    std::string requestId;
    std::string kind; // "quick", "thought", …
    std::string state; // "running", "completed", "failed" or "interrupted"
    std::int64_t created = 0;
    std::int64_t estimatedMicros = 0;
    std::int64_t pendingMicros = 0; // reserved while running
};

// One page of a user's bill, newest first, with totals over all of the user's records.
struct BillPage final {
    std::int64_t estimatedMicros = 0;
    std::int64_t pendingMicros = 0;
    std::int64_t total = 0; // records on all pages
    std::vector<UsageItem> items;
};

// One record per metered request, in the shape the bill lists them.
class UsageLedger final {
public:
    UsageLedger(Database &database, const Clock &clock);

    // Refuses with 429 when an allowance is paused or used up; otherwise records a
    // "running" request that reserves `reserveMicros` until it is settled. Returns the record id.
    [[nodiscard]] std::int64_t begin(
        const User &user, std::string_view kind, std::string_view requestId, std::int64_t reserveMicros);
    // Settles a record ("completed", "failed" or "interrupted"); nothing stays reserved.
    void finish(std::int64_t record, std::string_view state, std::int64_t estimatedMicros);
    // Settles the records that an earlier run of the service left "running": it ended with them, so
    // nothing will settle them later. Each becomes "interrupted" at what it reserved, since its
    // final usage was never learnt and unknown usage is not counted as nothing. Call before serving.
    void settleLeftovers();
    [[nodiscard]] Occupancy occupancy(const std::string &userId);
    // Page `page` (from 0) of `pageSize` records; past the last page the items are empty.
    [[nodiscard]] BillPage bill(const std::string &userId, std::int64_t page, std::int64_t pageSize);

private:
    Database &m_database;
    const Clock &m_clock;
};

// Estimated usage of a teaching answer from the text it read and wrote.
[[nodiscard]] std::int64_t estimateMicros(
    std::string_view kind, std::size_t inputCharacters, std::size_t outputCharacters);
