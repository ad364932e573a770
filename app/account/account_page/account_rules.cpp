/*
 * Turns member records into the texts of the cards and the dialog, and the dialog's answers into
 * the JSON body of a save. Limits are whole fen handled with integer arithmetic, so nothing is
 * rounded. A missing limit and a limit of zero stay distinct at each step.
 */
#include "app/account/account_page/account_rules.h"

#include "app/account/member_bill.h"

#include <QRegularExpression>

namespace {

constexpr qint64 maxLimitFen = 10'000'000; // 100 000 yuan

QString limitText(const std::optional<qint64> &fen)
{
    // A limit of zero reads "0.00 元"; only a missing one reads as unlimited.
    return fen ? money(*fen) + QStringLiteral(" 元") : QStringLiteral("不限");
}

QString yuanField(const std::optional<qint64> &fen)
{
    // Empty rather than a word, because the field's text goes back through `parseAmount`, which
    // takes empty as no limit.
    return fen ? money(*fen) : QString();
}

} // namespace

QString money(qint64 fen)
{
    // Negated as unsigned, since the lowest qint64 has no positive counterpart. For -5 the
    // magnitude is 5 and the text "-0.05"; the separate sign survives a zero yuan part.
    const quint64 magnitude = fen < 0 ? 0 - quint64(fen) : quint64(fen);
    return QStringLiteral("%1%2.%3")
        .arg(fen < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 100)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

std::optional<Json> parseAmount(const QString &text)
{
    if (text.isEmpty())
        return Json(nullptr);
    // ASCII digits only; anchored on both ends so no trailing line break slips through.
    static const QRegularExpression amount(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9]{1,6})(?:\\.([0-9]{1,2}))?")));
    const QRegularExpressionMatch match = amount.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // Padding on the right makes "12.5" 1200 + 50 = 1250 fen; without a fraction the empty capture
    // becomes "00".
    const qint64 fen = match.captured(1).toLongLong() * 100
        + match.captured(2).leftJustified(2, QLatin1Char('0')).toLongLong();
    // Six digits reach past the maximum: "100000" gives 10000000 and passes, "100000.01" gives
    // 10000001 and is refused.
    if (fen > maxLimitFen)
        return std::nullopt;
    return Json(fen);
}

QString memberTitle(const MemberRecord &member)
{
    // Administrator wins over the enabled state, so a disabled administrator still shows as one.
    const QString state = member.admin ? QStringLiteral("管理员")
        : member.enabled               ? QStringLiteral("已启用")
                                       : QStringLiteral("已停用");
    return member.username + QStringLiteral(" · ") + state;
}

QString memberSubtitle(const MemberRecord &member)
{
    if (!member.periodic)
        return QStringLiteral("旧累计上限 ") + money(member.limitFen) + QStringLiteral(" 元 · 占用 ")
            + money(member.spentFen) + QStringLiteral(" 元");
    return QStringLiteral("每日 ") + limitText(member.dailyLimitFen) + QStringLiteral(" · 每月 ")
        + limitText(member.monthlyLimitFen) + QStringLiteral("\n今日占用 ")
        + bill::amount(member.dayOccupiedMicros) + QStringLiteral(" 元 · 本月占用 ")
        + bill::amount(member.monthOccupiedMicros) + QStringLiteral(" 元");
}

bool matchesSearch(const QString &username, const QString &search)
{
    return username.contains(search.trimmed(), Qt::CaseSensitive);
}

MemberForm memberForm(const std::optional<MemberRecord> &member)
{
    if (!member)
        return {};
    return MemberForm { .creating = false,
        .username = member->username,
        .daily = yuanField(member->dailyLimitFen),
        .monthly = yuanField(member->monthlyLimitFen),
        .enabled = member->enabled,
        .legacyQuota = !member->periodic };
}

Json memberBody(const std::optional<MemberRecord> &member, const MemberAnswer &answer)
{
    Json body = Json::object();
    if (member) {
        body["id"] = toStd(member->id);
        // An empty field keeps the member's password.
        if (!answer.password.isEmpty())
            body["password"] = toStd(answer.password);
        body["enabled"] = answer.enabled;
        body["limitFen"] = member->limitFen;
    } else {
        // The name is trimmed here because the dialog passes it as typed; the password keeps its
        // spaces.
        body["username"] = toStd(answer.username.trimmed());
        body["enabled"] = answer.enabled;
        body["password"] = toStd(answer.password);
        body["limitFen"] = 0;
    }
    // Sent for old and new members alike, so a save also moves a member off the cumulative
    // allowance.
    body["quotaMode"] = "periodic";
    body["dailyLimitFen"] = answer.daily;
    body["monthlyLimitFen"] = answer.monthly;
    return body;
}
