// Member administration: the account list, creating and changing members, and their bills.
// Administrators only.
#include "service/accounts/accounts.h"
#include "service/accounts/member_record.h"
#include "service/accounts/usage.h"
#include "service/core/service_failure.h"
#include "service/http/json_body.h"
#include "service/http/router.h"
#include "service/routes/routes.h"

#include <charconv>
#include <limits>

namespace {

// Sent to the app as "pageSize" as well as used for the query, so both sides count pages by the
// same number.
constexpr std::int64_t billPageSize = 50;
// Bounds the page so that page times billPageSize stays at or below 50'000'000, far from
// overflowing 64 bits.
constexpr std::int64_t lastBillPage = 1'000'000;
const std::string limitRule = "每日和每月上限需为0至10000000分之间的整数，或不设上限";

// The session is resolved first and the role checked second, so a signed-in member who is not an
// administrator gets 403. Each handler here calls this before it looks at the body or parameters;
// those that need just the check discard the result.
Session administrator(ServiceContext &context, const httplib::Request &request)
{
    Session session = context.accounts.activeSession(http::bearerToken(request));
    if (session.user.role != "admin")
        throw ServiceFailure(403, "仅管理员可以使用此功能");
    return session;
}

// Takes one occupancy reading per call, so the account list below asks for it once for each user.
Json recordOf(ServiceContext &context, const User &user)
{
    return memberRecord(user, context.usage.occupancy(user.id));
}

// A JSON integer that fits in 64 bits, or none.
std::optional<std::int64_t> wholeNumber(const Json &value)
{
    // The JSON parser keeps non-negative integers as unsigned, so 9223372036854775808 would turn
    // negative if read as a signed number; it yields none instead. Fractions yield none too, even
    // 1.0.
    if (!value.is_number_integer()
        || (value.is_number_unsigned()
            && value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max())))
        return std::nullopt;
    return value.get<std::int64_t>();
}

// A whole number of fen, or null for no limit. The key must be there: a missing limit is not "no limit".
std::optional<std::int64_t> readLimit(const Json &body, const char *key)
{
    const auto found = body.find(key);
    // Null is let through here and becomes "no limit" on return, because wholeNumber gives none
    // for it. Text, fractions and oversized integers are refused. The range that limitRule
    // mentions is not tested in this function.
    if (found == body.end() || !(found->is_null() || wholeNumber(*found)))
        throw ServiceFailure(400, limitRule);
    return wholeNumber(*found);
}

// The fields both member bodies carry; `limitFen` may be left out and then stays `keptLimitFen`.
MemberTerms readTerms(const Json &body, std::int64_t keptLimitFen)
{
    MemberTerms terms;
    const auto enabled = body.find("enabled");
    if (enabled == body.end() || !enabled->is_boolean())
        throw ServiceFailure(400, "启用状态不正确");
    terms.enabled = enabled->get<bool>();
    // A body without "quotaMode" counts as "periodic", the one mode accepted; another value gets
    // the same 400 as a malformed one.
    if (http::optionalText(body, "quotaMode", "额度模式不正确").value_or("periodic") != "periodic")
        throw ServiceFailure(400, "额度模式不正确");
    terms.dailyLimitFen = readLimit(body, "dailyLimitFen");
    terms.monthlyLimitFen = readLimit(body, "monthlyLimitFen");
    const auto limit = body.find("limitFen");
    // Absent and null both mean "leave it as it is": the member's present value when changing, 0
    // when creating. An explicit 0 takes the next branch, since the optional holds a value even
    // when that value is zero.
    if (limit == body.end() || limit->is_null()) {
        terms.limitFen = keptLimitFen;
    } else if (const auto fen = wholeNumber(*limit)) {
        terms.limitFen = *fen; // Accounts refuses a negative one
    } else {
        throw ServiceFailure(400, "旧累计上限不正确");
    }
    return terms;
}

// Pages count from 0, and a request without "page" gets the first one.
std::int64_t requestedPage(const httplib::Request &request)
{
    if (!request.has_param("page"))
        return 0;
    const std::string text = request.get_param_value("page");
    std::int64_t page = -1;
    // from_chars stops at the first character that is no digit and still reports success, so the
    // end must be compared too: "12x" parses as 12 but is refused. Empty text and numbers beyond
    // 64 bits come back as errors, and "-1" parses but fails the range check.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), page);
    if (error != std::errc() || end != text.data() + text.size() || page < 0 || page > lastBillPage)
        throw ServiceFailure(400, "页码不正确");
    return page;
}

Json billJson(const BillPage &bill, std::int64_t page)
{
    // Made an array explicitly, so a bill without items is sent as [] and not as null.
    Json items = Json::array();
    for (const UsageItem &item : bill.items)
        items.push_back(Json { { "id", item.id }, { "requestId", item.requestId },
            { "created", item.created }, { "kind", item.kind }, { "state", item.state },
            { "estimatedMicros", item.estimatedMicros }, { "pendingMicros", item.pendingMicros } });
    return Json {
        { "summary",
            { { "estimatedMicros", bill.estimatedMicros }, { "pendingMicros", bill.pendingMicros } } },
        { "items", std::move(items) }, { "total", bill.total }, { "page", page }, { "pageSize", billPageSize }
    };
}

} // namespace

// The handlers run after this function has returned and hold `context` by reference, so the
// context must outlive the router.
void addAdminRoutes(http::Router &router, ServiceContext &context)
{
    router.get("/api/admin/users", [&context](const httplib::Request &request, httplib::Response &response) {
        static_cast<void>(administrator(context, request));
        Json users = Json::array();
        for (const User &user : context.accounts.users())
            users.push_back(recordOf(context, user));
        http::sendJson(response, Json { { "users", std::move(users) } });
    });

    router.post("/api/admin/users",
        [&context](const httplib::Request &request, const std::string &content, httplib::Response &response) {
            // The session is kept here, unlike in the other handlers, because changeMember is told
            // which administrator makes the change.
            const Session session = administrator(context, request);
            const Json body = http::readObject(content);
            MemberChange change;
            change.id = http::requireText(body, "id", "会员编号不正确");
            // Read before the rest of the body for two reasons: an unknown id becomes a 404, and
            // the present limitFen is needed when the body leaves that field out.
            const std::optional<User> member = context.accounts.user(change.id);
            if (!member)
                throw ServiceFailure(404, "会员不存在");
            change.password = http::optionalText(body, "password", "密码至少需要8个字符");
            change.role = http::optionalText(body, "role", "账号角色不正确");
            change.terms = readTerms(body, member->limitFen);
            // The reply is built from the user returned here; `member` was read before the change
            // and would show the old values.
            const User changed = context.accounts.changeMember(session.user, change);
            http::sendJson(response, Json { { "ok", true }, { "user", recordOf(context, changed) } });
        });

    router.post("/api/admin/members",
        [&context](const httplib::Request &request, const std::string &content, httplib::Response &response) {
            static_cast<void>(administrator(context, request));
            const Json body = http::readObject(content);
            const std::string username
                = http::requireText(body, "username", "会员账号需为3至32位英文字母或数字");
            const std::string password = http::requireText(body, "password", "密码至少需要8个字符");
            // The role is fixed, so a "role" in the body has no effect and this route creates
            // plain members. readTerms runs before createUser is entered, so bad terms leave no
            // half-made account behind.
            const std::string id
                = context.accounts.createUser(username, "member", password, readTerms(body, 0));
            http::sendJson(
                response, Json { { "ok", true }, { "user", recordOf(context, *context.accounts.user(id)) } });
        });

    router.get(
        "/api/admin/billing", [&context](const httplib::Request &request, httplib::Response &response) {
            static_cast<void>(administrator(context, request));
            const std::string userId = request.get_param_value("userId");
            if (userId.empty())
                throw ServiceFailure(400, "缺少会员编号");
            // Tells an unknown member, a 404, from a known one whose bill is empty.
            if (!context.accounts.user(userId))
                throw ServiceFailure(404, "会员不存在");
            const std::int64_t page = requestedPage(request);
            http::sendJson(response, billJson(context.usage.bill(userId, page, billPageSize), page));
        });
}
