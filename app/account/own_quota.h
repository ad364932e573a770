#pragma once

#include "app/core/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class CloudClient;

// One allowance of the signed-in user: what the administrator allows in a Beijing
// day or month and what is taken of it so far (settled estimates plus the
// reservations of requests still running).
struct QuotaUse final {
    std::optional<qint64> limitFen; // none: no limit; 0: paused
    std::optional<qint64> usedMicros; // none: unknown
    bool operator==(const QuotaUse &) const = default;
};

struct OwnQuota final {
    QuotaUse day;
    QuotaUse month;
    bool operator==(const OwnQuota &) const = default;
};

// The allowances in an answer of "/api/me", whose user record carries them; none when
// the record carries neither a limit nor a use (a service without day and month
// allowances). Lenient: a field of another type reads as unknown, so a display of the
// quota never stands in the way of account management.
[[nodiscard]] std::optional<OwnQuota> readOwnQuota(const Json &answer);

// "/api/me" read for its allowances; failures reach the caller.
QCoro::Task<std::optional<OwnQuota>> fetchOwnQuota(CloudClient &cloud);

namespace quota {

// Less than a tenth of a limit is left (a paused allowance is refused, not warned about).
[[nodiscard]] bool runningLow(const QuotaUse &use);
// "今日已用 1.24 元 / 每日上限 10.00 元 · 剩余 8.76 元"; `day` picks the day's words.
[[nodiscard]] QString usageLine(const QuotaUse &use, bool day);
// What the learner is told before a question goes out: "今日额度仅剩 0.80 元" (the yuan
// left, to the fen below; "今日额度不足 0.01 元" for less, "今日额度已用完" for none), the
// month's as well when it runs low, joined by "；"; empty when neither runs low.
[[nodiscard]] QString lowNotice(const OwnQuota &quota);

} // namespace quota

// fetchOwnQuota, then lowNotice: empty when nothing runs low or the quota is not known.
QCoro::Task<QString> lowQuotaNotice(CloudClient &cloud);
