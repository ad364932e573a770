// The history's times file on any bytes: a time goes only to the turn whose
// question stands at its place, and the times kept are saved and applied back as
// the same times.

#include "app/data/history_times.h"
#include "fuzz/fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

// Turns to apply the times to: most ask the question at their place in the file,
// every third another one, and there is one turn more than entries.
std::vector<StudyTurn> turnsFor(const Json &times)
{
    std::vector<StudyTurn> turns(times.is_array() ? times.size() + 1 : 1);
    for (std::size_t i = 0; i + 1 < turns.size(); ++i) {
        const Json &question = valueOrNull(times[i], "question");
        turns[i].question = i % 3 != 2 && question.is_string() ? toQString(question.get<std::string>())
                                                               : QStringLiteral("推拿手法有哪些？");
    }
    return turns;
}

QString timesText(const std::vector<StudyTurn> &turns)
{
    QString text;
    for (const StudyTurn &turn : turns)
        text += (turn.askedAt ? QString::number(*turn.askedAt) : QStringLiteral("-")) + u' ';
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::optional<Json> times;
    (void)fuzzCheck::outcomeOf([&] { times.emplace(parseJson(QByteArrayView(data, qsizetype(size)))); });
    if (!times)
        return 0;
    std::vector<StudyTurn> turns = turnsFor(*times);
    historyTimes::apply(*times, turns);
    for (std::size_t i = 0; i < turns.size(); ++i) {
        const Json &entry = times->is_array() && i < times->size() ? (*times)[i] : Json();
        if (turns[i].askedAt && toStd(turns[i].question) != valueOrNull(entry, "question"))
            fuzzCheck::fail("a time goes only to the turn with its question", turns[i].question);
    }
    std::vector<StudyTurn> reloaded = turns;
    for (StudyTurn &turn : reloaded)
        turn.askedAt.reset();
    const Json saved = historyTimes::toJson(turns);
    std::optional<Json> reread;
    fuzzCheck::requireEqual("saved times are JSON", QString(),
        fuzzCheck::outcomeOf([&] { reread.emplace(parseJson(dumpJson(saved))); }));
    historyTimes::apply(*reread, reloaded);
    fuzzCheck::requireEqual("saved times apply back as they were", timesText(turns), timesText(reloaded));
    if (historyTimes::anyKnown(turns) != !timesText(turns).remove(u'-').trimmed().isEmpty())
        fuzzCheck::fail("any time known is told", timesText(turns));
    return 0;
}
