#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

struct sqlite3;

// The local service's SQLite file, opened beside the running service, for checks and setup.
class ServiceDatabase final {
public:
    explicit ServiceDatabase(const QString &path);
    ~ServiceDatabase();
    ServiceDatabase(const ServiceDatabase &) = delete;
    ServiceDatabase &operator=(const ServiceDatabase &) = delete;

    // Runs one statement with the arguments bound to ?1, ?2, … (null, text or integer): the first
    // column of its first row, or an invalid value when it gives none.
    QVariant run(const char *sql, const QVariantList &arguments = {});

private:
    sqlite3 *m_connection = nullptr;
};
