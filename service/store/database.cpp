/*
 * Wraps the SQLite C calls so that failures become exceptions and statements are released by their
 * destructor. A Statement is prepared, bound, stepped with next() and then read column by column
 * from the current row. Opening a Database sets the connection up before the schema steps run, and
 * those come back into execute() through a transaction.
 */
#include "service/store/database.h"

#include "service/store/schema.h"

#include <sqlite3.h>

#include <stdexcept>

namespace {

[[noreturn]] void fail(sqlite3 *connection, std::string_view what)
{
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(connection));
}

} // namespace

Statement::Statement(sqlite3 *connection, std::string_view sql)
    : m_connection(connection)
{
    // With a null tail, only the first statement in sql is compiled. On failure SQLite leaves
    // m_statement null, so there is nothing to finalize.
    if (sqlite3_prepare_v2(connection, sql.data(), static_cast<int>(sql.size()), &m_statement, nullptr)
        != SQLITE_OK)
        fail(connection, "prepare");
}

Statement::~Statement()
{
    sqlite3_finalize(m_statement);
}

void Statement::bind(int index, std::string_view value)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, so value may end before the statement is
    // stepped.
    if (sqlite3_bind_text(m_statement, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT)
        != SQLITE_OK)
        fail(m_connection, "bind");
}

void Statement::bind(int index, std::int64_t value)
{
    if (sqlite3_bind_int64(m_statement, index, value) != SQLITE_OK)
        fail(m_connection, "bind");
}

void Statement::bind(int index, const std::optional<std::int64_t> &value)
{
    if (value) {
        bind(index, *value);
    } else if (sqlite3_bind_null(m_statement, index) != SQLITE_OK) {
        fail(m_connection, "bind");
    }
}

bool Statement::next()
{
    const int result = sqlite3_step(m_statement);
    if (result == SQLITE_ROW)
        return true;
    if (result != SQLITE_DONE)
        fail(m_connection, "step");
    return false;
}

std::string Statement::text(int column) const
{
    // The text is fetched before its byte count, because the fetch may convert the value and
    // change its length. NULL reads as an empty string.
    const auto *value = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return value ? std::string(value, static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column)))
                 : std::string();
}

std::int64_t Statement::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

std::optional<std::int64_t> Statement::optionalInteger(int column) const
{
    // NULL would read as 0 through integer(), so the type is asked first.
    if (sqlite3_column_type(m_statement, column) == SQLITE_NULL)
        return std::nullopt;
    return integer(column);
}

Database::Database(const std::filesystem::path &file)
{
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(file.c_str(), &m_connection, flags, nullptr) != SQLITE_OK) {
        const std::string message = m_connection ? sqlite3_errmsg(m_connection) : "out of memory";
        // SQLite can hand out a connection even when opening fails, and it has to be closed; the
        // message is copied first because it belongs to that connection.
        sqlite3_close(m_connection);
        throw std::runtime_error("cannot open " + file.string() + ": " + message);
    }
    // Password hashes and session hashes live here: owner only.
    std::filesystem::permissions(
        file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    sqlite3_busy_timeout(m_connection, 5000);
    // In WAL mode NORMAL syncs at checkpoints, not at every commit: a crash of the service loses
    // nothing, a power cut at most the last moments of metering; a class's requests no longer
    // queue behind one disk flush each.
    execute("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON;");
    schema::migrate(*this);
}

Database::~Database()
{
    sqlite3_close(m_connection);
}

// Takes no lock, since transaction() calls it with m_mutex held and std::mutex cannot be locked
// twice by one thread. Each statement is compiled after the previous one has run, so an index can
// refer to a table created just above it.
void Database::execute(std::string_view script)
{
    const char *rest = script.data();
    const char *end = script.data() + script.size();
    while (rest < end) {
        sqlite3_stmt *statement = nullptr;
        const char *tail = nullptr;
        if (sqlite3_prepare_v2(m_connection, rest, static_cast<int>(end - rest), &statement, &tail)
            != SQLITE_OK)
            fail(m_connection, "prepare");
        rest = tail;
        if (!statement)
            continue; // white space or a comment
        int result = SQLITE_ROW;
        while (result == SQLITE_ROW)
            result = sqlite3_step(statement);
        sqlite3_finalize(statement);
        if (result != SQLITE_DONE)
            fail(m_connection, "execute");
    }
}
