#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

// One prepared statement. Values are always bound, never pasted into SQL text.
class Statement final {
public:
    Statement(sqlite3 *connection, std::string_view sql);
    ~Statement();
    Statement(Statement &&other) noexcept
        : m_connection(other.m_connection)
        , m_statement(std::exchange(other.m_statement, nullptr))
    {
    }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    Statement &operator=(Statement &&) = delete;

    void bind(int index, std::string_view value);
    void bind(int index, const char *value) { bind(index, std::string_view(value)); }
    void bind(int index, const std::string &value) { bind(index, std::string_view(value)); }
    void bind(int index, std::int64_t value);
    void bind(int index, int value) { bind(index, static_cast<std::int64_t>(value)); }
    void bind(int index, bool value) { bind(index, static_cast<std::int64_t>(value ? 1 : 0)); }
    void bind(int index, const std::optional<std::int64_t> &value);

    // Steps once: true while a row is available.
    [[nodiscard]] bool next();
    [[nodiscard]] std::string text(int column) const;
    [[nodiscard]] std::int64_t integer(int column) const;
    [[nodiscard]] std::optional<std::int64_t> optionalInteger(int column) const;

private:
    sqlite3 *m_connection;
    sqlite3_stmt *m_statement = nullptr;
};

// The service's SQLite file in WAL mode. The HTTP server runs handlers on several
// threads; they share this one connection, taking turns through transaction().
class Database final {
public:
    // Opens or creates the file and brings its schema up to date.
    explicit Database(const std::filesystem::path &file);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Runs work(database) alone on the connection inside one transaction; an exception rolls it back.
    template<class Work> auto transaction(Work &&work) -> std::invoke_result_t<Work, Database &>
    {
        std::lock_guard lock(m_mutex);
        execute("BEGIN IMMEDIATE");
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Work, Database &>>) {
                work(*this);
                execute("COMMIT");
            } else {
                auto result = work(*this);
                execute("COMMIT");
                return result;
            }
        } catch (...) {
            execute("ROLLBACK");
            throw;
        }
    }

    // Prepares `sql` with the arguments bound to ?1, ?2, … Use inside transaction() only.
    template<class... Args> [[nodiscard]] Statement query(std::string_view sql, const Args &...arguments)
    {
        Statement statement(m_connection, sql);
        int index = 0;
        (statement.bind(++index, arguments), ...);
        return statement;
    }

    // Runs a statement that returns no rows.
    template<class... Args> void run(std::string_view sql, const Args &...arguments)
    {
        Statement statement = query(sql, arguments...);
        while (statement.next()) { }
    }

    // Runs a fixed script statement by statement (schema steps, pragmas).
    void execute(std::string_view script);

private:
    std::mutex m_mutex;
    sqlite3 *m_connection = nullptr;
};
