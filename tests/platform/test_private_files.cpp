// Each way this app creates files makes exactly the entries it means to, nothing left
// over beside them; tests/platform/test_private_files_posix.cpp checks their modes.

#include "tests/support/private_file_cases.h"

#include <QTemporaryDir>
#include <QTest>

class TestPrivateFiles final : public QObject {
    Q_OBJECT

private slots:
    void createsOnlyItsEntries_data() { privateFiles::addCases(); }

    void createsOnlyItsEntries()
    {
        QFETCH(QStringList, created);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QStringList made = privateFiles::entriesMade(folder);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(made, created);
    }
};

QTEST_GUILESS_MAIN(TestPrivateFiles)
#include "test_private_files.moc"
