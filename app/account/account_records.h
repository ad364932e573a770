#pragma once

#include "app/core/json.h"

#include <QString>

#include <optional>
#include <vector>

// The account service's records as the account screens use them, each read once
// from its JSON and checked whole: a record of the wrong shape is refused rather
// than shown in part. Every reader throws a type failure naming the first field
// of the wrong type.

// The signed-in user, from "/api/me". Only `id` must be text: a user name or
// role of another type reads as empty.
struct UserRecord final {
    QString id; // the account identifier; checked further when its folder is chosen
    QString username;
    bool admin = false; // `role` "admin"; any other role or none is an ordinary user
    bool operator==(const UserRecord &) const = default;
};

// The `user` object of an answer of "/api/me".
[[nodiscard]] UserRecord readUser(const Json &answer);

// One entry of the administrator's member list.
struct MemberRecord final {
    QString id;
    QString username;
    bool admin = false;
    bool enabled = true; // a record without the flag counts as enabled
    bool periodic = false; // day and month allowance; otherwise the old cumulative one
    std::optional<qint64> dailyLimitFen; // none: no limit
    std::optional<qint64> monthlyLimitFen;
    Json dayOccupiedMicros; // a number or null
    Json monthOccupiedMicros;
    qint64 limitFen = 0;
    qint64 spentFen = 0;
    bool operator==(const MemberRecord &) const = default;
};

[[nodiscard]] MemberRecord readMember(const Json &record);
// The `users` list of an answer of "/api/admin/users", every record checked.
[[nodiscard]] std::vector<MemberRecord> readMembers(const Json &answer);

// Usage amounts of one bill record or of the whole page; each a number of
// micro-yuan or null (unknown).
struct BillAmounts final {
    Json estimatedMicros;
    Json pendingMicros;
};

struct BillItem final {
    qint64 created = 0; // milliseconds since 1970, UTC
    Json kind; // text as sent, or null
    Json state;
    BillAmounts amounts;
};

// One page of a member's bill, from "/api/admin/billing".
struct BillPage final {
    BillAmounts summary;
    std::vector<BillItem> items;
    qint64 total = 0; // records of the member on all pages
};

[[nodiscard]] BillPage readBillPage(const Json &answer);
