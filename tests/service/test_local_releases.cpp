// The local service as the app's update host: what "publish-release" leaves on disk survives a
// power cut, and the package routes answer odd addresses as a client's mistake.
#include "tests/support/file_bytes.h"
#include "tests/support/local_service.h"
#include "tests/support/service_client.h"
#include "tests/support/test_paths.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString packagePath = QStringLiteral("/orbitine/updates/windows/apps/palm-craft/%1/windows-x64/%2");

} // namespace

class TestLocalReleases final : public QObject {
    Q_OBJECT

private:
    LocalService m_service;
    std::unique_ptr<ServiceClient> m_client;
    QTemporaryDir m_scratch;

private slots:
    void initTestCase()
    {
        QVERIFY(m_service.start());
        m_client = std::make_unique<ServiceClient>(m_service.baseUrl());
    }

    // Each file is on the disk before its rename, and the rename before the next step: the
    // package before the manifest that names it.
    void publishingSyncsEachFileBeforeItsRenameAndItsFolderAfter()
    {
        const QString installer = m_scratch.filePath(QStringLiteral("PalmCraft-Setup-2.4.0.exe"));
        writeBytes(installer, QByteArray(100'000, 'x'));
        const QString logFile = m_scratch.filePath(QStringLiteral("syncs.log"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_PRELOAD"), testPaths::syncRecorderLibrary());
        environment.insert(QStringLiteral("PALMCRAFT_SYNC_LOG"), logFile);
        const LocalService::CommandResult published
            = m_service.run({ QStringLiteral("publish-release"), QStringLiteral("--package"), installer,
                                QStringLiteral("--version"), QStringLiteral("2.4.0") },
                {}, environment);
        QVERIFY2(published.exitCode == 0, qPrintable(published.errors));

        const QStringList calls = QString::fromUtf8(readBytes(logFile)).split(u'\n', Qt::SkipEmptyParts);
        const QString releases = QFileInfo(m_service.dataDirectory()).canonicalFilePath() + "/releases";
        int step = -1;
        const auto expect = [&](const QString &call) {
            const int at = calls.indexOf(call, step + 1);
            if (at < 0)
                qWarning() << "missing after step" << step << ":" << call << calls;
            step = at;
            return at >= 0;
        };
        for (const QString &file :
            { releases + "/2.4.0/PalmCraft-Setup-2.4.0.exe", releases + QStringLiteral("/latest.json") }) {
            const QString folder = file.section(u'/', 0, -2);
            QVERIFY(expect("fsync " + file + ".tmp"));
            QVERIFY(expect("rename " + file + ".tmp " + file));
            QVERIFY(expect("fsync " + folder));
        }
        QCOMPARE(readBytes(releases + "/2.4.0/PalmCraft-Setup-2.4.0.exe"), readBytes(installer));
    }

    void oddPackageAddressesAreNotFound_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("name");
        QTest::newRow("name of 8000 characters") << QStringLiteral("2.4.0") << QString(7996, u'a') + ".exe";
        QTest::newRow("name of 300 characters") << QStringLiteral("2.4.0") << QString(296, u'a') + ".exe";
        QTest::newRow("version of 4000 digits")
            << QStringLiteral("1.") + QString(3996, u'9') + ".0" << QStringLiteral("PalmCraft-Setup.exe");
        QTest::newRow("no such package") << QStringLiteral("2.4.0") << QStringLiteral("missing.exe");
    }

    // Whatever the address, the client hears that there is no such package, and the log names no
    // place of the service's own.
    void oddPackageAddressesAreNotFound()
    {
        QFETCH(QString, version);
        QFETCH(QString, name);
        const ServiceAnswer answer = m_client->send(packagePath.arg(version, name), std::nullopt);
        QCOMPARE(answer.status, 404);
        QCOMPARE(answer.error(), QStringLiteral("没有这个安装包"));
        QTRY_VERIFY(m_service.log().contains(QByteArray(name.toLatin1() + " 404 ")));
        QVERIFY(!m_service.log().contains(m_service.dataDirectory().toUtf8()));
    }
};

QTEST_MAIN(TestLocalReleases)
#include "test_local_releases.moc"
