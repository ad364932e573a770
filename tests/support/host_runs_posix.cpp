/*
 * Finds the lock file's inode with stat, then searches /proc/locks for a write flock on it by the
 * process.
 */
#include "tests/support/host_runs.h"

#include <QFile>

#include <sys/stat.h>

bool HostRuns::holds(const QProcess &process, const QString &name) const
{
    const QString file = m_lockFolder + QStringLiteral("/palmcraft-") + name + QStringLiteral(".lock");
    struct stat status { };
    if (::stat(QFile::encodeName(file).constData(), &status) != 0)
        return false;
    QFile table(QStringLiteral("/proc/locks"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    // The colon keeps inode 234 from matching an entry that ends in 08:01:1234.
    const QString inode = QStringLiteral(":%1").arg(quint64(status.st_ino));
    const QString pid = QString::number(process.processId());
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QStringList fields = QString::fromLatin1(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A held lock reads "1: FLOCK ADVISORY WRITE 4242 08:01:1234 0 EOF"; a waiting one has
        // "->" in field 1 and is passed over.
        if (fields.size() >= 6 && fields[1] == QLatin1String("FLOCK") && fields[3] == QLatin1String("WRITE")
            && fields[4] == pid && fields[5].endsWith(inode))
            return true;
    }
    return false;
}
