#pragma once

#include "tests/support/private_session.h"

#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

// The data, update and installation folders of a machine, in a temporary folder, and a
// session of its own: this process and the programs it starts find them through the
// environment.
struct MachineFolders {
    MachineFolders()
    {
        qputenv("APPDATA", dir.filePath(QStringLiteral("roaming")).toUtf8());
        qputenv("LOCALAPPDATA", dir.filePath(QStringLiteral("local")).toUtf8());
    }
    ~MachineFolders()
    {
        qunsetenv("APPDATA");
        qunsetenv("LOCALAPPDATA");
    }
    MachineFolders(const MachineFolders &) = delete;
    MachineFolders &operator=(const MachineFolders &) = delete;

    [[nodiscard]] QString data(const QString &name) const
    {
        return dir.filePath(QStringLiteral("roaming/cn.norvale/palmcraft/") + name);
    }
    [[nodiscard]] QString update(const QString &name) const
    {
        return dir.filePath(QStringLiteral("local/palm-craft/") + name);
    }
    [[nodiscard]] QString install(const QString &name) const
    {
        return dir.filePath(QStringLiteral("local/Programs/PalmCraft/") + name);
    }

    PrivateSession session;
    QTemporaryDir dir;
};
