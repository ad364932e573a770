/*
 * Meters requests per user in the usage_records table and refuses new ones once an allowance is
 * spent. A record begins as a reservation in pending_micros and ends as a settled amount in
 * estimated_micros. Occupancy adds both columns, so a reservation weighs on the limits from the
 * moment it is inserted. Limits are kept in fen while usage is in micro-yuan, so they are
 * converted only when compared.
 */
#include "service/accounts/usage.h"

#include "service/accounts/accounts.h"
#include "service/core/clock.h"
#include "service/core/service_failure.h"
#include "service/store/database.h"

#include <optional>

namespace {

// One yuan is 100 fen or 1,000,000 micro-yuan, hence 10,000 micro-yuan to the fen.
constexpr std::int64_t microsPerFen = 10000;

Occupancy readOccupancy(Database &db, const std::string &userId, std::int64_t now)
{
    // One scan yields all three sums. A record belongs to the day and month it was created in,
    // even if it settles later. SUM over no rows is NULL, so the outer COALESCE turns a user
    // without records into zeros.
    Statement row
        = db.query("SELECT "
                   "COALESCE(SUM(CASE WHEN created >= ?2 THEN amount END), 0), "
                   "COALESCE(SUM(CASE WHEN created >= ?3 THEN amount END), 0), "
                   "COALESCE(SUM(amount), 0) "
                   "FROM (SELECT created, COALESCE(estimated_micros, 0) + COALESCE(pending_micros, 0) "
                   "AS amount FROM usage_records WHERE user_id = ?1)",
            userId, serviceClock::beijingDayStart(now), serviceClock::beijingMonthStart(now));
    if (!row.next())
        return {};
    return Occupancy { row.integer(0), row.integer(1), row.integer(2) };
}

bool usedUp(const std::optional<std::int64_t> &limitFen, std::int64_t occupiedMicros)
{
    // No limit means never used up. Reaching the limit exactly counts: with 500 fen, 4,999,999
    // micros still pass and 5,000,000 do not.
    return limitFen && occupiedMicros >= *limitFen * microsPerFen;
}

// A request is admitted while some allowance is left; a limit of 0 pauses the account.
void checkAllowance(Database &db, const std::string &userId, std::int64_t now)
{
    Statement limits = db.query("SELECT daily_limit_fen, monthly_limit_fen FROM users WHERE id = ?1", userId);
    if (!limits.next())
        throw ServiceFailure(401, "登录已过期，请重新登录");
    const std::optional<std::int64_t> daily = limits.optionalInteger(0);
    const std::optional<std::int64_t> monthly = limits.optionalInteger(1);
    // An empty optional does not equal 0, so an account without limits is not taken for a paused
    // one.
    if (daily == 0 || monthly == 0)
        throw ServiceFailure(429, "账号使用额度已暂停，请联系管理员");
    const Occupancy occupied = readOccupancy(db, userId, now);
    // The month is tested first: when both are used up, advice to come back tomorrow would
    // mislead.
    if (usedUp(monthly, occupied.monthMicros))
        throw ServiceFailure(429, "本月使用额度已用完，请联系管理员");
    if (usedUp(daily, occupied.dayMicros))
        throw ServiceFailure(429, "今日使用额度已用完，请明天再试或联系管理员");
}

} // namespace

UsageLedger::UsageLedger(Database &database, const Clock &clock)
    : m_database(database)
    , m_clock(clock)
{
}

std::int64_t UsageLedger::begin(
    const User &user, std::string_view kind, std::string_view requestId, std::int64_t reserveMicros)
{
    // Checking and reserving in one transaction keeps parallel requests from slipping past a limit together.
    return m_database.transaction([&](Database &db) {
        // The same instant serves the check and the created column, so a request is charged to the
        // day it was checked against.
        const std::int64_t now = m_clock.nowMs();
        checkAllowance(db, user.id, now);
        Statement inserted
            = db.query("INSERT INTO usage_records (user_id, request_id, kind, state, created, "
                       "estimated_micros, pending_micros) VALUES (?1, ?2, ?3, 'running', ?4, 0, ?5) "
                       "RETURNING id",
                user.id, requestId, kind, now, reserveMicros);
        if (!inserted.next())
            throw std::runtime_error("usage record was not stored");
        const std::int64_t id = inserted.integer(0);
        while (inserted.next()) { }
        return id;
    });
}

void UsageLedger::finish(std::int64_t record, std::string_view state, std::int64_t estimatedMicros)
{
    m_database.transaction([&](Database &db) {
        // Overwrites by id whatever the state, so settling again replaces the estimate instead of
        // adding to it.
        db.run("UPDATE usage_records SET state = ?2, estimated_micros = ?3, pending_micros = 0 WHERE id = ?1",
            record, state, estimatedMicros);
    });
}

void UsageLedger::settleLeftovers()
{
    m_database.transaction([](Database &db) {
        // SQL reads the old column values throughout SET, so the reservation is added before it is
        // zeroed: 0 settled and 50,000 pending become 50,000 and 0.
        db.run("UPDATE usage_records SET state = 'interrupted', estimated_micros = "
               "COALESCE(estimated_micros, 0) + COALESCE(pending_micros, 0), pending_micros = 0 "
               "WHERE state = 'running'");
    });
}

Occupancy UsageLedger::occupancy(const std::string &userId)
{
    return m_database.transaction([&](Database &db) { return readOccupancy(db, userId, m_clock.nowMs()); });
}

BillPage UsageLedger::bill(const std::string &userId, std::int64_t page, std::int64_t pageSize)
{
    // One transaction keeps the totals and the page consistent with each other.
    return m_database.transaction([&](Database &db) {
        BillPage bill;
        Statement totals
            = db.query("SELECT COALESCE(SUM(estimated_micros), 0), COALESCE(SUM(pending_micros), 0), "
                       "COUNT(*) FROM usage_records WHERE user_id = ?1",
                userId);
        if (totals.next())
            bill = BillPage { totals.integer(0), totals.integer(1), totals.integer(2), {} };
        // The id breaks ties between equal creation times, so pages neither repeat nor skip
        // records. Page 2 of 20 skips 40.
        Statement rows
            = db.query("SELECT id, request_id, kind, state, created, COALESCE(estimated_micros, 0), "
                       "COALESCE(pending_micros, 0) FROM usage_records WHERE user_id = ?1 "
                       "ORDER BY created DESC, id DESC LIMIT ?2 OFFSET ?3",
                userId, pageSize, page * pageSize);
        while (rows.next())
            bill.items.push_back(UsageItem { rows.integer(0), rows.text(1), rows.text(2), rows.text(3),
                rows.integer(4), rows.integer(5), rows.integer(6) });
        return bill;
    });
}

std::int64_t estimateMicros(std::string_view kind, std::size_t inputCharacters, std::size_t outputCharacters)
{
    // A rough price per character: lessons read the retrieved excerpts and think longer.
    const std::int64_t perInput = kind == "thought" ? 4 : 2;
    // For 1,000 characters read and 500 written, a "thought" costs 4,000 + 6,000 = 10,000 micros,
    // one fen; other kinds cost 5,000.
    const std::int64_t perOutput = kind == "thought" ? 12 : 6;
    return perInput * static_cast<std::int64_t>(inputCharacters)
        + perOutput * static_cast<std::int64_t>(outputCharacters);
}
