/*
 * Turns the service's JSON answers into plain records, field by field. Small helpers settle what a
 * missing value means and which type is accepted, and the readers combine them. Member lists and
 * bill pages are built entry by entry in a local object, so one bad entry throws and nothing of
 * the list reaches the caller.
 */
#include "app/account/account_records.h"

#include "app/core/failures.h"

namespace {

TypeFailure typeFailure(const char *key, const char *expected)
{
    return TypeFailure(
        QStringLiteral("数据类型不正确：%1 应为%2").arg(QString::fromUtf8(key), QString::fromUtf8(expected)));
}

// `absent` is the result for a missing or null flag. Other types are not converted: 0 or "false"
// throws.
bool optionalFlag(const Json &object, const char *key, bool absent)
{
    const Json &value = valueOrNull(object, key);
    if (value.is_null())
        return absent;
    if (!value.is_boolean())
        throw typeFailure(key, "布尔值");
    return value.get<bool>();
}

// A number of micro-yuan, or null when unknown.
Json optionalMicros(const Json &object, const char *key)
{
    // The value stays JSON so that null, an unknown amount, remains distinct from 0.
    const Json &value = valueOrNull(object, key);
    if (!value.is_null() && !value.is_number())
        throw typeFailure(key, "数字");
    return value;
}

// Turns the empty result of optionalInteger into a failure, for fields a record cannot do without.
qint64 requireInteger(const Json &object, const char *key)
{
    const std::optional<qint64> value = optionalInteger(object, key);
    if (!value)
        throw typeFailure(key, "整数");
    return *value;
}

// Lenient: a field of another type reads as empty.
QString textOrEmpty(const Json &object, const char *key)
{
    return isText(object, key) ? requireText(object, key) : QString();
}

BillAmounts readAmounts(const Json &object)
{
    return BillAmounts { optionalMicros(object, "estimatedMicros"), optionalMicros(object, "pendingMicros") };
}

} // namespace

UserRecord readUser(const Json &answer)
{
    const Json &user = requireObject(valueOrNull(answer, "user"), "user");
    return UserRecord { requireText(user, "id"), textOrEmpty(user, "username"),
        textOrEmpty(user, "role") == QStringLiteral("admin") };
}

MemberRecord readMember(const Json &record)
{
    // An entry has no key of its own, so the failure names the list it came from.
    requireObject(record, "users");
    MemberRecord member;
    member.id = requireText(record, "id");
    member.username = requireText(record, "username");
    member.admin = optionalText(record, "role") == QStringLiteral("admin");
    member.enabled = optionalFlag(record, "enabled", true);
    member.periodic = optionalText(record, "quotaMode") == QStringLiteral("periodic");
    // Limits stay empty when not sent, since 0 would read as a real limit.
    member.dailyLimitFen = optionalInteger(record, "dailyLimitFen");
    member.monthlyLimitFen = optionalInteger(record, "monthlyLimitFen");
    member.dayOccupiedMicros = optionalMicros(record, "dayOccupiedMicros");
    member.monthOccupiedMicros = optionalMicros(record, "monthOccupiedMicros");
    // The cumulative figures fall back to 0 instead, so a missing one looks the same as a real
    // zero.
    member.limitFen = optionalInteger(record, "limitFen").value_or(0);
    member.spentFen = optionalInteger(record, "spentFen").value_or(0);
    return member;
}

std::vector<MemberRecord> readMembers(const Json &answer)
{
    std::vector<MemberRecord> members;
    for (const Json &record : requireArray(valueOrNull(answer, "users"), "users"))
        members.push_back(readMember(record));
    return members;
}

BillPage readBillPage(const Json &answer)
{
    BillPage page;
    page.summary = readAmounts(requireObject(valueOrNull(answer, "summary"), "summary"));
    for (const Json &item : requireArray(valueOrNull(answer, "items"), "items")) {
        requireObject(item, "items");
        page.items.push_back(BillItem { requireInteger(item, "created"), valueOrNull(item, "kind"),
            valueOrNull(item, "state"), readAmounts(item) });
    }
    // Taken from the answer, as `items` holds one page only.
    page.total = requireInteger(answer, "total");
    return page;
}
