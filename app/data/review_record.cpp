#include "app/data/review_record.h"

#include "app/core/failures.h"

#include <limits>

namespace {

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

int requireCount(const Json &object, const char *key)
{
    const std::optional<qint64> value = optionalInteger(object, key);
    if (!value || *value < 0 || *value > std::numeric_limits<int>::max())
        corrupt();
    return int(*value);
}

} // namespace

ReviewItem ReviewItem::fromJson(const Json &object)
{
    requireObject(object, "复习题");
    ReviewItem item;
    item.question = requireText(object, "question");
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
    item.answeredAt = QDateTime::fromString(requireText(object, "answeredAt"), Qt::ISODateWithMs);
    item.reviews = requireCount(object, "reviews");
    item.step = requireCount(object, "step");
    item.due = QDate::fromString(requireText(object, "due"), Qt::ISODate);
    if (!item.answeredAt.isValid() || !item.due.isValid())
        corrupt();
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
    return Json { { "turnId", toStd(turnId) }, { "lessonTitle", toStd(lessonTitle) },
        { "question", toStd(question) }, { "options", std::move(choices) }, { "answer", toStd(answer) },
        { "correct", correct }, { "feedback", toStd(feedback) },
        { "answeredAt", toStd(answeredAt.toUTC().toString(Qt::ISODateWithMs)) }, { "reviews", reviews },
        { "step", step }, { "due", toStd(due.toString(Qt::ISODate)) } };
}

std::vector<ReviewItem> parseReviewItems(QByteArrayView bytes)
{
    const Json file = parseJson(bytes);
    requireObject(file, "复习记录");
    if (valueOrNull(file, "version") != 1)
        corrupt();
    std::vector<ReviewItem> items;
    for (const Json &item : requireArray(valueOrNull(file, "items"), "items"))
        items.push_back(ReviewItem::fromJson(item));
    return items;
}

Json reviewItemsJson(const std::vector<ReviewItem> &items)
{
    Json list = Json::array();
    for (const ReviewItem &item : items)
        list.push_back(item.toJson());
    return Json { { "version", 1 }, { "items", std::move(list) } };
}
