#pragma once

#include "app/account/account_records.h"
#include "app/core/json.h"

#include <QString>

#include <optional>

// The rules of account and member management, apart from any screen.

inline constexpr char limitMessage[] = "请输入0至100000元、最多两位小数，或留空不限";

// Fen as yuan with exactly two decimals: 0 gives "0.00", 1250 gives "12.50".
[[nodiscard]] QString money(qint64 fen);

// A limit typed in yuan: fen, JSON null for an empty text (no limit), or none when the
// text is refused. One to six digits, optionally a point and one or two digits; at
// most 100000 yuan.
[[nodiscard]] std::optional<Json> parseAmount(const QString &text);

// The member card's two texts.
[[nodiscard]] QString memberTitle(const MemberRecord &member);
[[nodiscard]] QString memberSubtitle(const MemberRecord &member);

// Whether a member card is shown for the search text: a case-sensitive substring of
// the user name, the search trimmed; an empty search shows all.
[[nodiscard]] bool matchesSearch(const QString &username, const QString &search);

// What the member dialog starts with: none creates a member, a record changes it.
struct MemberForm final {
    bool creating = true;
    QString username;
    QString daily; // yuan text, or empty for no limit
    QString monthly;
    bool enabled = true;
    bool legacyQuota = false; // still on the old cumulative allowance
};

[[nodiscard]] MemberForm memberForm(const std::optional<MemberRecord> &member);

// How the member dialog was closed and what its inputs held: the name and the password
// exactly as typed, the limits as the dialog accepted them (fen, or JSON null for none).
struct MemberAnswer final {
    bool confirmed = false;
    QString username;
    QString password;
    Json daily;
    Json monthly;
    bool enabled = true;
};

// How the password dialog was closed and its three inputs, exactly as typed.
struct PasswordAnswer final {
    bool confirmed = false;
    QString current;
    QString password;
    QString confirmation;
};

// The body of a member save: "/api/admin/members" without a record, "/api/admin/users"
// with one. The old allowance travels unchanged.
[[nodiscard]] Json memberBody(const std::optional<MemberRecord> &member, const MemberAnswer &answer);
