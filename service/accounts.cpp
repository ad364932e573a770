/*
 * Creates accounts, checks passwords and keeps bearer sessions in the users and sessions tables. A
 * successful sign-in hands the caller a random token and stores its hash; later requests present
 * the token, which is hashed again to find the session row and its user. Hashing of passwords and
 * tokens on the way in happens before a transaction opens, and refusals are thrown as
 * ServiceFailure with an HTTP-style status.
 */
#include "accounts.h"

#include "clock.h"
#include "crypto.h"
#include "database.h"
#include "service_failure.h"
#include "text.h"

#include <algorithm>

namespace {

const std::string wrongCredentials = "用户名或密码不正确";
const std::string sessionExpired = "登录已过期，请重新登录";
const std::string accountDisabled = "账号已停用";

// Columns 0 to 7 of every user query, in this order.
User readUser(const Statement &row)
{
    // Callers may select a ninth column for themselves: column 8 is the password hash in signIn
    // and the expiry in session.
    return User { row.text(0), row.text(1), row.text(2), row.integer(3) != 0, row.text(4),
        row.optionalInteger(5), row.optionalInteger(6), row.integer(7) };
}

// Checking a wrong name costs as much as checking a wrong password, so timing
// does not tell which names exist.
const std::string &decoyHash()
{
    // Made once, on the first unknown name, from a random token that is then dropped.
    static const std::string hash = crypto::hashPassword(crypto::newToken());
    return hash;
}

void requireEnabled(const User &user)
{
    if (!user.enabled)
        throw ServiceFailure(403, accountDisabled);
}

} // namespace

namespace accountRules {

// Explicit ranges keep the test independent of the locale and refuse every non-ASCII byte, so the
// byte count equals the character count: "ab1" passes, "ab" and "ab_1" do not.
bool validUsername(std::string_view username)
{
    return username.size() >= 3 && username.size() <= 32
        && std::all_of(username.begin(), username.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

} // namespace accountRules

Accounts::Accounts(Database &database, std::chrono::seconds tokenLifetime)
    : m_database(database)
    , m_tokenLifetime(tokenLifetime)
{
}

std::string Accounts::createUser(
    const std::string &username, const std::string &role, const std::string &password)
{
    if (!accountRules::validUsername(username))
        throw ServiceFailure(400, "会员账号需为3至32位英文字母或数字");
    if (role != "member" && role != "admin")
        throw ServiceFailure(400, "账号角色不正确");
    if (text::length(password) < accountRules::minimumPasswordLength)
        throw ServiceFailure(400, "密码至少需要8个字符");
    // Hashed ahead of the transaction, so the cost is paid even when the name turns out to be
    // taken.
    const std::string hash = crypto::hashPassword(password);
    const std::string id = crypto::newUuid();
    // The lookup and the insert share one transaction, and the throw leaves before the insert is
    // reached.
    m_database.transaction([&](Database &db) {
        if (db.query("SELECT 1 FROM users WHERE username = ?1", username).next())
            throw ServiceFailure(409, "该账号已存在");
        // The quota mode and limits are not listed, so a new user gets the column defaults of the
        // table.
        db.run("INSERT INTO users (id, username, role, enabled, password_hash, created) VALUES (?1, ?2, ?3, "
               "1, ?4, ?5)",
            id, username, role, hash, serviceClock::nowMs());
    });
    return id;
}

SignIn Accounts::signIn(const std::string &username, const std::string &password)
{
    struct Candidate {
        User user;
        std::string hash;
    };
    const auto candidate = m_database.transaction([&](Database &db) -> std::optional<Candidate> {
        Statement row
            = db.query("SELECT id, username, role, enabled, quota_mode, daily_limit_fen, monthly_limit_fen, "
                       "limit_fen, password_hash FROM users WHERE username = ?1",
                username);
        if (!row.next())
            return std::nullopt;
        return Candidate { readUser(row), row.text(8) };
    });
    // The slow hash runs outside the database lock.
    const bool matches = crypto::verifyPassword(candidate ? candidate->hash : decoyHash(), password);
    // The candidate test is needed beside the match, since a decoy check has no user to sign in.
    if (!candidate || !matches)
        throw ServiceFailure(401, wrongCredentials);
    // Comes after the password check, so only someone with the right password learns that the
    // account is disabled.
    requireEnabled(candidate->user);

    SignIn result { crypto::newToken(), 0, candidate->user };
    const std::int64_t now = serviceClock::nowMs();
    // Milliseconds, like the clock: a lifetime of 3600 seconds adds 3,600,000 to now.
    result.expires = now + std::chrono::duration_cast<std::chrono::milliseconds>(m_tokenLifetime).count();
    m_database.transaction([&](Database &db) {
        // Each sign-in clears the expired sessions of all users; the user's other live sessions
        // stay.
        db.run("DELETE FROM sessions WHERE expires <= ?1", now);
        db.run("INSERT INTO sessions (token_hash, user_id, created, expires) VALUES (?1, ?2, ?3, ?4)",
            crypto::sha256Hex(result.token), result.user.id, now, result.expires);
    });
    return result;
}

Session Accounts::session(std::string_view token)
{
    if (token.empty())
        throw ServiceFailure(401, sessionExpired);
    const std::string tokenHash = crypto::sha256Hex(token);
    const auto user = m_database.transaction([&](Database &db) -> std::optional<User> {
        Statement row
            = db.query("SELECT u.id, u.username, u.role, u.enabled, u.quota_mode, u.daily_limit_fen, "
                       "u.monthly_limit_fen, u.limit_fen, s.expires FROM sessions s "
                       "JOIN users u ON u.id = s.user_id WHERE s.token_hash = ?1",
                tokenHash);
        if (!row.next())
            return std::nullopt;
        // A session ends at the very millisecond of its expiry, matching the `expires <= now`
        // cleanup in signIn.
        if (row.integer(8) > serviceClock::nowMs())
            return readUser(row);
        // Returns empty instead of throwing here, so the transaction ends normally with the delete
        // in it; the 401 follows outside.
        db.run("DELETE FROM sessions WHERE token_hash = ?1", tokenHash);
        return std::nullopt;
    });
    if (!user)
        throw ServiceFailure(401, sessionExpired);
    return Session { *user, tokenHash };
}

Session Accounts::activeSession(std::string_view token)
{
    Session result = session(token);
    requireEnabled(result.user);
    return result;
}

// Ends just this session, found by the hash it carries; repeating the call deletes nothing more.
void Accounts::signOut(const Session &session)
{
    m_database.transaction(
        [&](Database &db) { db.run("DELETE FROM sessions WHERE token_hash = ?1", session.tokenHash); });
}
