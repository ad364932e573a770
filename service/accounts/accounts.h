#pragma once

#include "service/accounts/hash_gate.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Clock;
class Database;

// An account as stored; limits in fen, null meaning no limit.
struct User final {
    std::string id;
    std::string username;
    std::string role; // "member" or "admin"
    bool enabled = true;
    std::string quotaMode; // "periodic", or the old cumulative mode
    std::optional<std::int64_t> dailyLimitFen;
    std::optional<std::int64_t> monthlyLimitFen;
    std::int64_t limitFen = 0; // the old cumulative allowance, kept on record
};

// What an administrator decides for an account: limits in fen, null meaning no limit, 0 a pause.
struct MemberTerms final {
    bool enabled = true;
    std::optional<std::int64_t> dailyLimitFen;
    std::optional<std::int64_t> monthlyLimitFen;
    std::int64_t limitFen = 0; // the old cumulative allowance, kept on record
};

// A change an administrator makes to an account; setting terms switches it to day and month limits.
struct MemberChange final {
    std::string id;
    std::optional<std::string> password; // a new password, or keep the old one
    std::optional<std::string> role; // "member" or "admin", or keep the role
    MemberTerms terms;
};

struct Session final {
    User user;
    std::string tokenHash;
};

struct SignIn final {
    std::string token; // handed out once; only its SHA-256 is stored
    std::int64_t expires = 0;
    User user;
};

// Users, password checks and bearer sessions. Failures are ServiceFailures.
class Accounts final {
public:
    Accounts(Database &database, const Clock &clock, std::chrono::seconds tokenLifetime);

    // The new user's id. 400 for a bad name, role or password; 409 for a name in use, in any letter case.
    [[nodiscard]] std::string createUser(const std::string &username, const std::string &role,
        const std::string &password, const MemberTerms &terms = {});
    // Every account, oldest first.
    [[nodiscard]] std::vector<User> users();
    [[nodiscard]] std::optional<User> user(const std::string &id);
    // The changed account. 404 for an unknown id; 400 for a short password or when an administrator
    // would disable or demote their own account. A new password ends the account's sessions.
    User changeMember(const User &administrator, const MemberChange &change);
    // 403 when `current` is wrong; 400 for a new password under 10 characters or equal to the old one.
    // The user's other sessions end; this one stays, so the app can sign out with it.
    void changeOwnPassword(const Session &session, const std::string &current, const std::string &password);
    // The set-password command: 404 for an unknown name, 400 for a short password. Every session of
    // the account ends.
    void setPassword(const std::string &username, const std::string &password);
    // 401 with one text for an unknown name and a wrong password; 403 for a disabled account.
    [[nodiscard]] SignIn signIn(const std::string &username, const std::string &password);
    // 401 when the token is missing, unknown or expired; the account may be disabled.
    [[nodiscard]] Session session(std::string_view token);
    // session(), and 403 for a disabled account.
    [[nodiscard]] Session activeSession(std::string_view token);
    void signOut(const Session &session);

private:
    Database &m_database;
    const Clock &m_clock;
    std::chrono::seconds m_tokenLifetime;
    HashGate m_hashes;
};

namespace accountRules {
inline constexpr std::size_t minimumPasswordLength = 8; // set by an administrator
inline constexpr std::size_t minimumOwnPasswordLength = 10; // chosen by the user
// 3 to 32 ASCII letters and digits.
[[nodiscard]] bool validUsername(std::string_view username);
} // namespace accountRules
