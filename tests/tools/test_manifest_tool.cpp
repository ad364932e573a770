/*
 * Runs the command-line tool as a child process and judges it by its exit code, standard output
 * and standard error. The round trip signs a manifest for a package file written once before the
 * tests, saves the printed manifest and has a second run verify it. The remaining rows pass
 * arguments that must be refused: exit code 2 goes with the usage text, exit code 1 with a message
 * about the file or key at fault.
 */
#include "app/core/build_settings.h"
#include "app/core/json.h"
#include "tests/support/test_paths.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct ToolRun {
    // Stays -1 for a run that crashed or was killed, which matches no row, since the rows expect
    // 0, 1 or 2.
    int exitCode = -1;
    QByteArray output;
    QString errors;
};

// Standard input stays open and empty: a manifest command that waited for a password
// would never end.
ToolRun runTool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(testPaths::toolProgram(), arguments);
    if (!tool.waitForFinished(60000)) {
        tool.kill();
        // Collects the killed process, so its exit status is settled before it is read below and
        // the QProcess is not destroyed while still running.
        tool.waitForFinished();
    }
    // Text ends its lines with CR LF on Windows.
    return { tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
        tool.readAllStandardOutput().replace("\r\n", "\n"),
        QString::fromUtf8(tool.readAllStandardError().replace("\r\n", "\n")) };
}

// Replaces the content of an existing file, so a manifest from an earlier row leaves no tail
// behind. A failed check returns from this helper only: the test is marked as failed, but its
// caller carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

const QString signingKey = QStringLiteral(PALMCRAFT_UPDATE_SIGNING_KEY);

} // namespace

class TestManifestTool final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void roundTrip_data();
    void roundTrip();
    void badUsage_data();
    void badUsage();

private:
    QTemporaryDir m_folder;
    QString m_package;
};

void TestManifestTool::initTestCase()
{
    m_package = m_folder.filePath(QStringLiteral("setup-2.0.0.exe"));
    // The size is arbitrary but must match the byte count that roundTrip expects in the manifest.
    writeFile(m_package, QByteArray(300000, 'p'));
}

// Signed with this build's private key, checked against the public key built into the app.
void TestManifestTool::roundTrip_data()
{
    QTest::addColumn<QStringList>("signing"); // after --private-key KEY
    QTest::addColumn<QStringList>("verifying"); // before the manifest file
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("result"); // the first output line, or the error

    const QStringList release { "--update-host", "update.example.com", "--version", "2.0.0", "--notes",
        "新增悬浮助手" };
    // Signed in lower case and verified in upper case: the accepted row passes only if the host
    // comparison ignores case.
    const QStringList host { "--update-host", "UPDATE.example.com" };
    QTest::newRow("accepted") << release << host << 0 << "2.0.0";
    QTest::newRow("verified with another key")
        << release << (host + QStringList { "--key", QString::fromLatin1(QByteArray(32, '\0').toBase64()) })
        << 1 << "更新清单签名不正确";
    // An unusable key is reported differently from a usable one that does not match the signature,
    // as in the row above.
    QTest::newRow("key that is not one")
        << release << (host + QStringList { "--key", "c2hvcnQ=" }) << 1 << "更新签名配置或清单不正确";
    QTest::newRow("other update host")
        << release << QStringList { "--update-host", "update.example.org" } << 1 << "更新下载来源不可信";
    QTest::newRow("needs a newer app") << (release + QStringList { "--min-version", "99.0.0" }) << host << 1
                                       << "请先从官网下载兼容的过渡版本";
    // Once signing refuses "2.0", roundTrip ends at its early return and the verifying arguments
    // go unused.
    QTest::newRow("malformed version") << QStringList { "--version", "2.0" } << host << 1 << "版本格式不正确";
}

void TestManifestTool::roundTrip()
{
    QFETCH(QStringList, signing);
    QFETCH(QStringList, verifying);
    QFETCH(int, exitCode);
    QFETCH(QString, result);

    const ToolRun signedRun = runTool(
        QStringList { "sign-manifest", "--private-key", signingKey } + signing + QStringList { m_package });
    // Rows do not say which step should fail. A refusal to sign must already be the expected one;
    // for a row expecting 0, the first comparison fails.
    if (signedRun.exitCode != 0) {
        QCOMPARE(signedRun.exitCode, exitCode);
        QCOMPARE(signedRun.errors, result + u'\n');
        return;
    }
    const Json manifest = parseJson(signedRun.output);
    QCOMPARE(manifest["release"]["bytes"].get<qint64>(), qint64(300000));
    const QString manifestFile = m_folder.filePath(QStringLiteral("latest.json"));
    // Saves the tool's own output rather than the parsed JSON written out again, so verification
    // sees the text that signing produced.
    writeFile(manifestFile, signedRun.output);

    const ToolRun verified
        = runTool(QStringList { "verify-manifest" } + verifying + QStringList { manifestFile });
    QCOMPARE(verified.exitCode, exitCode);
    if (exitCode == 0) {
        QCOMPARE(verified.output.split('\n').first(), result.toUtf8());
        QVERIFY(verified.errors.isEmpty());
    } else {
        QCOMPARE(verified.errors, result + u'\n');
        QVERIFY(verified.output.isEmpty());
    }
}

void TestManifestTool::badUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("errors"); // the start of standard error
    // Only the beginning is compared, so the usage text may grow without breaking these rows.
    const QString usage = QStringLiteral("用法：palmcraft-tool");
    QTest::newRow("verifying nothing") << QStringList { "verify-manifest" } << 2 << usage;
    QTest::newRow("verifying with a signing option")
        << QStringList { "verify-manifest", "--version", "1.0.0", "latest.json" } << 2 << usage;
    QTest::newRow("signing without a key")
        << QStringList { "sign-manifest", "--version", "1.0.0", "setup.exe" } << 2 << usage;
    QTest::newRow("signing without a version")
        << QStringList { "sign-manifest", "--private-key", "key.pem", "setup.exe" } << 2 << usage;
    // Options belonging to another command are refused, here and in the next row.
    QTest::newRow("signing signed in") << QStringList { "sign-manifest", "--private-key", "key.pem",
        "--version", "1.0.0", "--username", "learner7", "setup.exe" }
                                       << 2 << usage;
    QTest::newRow("asking with a key")
        << QStringList { "ask", "--username", "learner7", "--key", "AAAA", "推拿是什么？" } << 2 << usage;
    QTest::newRow("no manifest file") << QStringList { "verify-manifest", "missing.json" } << 1
                                      << QStringLiteral("无法读取清单文件：missing.json");
    // The package is not created by this test either, so the complaint about the key has to come
    // first.
    QTest::newRow("key not a PEM private key") << QStringList { "sign-manifest", "--private-key",
        testPaths::tlsDirectory() + QStringLiteral("/ca.pem"), "--version", "1.0.0", "setup.exe" }
                                               << 1 << QStringLiteral("私钥文件不是 Ed25519 PEM 私钥");
    // Uses the real signing key, leaving the absent package as the only reason to fail.
    QTest::newRow("no package") << QStringList { "sign-manifest", "--private-key", signingKey, "--version",
        "1.0.0", "missing.exe" } << 1
                                << QStringLiteral("无法读取文件：missing.exe");
}

void TestManifestTool::badUsage()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, errors);
    const ToolRun run = runTool(arguments);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.errors.startsWith(errors), qPrintable(run.errors));
    QVERIFY(run.output.isEmpty());
}

QTEST_GUILESS_MAIN(TestManifestTool)
#include "test_manifest_tool.moc"
