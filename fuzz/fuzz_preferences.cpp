// A preference file on any bytes, read as the answer text size and the chosen
// look read theirs: only our failures come out; what loads saves and loads back
// unchanged, and the size and the look each save and read back as they were.

#include "app/data/storage.h"
#include "app/teaching/study_page/answer_text_size.h"
#include "app/ui/theme_choice.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_folder.h"
#include "tests/support/task_failure.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

const QString fileName = QStringLiteral("preferences.json");

const QTemporaryDir *folder = nullptr;

QCoro::Task<> loadInto(LocalStore &store, std::optional<Json> &preferences)
{
    auto loading = store.loadPreferences(fileName);
    preferences = co_await loading;
}

// The file's object after saving `preferences` and loading it back.
Json savedAndLoaded(const Json &preferences)
{
    LocalStore store(folder->path());
    fuzzCheck::requireEqual(
        "preferences save", QString(), taskFailure::messageOf(store.savePreferences(fileName, preferences)));
    std::optional<Json> loaded;
    fuzzCheck::requireEqual(
        "saved preferences load", QString(), taskFailure::messageOf(loadInto(store, loaded)));
    return *loaded;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    folder = &fuzzFolder::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QFile file(folder->path() + u'/' + fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        fuzzCheck::fail("the input file cannot be written", file.fileName());
    file.close();

    LocalStore store(folder->path());
    std::optional<Json> preferences;
    if (!taskFailure::messageOf(loadInto(store, preferences)).isEmpty())
        return 0;
    const int percent = answerTextSize::percentIn(*preferences);
    if (std::find(answerTextSize::steps.begin(), answerTextSize::steps.end(), percent)
        == answerTextSize::steps.end())
        fuzzCheck::fail("a saved text size reads as a step", QString::number(percent));
    const ThemeChoice choice = themeChoiceFrom(*preferences);

    fuzzCheck::requireEqual("loaded preferences save and load unchanged",
        QString::fromUtf8(dumpJson(*preferences)), QString::fromUtf8(dumpJson(savedAndLoaded(*preferences))));
    fuzzCheck::requireEqual("a text size saves and reads back", QString::number(percent),
        QString::number(answerTextSize::percentIn(savedAndLoaded(answerTextSize::preferencesOf(percent)))));
    fuzzCheck::requireEqual("a look saves and reads back", themeChoiceName(choice),
        themeChoiceName(themeChoiceFrom(savedAndLoaded(themeChoiceJson(choice)))));
    return 0;
}
