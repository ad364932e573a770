/*
 * Runs the update modes in two ways: the health check and the successful hand-off start the real
 * host program as a child process, while the refusals call handOff in this process with a callback
 * that counts starts. Each test builds its own Machine, puts active.json, the attempt's folder and
 * its plan or updater in place, and then triggers the mode, because the records on disk are its
 * input. Results are read back from the exit code or error text and from the files left behind.
 * One attempt id ties the paths, the records and the expected output together.
 */
#include "app/core/json.h"
#include "app/entry/installation_handoff.h"
#include "app/entry/update_health.h"
#include "app/platform/updater_program.h"
#include "app/ui/theme.h"
#include "tests/support/file_bytes.h"
#include "tests/support/file_link.h"
#include "tests/support/machine_folders.h"
#include "tests/support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QtTest>

namespace {

// Thirteen digits, a hyphen and a number. The refused rows below differ from this form by one
// digit fewer or by a trailing line feed.
const QString attempt = QStringLiteral("1734252000123-42");

// The attempt's folder under a machine's update folder.
struct Machine : MachineFolders {
    // For example, "plan.json" becomes updates/1734252000123-42/plan.json under the update root.
    [[nodiscard]] QString attemptFile(const QString &name) const
    {
        return update(QStringLiteral("updates/") + attempt + u'/' + name);
    }
};

} // namespace

// The two start-up modes the updater relies on: the health check of a new
// installation, and the hand-off of a pending one at a normal start.
class TestUpdateModes final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Exit code 0 means the health file was written, 2 that the path or id was refused, and 3 that
    // the data could not be read. Rows with code 0 must all resolve to the attempt's own
    // health.json, since healthCheck reads that file whatever path it passed.
    void healthCheck_data()
    {
        QTest::addColumn<QString>("file"); // relative to the update root
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("accountHistory"); // of one account; empty: no accounts folder
        QTest::addColumn<int>("code");
        const QString expected = QStringLiteral("updates/") + attempt + QStringLiteral("/health.json");
        QTest::newRow("healthy") << expected << attempt << QByteArray() << 0;
        QTest::newRow("an account with an empty history") << expected << attempt << QByteArray("[]") << 0;
        // Resolves to the same file as the healthy row, so the path has to be compared after
        // normalising, not as text.
        QTest::newRow("dot segments in the path") << QStringLiteral("updates/./") + attempt
                + QStringLiteral("/../") + attempt + QStringLiteral("/health.json")
                                                  << attempt << QByteArray() << 0;
        // Folder and id agree with each other here, which leaves the digit count as the reason to
        // refuse.
        QTest::newRow("twelve digits") << QStringLiteral("updates/173425200012-42/health.json")
                                       << QStringLiteral("173425200012-42") << QByteArray() << 2;
        // A pattern ending in $ would let this through, because $ also matches just before a final
        // line feed.
        QTest::newRow("a line feed after the id")
            << QStringLiteral("updates/") + attempt + QStringLiteral("\n/health.json") << attempt + u'\n'
            << QByteArray() << 2;
        QTest::newRow("another file") << QStringLiteral("updates/") + attempt + QStringLiteral("/other.json")
                                      << attempt << QByteArray() << 2;
        // Path and id are valid, so the code tells unreadable data (3) apart from bad arguments
        // (2).
        QTest::newRow("a corrupt account history") << expected << attempt << QByteArray("[{") << 3;
    }
    void healthCheck()
    {
        QFETCH(QString, file);
        QFETCH(QString, id);
        QFETCH(QByteArray, accountHistory);
        QFETCH(int, code);
        Machine machine;
        if (!accountHistory.isEmpty())
            writeBytes(
                machine.data(QStringLiteral("accounts/0b7c2f4e-1d2a-4c3b-9e8f-7a6b5c4d3e2f/history.json")),
                accountHistory);

        QProcess app;
        app.start(testPaths::hostProgram(), { QStringLiteral("--update-health"), machine.update(file), id });
        QVERIFY(app.waitForFinished(60000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), code);
        const QByteArray health = readBytes(machine.attemptFile(QStringLiteral("health.json")));
        // The comparison is byte for byte, so key order, spacing and the version string all count.
        // In the refused rows even the updates folder must be absent, not just the health file.
        if (code == 0)
            QCOMPARE(health, "{\"version\":\"0.9.1\",\"nonce\":\"" + attempt.toUtf8() + "\"}");
        else
            QVERIFY(!QFileInfo::exists(machine.update(QStringLiteral("updates")))); // nothing written
    }

    // A normal start with a pending installation starts its updater on the plan and ends.
    void handOffStartsTheUpdater()
    {
        Machine machine;
        writeBytes(machine.update(QStringLiteral("active.json")), "{\"id\":\"" + attempt.toUtf8() + "\"}");
        writeBytes(machine.attemptFile(QStringLiteral("plan.json")), "{\"state\":\"installing\"}");
        const QString updater = machine.attemptFile(QString::fromLatin1(updaterFileName()));
        // QFile::copy creates no folders, so this has to follow the writing of the plan into the
        // same folder.
        QVERIFY(QFile::copy(testPaths::program(QStringLiteral("fake_updater")), updater));

        QProcess app;
        app.start(testPaths::hostProgram(), {});
        QVERIFY(app.waitForFinished(60000));
        QCOMPARE(app.exitCode(), 0);
        const QString started = machine.attemptFile(QStringLiteral("updater-started.txt"));
        // The updater is a separate process that may still be starting when the host has ended,
        // hence the polling.
        QTRY_VERIFY(QFile::exists(started));
        QCOMPARE(readBytes(started),
            QDir::toNativeSeparators(machine.attemptFile(QStringLiteral("plan.json"))).toUtf8() + '\n');
        QVERIFY(QFile::exists(machine.update(QStringLiteral("active.json")))); // the updater's to remove
    }

    void handOffRefused_data()
    {
        QTest::addColumn<QByteArray>("active");
        QTest::addColumn<QByteArray>("plan");
        QTest::addColumn<QString>("error"); // contained in the error text
        // A valid record, for the rows that are to fail at the plan instead.
        const QByteArray active = "{\"id\":\"" + attempt.toUtf8() + "\"}";
        QTest::newRow("id a number") << QByteArray("{\"id\":1734252000123}") << QByteArray("{}")
                                     << QStringLiteral("更新记录不正确");
        QTest::newRow("id of twelve digits") << QByteArray("{\"id\":\"173425200012-1\"}") << QByteArray("{}")
                                             << QStringLiteral("更新记录不正确");
        // The doubled backslash puts the JSON escape \n in the file, so the record parses and the
        // id itself ends in a line feed. A raw line feed would make the JSON invalid and test
        // something else.
        QTest::newRow("a line feed after the id") << QByteArray("{\"id\":\"" + attempt.toUtf8() + "\\n\"}")
                                                  << QByteArray("{}") << QStringLiteral("更新记录不正确");
        QTest::newRow("installation timed out")
            << active << QByteArray("{\"state\":\"installation_timeout\"}")
            << QStringLiteral("上次恢复未完成，请查看更新日志和备份，联系维护人员。");
        QTest::newRow("recovery failed")
            << active << QByteArray("{\"state\":\"recovery_failed\"}")
            << QStringLiteral("上次恢复未完成，请查看更新日志和备份，联系维护人员。");
        QTest::newRow("no plan") << active << QByteArray() << QStringLiteral("plan.json");
        // The empty error text is contained in any string, so this row asks for a refusal without
        // fixing its wording.
        QTest::newRow("active.json not JSON") << QByteArray("{\"id\":") << QByteArray("{}") << QString();
    }
    void handOffRefused()
    {
        QFETCH(QByteArray, active);
        QFETCH(QByteArray, plan);
        QFETCH(QString, error);
        Machine machine;
        writeBytes(machine.update(QStringLiteral("active.json")), active);
        if (!plan.isEmpty())
            writeBytes(machine.attemptFile(QStringLiteral("plan.json")), plan);
        // The callback reports success, so a hand-off that got as far as starting the updater
        // would show in the count.
        int starts = 0;
        const std::optional<QString> refused = QCoro::waitFor(installationHandoff::handOff(
            [&starts](const QString &, const QStringList &) { return ++starts > 0; }));
        QVERIFY(refused);
        QVERIFY2(refused->contains(error), qPrintable(*refused));
        QCOMPARE(starts, 0);
        QCOMPARE(readBytes(machine.update(QStringLiteral("active.json"))), active); // left as it is

        QWidget screen; // as the host makes it, in the page colour
        QPalette page = screen.palette();
        page.setColor(QPalette::Window, QColor(theme::surface.fill()));
        screen.setPalette(page);
        installationHandoff::showErrorScreen(screen, *refused);
        QCOMPARE(screen.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));
        // Rules out a default window colour equal to the page colour, with which the comparison
        // above would pass even if the palette were left alone.
        QVERIFY(screen.palette().color(QPalette::Window) != QColor(theme::surface.fill()));
        const QString shown = screen.findChild<QLabel *>(QStringLiteral("update-error"))->text();
        QVERIFY(shown.startsWith(QStringLiteral("更新需要处理：") + *refused + u'\n'));
        // With no name the path ends in a separator, which chopped(1) drops to match the folder as
        // shown.
        QVERIFY(shown.endsWith(QDir::toNativeSeparators(machine.update(QString())).chopped(1)));
    }

    // The road reads and starts nothing through a link: not the attempt's folder, its plan
    // or its updater.
    void aLinkInTheUpdateFolderIsRefused_data()
    {
        QTest::addColumn<QString>("linked"); // in the attempt folder; empty: the folder itself
        QTest::newRow("the attempt folder") << QString();
        QTest::newRow("plan.json") << QStringLiteral("plan.json");
        QTest::newRow("the updater") << QString::fromLatin1(updaterFileName());
    }
    void aLinkInTheUpdateFolderIsRefused()
    {
        QFETCH(QString, linked);
        if (!systemMakesLinks())
            QSKIP("this system makes no symbolic links");
        Machine machine;
        writeBytes(machine.update(QStringLiteral("active.json")), "{\"id\":\"" + attempt.toUtf8() + "\"}");
        // Holds a real plan and updater outside the update folder, so each link leads to an
        // existing target and the link itself is the ground for refusal.
        const QString elsewhere = machine.dir.filePath(QStringLiteral("elsewhere"));
        writeBytes(elsewhere + QStringLiteral("/plan.json"), "{}");
        QVERIFY(QFile::copy(testPaths::program(QStringLiteral("fake_updater")),
            elsewhere + u'/' + QString::fromLatin1(updaterFileName())));
        if (linked.isEmpty()) {
            // Creates just the parent, because the link has to take the place of the attempt's
            // folder.
            QVERIFY(QDir().mkpath(machine.update(QStringLiteral("updates"))));
            QVERIFY(makeLink(elsewhere, machine.update(QStringLiteral("updates/") + attempt)));
        } else {
            writeBytes(machine.attemptFile(QStringLiteral("plan.json")), "{}");
            QVERIFY(QFile::copy(testPaths::program(QStringLiteral("fake_updater")),
                machine.attemptFile(QString::fromLatin1(updaterFileName()))));
            // The name must be free before a link can be made there. The other file stays a
            // regular one, so each row tests a single link.
            QVERIFY(QFile::remove(machine.attemptFile(linked)));
            QVERIFY(makeLink(elsewhere + u'/' + linked, machine.attemptFile(linked)));
        }
        int starts = 0;
        const std::optional<QString> refused = QCoro::waitFor(installationHandoff::handOff(
            [&starts](const QString &, const QStringList &) { return ++starts > 0; }));
        QVERIFY(refused);
        QVERIFY2(refused->contains(QStringLiteral("更新目录不可使用链接")), qPrintable(*refused));
        QCOMPARE(starts, 0);
    }
};

// The error screen needs widgets and a palette, so this main has to create a QApplication.
QTEST_MAIN(TestUpdateModes)
#include "test_update_modes.moc"
