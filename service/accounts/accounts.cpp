/*
 * Creates and changes accounts, checks passwords and keeps bearer sessions, all in the `users` and
 * `sessions` tables. Password changes take a fixed order: cheap checks on the input, then the slow
 * hash through the shared HashGate with no transaction open, then a short transaction that writes
 * the result. A sign-in stores the hash of a fresh token; later calls hash the token they are
 * given and join its session to the user's current row, so a changed role or limit shows at once.
 * Refusals are thrown as ServiceFailures with a status and a text.
 */
#include "service/accounts/accounts.h"

#include "service/core/clock.h"
#include "service/core/crypto.h"
#include "service/core/service_failure.h"
#include "service/core/text.h"
#include "service/store/database.h"

#include <algorithm>

namespace {

const std::string wrongCredentials = "用户名或密码不正确";
const std::string sessionExpired = "登录已过期，请重新登录";
const std::string accountDisabled = "账号已停用";
const std::string shortPassword = "密码至少需要8个字符";
const std::string unknownMember = "会员不存在";
// Four hashes at 64 MiB each at most; a class signing in at once waits a moment each, not ten seconds.
constexpr std::ptrdiff_t hashesAtOnce = 4;
constexpr std::chrono::seconds longestHashWait { 10 };
// Limits above 100 000 yuan are surely typing mistakes.
constexpr std::int64_t highestLimitFen = 10'000'000;

// Followed by a WHERE or ORDER BY clause; readUser() reads its columns.
constexpr std::string_view selectUser = "SELECT id, username, role, enabled, quota_mode, daily_limit_fen, "
                                        "monthly_limit_fen, limit_fen FROM users ";

// Columns 0 to 7 of every user query, in this order.
User readUser(const Statement &row)
{
    // The order must match both the column list of the query and the field order of User. Queries
    // that need more columns append them from index 8, as signIn() and session() do.
    return User { row.text(0), row.text(1), row.text(2), row.integer(3) != 0, row.text(4),
        row.optionalInteger(5), row.optionalInteger(6), row.integer(7) };
}

// Checking a wrong name costs as much as checking a wrong password, so timing
// does not tell which names exist.
const std::string &decoyHash()
{
    // Made once, on first use, from a random token. Its only use is to be verified against:
    // signIn() refuses an unknown name whatever the result.
    static const std::string hash = crypto::hashPassword(crypto::newToken());
    return hash;
}

void requireEnabled(const User &user)
{
    if (!user.enabled)
        throw ServiceFailure(403, accountDisabled);
}

void requireRole(const std::string &role)
{
    if (role != "member" && role != "admin")
        throw ServiceFailure(400, "账号角色不正确");
}

void requireLength(const std::string &password, std::size_t minimum, const std::string &message)
{
    if (text::length(password) < minimum)
        throw ServiceFailure(400, message);
}

// Null and 0 both pass: null is no limit, 0 a limit of nothing. 10000000 fen is still accepted,
// 10000001 is refused.
void requireTerms(const MemberTerms &terms)
{
    const auto acceptable = [](const std::optional<std::int64_t> &fen) {
        return !fen || (*fen >= 0 && *fen <= highestLimitFen);
    };
    if (!acceptable(terms.dailyLimitFen) || !acceptable(terms.monthlyLimitFen))
        throw ServiceFailure(400, "每日和每月上限需为0至10000000分之间的整数，或不设上限");
    // The old allowance has a lower bound only; `highestLimitFen` does not apply to it.
    if (terms.limitFen < 0)
        throw ServiceFailure(400, "旧累计上限不能为负数");
}

std::optional<User> findUser(Database &db, const std::string &id)
{
    Statement row = db.query(std::string(selectUser) + "WHERE id = ?1", id);
    return row.next() ? std::optional<User>(readUser(row)) : std::nullopt;
}

// Sessions opened with the old password end, except the one holding `keptTokenHash`.
void replacePassword(
    Database &db, const std::string &userId, const std::string &hash, const std::string &keptTokenHash)
{
    db.run("UPDATE users SET password_hash = ?2 WHERE id = ?1", userId, hash);
    // A default-constructed `keptTokenHash` equals no SHA-256 hex digest, so the condition then
    // holds for every session of the user.
    db.run("DELETE FROM sessions WHERE user_id = ?1 AND token_hash <> ?2", userId, keptTokenHash);
}

} // namespace

namespace accountRules {

bool validUsername(std::string_view username)
{
    return username.size() >= 3 && username.size() <= 32
        && std::all_of(username.begin(), username.end(), [](char c) {
               // Spelled-out ranges do not depend on the locale and refuse every byte of a
               // multi-byte character, so the size in bytes above is also the number of
               // characters.
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

} // namespace accountRules

// The database and the clock are held by reference and must outlive this object.
Accounts::Accounts(Database &database, const Clock &clock, std::chrono::seconds tokenLifetime)
    : m_database(database)
    , m_clock(clock)
    , m_tokenLifetime(tokenLifetime)
    , m_hashes(hashesAtOnce, longestHashWait)
{
}

std::string Accounts::createUser(const std::string &username, const std::string &role,
    const std::string &password, const MemberTerms &terms)
{
    if (!accountRules::validUsername(username))
        throw ServiceFailure(400, "会员账号需为3至32位英文字母或数字");
    requireRole(role);
    requireLength(password, accountRules::minimumPasswordLength, shortPassword);
    requireTerms(terms);
    // Hashed after the cheap checks, so bad input takes no turn at the gate, and before the
    // transaction, so the database is not held meanwhile. A name already in use is therefore
    // noticed only after the hash.
    const std::string hash = m_hashes.run([&] { return crypto::hashPassword(password); });
    const std::string id = crypto::newUuid();
    m_database.transaction([&](Database &db) {
        // Names differing only in letter case would be too easy to mistake for each other.
        if (db.query("SELECT 1 FROM users WHERE username = ?1 COLLATE NOCASE", username).next())
            throw ServiceFailure(409, "该账号已存在");
        // Runs in the same transaction as the name check, so the two belong together. `quota_mode`
        // is not listed, which leaves it to the column's default.
        db.run("INSERT INTO users (id, username, role, enabled, password_hash, daily_limit_fen, "
               "monthly_limit_fen, limit_fen, created) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
            id, username, role, terms.enabled, hash, terms.dailyLimitFen, terms.monthlyLimitFen,
            terms.limitFen, m_clock.nowMs());
    });
    return id;
}

std::vector<User> Accounts::users()
{
    return m_database.transaction([](Database &db) {
        std::vector<User> all;
        Statement rows = db.query(std::string(selectUser) + "ORDER BY created, username");
        while (rows.next())
            all.push_back(readUser(rows));
        return all;
    });
}

std::optional<User> Accounts::user(const std::string &id)
{
    return m_database.transaction([&](Database &db) { return findUser(db, id); });
}

// Everything that can be refused without the database is checked first, then the optional password
// is hashed, then one transaction makes all the changes.
User Accounts::changeMember(const User &administrator, const MemberChange &change)
{
    if (change.role)
        requireRole(*change.role);
    // The terms are not optional: each call writes them all, so a caller who only wants a new
    // password or role must pass the account's present terms along.
    requireTerms(change.terms);
    // An absent role counts as the administrator's present one. Changing only their own limits
    // gives "admin" and passes; passing "member" or `enabled` false for their own id is refused.
    // Other accounts are not restricted here.
    if (change.id == administrator.id
        && (!change.terms.enabled || change.role.value_or(administrator.role) != "admin"))
        throw ServiceFailure(400, "不能停用或降级自己的管理员账号");
    std::optional<std::string> hash;
    if (change.password) {
        requireLength(*change.password, accountRules::minimumPasswordLength, shortPassword);
        hash = m_hashes.run([&] { return crypto::hashPassword(*change.password); });
    }
    return m_database.transaction([&](Database &db) {
        // Looked up before the first write, because an UPDATE that matches no row would pass
        // without an error.
        if (!findUser(db, change.id))
            throw ServiceFailure(404, unknownMember);
        const MemberTerms &terms = change.terms;
        db.run("UPDATE users SET enabled = ?2, quota_mode = 'periodic', daily_limit_fen = ?3, "
               "monthly_limit_fen = ?4, limit_fen = ?5 WHERE id = ?1",
            change.id, terms.enabled, terms.dailyLimitFen, terms.monthlyLimitFen, terms.limitFen);
        if (change.role)
            db.run("UPDATE users SET role = ?2 WHERE id = ?1", change.id, *change.role);
        // Only a new password removes sessions. Disabling an account leaves them stored, and
        // activeSession() refuses them for as long as the account is disabled.
        if (hash)
            replacePassword(db, change.id, *hash, {});
        // Read again so that the caller gets the row as stored, including the switched quota mode.
        // The row was found above in this same transaction, so the result is not empty.
        return *findUser(db, change.id);
    });
}

// Reads the old hash in one transaction, verifies and hashes with none open, and stores the new
// hash in a second one.
void Accounts::changeOwnPassword(
    const Session &session, const std::string &current, const std::string &password)
{
    requireLength(password, accountRules::minimumOwnPasswordLength, "新密码至少需要10个字符");
    const std::string oldHash = m_database.transaction([&](Database &db) {
        Statement row = db.query("SELECT password_hash FROM users WHERE id = ?1", session.user.id);
        // The session was valid when the caller obtained it, but the account may be gone since;
        // that is answered like an ended session.
        if (!row.next())
            throw ServiceFailure(401, sessionExpired);
        return row.text(0);
    });
    // The slow hashes run outside the database lock.
    if (!m_hashes.run([&] { return crypto::verifyPassword(oldHash, current); }))
        throw ServiceFailure(403, "当前密码不正确");
    // `current` has just been verified, so comparing the two plain texts is enough to tell that
    // the password would stay the same.
    if (current == password)
        throw ServiceFailure(400, "新密码不能与当前密码相同");
    // The turn for the verification was given back when its run() returned, so one password change
    // never holds two turns at once.
    const std::string hash = m_hashes.run([&] { return crypto::hashPassword(password); });
    m_database.transaction(
        [&](Database &db) { replacePassword(db, session.user.id, hash, session.tokenHash); });
}

void Accounts::setPassword(const std::string &username, const std::string &password)
{
    requireLength(password, accountRules::minimumPasswordLength, shortPassword);
    const std::string hash = m_hashes.run([&] { return crypto::hashPassword(password); });
    m_database.transaction([&](Database &db) {
        Statement row = db.query("SELECT id FROM users WHERE username = ?1", username);
        if (!row.next())
            throw ServiceFailure(404, "该账号不存在");
        replacePassword(db, row.text(0), hash, {});
    });
}

SignIn Accounts::signIn(const std::string &username, const std::string &password)
{
    struct Candidate {
        User user;
        std::string hash;
    };
    // Copies the user and the hash out of the row, so the transaction can end before the slow
    // verification starts. An unknown name gives an empty candidate rather than an early refusal.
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
    const bool matches = m_hashes.run(
        [&] { return crypto::verifyPassword(candidate ? candidate->hash : decoyHash(), password); });
    if (!candidate || !matches)
        throw ServiceFailure(401, wrongCredentials);
    // Checked after the password, so only someone who knows it learns that the account is
    // disabled.
    requireEnabled(candidate->user);

    SignIn result { crypto::newToken(), 0, candidate->user };
    const std::int64_t now = m_clock.nowMs();
    // The clock counts in milliseconds, the lifetime in seconds: a lifetime of 3600 s adds
    // 3600000.
    result.expires = now + std::chrono::duration_cast<std::chrono::milliseconds>(m_tokenLifetime).count();
    m_database.transaction([&](Database &db) {
        // Each successful sign-in also clears out the expired sessions of all users, including
        // those whose tokens never come back.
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
        // A session is over at the very millisecond it expires, the same boundary as the `expires
        // <= now` clean-up in signIn().
        if (row.integer(8) > m_clock.nowMs())
            return readUser(row);
        // An expired session is removed when its token is used. The refusal is thrown only after
        // the transaction has returned, so this delete does not end in an exception.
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
    // The flag comes from the user's row as read by this call, so disabling an account takes
    // effect with its next request, without touching its sessions.
    requireEnabled(result.user);
    return result;
}

void Accounts::signOut(const Session &session)
{
    // Signing out twice does no harm: the second DELETE matches no row.
    m_database.transaction(
        [&](Database &db) { db.run("DELETE FROM sessions WHERE token_hash = ?1", session.tokenHash); });
}
