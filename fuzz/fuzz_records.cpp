// The record readers on any JSON: only our failures come out, a record keeps the
// values it read, and what it writes reads back to the same record.

#include "app/data/models.h"
#include "fuzz/fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>

namespace {

// The value under `key` as JSON text; a missing key reads as null.
QString textAt(const Json &object, const char *key)
{
    const auto found = object.find(key);
    return QString::fromUtf8(dumpJson(found == object.end() ? Json(nullptr) : *found));
}

template<typename Record> void checkReader(const Json &value, std::initializer_list<const char *> keptKeys)
{
    std::optional<Record> record;
    (void)fuzzCheck::outcomeOf([&] { record.emplace(Record::fromJson(value)); });
    if (!record)
        return;
    const Json written = record->toJson();
    // Compared as text: nlohmann finds 18446744073709551615 equal to -1.
    for (const char *key : keptKeys)
        fuzzCheck::requireEqual(
            "a value read is written back as it was", textAt(value, key), textAt(written, key));
    const QByteArray saved = dumpJson(written);
    std::optional<Record> again;
    const QString reread = fuzzCheck::outcomeOf([&] { again.emplace(Record::fromJson(parseJson(saved))); });
    fuzzCheck::requireEqual("a written record reads back", QString(), reread);
    fuzzCheck::requireEqual("a written record reads back the same", QString::fromUtf8(saved),
        QString::fromUtf8(dumpJson(again->toJson())));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::optional<Json> value;
    (void)fuzzCheck::outcomeOf([&] { value.emplace(parseJson(QByteArrayView(data, qsizetype(size)))); });
    if (!value)
        return 0;
    checkReader<Evidence>(*value, { "id", "text", "document", "fragmentPage" });
    checkReader<Lesson>(*value, { "data" });
    checkReader<QuickAnswer>(*value, { "type", "title", "text" });
    checkReader<StudyTurn>(*value, { "question", "mode" });
    // The derived views of an excerpt: book, title and page from any document name.
    (void)fuzzCheck::outcomeOf([&] {
        const Evidence evidence = Evidence::fromJson(*value);
        (void)evidence.bookTitle();
        (void)evidence.originalPage();
    });
    return 0;
}
