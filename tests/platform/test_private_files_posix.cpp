// What this app writes on Linux is for the learner's eyes only: every folder it
// creates is 0700 and every file 0600, also under the usual umask 022.

#include "tests/support/private_file_cases.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

mode_t modeOf(const QString &path)
{
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

} // namespace

class TestPrivateFilesPosix final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { m_umask = ::umask(022); }
    void cleanupTestCase() { ::umask(m_umask); }

    void createdPrivately_data() { privateFiles::addCases(); }

    void createdPrivately()
    {
        QFETCH(QStringList, created);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QStringList made = privateFiles::entriesMade(folder);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(made, created);
        for (const QString &entry : made) {
            const mode_t mode = modeOf(folder.path() + QLatin1Char('/') + entry);
            const mode_t expected = S_ISDIR(mode) ? (S_IFDIR | 0700) : (S_IFREG | 0600);
            QVERIFY2(mode == expected, qPrintable(QStringLiteral("%1: %2").arg(entry).arg(mode, 0, 8)));
        }
    }

private:
    mode_t m_umask = 022;
};

QTEST_GUILESS_MAIN(TestPrivateFilesPosix)
#include "test_private_files_posix.moc"
