#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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
    Accounts(Database &database, std::chrono::seconds tokenLifetime);

    // The new user's id. 400 for a bad name, role or password; 409 for a name in use.
    [[nodiscard]] std::string createUser(
        const std::string &username, const std::string &role, const std::string &password);
    // 401 with one text for an unknown name and a wrong password; 403 for a disabled account.
    [[nodiscard]] SignIn signIn(const std::string &username, const std::string &password);
    // 401 when the token is missing, unknown or expired; the account may be disabled.
    [[nodiscard]] Session session(std::string_view token);
    // session(), and 403 for a disabled account.
    [[nodiscard]] Session activeSession(std::string_view token);
    void signOut(const Session &session);

private:
    Database &m_database;
    std::chrono::seconds m_tokenLifetime;
};

namespace accountRules {
inline constexpr std::size_t minimumPasswordLength = 8;
// 3 to 32 ASCII letters and digits.
[[nodiscard]] bool validUsername(std::string_view username);
} // namespace accountRules
