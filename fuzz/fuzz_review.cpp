// The review file on any bytes: only our failures come out, and the items that
// load save and load back as the same items and streak, to the same bytes.

#include "app/data/review_record.h"
#include "fuzz/fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::optional<ReviewFile> items;
    (void)fuzzCheck::outcomeOf(
        [&] { items.emplace(parseReviewFile(QByteArrayView(data, qsizetype(size)))); });
    if (!items)
        return 0;
    const QByteArray saved = dumpJson(reviewFileJson(*items));
    std::optional<ReviewFile> reloaded;
    fuzzCheck::requireEqual("saved review items load", QString(),
        fuzzCheck::outcomeOf([&] { reloaded.emplace(parseReviewFile(saved)); }));
    const QByteArray again = dumpJson(reviewFileJson(*reloaded));
    fuzzCheck::requireEqual(
        "saved review items load as they were", QString::fromUtf8(saved), QString::fromUtf8(again));
    if (*reloaded != *items)
        fuzzCheck::fail("saved review items load as equal items", QString::fromUtf8(saved));
    return 0;
}
