#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Worker thread: the whole file, or none when it does not exist. A file that
// exists but cannot be read is a file-system failure with `failureMessage`.
[[nodiscard]] std::optional<QByteArray> readFileIfPresent(const QString &path, const QString &failureMessage);
