// The local teaching service's account and member administration end to end: the bodies the
// app's account page builds, the records and bills the app reads, and the service's own rules.
#include "app/account/account_page/account_rules.h"
#include "app/account/member_bill.h"
#include "app/core/json.h"
#include "app/net/cloud_client.h"
#include "tests/support/local_service.h"
#include "tests/support/service_client.h"
#include "tests/support/service_database.h"

#include <QTest>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace {

// These two passwords are shared by the whole class. memberPassword has 13 characters, so it
// passes both the 8-character minimum for members and the 10-character minimum for a member's own
// change; the "unchanged" row depends on that to reach the sameness rule instead of the length
// rule.
const QString adminPassword = QStringLiteral("admin-pass-22");
const QString memberPassword = QStringLiteral("member-pass-1");
const QString adminOnly = QStringLiteral("仅管理员可以使用此功能");
// These texts are compared exactly with the error the service returns, so a change of wording in
// the service must be repeated here.
const QString nameRule = QStringLiteral("会员账号需为3至32位英文字母或数字");
const QString limitRule = QStringLiteral("每日和每月上限需为0至10000000分之间的整数，或不设上限");
const QString unknownMember = QStringLiteral("会员不存在");
// Milliseconds since the epoch. insertUsage() places record i exactly i minutes after this, which
// lets the billing test turn a time back into its record index.
constexpr qint64 firstRecordTime = 1'700'000'000'000;

// What the member dialog held when it was confirmed.
MemberAnswer typed(const QString &username, const QString &password, bool enabled = true)
{
    // The limits are left alone here because bodyOf() fills them in; an answer from typed() is
    // complete only after passing through it.
    MemberAnswer answer;
    answer.confirmed = true;
    answer.username = username;
    answer.password = password;
    answer.enabled = enabled;
    return answer;
}

// The body the app sends for that answer with these limits (fen, or null for none).
Json bodyOf(
    const std::optional<MemberRecord> &member, MemberAnswer answer, const Json &daily, const Json &monthly)
{
    // The answer is taken by value, so setting the limits does not touch the caller's copy.
    // Without a member record the body is for creating a member, with one it is for changing that
    // member. A limit of null means no limit, while 0 pauses the member.
    answer.daily = daily;
    answer.monthly = monthly;
    return memberBody(member, answer);
}

// The app's bill of one member, page `page`, as the bill page would hold it.
struct LoadedBill {
    // A snapshot of the values, because the MemberBill they are read from lives only inside
    // loadBill(). Check error before dereferencing data.
    std::optional<BillPage> data;
    std::optional<QString> error;
    bool canGoForward = false;
};

LoadedBill loadBill(const QUrl &baseUrl, const QString &token, const QString &memberId, int page)
{
    // The client is declared before the bill that uses it, so it is destroyed after the bill. Both
    // last only for this call, and each load therefore starts without anything kept from an
    // earlier page.
    CloudClient cloud(baseUrl.toString());
    cloud.setToken(token);
    MemberBill bill(cloud, memberId);
    QCoro::waitFor(bill.load(page)); // load() keeps failures as its error text; it never throws
    // waitFor() has returned, so the load is finished and the three values belong to the same
    // page.
    return LoadedBill { bill.data(), bill.error(), bill.canGoForward() };
}

} // namespace

// Runs against one service and one database for the whole class. Qt Test calls initTestCase()
// first, then the test slots in the order they are declared, each _data slot just before its test.
// Members created by one test stay for the next ones, so tests that alter a member use a name of
// their own. The sessions of root1 and alice are reused throughout: a test that changed either
// password or disabled either account would break those after it.
class TestLocalAdmin final : public QObject {
    Q_OBJECT

private:
    // Declared before m_client so that it is destroyed after it: the service outlives the client
    // that talks to it.
    LocalService m_service;
    std::unique_ptr<ServiceClient> m_client;
    QString m_adminId;
    QString m_adminToken;
    QString m_memberToken;

    ServiceAnswer send(const QString &path, const std::optional<Json> &body, const QString &token)
    {
        // A missing body stays missing and is not sent as JSON null. Listing and changing members
        // share the path /api/admin/users, so the presence of a body is what tells the two
        // requests apart.
        return m_client->send(path, body ? std::optional<QByteArray>(dumpJson(*body)) : std::nullopt, token);
    }

    ServiceAnswer asAdmin(const QString &path, const std::optional<Json> &body = std::nullopt)
    {
        // Needs the token that initTestCase() obtains.
        return send(path, body, m_adminToken);
    }

    // Creates a member from the body the app builds; the new member's id.
    QString createMember(const QString &username)
    {
        // Both limits are null, so a new member starts without any.
        const ServiceAnswer created = asAdmin(QStringLiteral("/api/admin/members"),
            bodyOf(std::nullopt, typed(username, memberPassword), nullptr, nullptr));
        // QVERIFY cannot be used here because it returns without a value on failure. The reason is
        // logged instead, and the empty id returned below is what callers must check.
        if (created.status != 200)
            qWarning() << "member not created:" << created.body;
        return created.status == 200 ? requireText(created.json().at("user"), "id") : QString();
    }

    // The member's record in the administrator's list, as the service sent it.
    std::optional<Json> record(const QString &username)
    {
        // The list is fetched anew on each call, so the result shows what the service holds now
        // and not what an earlier reply claimed.
        const Json list = asAdmin(QStringLiteral("/api/admin/users")).json();
        for (const Json &user : list.at("users")) {
            // The comparison respects case, so the name must be given as it was stored.
            if (requireText(user, "username") == username)
                return user;
        }
        return std::nullopt;
    }

    // Saves the member dialog for the member's current record, as the app does.
    ServiceAnswer saveMember(const QString &username, const MemberAnswer &answer, const Json &daily = nullptr,
        const Json &monthly = nullptr)
    {
        // The member must exist, since the record is dereferenced unchecked. Limits left out by
        // the caller are sent as null and so clear earlier ones: the second save of carol1 removes
        // her daily limit of 100 this way.
        return asAdmin(QStringLiteral("/api/admin/users"),
            bodyOf(readMember(*record(username)), answer, daily, monthly));
    }

    void insertUsage(const QString &userId, int count)
    {
        // Writes straight to the database file, because the tests need records with chosen times
        // and amounts.
        ServiceDatabase database(m_service.databasePath());
        // Stored out of time order, so only the query can put them newest first.
        for (int step = 0; step < count; ++step) {
            // For 120 records this visits 0, 37, 74, 111, 28 and so on. Each index comes up
            // exactly once because 37 and 120 share no factor; a count that is a multiple of 37
            // would repeat some indexes and leave out others.
            const int i = (step * 37) % count;
            // Odd records are "thought" and even ones "quick"; record i costs 10 * i, and each
            // tenth one, starting with 0, has 7 pending. The totals expected in
            // billingPagesNewestFirst() are worked out from these formulas.
            database.run(
                "INSERT INTO usage_records (user_id, request_id, kind, state, created, estimated_micros, "
                "pending_micros) VALUES (?1, ?2, ?3, 'completed', ?4, ?5, ?6)",
                { userId, QStringLiteral("request-%1").arg(i),
                    i % 2 ? QStringLiteral("thought") : QStringLiteral("quick"), firstRecordTime + i * 60'000,
                    i * 10, i % 10 == 0 ? 7 : 0 });
        }
    }

private slots:
    void initTestCase()
    {
        // If a check fails in this slot, Qt Test runs none of the tests, so they may rely on the
        // service and both tokens being there.
        QVERIFY(m_service.start());
        m_client = std::make_unique<ServiceClient>(m_service.baseUrl());
        // The first administrator has to be added through the service helper, because creating
        // members over the API already needs an administrator's session.
        m_adminId = m_service.addUser(QStringLiteral("root1"), QStringLiteral("admin"), adminPassword);
        QVERIFY(
            !m_service.addUser(QStringLiteral("alice"), QStringLiteral("member"), memberPassword).isEmpty());
        m_adminToken = m_client->tokenFor(QStringLiteral("root1"), adminPassword);
        m_memberToken = m_client->tokenFor(QStringLiteral("alice"), memberPassword);
        QVERIFY(!m_adminToken.isEmpty());
        QVERIFY(!m_memberToken.isEmpty());
    }

    void adminEndpointsRefuseMembers_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<std::optional<Json>>("body");
        // Aimed at the administrator's own account: if the service let a member through, root1
        // would end up disabled, which the test looks for afterwards.
        const Json disable { { "id", toStd(m_adminId) }, { "enabled", false }, { "dailyLimitFen", 0 },
            { "monthlyLimitFen", 0 } };
        // Qt Test checks the type of each cell against its column, so an empty or filled body is
        // wrapped as std::optional<Json> explicitly.
        QTest::newRow("list") << QStringLiteral("/api/admin/users") << std::optional<Json>();
        QTest::newRow("change") << QStringLiteral("/api/admin/users") << std::optional<Json>(disable);
        QTest::newRow("create") << QStringLiteral("/api/admin/members")
                                << std::optional<Json>(bodyOf(
                                       std::nullopt, typed(QStringLiteral("sneaky"), memberPassword), 0, 0));
        QTest::newRow("billing") << bill::path(m_adminId, 0) << std::optional<Json>();
    }

    void adminEndpointsRefuseMembers()
    {
        QFETCH(QString, path);
        QFETCH(std::optional<Json>, body);
        // A valid session with the wrong role gives 403, while the same request without a token
        // gives 401 below.
        const ServiceAnswer refused = send(path, body, m_memberToken);
        QCOMPARE(refused.status, 403);
        QCOMPARE(refused.error(), adminOnly);
        QCOMPARE(send(path, body, {}).status, 401);
        // A refusal must also have no effect. Both traces are checked after each row: the member
        // from "create" must not exist, and the account targeted by "change" must still be an
        // enabled administrator.
        QVERIFY(!record(QStringLiteral("sneaky")));
        const MemberRecord admin = readMember(*record(QStringLiteral("root1")));
        QVERIFY(admin.admin);
        QVERIFY(admin.enabled);
    }

    void createMemberFollowsTheRules_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<Json>("change"); // merged over the app's body
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        // Nine characters, enough for the 8-character rule, so rows about names and limits can
        // fail only for the reason they name. It also differs from alice's real password, which
        // the "taken" row needs for its sign-in check to give 401.
        const QString fine = QStringLiteral("fine-pass");
        const Json asSent = Json::object();
        // The accepted rows really create their members, so each needs a name that no other test
        // uses. Lengths are tried on both sides of each edge: 3 and 32 pass, 2 and 33 fail.
        QTest::newRow("3 characters") << QStringLiteral("ab3") << fine << asSent << 200 << QString();
        QTest::newRow("32 characters") << QString(32, QLatin1Char('Z')) << fine << asSent << 200 << QString();
        QTest::newRow("8-character password")
            << QStringLiteral("eight8") << QStringLiteral("12345678") << asSent << 200 << QString();
        QTest::newRow("2 characters") << QStringLiteral("ab") << fine << asSent << 400 << nameRule;
        QTest::newRow("33 characters") << QString(33, QLatin1Char('y')) << fine << asSent << 400 << nameRule;
        QTest::newRow("underscore") << QStringLiteral("bob_1") << fine << asSent << 400 << nameRule;
        QTest::newRow("space") << QStringLiteral("bob 1") << fine << asSent << 400 << nameRule;
        QTest::newRow("Chinese") << QStringLiteral("张三abc") << fine << asSent << 400 << nameRule;
        QTest::newRow("full-width letters")
            << QStringLiteral("ｂｏｂ１") << fine << asSent << 400 << nameRule;
        QTest::newRow("7-character password") << QStringLiteral("seven7") << QStringLiteral("1234567")
                                              << asSent << 400 << QStringLiteral("密码至少需要8个字符");
        QTest::newRow("taken") << QStringLiteral("alice") << fine << asSent << 409
                               << QStringLiteral("该账号已存在");
        // Names that differ only in case count as the same account.
        QTest::newRow("taken in other case")
            << QStringLiteral("ALICE") << fine << asSent << 409 << QStringLiteral("该账号已存在");
        QTest::newRow("negative limit")
            << QStringLiteral("neg1") << fine << Json { { "dailyLimitFen", -1 } } << 400 << limitRule;
        QTest::newRow("fractional limit")
            << QStringLiteral("frac1") << fine << Json { { "monthlyLimitFen", 1.5 } } << 400 << limitRule;
        QTest::newRow("limit as text")
            << QStringLiteral("text1") << fine << Json { { "dailyLimitFen", "100" } } << 400 << limitRule;
        // One fen above the maximum; the maximum itself, 10000000, is accepted as the monthly
        // limit in the rows that succeed.
        QTest::newRow("limit above 100000 yuan")
            << QStringLiteral("huge1") << fine << Json { { "dailyLimitFen", 10000001 } } << 400 << limitRule;
        QTest::newRow("enabled as text") << QStringLiteral("flag1") << fine << Json { { "enabled", "true" } }
                                         << 400 << QStringLiteral("启用状态不正确");
    }

    void createMemberFollowsTheRules()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(Json, change);
        QFETCH(int, status);
        QFETCH(QString, error);
        // The two limits differ so that a mix-up of daily and monthly would show in the record.
        Json body = bodyOf(std::nullopt, typed(username, password), 250, 10000000);
        // Only the keys named in the row are replaced: { "dailyLimitFen": -1 } leaves the monthly
        // limit at 10000000, so a single value is at fault.
        body.update(change);
        const ServiceAnswer created = asAdmin(QStringLiteral("/api/admin/members"), body);
        // The text is compared before the status, so a failing row reports the service's own
        // explanation. A successful answer must have an empty error.
        QCOMPARE(created.error(), error);
        QCOMPARE(created.status, status);
        if (status != 200) {
            // Signing in must fail after a refusal, which would reveal an account that was created
            // in spite of the error.
            QCOMPARE(m_client->signIn(username, password).status, 401);
            return;
        }
        const MemberRecord member = readMember(created.json().at("user"));
        QCOMPARE(member.username, username);
        QVERIFY(!member.admin);
        QVERIFY(member.enabled);
        QVERIFY(member.periodic);
        QCOMPARE(member.dailyLimitFen, std::optional<qint64>(250));
        QCOMPARE(member.monthlyLimitFen, std::optional<qint64>(10000000));
        QVERIFY(record(username));
        QVERIFY(!m_client->tokenFor(username, password).isEmpty());
    }

    void changeMemberSetsLimitsPermissionAndPassword()
    {
        QVERIFY(!createMember(QStringLiteral("carol1")).isEmpty());
        // Opened before the change, to see later that the new password ends it.
        const QString oldSession = m_client->tokenFor(QStringLiteral("carol1"), memberPassword);
        // A member still on the old cumulative allowance.
        ServiceDatabase(m_service.databasePath())
            .run("UPDATE users SET quota_mode = 'cumulative', limit_fen = 500 WHERE username = 'carol1'");
        // Confirms that the database change took effect; otherwise the check for a periodic record
        // after saving would prove nothing.
        QVERIFY(!readMember(*record(QStringLiteral("carol1"))).periodic);

        const QString newPassword = QStringLiteral("carol-new-1");
        // One save changes the password, disables the account, sets a daily limit of 100 and sends
        // no monthly limit.
        const ServiceAnswer changed = saveMember(
            QStringLiteral("carol1"), typed(QStringLiteral("carol1"), newPassword, false), 100, nullptr);
        QCOMPARE(changed.status, 200);
        // The reply and the stored record go through the same checks, so a reply that differs from
        // what was saved is noticed.
        for (const Json &sent : { changed.json().at("user"), *record(QStringLiteral("carol1")) }) {
            const MemberRecord member = readMember(sent);
            QVERIFY(member.periodic);
            QVERIFY(!member.enabled);
            QCOMPARE(member.dailyLimitFen, std::optional<qint64>(100));
            QVERIFY(!member.monthlyLimitFen);
            QCOMPARE(member.limitFen, qint64(500)); // the old allowance stays on record
        }
        QCOMPARE(m_client->meStatus(oldSession), 401); // a new password ends the old sessions
        QCOMPARE(m_client->signIn(QStringLiteral("carol1"), memberPassword).status, 401);
        // The status 403 instead of 401 shows that the new password was accepted and only the
        // disabled account stood in the way.
        const ServiceAnswer disabled = m_client->signIn(QStringLiteral("carol1"), newPassword);
        QCOMPARE(disabled.status, 403);
        QCOMPARE(disabled.error(), QStringLiteral("账号已停用"));

        // No password typed: the password stays.
        QCOMPARE(saveMember(QStringLiteral("carol1"), typed(QStringLiteral("carol1"), {}, true)).status, 200);
        QVERIFY(!m_client->tokenFor(QStringLiteral("carol1"), newPassword).isEmpty());
        // The save above passed no limits, so the daily limit of 100 must be gone.
        QVERIFY(!readMember(*record(QStringLiteral("carol1"))).dailyLimitFen);
    }

    void changeMemberRefusesBadChanges_data()
    {
        QTest::addColumn<Json>("change"); // merged over the app's body for alice
        QTest::addColumn<QString>("dropped"); // a key taken out of it
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown id") << Json { { "id", "00000000-0000-4000-8000-000000000000" } } << QString()
                                    << 404 << unknownMember;
        QTest::newRow("short password") << Json { { "password", "1234567" } } << QString() << 400
                                        << QStringLiteral("密码至少需要8个字符");
        // An empty password is refused, while saving carol1 with nothing typed succeeds. The app's
        // body must therefore not carry an empty string when the password is to stay.
        QTest::newRow("empty password")
            << Json { { "password", "" } } << QString() << 400 << QStringLiteral("密码至少需要8个字符");
        // A missing key is not the same as null: null means no limit, but leaving the key out is
        // refused.
        QTest::newRow("no monthly limit key")
            << Json::object() << QStringLiteral("monthlyLimitFen") << 400 << limitRule;
        QTest::newRow("unknown quota mode")
            << Json { { "quotaMode", "total" } } << QString() << 400 << QStringLiteral("额度模式不正确");
        QTest::newRow("unknown role")
            << Json { { "role", "owner" } } << QString() << 400 << QStringLiteral("账号角色不正确");
    }

    void changeMemberRefusesBadChanges()
    {
        QFETCH(Json, change);
        QFETCH(QString, dropped);
        QFETCH(int, status);
        QFETCH(QString, error);
        // Apart from the row's fault, this body would disable alice and set both limits to 0. A
        // change that was partly applied before the refusal would therefore show in the checks
        // below.
        Json body = bodyOf(
            readMember(*record(QStringLiteral("alice"))), typed(QStringLiteral("alice"), {}, false), 0, 0);
        body.update(change);
        // Removed after the merge, so the key is absent from the body and not merely null.
        body.erase(toStd(dropped));
        const ServiceAnswer refused = asAdmin(QStringLiteral("/api/admin/users"), body);
        QCOMPARE(refused.error(), error);
        QCOMPARE(refused.status, status);
        const MemberRecord alice = readMember(*record(QStringLiteral("alice")));
        QVERIFY(alice.enabled);
        QVERIFY(!alice.dailyLimitFen);
        // Also guards the shared member session, which later tests still use.
        QCOMPARE(m_client->meStatus(m_memberToken), 200);
    }

    void administratorsCannotDisableOrDemoteThemselves_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<Json>("change");
        QTest::newRow("disable") << false << Json::object();
        // Stays enabled, so the role is the only thing that can cause the refusal.
        QTest::newRow("demote") << true << Json { { "role", "member" } };
    }

    void administratorsCannotDisableOrDemoteThemselves()
    {
        QFETCH(bool, enabled);
        QFETCH(Json, change);
        // root1 is also the account behind m_adminToken, which makes this a change to the caller's
        // own account.
        Json body = bodyOf(readMember(*record(QStringLiteral("root1"))),
            typed(QStringLiteral("root1"), {}, enabled), nullptr, nullptr);
        body.update(change);
        const ServiceAnswer refused = asAdmin(QStringLiteral("/api/admin/users"), body);
        QCOMPARE(refused.status, 400);
        QCOMPARE(refused.error(), QStringLiteral("不能停用或降级自己的管理员账号"));
        const MemberRecord admin = readMember(*record(QStringLiteral("root1")));
        QVERIFY(admin.admin);
        QVERIFY(admin.enabled);
    }

    void limitsAreEnforcedOnTeaching_data()
    {
        QTest::addColumn<Json>("daily");
        QTest::addColumn<Json>("monthly");
        QTest::addColumn<int>("status");
        // A limit of 0 blocks teaching even before anything was used, and either period is enough
        // to do so. Null in the other column keeps that one out of play.
        QTest::newRow("day paused") << Json(0) << Json(nullptr) << 429;
        QTest::newRow("month paused") << Json(nullptr) << Json(0) << 429;
        QTest::newRow("no limits") << Json(nullptr) << Json(nullptr) << 200;
        QTest::newRow("within both") << Json(100) << Json(1000) << 200;
    }

    void limitsAreEnforcedOnTeaching()
    {
        QFETCH(Json, daily);
        QFETCH(Json, monthly);
        QFETCH(int, status);
        // The rows share one member, created by whichever runs first. Each row then sets both
        // limits again, so nothing carries over from the row before.
        if (!record(QStringLiteral("dave1")))
            QVERIFY(!createMember(QStringLiteral("dave1")).isEmpty());
        QCOMPARE(
            saveMember(QStringLiteral("dave1"), typed(QStringLiteral("dave1"), {}), daily, monthly).status,
            200);
        // No password was typed in the save, so the one from creation still works. Getting 429 and
        // not 401 for the question also shows that a paused member can still sign in.
        const QString token = m_client->tokenFor(QStringLiteral("dave1"), memberPassword);
        const Json question { { "question", "揉法的动作要领是什么？" }, { "mode", "讲解" } };
        const ServiceAnswer taught = send(QStringLiteral("/api/teach"), question, token);
        QCOMPARE(taught.status, status);
        if (status == 429)
            QCOMPARE(taught.error(), QStringLiteral("账号使用额度已暂停，请联系管理员"));
    }

    void ownPasswordChangeIsChecked_data()
    {
        QTest::addColumn<Json>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        const std::string current = toStd(memberPassword);
        QTest::newRow("wrong current")
            << Json { { "current", "wrong-pass-1" }, { "password", "brand-new-pass" } } << 403
            << QStringLiteral("当前密码不正确");
        // A member's own change needs 10 characters, although an administrator may set a password
        // of 8.
        QTest::newRow("9 characters") << Json { { "current", current }, { "password", "123456789" } } << 400
                                      << QStringLiteral("新密码至少需要10个字符");
        QTest::newRow("unchanged") << Json { { "current", current }, { "password", current } } << 400
                                   << QStringLiteral("新密码不能与当前密码相同");
        QTest::newRow("no current") << Json { { "password", "brand-new-pass" } } << 400
                                    << QStringLiteral("请输入当前密码和新密码");
    }

    void ownPasswordChangeIsChecked()
    {
        QFETCH(Json, body);
        QFETCH(int, status);
        QFETCH(QString, error);
        const ServiceAnswer refused = send(QStringLiteral("/api/account/password"), body, m_memberToken);
        QCOMPARE(refused.error(), error);
        QCOMPARE(refused.status, status);
        // The old password and the session that asked must both survive a refusal. The next row
        // sends its request with the same session.
        QVERIFY(!m_client->tokenFor(QStringLiteral("alice"), memberPassword).isEmpty());
        QCOMPARE(m_client->meStatus(m_memberToken), 200);
    }

    void ownPasswordChangeEndsOtherSessions()
    {
        QVERIFY(!createMember(QStringLiteral("erin1")).isEmpty());
        // Two sign-ins with the same account give two separate sessions: one makes the change, the
        // other stands for another device.
        const QString here = m_client->tokenFor(QStringLiteral("erin1"), memberPassword);
        const QString elsewhere = m_client->tokenFor(QStringLiteral("erin1"), memberPassword);
        const QString newPassword = QStringLiteral("0123456789"); // exactly 10 characters
        const ServiceAnswer changed = send(QStringLiteral("/api/account/password"),
            Json { { "current", toStd(memberPassword) }, { "password", toStd(newPassword) } }, here);
        QCOMPARE(changed.status, 200);
        // The session that made the change survives. This differs from a password set by an
        // administrator, after which carol1's existing session was refused.
        QCOMPARE(m_client->meStatus(here), 200); // the app signs out with it next
        QCOMPARE(m_client->meStatus(elsewhere), 401);
        QCOMPARE(m_client->signIn(QStringLiteral("erin1"), memberPassword).status, 401);
        QVERIFY(!m_client->tokenFor(QStringLiteral("erin1"), newPassword).isEmpty());
        QCOMPARE(send(QStringLiteral("/api/auth/logout"), Json::object(), here).status, 200);
    }

    void setPasswordCommandRestoresAccess_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("errors");
        QTest::newRow("set") << QStringLiteral("hank1") << QStringLiteral("hank-new-pass") << 0 << QString();
        QTest::newRow("unknown name") << QStringLiteral("nobody") << QStringLiteral("hank-new-pass") << 1
                                      << QStringLiteral("该账号不存在");
        QTest::newRow("7 characters") << QStringLiteral("hank1") << QStringLiteral("1234567") << 1
                                      << QStringLiteral("密码至少需要8个字符");
    }

    void setPasswordCommandRestoresAccess()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(int, exitCode);
        QFETCH(QString, errors);
        if (!record(QStringLiteral("hank1")))
            QVERIFY(!createMember(QStringLiteral("hank1")).isEmpty());
        // Puts the starting password back before each row. After "set" the password is
        // hank-new-pass, and without this step the sign-in below would fail in the rows that
        // follow.
        QCOMPARE(
            saveMember(QStringLiteral("hank1"), typed(QStringLiteral("hank1"), memberPassword)).status, 200);
        const QString session = m_client->tokenFor(QStringLiteral("hank1"), memberPassword);
        // The command runs while the service is still up. The password goes in separately from the
        // argument list, ended by a line feed.
        const LocalService::CommandResult result
            = m_service.run({ QStringLiteral("set-password"), username }, password.toUtf8() + '\n');
        QCOMPARE(result.exitCode, exitCode);
        QCOMPARE(result.errors, errors);
        // Only a successful command may end hank1's session. In the "unknown name" row the command
        // names another account, so this also shows that hank1 was left alone.
        QCOMPARE(m_client->meStatus(session), exitCode == 0 ? 401 : 200);
        QVERIFY(!m_client->tokenFor(QStringLiteral("hank1"), exitCode == 0 ? password : memberPassword)
                     .isEmpty());
    }

    void billingPagesNewestFirst()
    {
        const QString memberId = createMember(QStringLiteral("gina1"));
        QVERIFY(!memberId.isEmpty());
        insertUsage(memberId, 120);
        // Turns a record's time back into its index in insertUsage(): a time 119 minutes after the
        // first gives 119.
        const auto createdAt = [](const BillPage &page, std::size_t index) {
            return (page.items.at(index).created - firstRecordTime) / 60'000;
        };

        const LoadedBill first = loadBill(m_service.baseUrl(), m_adminToken, memberId, 0);
        QVERIFY2(!first.error, qPrintable(first.error.value_or(QString())));
        // Refers into first, and may be dereferenced only because the check above ruled out an
        // error.
        const BillPage &page = *first.data;
        QCOMPARE(page.total, qint64(120));
        // The indexes 0 to 119 add up to 7140, which gives 71400. The summary covers all records
        // of the member: the 50 on this page alone would give only 47250.
        QCOMPARE(page.summary.estimatedMicros.get<qint64>(), qint64(10 * (119 * 120 / 2)));
        // Records 0, 10 and so on up to 110 have 7 pending each: 12 records, 84 in total.
        QCOMPARE(page.summary.pendingMicros.get<qint64>(), qint64(12 * 7));
        QCOMPARE(page.items.size(), std::size_t(50));
        // Newest first: position 0 holds record 119 and position 49 holds record 70.
        for (std::size_t i = 0; i < 50; ++i)
            QCOMPARE(createdAt(page, i), 119 - qint64(i));
        // Record 119 is odd, hence "thought", and its 1190 micros are shown as 0.001190.
        const BillItem &newest = page.items.at(0);
        QCOMPARE(bill::kindLabel(newest.kind), QStringLiteral("思考"));
        QCOMPARE(bill::stateLabel(newest.state), QStringLiteral("完成"));
        QCOMPARE(bill::amount(newest.amounts.estimatedMicros), QStringLiteral("0.001190"));
        QVERIFY(first.canGoForward);

        // Pages count from 0 and hold 50 records, so page 2 starts after 100 and has the remaining
        // 20, records 19 down to 0.
        const LoadedBill last = loadBill(m_service.baseUrl(), m_adminToken, memberId, 2);
        QCOMPARE(last.data->items.size(), std::size_t(20));
        QCOMPARE(createdAt(*last.data, 0), qint64(19));
        QCOMPARE(createdAt(*last.data, 19), qint64(0));
        QVERIFY(!last.canGoForward);

        // A page past the end is not an error: it has no items but still gives the full total.
        const Json past = asAdmin(bill::path(memberId, 3)).json();
        QVERIFY(past.at("items").empty());
        QCOMPARE(past.at("total").get<qint64>(), qint64(120));
    }

    void billingFindsAnIdThatNeedsEscaping()
    {
        // Unescaped, the & would end the id and add a second page parameter, the # would cut off
        // the rest of the query, and + would be read as a space.
        const QString oddId = QStringLiteral("a b+c&page=9/é%25?#");
        ServiceDatabase(m_service.databasePath())
            .run("INSERT INTO users (id, username, role, password_hash, created) VALUES (?1, 'oddid1', "
                 "'member', "
                 "'unusable', 1)",
                { oddId });
        insertUsage(oddId, 3);
        const LoadedBill loaded = loadBill(m_service.baseUrl(), m_adminToken, oddId, 0);
        QVERIFY2(!loaded.error, qPrintable(loaded.error.value_or(QString())));
        QCOMPARE(loaded.data->total, qint64(3));
        QCOMPARE(loaded.data->items.size(), std::size_t(3));
        // The piece of the id before the & belongs to no member, so the bill loaded above cannot
        // have come from an id cut short there.
        QCOMPARE(asAdmin(bill::path(QStringLiteral("a b+c"), 0)).status, 404);
    }

    void billingRefusesBadQueries_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        const QString billing = QStringLiteral("/api/admin/billing");
        QTest::newRow("no member") << billing + QStringLiteral("?page=0") << 400
                                   << QStringLiteral("缺少会员编号");
        QTest::newRow("unknown member") << bill::path(QStringLiteral("nobody"), 0) << 404 << unknownMember;
        // Uses the id of an existing account, so the page number is the only thing left to refuse.
        QTest::newRow("page not a number")
            << billing + QStringLiteral("?userId=") + m_adminId + QStringLiteral("&page=x") << 400
            << QStringLiteral("页码不正确");
        QTest::newRow("negative page") << bill::path(m_adminId, -1) << 400 << QStringLiteral("页码不正确");
    }

    void billingRefusesBadQueries()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, error);
        const ServiceAnswer refused = asAdmin(path);
        QCOMPARE(refused.error(), error);
        QCOMPARE(refused.status, status);
    }
};

// Supplies main() with the application object whose event loop QCoro::waitFor() relies on. The
// .moc file is included after the class because a Q_OBJECT class defined in a .cpp file needs its
// generated code in the same file.
QTEST_MAIN(TestLocalAdmin)
#include "test_local_admin.moc"
