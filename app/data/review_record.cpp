/*
 * Converts the review file between JSON and its structs. Reading checks the version, then each
 * item, then the streak, and a broken rule anywhere throws, so a caller gets a complete ReviewFile
 * or none. Writing walks the same structure without validating it, and leaves out optional keys
 * that hold nothing.
 */
#include "app/data/review_record.h"

#include "app/core/failures.h"

#include <limits>

namespace {

// Being noreturn, it lets the helpers below use a value right after their check without an else
// branch.
[[noreturn]] void corrupt()
{
    throw FormatFailure(QStringLiteral("复习记录格式错误"));
}

bool requireBool(const Json &object, const char *key)
{
    const Json &value = valueOrNull(object, key);
    if (!value.is_boolean())
        corrupt();
    return value.get<bool>();
}

// The upper bound keeps the cast to int exact: 2147483647 passes, while 2147483648 is refused
// instead of wrapping to a negative count.
int requireCount(const Json &object, const char *key)
{
    const std::optional<qint64> value = optionalInteger(object, key);
    if (!value || *value < 0 || *value > std::numeric_limits<int>::max())
        corrupt();
    return int(*value);
}

// A day that is not in the calendar, such as 2025-02-30, parses to an invalid QDate and is refused
// here.
QDate requireDay(const Json &object, const char *key)
{
    const QDate day = QDate::fromString(requireText(object, key), Qt::ISODate);
    if (!day.isValid())
        corrupt();
    return day;
}

ReviewSource sourceFromJson(const Json &object)
{
    requireObject(object, "依据");
    return ReviewSource { requireText(object, "id"), requireText(object, "document"),
        optionalInteger(object, "fragmentPage") };
}

// A source without a page is written with an explicit null, which sourceFromJson reads back as no
// page.
Json sourceJson(const ReviewSource &source)
{
    return Json { { "id", toStd(source.id) }, { "document", toStd(source.document) },
        { "fragmentPage", source.fragmentPage ? Json(*source.fragmentPage) : Json(nullptr) } };
}

// Missing or null: none, as in files from before the streak.
std::optional<ReviewStreak> streakFromJson(const Json &value)
{
    if (value.is_null())
        return std::nullopt;
    requireObject(value, "连续复习");
    const ReviewStreak streak { requireDay(value, "lastDay"), requireCount(value, "days") };
    // requireCount lets 0 through, but a streak holds at least its last day, so 0 is refused here.
    if (streak.days < 1)
        corrupt();
    return streak;
}

} // namespace

ReviewItem ReviewItem::fromJson(const Json &object)
{
    requireObject(object, "复习题");
    ReviewItem item;
    item.question = requireText(object, "question");
    // The key must hold an array even for a question without choices; an empty array then leaves
    // `options` empty.
    for (const Json &option : requireArray(valueOrNull(object, "options"), "options")) {
        if (!option.is_string())
            corrupt();
        item.options.push_back(toQString(option.get_ref<const std::string &>()));
    }
    item.answer = requireText(object, "answer");
    item.correct = requireBool(object, "correct");
    item.feedback = requireText(object, "feedback");
    item.lessonTitle = requireText(object, "lessonTitle");
    item.turnId = requireText(object, "turnId");
    // Without a card id the field stays empty, and key() falls back to the turn's id.
    item.cardId = optionalText(object, "cardId").value_or(QString());
    // Absent or null leaves the list empty; any other value must be an array, and one bad source
    // fails the item.
    if (const Json &sources = valueOrNull(object, "sources"); !sources.is_null()) {
        for (const Json &source : requireArray(sources, "sources"))
            item.sources.push_back(sourceFromJson(source));
    }
    item.answeredAt = QDateTime::fromString(requireText(object, "answeredAt"), Qt::ISODateWithMs);
    item.reviews = requireCount(object, "reviews");
    item.step = requireCount(object, "step");
    item.due = requireDay(object, "due");
    // Checked before the conversion below, which needs a valid time to start from.
    if (!item.answeredAt.isValid())
        corrupt();
    // The same instant in UTC: 2025-03-01T08:00:00+08:00 becomes 2025-03-01T00:00:00Z. A text
    // without an offset is taken as local time first.
    item.answeredAt = item.answeredAt.toUTC();
    // A time whose UTC form falls outside the years 1 to 9999 has no ISO text to be saved back as.
    if (item.answeredAt.toString(Qt::ISODateWithMs).isEmpty())
        corrupt();
    return item;
}

Json ReviewItem::toJson() const
{
    Json choices = Json::array();
    for (const QString &option : options)
        choices.push_back(toStd(option));
    // The time is converted to UTC again because an item need not come from fromJson, and its time
    // may be in another zone.
    Json object { { "turnId", toStd(turnId) }, { "lessonTitle", toStd(lessonTitle) },
        { "question", toStd(question) }, { "options", std::move(choices) }, { "answer", toStd(answer) },
        { "correct", correct }, { "feedback", toStd(feedback) },
        { "answeredAt", toStd(answeredAt.toUTC().toString(Qt::ISODateWithMs)) }, { "reviews", reviews },
        { "step", step }, { "due", toStd(due.toString(Qt::ISODate)) } };
    // Written only when there is something, so a quiz is kept as earlier files kept it.
    if (!cardId.isEmpty())
        object["cardId"] = toStd(cardId);
    if (!sources.empty()) {
        Json list = Json::array();
        for (const ReviewSource &source : sources)
            list.push_back(sourceJson(source));
        object["sources"] = std::move(list);
    }
    return object;
}

// Still version 1: every key added since may be missing, so earlier files read as they
// were, and earlier readers pass over the new keys.
ReviewFile parseReviewFile(QByteArrayView bytes)
{
    const Json json = parseJson(bytes);
    requireObject(json, "复习记录");
    if (valueOrNull(json, "version") != 1)
        corrupt();
    ReviewFile file;
    for (const Json &item : requireArray(valueOrNull(json, "items"), "items"))
        file.items.push_back(ReviewItem::fromJson(item));
    // A file without the key hands over null here and ends up with no streak.
    file.streak = streakFromJson(valueOrNull(json, "streak"));
    return file;
}

Json reviewFileJson(const ReviewFile &file)
{
    Json list = Json::array();
    for (const ReviewItem &item : file.items)
        list.push_back(item.toJson());
    Json json { { "version", 1 }, { "items", std::move(list) } };
    // With no streak the key is left out entirely, not written as null; both read back as none.
    if (file.streak)
        json["streak"] = Json { { "lastDay", toStd(file.streak->lastDay.toString(Qt::ISODate)) },
            { "days", file.streak->days } };
    return json;
}
