// The floating ball's position file on any bytes: only our failures come out, and
// a corner that reads is saved and read back as the same corner.

#include "app/floating/floating_position_file.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_folder.h"
#include "tests/support/task_failure.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

// Set once in LLVMFuzzerInitialize, before any input runs. The folder belongs to fuzzFolder, which
// removes it at exit, so never delete it through this pointer.
const QTemporaryDir *folder = nullptr;

QString shown(const std::optional<QPointF> &corner)
{
    // 17 significant digits tell any two doubles apart, so equal texts mean equal coordinates.
    return corner ? QStringLiteral("%1, %2").arg(corner->x(), 0, 'g', 17).arg(corner->y(), 0, 'g', 17)
                  : QStringLiteral("none");
}

// The coroutine keeps its own copy of the path but writes through the reference, so `corner` must
// outlive the task.
QCoro::Task<> loadInto(QString path, std::optional<QPointF> &corner)
{
    auto loading = loadFloatingPosition(std::move(path));
    corner = co_await loading;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    folder = &fuzzFolder::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    std::optional<QPointF> corner;
    (void)fuzzCheck::outcomeOf([&] { corner = parseFloatingPosition(text); });
    // Empty after a Failure as well as when the parser gives no corner; neither has anything to
    // save.
    if (!corner)
        return 0;
    // Every input uses this same path, so a save can meet the previous input's file.
    const QString path
        = folder->path() + QStringLiteral("/floating/") + QString::fromUtf16(floatingPositionFileName);
    fuzzCheck::requireEqual(
        "a corner read is saved", QString(), taskFailure::messageOf(saveFloatingPosition(path, *corner)));
    // Starts empty, so a load that yields no corner shows as "none" and fails the last comparison.
    std::optional<QPointF> reloaded;
    fuzzCheck::requireEqual(
        "a saved corner loads", QString(), taskFailure::messageOf(loadInto(path, reloaded)));
    fuzzCheck::requireEqual("a saved corner loads as it was", shown(corner), shown(reloaded));
    return 0;
}
