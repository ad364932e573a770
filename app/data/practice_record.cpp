/*
 * Turns the practice file's JSON into records and back. Reading checks the version, then builds
 * the sessions in file order; a session that fails throws out of the whole parse, so no partial
 * list is returned.
 */
#include "app/data/practice_record.h"

#include "app/core/failures.h"

namespace {

[[noreturn]] void corrupt()
{
    throw FormatFailure(QStringLiteral("练习记录格式错误"));
}

// Yields a count from 0 to `largest`, both allowed. The range is checked on the 64-bit value, so
// the narrowing to int cannot change it.
int requireCount(const Json &object, const char *key, int largest)
{
    const std::optional<qint64> value = optionalInteger(object, key);
    if (!value || *value < 0 || *value > largest)
        corrupt();
    return int(*value);
}

} // namespace

PracticeRecord PracticeRecord::fromJson(const Json &object)
{
    requireObject(object, "练习记录");
    PracticeRecord record;
    record.date = QDate::fromString(requireText(object, "date"), Qt::ISODate);
    record.technique = requireText(object, "technique");
    record.perMinute = requireCount(object, "perMinute", 1000);
    // At most 1440, the minutes in one day: 1440 passes and 1441 is refused.
    record.minutes = requireCount(object, "minutes", 24 * 60);
    // QDate::fromString reports bad text by returning an invalid date, not by throwing, hence this
    // check.
    if (!record.date.isValid())
        corrupt();
    return record;
}

Json PracticeRecord::toJson() const
{
    return Json { { "date", toStd(date.toString(Qt::ISODate)) }, { "technique", toStd(technique) },
        { "perMinute", perMinute }, { "minutes", minutes } };
}

std::vector<PracticeRecord> parsePracticeRecords(QByteArrayView bytes)
{
    const Json file = parseJson(bytes);
    requireObject(file, "练习记录");
    if (valueOrNull(file, "version") != 1)
        corrupt();
    std::vector<PracticeRecord> records;
    for (const Json &record : requireArray(valueOrNull(file, "sessions"), "sessions"))
        records.push_back(PracticeRecord::fromJson(record));
    return records;
}

Json practiceRecordsJson(const std::vector<PracticeRecord> &records)
{
    Json list = Json::array();
    for (const PracticeRecord &record : records)
        list.push_back(record.toJson());
    return Json { { "version", 1 }, { "sessions", std::move(list) } };
}
