#pragma once

#include <QString>

// Makes `link` a symbolic link to `target` (a file or a folder, which need not exist), as the
// system's own links are: QFile::link makes a shortcut on Windows, which is only a file.
[[nodiscard]] bool makeLink(const QString &target, const QString &link);

// Whether this system lets the test make symbolic links: Linux does; Windows in developer
// mode or for an administrator; Wine 8 answers yes and makes none.
[[nodiscard]] bool systemMakesLinks();
