/*
 * Exercises the file helpers of the updater against real folders: where data and installs go, path
 * normalisation, refusal of links, folder sizes, JSON records and free space. The helpers that
 * return tasks are run to their end through messageOf(), which turns the outcome into a string, so
 * a table row can state "" for success or the exact failure text. One temporary folder serves the
 * whole run. initTestCase() fills it with a small tree and links that later tests read, and the
 * other tests add entries under names of their own.
 */
#include "app/core/failures.h"
#include "app/update/update_files.h"
#include "tests/support/file_link.h"

#include <QtTest>

#include <qcoro/qcorotask.h>

#include <limits>
#include <optional>

namespace {

// The message of the task's failure of kind `Kind`, or "" when it succeeds. The task
// always ends: QCoro::waitFor never returns when the awaited task throws.
template<typename Kind, typename T> QCoro::Task<QString> settle(QCoro::Task<T> task)
{
    // The failure is caught inside the coroutine, so what the outer task hands to waitFor() is an
    // ordinary string.
    try {
        co_await task;
    } catch (const Kind &failure) {
        // Handlers are tried in order: a Kind derived from Failure would be reported as another
        // kind if the two were swapped.
        co_return failure.message();
    } catch (const Failure &other) {
        // The prefix makes a comparison fail even when the text matches, so a test checks the type
        // of the failure as well as its message.
        co_return QStringLiteral("(another kind) ") + other.message();
    }
    co_return QString();
}

// Runs a task to its end from ordinary code. The task is moved into settle()'s by-value parameter
// and so lives in that coroutine's frame while waitFor() spins an event loop.
template<typename Kind, typename T> QString messageOf(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(settle<Kind>(std::move(task)));
}

// Sets the variable, or removes it for nullopt. An empty value and an absent variable are
// different states, which a plain QByteArray could not tell apart when restoring.
void setVariable(const char *name, const std::optional<QByteArray> &value)
{
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

// Drive letters, backslashes and shares; names that differ only in case are one place.
const bool windowsPaths = QDir::separator() == QLatin1Char('\\');

// The two refusals differ in where the link is met. "link" and "link/new" give the first, as the
// deepest existing part is itself a link; "link/inner" gives the second, as the folder is real but
// reached through one.
const QString linkMessage = QStringLiteral("更新目录不可使用链接");
const QString redirectMessage = QStringLiteral("更新目录不可使用重定向");
const QString spaceMessage = QStringLiteral("磁盘空间不足，无法安全下载、备份与安装");

} // namespace

// Qt Test runs initTestCase() first and then the private slots in the order declared, calling a
// slot with the suffix _data to fill the table of its namesake. A failure in initTestCase() keeps
// the others from running.
class TestUpdateFiles final : public QObject {
    Q_OBJECT

private:
    // Deletes the folder and its contents when the test object is destroyed.
    QTemporaryDir m_temporary;
    QString m_base; // no link on the way up to the root

    // Joins without cleaning, so that names such as "link/../real" reach the helpers exactly as
    // written.
    QString path(const QString &name) const { return m_base + QLatin1Char('/') + name; }

    // Makes missing parents too and accepts a folder that is already there. A failed QVERIFY here
    // leaves only this helper: the failure is recorded, but the calling test goes on.
    void makeFolder(const QString &name) const { QVERIFY(QDir().mkpath(path(name))); }

    // Replaces an existing file; the parent folder must exist already. The QFile closes on return,
    // so the full size is visible to whatever measures the file next.
    void makeFile(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    // The target is passed on as given and callers use absolute paths; the name is relative to the
    // base folder. The target need not exist, which is how dangling links are made.
    void makeLinkAt(const QString &target, const QString &name) const
    {
        QVERIFY(makeLink(target, path(name)));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_temporary.isValid());
        // The system's temporary folder may itself lie behind a link. Without resolving it first,
        // rejectLinks() would refuse ordinary paths below it as redirected.
        m_base = QFileInfo(m_temporary.path()).canonicalFilePath();
        // For the link checks: real/inner/file.txt, link -> real, deep-link -> real/inner,
        // dangling -> nothing, real/file-link -> the file.
        makeFolder(QStringLiteral("real/inner"));
        makeFile(QStringLiteral("real/inner/file.txt"), "x");
        // A system without links still runs the remaining tests; the cases that need a link check
        // systemMakesLinks() again and skip.
        if (!systemMakesLinks())
            return;
        makeLinkAt(path(QStringLiteral("real")), QStringLiteral("link"));
        makeLinkAt(path(QStringLiteral("real/inner")), QStringLiteral("deep-link"));
        // Nothing creates "gone" in the base folder, so this link stays dangling for rejectLinks()
        // and treeSizes().
        makeLinkAt(path(QStringLiteral("gone")), QStringLiteral("dangling"));
        // Placed in an ordinary folder, so the file link itself is the sole reason for a refusal.
        makeLinkAt(path(QStringLiteral("real/inner/file.txt")), QStringLiteral("real/file-link"));
    }

    // An empty input column means that the variable is unset. The expected paths mix separators
    // because the variable's value is kept as it stands and the rest is appended with forward
    // slashes.
    void folders_data()
    {
        QTest::addColumn<QString>("appData");
        QTest::addColumn<QString>("localAppData");
        QTest::addColumn<QString>("xdg");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("expectedData");
        QTest::addColumn<QString>("expectedRoot");
        QTest::addColumn<QString>("expectedInstall");
        // All four variables are set here, and the Windows ones win on every platform. The data
        // folder follows APPDATA, while the update root and the install folder follow
        // LOCALAPPDATA.
        QTest::newRow("windows variables") << R"(C:\Users\li\AppData\Roaming)"
                                           << R"(C:\Users\li\AppData\Local)"
                                           << "/x"
                                           << "/home/li"
                                           << R"(C:\Users\li\AppData\Roaming/cn.norvale/palmcraft)"
                                           << R"(C:\Users\li\AppData\Local/palm-craft)"
                                           << R"(C:\Users\li\AppData\Local/Programs/PalmCraft)";
        // Without the Windows variables, XDG_DATA_HOME is the parent of all three folders and
        // takes precedence over HOME.
        QTest::newRow("xdg data folder") << ""
                                         << ""
                                         << "/x/share"
                                         << "/home/li"
                                         << "/x/share/cn.norvale/palmcraft"
                                         << "/x/share/palm-craft"
                                         << "/x/share/Programs/PalmCraft";
        // Windows always sets its variables, and its home is the account's, not HOME.
        if (windowsPaths)
            return;
        // With HOME alone, the parent is .local/share below it: /home/li gives
        // /home/li/.local/share.
        QTest::newRow("home") << ""
                              << ""
                              << ""
                              << "/home/li"
                              << "/home/li/.local/share/cn.norvale/palmcraft"
                              << "/home/li/.local/share/palm-craft"
                              << "/home/li/.local/share/Programs/PalmCraft";
    }

    // Changes the environment of the whole process, so it collects the three results first, puts
    // the variables back and only then compares.
    void folders()
    {
        QFETCH(QString, appData);
        QFETCH(QString, localAppData);
        QFETCH(QString, xdg);
        QFETCH(QString, home);
        const char *names[] = { "APPDATA", "LOCALAPPDATA", "XDG_DATA_HOME", "HOME" };
        const QString values[] = { appData, localAppData, xdg, home };
        // An empty optional records that a variable was not set, so that it is removed again and
        // not left behind as an empty one.
        std::optional<QByteArray> saved[4];
        for (int i = 0; i < 4; ++i) {
            if (qEnvironmentVariableIsSet(names[i]))
                saved[i] = qgetenv(names[i]);
            // Saved before this line overwrites it; an empty table value removes the variable.
            setVariable(names[i], values[i].isEmpty() ? std::nullopt : std::optional(values[i].toUtf8()));
        }
        const QString data = defaultData();
        const QString root = updateRoot();
        const QString install = defaultInstall();
        // Must come before the QTEST lines: a failing one returns at once and would leave the
        // changed variables to the tests that follow.
        for (int i = 0; i < 4; ++i)
            setVariable(names[i], saved[i]);
        QTEST(data, "expectedData");
        QTEST(root, "expectedRoot");
        QTEST(install, "expectedInstall");
    }

    // The rows depend on the platform, since separators, roots and case mean different things on
    // each. Only the empty path is common to both.
    void normalized_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected"); // relative to the working folder when not absolute
        if (windowsPaths) {
            QTest::newRow("drive letter") << R"(C:\srv\palm\updates)"
                                          << R"(c:\srv\palm\updates)";
            QTest::newRow("forward slashes") << "C:/srv/palm/updates"
                                             << R"(c:\srv\palm\updates)";
            QTest::newRow("dot segments") << R"(C:\srv\.\palm\..\palm\updates)"
                                          << R"(c:\srv\palm\updates)";
            QTest::newRow("trailing and double separators") << R"(C:\\srv\\palm/updates\\)"
                                                            << R"(c:\srv\palm\updates)";
            // The separator of a root stays, though trailing ones are dropped elsewhere: without
            // it, "c:" would no longer name the root.
            QTest::newRow("drive root") << R"(C:\)"
                                        << R"(c:\)";
            // There is nothing above a root, so ".." is dropped there and the rest of the path
            // still counts.
            QTest::newRow("above the drive root") << R"(C:\..\srv)"
                                                  << R"(c:\srv)";
            // Windows names ignore case: capitals name the same place.
            QTest::newRow("case folded") << R"(D:\Srv\Palm)"
                                         << R"(d:\srv\palm)";
            QTest::newRow("share") << R"(\\Server\Share\Palm\..\updates)"
                                   << R"(\\server\share\updates)";
            QTest::newRow("relative") << R"(sub\.\x\..\y\)"
                                      << "sub/y";
        } else {
            QTest::newRow("plain") << "/srv/palm/updates"
                                   << "/srv/palm/updates";
            QTest::newRow("dot segments") << "/srv/./palm/../palm/updates"
                                          << "/srv/palm/updates";
            // Runs of slashes shrink to one, at the start of the path as well.
            QTest::newRow("trailing and double slashes") << "//srv//palm/updates//"
                                                         << "/srv/palm/updates";
            QTest::newRow("root") << "/"
                                  << "/";
            QTest::newRow("above the root") << "/../srv"
                                            << "/srv";
            // Linux names are case-sensitive: capitals name another place.
            QTest::newRow("case kept") << "/Srv/Palm"
                                       << "/Srv/Palm";
            // On Linux a backslash is an ordinary character, so treating it as a separator would
            // name another file.
            QTest::newRow("backslash is part of a name") << R"(/srv/a\b)"
                                                         << R"(/srv/a\b)";
            QTest::newRow("relative") << "sub/./x/../y/"
                                      << "sub/y";
        }
        QTest::newRow("empty") << ""
                               << "";
    }

    void normalized()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // Relative expectations are completed with the working folder: "sub/y" in /work becomes
        // /work/sub/y. An empty one also counts as relative and becomes /work itself, without a
        // trailing slash.
        if (QDir::isRelativePath(expected))
            expected = QDir::currentPath() + (expected.isEmpty() ? QString() : QLatin1Char('/') + expected);
        // The completed path comes with forward slashes and the folder's own capitals, so it gets
        // the Windows form here: C:/work/sub/y becomes c:\work\sub\y.
        if (windowsPaths)
            expected = QDir::toNativeSeparators(expected).toLower();
        QCOMPARE(normalizedPath(path), expected);
    }

    void rejectLinks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message"); // "" when the path is accepted
        // Parts that do not exist yet are accepted, so that a folder can be checked before it is
        // made; the deepest existing part decides.
        QTest::newRow("missing under ordinary folder") << "real/new/deeper"
                                                       << "";
        QTest::newRow("existing folder") << "real/inner"
                                         << "";
        QTest::newRow("file") << "real/inner/file.txt"
                              << "";
        QTest::newRow("dot segment") << "real/./inner"
                                     << "";
        QTest::newRow("folder link itself") << "link" << linkMessage;
        QTest::newRow("missing under a linked parent") << "link/new" << linkMessage;
        QTest::newRow("dangling link") << "dangling" << linkMessage;
        QTest::newRow("file link") << "real/file-link" << linkMessage;
        // The folder exists, but only through the link above it: it resolves into real/.
        QTest::newRow("folder reached through a link") << "link/inner" << redirectMessage;
        // "new" and "deeper" do not exist, so the answer comes from link/inner, which resolves to
        // real/inner.
        QTest::newRow("missing below a redirected folder") << "link/inner/new/deeper" << redirectMessage;
        // With a trailing slash, the system may look at the folder behind the link instead of the
        // link; it has to be refused all the same.
        QTest::newRow("link written with a trailing slash") << "link/" << linkMessage;
        // ".." goes up from where the link leads; cleaning it away would skip the link.
        QTest::newRow("'..' back through a link") << "link/../real" << linkMessage;
        // On Linux, deep-link leads to real/inner, ".." from there is real, and the path ends at
        // real/inner. Cleaned as text it would be "inner" in the base folder, which does not
        // exist.
        QTest::newRow("'..' out of a linked folder") << "deep-link/../inner" << redirectMessage;
    }

    void rejectLinks()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        // Only rows that expect a refusal use links, so the accepted ones run on every system.
        if (!message.isEmpty() && !systemMakesLinks())
            QSKIP("this system makes no symbolic links");
        // The leading "::" picks the function being tested; the bare name would find this slot.
        QCOMPARE(messageOf<FileSystemFailure>(::rejectLinks(path(name))), message);
    }

    void treeSizes()
    {
        // A missing folder measures 0 and is not a failure.
        QCOMPARE(QCoro::waitFor(treeSize(path(QStringLiteral("missing")))), qint64(0));
        // The empty folder adds nothing to the sum: only the bytes of files count.
        makeFolder(QStringLiteral("tree/sub/empty"));
        makeFile(QStringLiteral("tree/sub/ten.bin"), QByteArray(10, 'x'));
        QCOMPARE(QCoro::waitFor(treeSize(path(QStringLiteral("tree")))), qint64(10));
        // Hidden files count too: 10 + 5 = 15. A listing that left them out would still say 10.
        makeFile(QStringLiteral("tree/.hidden"), QByteArray(5, 'y'));
        QCOMPARE(QCoro::waitFor(treeSize(path(QStringLiteral("tree")))), qint64(15));
        if (!systemMakesLinks())
            QSKIP("this system makes no symbolic links");
        // The measured folder is named, not met in the listing: a link to it is measured
        // where it leads, a dangling one is a missing folder.
        makeLinkAt(path(QStringLiteral("tree")), QStringLiteral("tree-link"));
        QCOMPARE(QCoro::waitFor(treeSize(path(QStringLiteral("tree-link")))), qint64(15));
        // Uses the dangling link made in initTestCase().
        QCOMPARE(QCoro::waitFor(treeSize(path(QStringLiteral("dangling")))), qint64(0));
    }

    // Each target is tried through a link at sub/deep/link. The folder link points back at "sub",
    // which contains it, so following it would go round in a circle.
    void treeSizeRefusesLinks_data()
    {
        QTest::addColumn<QString>("target"); // relative to the tree
        QTest::newRow("file link") << "sub/data.bin";
        QTest::newRow("folder link") << "sub";
        QTest::newRow("dangling link") << "gone";
    }

    void treeSizeRefusesLinks()
    {
        QFETCH(QString, target);
        if (!systemMakesLinks())
            QSKIP("this system makes no symbolic links");
        // Gives each row a tree of its own, as links from an earlier row would otherwise still be
        // there: "file link" becomes linked-file-link.
        const QString tree
            = QStringLiteral("linked-") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        makeFile(QStringLiteral("outside.bin"), "x");
        makeFolder(tree + QStringLiteral("/sub/deep"));
        makeFile(tree + QStringLiteral("/sub/data.bin"), "abc");
        makeLinkAt(path(tree + QLatin1Char('/') + target), tree + QStringLiteral("/sub/deep/link"));
        // A link met inside the tree is a StateFailure, unlike the FileSystemFailure of
        // rejectLinks().
        QCOMPARE(messageOf<StateFailure>(treeSize(path(tree))), QStringLiteral("资料目录不可包含链接"));
        // Measured through a link to it, the link inside is still met.
        makeLinkAt(path(tree), tree + QStringLiteral("-alias"));
        QCOMPARE(messageOf<StateFailure>(treeSize(path(tree + QStringLiteral("-alias")))),
            QStringLiteral("资料目录不可包含链接"));
    }

    void writeJsonCreatesFolders()
    {
        // Neither "records" nor "attempt-1" exists yet; writeJson() has to make both.
        const QString file = path(QStringLiteral("records/attempt-1/plan.json"));
        const Json first { { "version", "0.9.1" }, { "attempt", 1 }, { "a", nullptr } };
        QCOMPARE(messageOf<FileSystemFailure>(writeJson(file, first)), QString());
        // Shares only "a" with the first record, so the result shows that the file is replaced and
        // not merged.
        const Json second { { "z", "新" }, { "a", 2 } };
        QCOMPARE(messageOf<FileSystemFailure>(writeJson(file, second)), QString());

        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // Pins the exact bytes: compact, members in the order given ("z" before "a"), and
        // non-ASCII text as plain UTF-8 without escapes.
        QCOMPARE(written.readAll(), QByteArray(R"({"z":"新","a":2})"));
        // The listing includes hidden files, so a temporary file left behind by either write would
        // show up.
        QCOMPARE(QDir(path(QStringLiteral("records/attempt-1"))).entryList(QDir::Files | QDir::Hidden),
            QStringList { QStringLiteral("plan.json") });
    }

    void writeJsonFailureKeepsTarget()
    {
        const QString file = path(QStringLiteral("kept/active.json"));
        QCOMPARE(messageOf<FileSystemFailure>(writeJson(file, Json { { "attempt", 1 } })), QString());
        // A folder in the way of the ".tmp" file makes the next write fail.
        makeFolder(QStringLiteral("kept/active.json.tmp"));
        // The text of this failure depends on the system, so the test asks only that there is one.
        // A failure of another kind would pass too, because its prefix makes the string non-empty.
        QVERIFY(!messageOf<FileSystemFailure>(writeJson(file, Json { { "attempt", 2 } })).isEmpty());
        QFile kept(file);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The record from the first write must survive whole: neither empty nor holding attempt 2.
        QCOMPARE(kept.readAll(), QByteArray(R"({"attempt":1})"));
        // A file where a folder should be.
        QVERIFY(!messageOf<FileSystemFailure>(writeJson(file + QStringLiteral("/a.json"), Json::object()))
                     .isEmpty());
    }

    // A link at the record or at its temporary file would carry the write to its target.
    void writeJsonRefusesLinks_data()
    {
        QTest::addColumn<QString>("linked");
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("the record") << QStringLiteral("active.json") << true;
        QTest::newRow("its temporary file") << QStringLiteral("active.json.tmp") << true;
        QTest::newRow("a dangling link as its temporary file") << QStringLiteral("active.json.tmp") << false;
    }
    void writeJsonRefusesLinks()
    {
        QFETCH(QString, linked);
        QFETCH(bool, targetExists);
        if (!systemMakesLinks())
            QSKIP("this system makes no symbolic links");
        // Each row works below a folder named after its tag, so no link or target carries over to
        // the next.
        const QString folder
            = QStringLiteral("linked-records/") + QString::fromLatin1(QTest::currentDataTag());
        makeFolder(folder + QStringLiteral("/elsewhere"));
        makeFolder(folder + QStringLiteral("/root"));
        const QString target = folder + QStringLiteral("/elsewhere/target.json");
        if (targetExists)
            makeFile(target, "kept");
        // The link sits in "root" and its target in "elsewhere", so a write that followed the link
        // would land outside the record's folder.
        makeLinkAt(path(target), folder + QStringLiteral("/root/") + linked);

        const QString record = path(folder + QStringLiteral("/root/active.json"));
        // The same message is expected for all three rows, whether or not the target exists.
        QCOMPARE(messageOf<FileSystemFailure>(writeJson(record, Json { { "id", "x" } })), linkMessage);
        QFile file(path(target));
        // A target that cannot be opened counts as empty, so the dangling row passes when the
        // refused write has left no content there.
        QCOMPARE(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(),
            targetExists ? QByteArray("kept") : QByteArray());
    }

    void requireSpaceChecksFreeBytes()
    {
        QCOMPARE(messageOf<StateFailure>(requireSpace(m_base, 1)), QString());
        // The folder may be missing: space has to be checked before anything is created there.
        QCOMPARE(messageOf<StateFailure>(requireSpace(path(QStringLiteral("not/yet/made")), 0)), QString());
        // 9223372036854775807 bytes is more than a disk offers, so the refusal does not depend on
        // the machine. Any margin added to the request inside would have to avoid overflowing
        // here.
        QCOMPARE(
            messageOf<StateFailure>(requireSpace(m_base, std::numeric_limits<qint64>::max())), spaceMessage);
    }
};

// Runs with a QCoreApplication, which supplies the event loop waitFor() needs, and without a
// display.
QTEST_GUILESS_MAIN(TestUpdateFiles)
#include "test_update_files.moc"
