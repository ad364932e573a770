// The history load on any file: only our failures come out; a file that does not
// load blocks the next save; a history that loads is saved as the same JSON it was
// read from, loaded back as the same turns, and saving it again writes the same bytes.

#include "app/core/failures.h"
#include "app/data/storage.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_folder.h"
#include "tests/support/task_failure.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

const QString historyName = QStringLiteral("history.json");
const QString blockedMessage = QStringLiteral("原学习记录损坏，已阻止覆盖");

const QTemporaryDir *folder = nullptr;

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fuzzCheck::fail("the saved history cannot be read back", path);
    return file.readAll();
}

void writeBytes(const QString &path, QByteArrayView bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(bytes.data(), bytes.size()) != bytes.size())
        fuzzCheck::fail("the input history cannot be written", path);
}

QString turnsText(const std::vector<StudyTurn> &turns)
{
    Json list = Json::array();
    for (const StudyTurn &turn : turns)
        list.push_back(turn.toJson());
    return QString::fromUtf8(dumpJson(list));
}

QCoro::Task<> loadInto(LocalStore &store, std::vector<StudyTurn> &turns)
{
    auto loading = store.loadHistory();
    turns = co_await loading;
}

// Saves `turns` through the store that loaded them, as the study page does; the bytes written.
QByteArray saveAfterLoad(LocalStore &store, std::vector<StudyTurn> &turns)
{
    fuzzCheck::requireEqual(
        "a loaded history saves", QString(), taskFailure::messageOf(store.saveHistory(turns)));
    return readBytes(store.path(historyName));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    folder = &fuzzFolder::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString path = folder->path() + u'/' + historyName;
    writeBytes(path, QByteArrayView(data, qsizetype(size)));

    LocalStore store(folder->path());
    std::vector<StudyTurn> turns;
    if (!taskFailure::messageOf(loadInto(store, turns)).isEmpty()) {
        const QString refusal = taskFailure::messageOf<StateFailure>(store.saveHistory({}));
        fuzzCheck::requireEqual("an unreadable history blocks saving", blockedMessage, refusal);
        fuzzCheck::requireEqual("an unreadable history stays as it was",
            QString::fromLatin1(QByteArrayView(data, qsizetype(size)).toByteArray().toHex()),
            QString::fromLatin1(readBytes(path).toHex()));
        return 0;
    }
    const QByteArray first = saveAfterLoad(store, turns);
    // Unknown keys, repeated keys and numbers are kept as they were read; an unknown member
    // may hold any JSON number, so both sides are read without the app's integer range.
    const auto asRead = [](QByteArrayView bytes) {
        return QString::fromStdString(Json::parse(bytes.begin(), bytes.end()).dump());
    };
    fuzzCheck::requireEqual("a loaded history saves as the JSON it was read from",
        asRead(QByteArrayView(data, qsizetype(size))), asRead(first));

    LocalStore again(folder->path());
    std::vector<StudyTurn> reloaded;
    fuzzCheck::requireEqual(
        "a saved history loads", QString(), taskFailure::messageOf(loadInto(again, reloaded)));
    fuzzCheck::requireEqual("saved turns load as they were", turnsText(turns), turnsText(reloaded));
    const QByteArray second = saveAfterLoad(again, reloaded);
    fuzzCheck::requireEqual(
        "a loaded history saves to the same bytes", QString::fromUtf8(first), QString::fromUtf8(second));
    return 0;
}
