/*
 * Reads a whole file in one go, keeping absence apart from failure.
 */
#include "app/core/file_reading.h"

#include "app/core/failures.h"

#include <QFile>

std::optional<QByteArray> readFileIfPresent(const QString &path, const QString &failureMessage)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    // One check covers both a failed open and an error during reading.
    if (file.error() != QFileDevice::NoError)
        throw FileSystemFailure(failureMessage);
    return bytes;
}
