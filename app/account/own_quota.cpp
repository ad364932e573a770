#include "app/account/own_quota.h"

#include "app/account/account_page/account_rules.h"
#include "app/net/cloud_client.h"

#include <cmath>
#include <limits>

namespace {

constexpr qint64 microsPerFen = 10'000;

std::optional<qint64> wholeOrNone(const Json &user, const char *key)
{
    // A missing key arrives here as null, matches none of the number branches and ends as none.
    const Json &value = valueOrNull(user, key);
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<qint64>();
    // The JSON parser stores non-negative integers as unsigned, so ordinary amounts take this
    // branch; one above the signed range reads as none.
    if (value.is_number_unsigned() && value.get<quint64>() <= quint64(std::numeric_limits<qint64>::max()))
        return qint64(value.get<quint64>());
    if (value.is_number_float() && std::isfinite(value.get<double>()))
        return qint64(std::llround(value.get<double>()));
    return std::nullopt;
}

QString yuan(qint64 fen)
{
    return money(fen) + QStringLiteral(" 元");
}

std::optional<qint64> leftMicros(const QuotaUse &use)
{
    if (!use.limitFen || !use.usedMicros)
        return std::nullopt;
    return *use.limitFen * microsPerFen - *use.usedMicros;
}

// The service takes questions while anything is left, so a remainder below one fen must
// not read as nothing.
QString leftText(qint64 micros)
{
    if (micros > 0 && micros < microsPerFen)
        return QStringLiteral("不足 0.01 元");
    return yuan(micros <= 0 ? 0 : micros / microsPerFen);
}

QString lowLine(const QuotaUse &use, const QString &period)
{
    const qint64 micros = *leftMicros(use);
    if (micros <= 0)
        return period + QStringLiteral("额度已用完");
    if (micros < microsPerFen)
        return period + QStringLiteral("额度") + leftText(micros);
    return period + QStringLiteral("额度仅剩 ") + leftText(micros);
}

// Spending shown to the fen, rounded up as the service's own totals are.
qint64 usedFen(qint64 micros)
{
    // Adding one less than a fen before dividing rounds up: 10,000 micros stay 1 fen, 10,001
    // become 2.
    return micros <= 0 ? 0 : (micros + microsPerFen - 1) / microsPerFen;
}

} // namespace

std::optional<OwnQuota> readOwnQuota(const Json &answer)
{
    // If the answer has no user record this is the shared null, and the lookups below all give
    // none.
    const Json &user = valueOrNull(answer, "user");
    const OwnQuota quota { { wholeOrNone(user, "dailyLimitFen"), wholeOrNone(user, "dayOccupiedMicros") },
        { wholeOrNone(user, "monthlyLimitFen"), wholeOrNone(user, "monthOccupiedMicros") } };
    if (quota == OwnQuota())
        return std::nullopt;
    return quota;
}

QCoro::Task<std::optional<OwnQuota>> fetchOwnQuota(CloudClient &cloud)
{
    QCoro::Task<Json> asking = cloud.call(QStringLiteral("/api/me"));
    const Json me = co_await std::move(asking);
    co_return readOwnQuota(me);
}

namespace quota {

bool runningLow(const QuotaUse &use)
{
    if (!use.limitFen || !use.usedMicros || *use.limitFen <= 0)
        return false;
    const qint64 limit = *use.limitFen * microsPerFen;
    // Multiplying by ten keeps the test in integers. Of 10,000,000 micros, 9,000,000 used is not
    // yet low, 9,000,001 is; an overdrawn allowance counts as low too.
    return (limit - *use.usedMicros) * 10 < limit;
}

QString usageLine(const QuotaUse &use, bool day)
{
    const QString used = (day ? QStringLiteral("今日已用 ") : QStringLiteral("本月已用 "))
        + (use.usedMicros ? yuan(usedFen(*use.usedMicros)) : QStringLiteral("未知"));
    const QString limitWord = day ? QStringLiteral("每日上限 ") : QStringLiteral("每月上限 ");
    if (!use.limitFen)
        return used + (day ? QStringLiteral(" · 每日不限") : QStringLiteral(" · 每月不限"));
    QString line = used + QStringLiteral(" / ") + limitWord + yuan(*use.limitFen);
    if (*use.limitFen == 0)
        return line + QStringLiteral(" · 已暂停");
    if (const std::optional<qint64> left = leftMicros(use))
        line += QStringLiteral(" · 剩余 ") + leftText(*left);
    return line;
}

QString lowNotice(const OwnQuota &quota)
{
    QStringList parts;
    if (runningLow(quota.day))
        parts << lowLine(quota.day, QStringLiteral("今日"));
    if (runningLow(quota.month))
        parts << lowLine(quota.month, QStringLiteral("本月"));
    return parts.join(QStringLiteral("；"));
}

} // namespace quota

QCoro::Task<QString> lowQuotaNotice(CloudClient &cloud)
{
    QCoro::Task<std::optional<OwnQuota>> reading = fetchOwnQuota(cloud);
    const std::optional<OwnQuota> quota = co_await std::move(reading);
    co_return quota ? quota::lowNotice(*quota) : QString();
}
