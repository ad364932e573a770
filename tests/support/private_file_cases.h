/*
 * Fills a Qt Test table with file-making steps and runs the row being tested. A row's prepare step
 * sets up what has to exist beforehand, its write step does the work under test, and entriesMade
 * lists the folder between the two, so that only entries new since then are returned, in the form
 * of the created column. Steps return nothing: a failed check inside one is known only through Qt
 * Test's own state, which entriesMade asks after both have run.
 */
#pragma once

// The ways this app creates files and folders, as one table of cases for
// tests/platform/test_private_files*.cpp: each makes exactly the entries it names.

#include "app/account/legacy_claim.h"
#include "app/data/storage.h"
#include "app/platform/durable_file.h"
#include "app/platform/file_lock.h"
#include "app/update/update_files.h"
#include "tests/support/sample_history.h"
#include "tests/support/task_failure.h"

#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <memory>

namespace privateFiles {

using Step = void (*)(const QString &root);

} // namespace privateFiles

// The macro has to stand at global scope, before Step is used as a column type, so the namespace
// is closed for it and opened again.
Q_DECLARE_METATYPE(privateFiles::Step)

namespace privateFiles {

inline const QString account = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001");

inline std::filesystem::path nativePath(const QString &path)
{
    // A char16_t string is read as UTF-16, so names do not depend on the system's narrow encoding.
    return std::filesystem::path(path.toStdU16String());
}

inline void saveHistory(const QString &folder)
{
    LocalStore store(folder);
    QCOMPARE(taskFailure::messageOf(store.saveHistory(sampleHistory::history(1, 2))), QString());
}

// Every entry under `root`, relative to it.
inline QSet<QString> entriesUnder(const QString &root)
{
    QSet<QString> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    // Cuts off the root and its slash: /tmp/x/a/b under /tmp/x becomes a/b, so root must come
    // without a trailing slash.
    while (it.hasNext())
        entries.insert(it.next().mid(root.size() + 1));
    return entries;
}

// The columns and rows of the table.
inline void addCases()
{
    QTest::addColumn<Step>("prepare"); // may be null
    QTest::addColumn<Step>("write");
    QTest::addColumn<QStringList>("created");
    QTest::newRow("durable write into new folders") << Step(nullptr) << Step([](const QString &root) {
        QVERIFY(!writeFileDurably(nativePath(root + QStringLiteral("/a/b/file.json")), "{}"));
    }) << QStringList { "a", "a/b", "a/b/file.json" };
    // The leftover is there before the first listing, so only file.json counts as created.
    QTest::newRow("durable write over a temporary file left open to others") << Step([](const QString &root) {
        QFile left(root + QStringLiteral("/file.json.tmp"));
        QVERIFY(left.open(QIODevice::WriteOnly));
        QVERIFY(left.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    }) << Step([](const QString &root) {
        QVERIFY(!writeFileDurably(nativePath(root + QStringLiteral("/file.json")), "{}"));
    }) << QStringList { "file.json" };
    // The lock object is gone before the folder is listed again, so the row expects its file to
    // outlive it.
    QTest::newRow("lock file") << Step(nullptr) << Step([](const QString &root) {
        FileLock lock;
        QVERIFY(!lock.acquire(nativePath(root + QStringLiteral("/claim.lock"))));
    }) << QStringList { "claim.lock" };
    QTest::newRow("history of a new data folder")
        << Step(nullptr) << Step([](const QString &root) { saveHistory(root + QStringLiteral("/data")); })
        << QStringList { "data", "data/history.json" };
    QTest::newRow("update record") << Step(nullptr) << Step([](const QString &root) {
        const QString file = root + QStringLiteral("/palm-craft/updates/active.json");
        QCOMPARE(taskFailure::messageOf(writeJson(file, Json::object())), QString());
    }) << QStringList { "palm-craft", "palm-craft/updates", "palm-craft/updates/active.json" };
    // data and data/history.json come from prepare and so are not among the created entries.
    QTest::newRow("legacy claim") << Step([](const QString &root) {
        saveHistory(root + QStringLiteral("/data"));
    }) << Step([](const QString &root) {
        LegacyClaim claim(std::make_shared<LocalStore>(root + QStringLiteral("/data")));
        QCOMPARE(taskFailure::messageOf(claim.claim(account)), QString());
    })
                                  << QStringList { "data/accounts", "data/accounts/" + account,
                                         "data/accounts/" + account + "/history.json", "data/legacy-backup",
                                         "data/legacy-backup/history.json", "data/legacy-claim.json",
                                         "data/legacy-claim.lock" };
}

// Runs the current row in `folder`: the entries it made there, sorted; nothing when
// the step failed.
inline QStringList entriesMade(const QTemporaryDir &folder)
{
    QFETCH(Step, prepare);
    QFETCH(Step, write);
    const QString root = folder.path();
    if (prepare)
        prepare(root);
    const QSet<QString> before = entriesUnder(root);
    write(root);
    // A failed QVERIFY or QCOMPARE by default leaves only the function it stands in, so write runs
    // even after prepare failed; this check catches both.
    if (QTest::currentTestFailed())
        return {};
    // A set has no fixed order; sorting gives the order in which the rows list their entries.
    QStringList made = (entriesUnder(root) - before).values();
    made.sort();
    return made;
}

} // namespace privateFiles
