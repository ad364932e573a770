/*
 * Runs single SQL statements on an existing SQLite file. One connection stays open for the
 * object's lifetime, and each run() prepares, binds, steps once and finalizes its own statement.
 */
#include "tests/support/service_database.h"

#include <QtDebug>

#include <sqlite3.h>

ServiceDatabase::ServiceDatabase(const QString &path)
{
    // Without the create flag a wrong path is an error, not a new empty database.
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_connection, SQLITE_OPEN_READWRITE, nullptr)
        != SQLITE_OK)
        qWarning() << "cannot open" << path;
    // Waits up to five seconds for a lock held by another connection.
    sqlite3_busy_timeout(m_connection, 5000);
}

ServiceDatabase::~ServiceDatabase()
{
    sqlite3_close(m_connection);
}

QVariant ServiceDatabase::run(const char *sql, const QVariantList &arguments)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(m_connection, sql, -1, &statement, nullptr) != SQLITE_OK) {
        qWarning() << sqlite3_errmsg(m_connection);
        return {};
    }
    for (int i = 0; i < arguments.size(); ++i) {
        const QVariant &value = arguments[i];
        // SQLite counts parameters from 1, hence i + 1.
        if (value.isNull()) {
            sqlite3_bind_null(statement, i + 1);
        } else if (value.typeId() == QMetaType::QString) {
            const QByteArray text = value.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, since `text` is gone before the
            // statement runs.
            sqlite3_bind_text(statement, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_int64(statement, i + 1, value.toLongLong());
        }
    }
    QVariant result;
    // One step completes a plain write or yields the first row, of which the first column is
    // returned. No row, or another column type, leaves the result invalid.
    if (sqlite3_step(statement) == SQLITE_ROW) {
        if (sqlite3_column_type(statement, 0) == SQLITE_INTEGER)
            result = qint64(sqlite3_column_int64(statement, 0));
        else if (sqlite3_column_type(statement, 0) == SQLITE_TEXT)
            result = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    }
    // Comes after the text was copied into `result`, because finalizing frees SQLite's buffer.
    sqlite3_finalize(statement);
    return result;
}
