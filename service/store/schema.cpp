/*
 * Brings a database file up to the current layout by running the steps it has not had yet. The
 * file's user_version is the count of steps done, and the step's script sets it, so the loop does
 * not write it. Version check and steps share one transaction, so a failing step leaves the file's
 * layout as it was.
 */
#include "service/store/schema.h"

#include "service/store/database.h"

#include <array>
#include <stdexcept>
#include <string_view>

namespace schema {

namespace {

// Step N sets user_version to N. Append new steps; never change an applied one.
// Money: limits in fen (null = no limit), usage in micro-yuan. Times: ms since 1970 UTC.
constexpr std::array<std::string_view, 1> steps = {
    R"sql(
CREATE TABLE users (
    id TEXT PRIMARY KEY,
    username TEXT NOT NULL UNIQUE,
    role TEXT NOT NULL CHECK (role IN ('member', 'admin')),
    enabled INTEGER NOT NULL DEFAULT 1,
    password_hash TEXT NOT NULL,
    quota_mode TEXT NOT NULL DEFAULT 'periodic',
    daily_limit_fen INTEGER,
    monthly_limit_fen INTEGER,
    limit_fen INTEGER NOT NULL DEFAULT 0,
    created INTEGER NOT NULL
);
CREATE TABLE sessions (
    token_hash TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    created INTEGER NOT NULL,
    expires INTEGER NOT NULL
);
CREATE INDEX sessions_by_user ON sessions(user_id);
CREATE TABLE usage_records (
    id INTEGER PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    request_id TEXT NOT NULL,
    kind TEXT NOT NULL,
    state TEXT NOT NULL,
    created INTEGER NOT NULL,
    estimated_micros INTEGER,
    pending_micros INTEGER
);
CREATE INDEX usage_by_user_time ON usage_records(user_id, created);
PRAGMA user_version = 1;
)sql",
};

} // namespace

void migrate(Database &database)
{
    // BEGIN IMMEDIATE takes the write lock before the version is read, so two processes opening
    // the same file cannot both run a step. Scripts must not begin or commit a transaction of
    // their own.
    database.transaction([](Database &db) {
        const auto applied = [&db] {
            Statement version = db.query("PRAGMA user_version");
            return static_cast<std::size_t>(version.next() ? version.integer(0) : 0);
        }();
        if (applied > steps.size())
            throw std::runtime_error("the database was written by a newer version of this service");
        // A new file reads 0 and runs steps[0]; at 1 the loop has nothing to do.
        for (std::size_t step = applied; step < steps.size(); ++step)
            db.execute(steps[step]);
    });
}

} // namespace schema
