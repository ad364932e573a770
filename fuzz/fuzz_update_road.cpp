// The pending installation's records on any bytes, as the app reads them at its
// start: the first byte says whether they are "active.json" (beside a good plan)
// or the attempt's "plan.json" (under a good "active.json"). Only a text of what
// stops it comes out; the updater starts only as the attempt's own program on its
// plan, and a record that reads, written again, is read to the same end.

#include "app/entry/installation_handoff.h"
#include "app/platform/updater_program.h"
#include "app/update/update_files.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_folder.h"
#include "tests/support/task_failure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

// Each input becomes one of two records on disk, with a fixed good record written as the other,
// and the hand-off is run over the pair. Its result is reduced to a text, "started" with the
// program or "stopped" with the reason. If the record is a JSON object, it is written again
// through writeJson() and the hand-off runs once more, and the two texts must agree. This id names
// the attempt in the good records and the folder made at start-up.
const QString attemptId = QStringLiteral("1767225600000-4242");

const QTemporaryDir *folder = nullptr;

QString attemptFolder(const QString &id)
{
    return updateRoot() + QStringLiteral("/updates/") + id;
}

void writeBytes(const QString &path, QByteArrayView bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(bytes.data(), bytes.size()) != bytes.size())
        fuzzCheck::fail("a record cannot be written", path);
}

// Stands in for launching the updater: the callback checks the program and arguments, notes them
// and returns true without running anything. A stop reason replaces a noted start, and if neither
// happens the outcome stays empty.
QCoro::Task<> handOffInto(QString &outcome)
{
    auto handing = installationHandoff::handOff([&outcome](
                                                    const QString &program, const QStringList &arguments) {
        // The id is taken from the program's own folder, so a fuzzed record may name another
        // attempt, provided the id has the right shape. "1767225600000-4242" passes, with 13
        // digits, a hyphen and more digits; "..-1" does not.
        const QString id = QFileInfo(program).dir().dirName();
        if (!QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{13}-[0-9]+")))
                 .match(id)
                 .hasMatch()
            || program != attemptFolder(id) + u'/' + QString::fromLatin1(updaterFileName())
            || arguments
                != QStringList { QDir::toNativeSeparators(attemptFolder(id) + QStringLiteral("/plan.json")) })
            fuzzCheck::fail("the updater starts as the attempt's own program on its plan",
                program + u' ' + arguments.join(u' '));
        outcome = QStringLiteral("started ") + program;
        return true;
    });
    const std::optional<QString> stopped = co_await handing;
    if (stopped)
        outcome = QStringLiteral("stopped: ") + *stopped;
}

QString handOffOutcome()
{
    QString outcome;
    fuzzCheck::requireEqual("the hand-off ends", QString(), taskFailure::messageOf(handOffInto(outcome)));
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    folder = &fuzzFolder::start(argc, argv);
    // Set before the first updateRoot() call, so that a root taken from this variable lies in the
    // fuzzing folder.
    qputenv("LOCALAPPDATA", folder->path().toLocal8Bit());
    if (!QDir().mkpath(attemptFolder(attemptId)))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    // An odd first byte, such as 0x01, sends the rest to plan.json and an even one, such as 0x02,
    // to active.json. A single byte gives an empty record.
    const bool fuzzedPlan = data[0] % 2 == 1;
    const QByteArrayView record(data + 1, qsizetype(size - 1));
    const QString active = updateRoot() + QStringLiteral("/active.json");
    const QString plan = attemptFolder(attemptId) + QStringLiteral("/plan.json");
    const QString fuzzed = fuzzedPlan ? plan : active;
    writeBytes(fuzzed, record);
    // Both files are written for every input, so a record left by the previous one cannot affect
    // this one.
    if (fuzzedPlan)
        writeBytes(active, QByteArray(R"({"id":")" + attemptId.toLatin1() + R"("})"));
    else
        writeBytes(plan, QByteArray(R"({"id":")" + attemptId.toLatin1() + R"(","state":"prepared"})"));
    const QString outcome = handOffOutcome();

    std::optional<Json> object;
    (void)fuzzCheck::outcomeOf([&] { object.emplace(parseJson(record)); });
    // The outcome above was still exercised for records that are not JSON objects; only the
    // rewrite is left out for them.
    if (!object || !object->is_object())
        return 0;
    fuzzCheck::requireEqual("a record that reads is written again", QString(),
        taskFailure::messageOf(writeJson(fuzzed, *object)));
    // Only the fuzzed record was rewritten, so this also relies on the first hand-off leaving the
    // other record fit to be read again.
    fuzzCheck::requireEqual("a record written again is read to the same end", outcome, handOffOutcome());
    return 0;
}
