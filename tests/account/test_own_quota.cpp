// A learner's own allowances: the rules of the warning and the account screen's lines,
// and "/api/me" of the local service as the app reads them, with its sign-in checks.
#include "app/account/account_page/account_page_view.h"
#include "app/account/own_quota.h"
#include "app/core/app_state.h"
#include "app/net/cloud_client.h"
#include "tests/support/local_service.h"
#include "tests/support/service_client.h"
#include "tests/support/service_database.h"
#include "tests/support/task_failure.h"

#include <QDateTime>
#include <QLabel>
#include <QUuid>
#include <QtTest>

#include <memory>
#include <optional>

// Lets the data tables carry a whole quota as one column.
Q_DECLARE_METATYPE(OwnQuota)

namespace {

const QString adminPassword = QStringLiteral("admin-pass-1");
const QString memberPassword = QStringLiteral("member-pass-1");

// `leftPercent` of a `limitFen` allowance left.
QuotaUse left(qint64 limitFen, int leftPercent)
{
    // One fen is 10,000 micros. left(1000, 9) makes a limit of 10,000,000 micros with 9,100,000
    // used, so 900,000 micros or 0.90 yuan remain. Multiplying before dividing by 100 keeps the
    // integer result exact for the limits used here.
    const qint64 limitMicros = limitFen * 10'000;
    return QuotaUse { limitFen, limitMicros - limitMicros * leftPercent / 100 };
}

// Nothing used of 100 yuan. It fills the other half of a quota and must stay silent, so that a
// notice can come from the half under test alone.
const QuotaUse plenty { 10'000, 0 };

} // namespace

// Checks the allowance from three sides: the text rules with hand-made values, the JSON reader
// with hand-made records, and a running local service asked through the app's client and account
// page. One service and one administrator serve all tests, so members pile up in the same database
// and each needs a name of its own, quota1 to quota5.
class TestOwnQuota final : public QObject {
    Q_OBJECT

private:
    // Declared first, so the service is torn down after the client that talks to it.
    LocalService m_service;
    std::unique_ptr<ServiceClient> m_client;
    QString m_adminToken;

    // A member with these limits (fen, or null for none), signed in; their token.
    QString member(const QString &name, const Json &daily, const Json &monthly, bool enabled = true)
    {
        const Json body { { "username", toStd(name) }, { "password", toStd(memberPassword) },
            { "enabled", true }, { "quotaMode", "periodic" }, { "dailyLimitFen", daily },
            { "monthlyLimitFen", monthly }, { "limitFen", 0 } };
        const ServiceAnswer created
            = m_client->send(QStringLiteral("/api/admin/members"), dumpJson(body), m_adminToken);
        // QVERIFY returns without a value and cannot stand in a function that returns a string, so
        // a failure comes back as an empty token for the caller to check.
        if (created.status != 200)
            return {};
        // Signing in comes before the account is disabled, so a disabled member still gets a token
        // that was issued while the account was open.
        const QString token = m_client->tokenFor(name, memberPassword);
        if (!enabled) {
            // The change starts as a copy of the first body, so mode and limits go out again as
            // they were; the id from the creation answer says which user is meant.
            Json change = body;
            change.erase("username");
            change.erase("password"); // a new password would end the session before the check
            change["id"] = created.json().at("user").at("id");
            change["enabled"] = false;
            if (m_client->send(QStringLiteral("/api/admin/users"), dumpJson(change), m_adminToken).status
                != 200)
                return {};
        }
        return token;
    }

private slots:
    // Runs once before the tests; if a check here fails, Qt Test runs none of them. The order
    // matters: the client takes its address from the started service, and the administrator must
    // exist before signing in.
    void initTestCase()
    {
        QVERIFY(m_service.start());
        m_client = std::make_unique<ServiceClient>(m_service.baseUrl());
        QVERIFY(
            !m_service.addUser(QStringLiteral("root1"), QStringLiteral("admin"), adminPassword).isEmpty());
        m_adminToken = m_client->tokenFor(QStringLiteral("root1"), adminPassword);
        QVERIFY(!m_adminToken.isEmpty());
    }

    // Less than a tenth left warns, a tenth or more does not; each allowance on its own.
    void lowNotice_data()
    {
        QTest::addColumn<OwnQuota>("quota");
        QTest::addColumn<QString>("notice");
        QTest::newRow("day 9 % left")
            << OwnQuota { left(1000, 9), plenty } << QStringLiteral("今日额度仅剩 0.90 元");
        QTest::newRow("day 11 % left") << OwnQuota { left(1000, 11), plenty } << QString();
        QTest::newRow("day 10 % left") << OwnQuota { left(1000, 10), plenty } << QString();
        QTest::newRow("month 9 % left")
            << OwnQuota { plenty, left(20'000, 9) } << QStringLiteral("本月额度仅剩 18.00 元");
        QTest::newRow("month 11 % left") << OwnQuota { plenty, left(20'000, 11) } << QString();
        // The halves are judged separately and both notices appear, the day's first.
        QTest::newRow("both 9 % left") << OwnQuota { left(1000, 9), left(20'000, 9) }
                                       << QStringLiteral("今日额度仅剩 0.90 元；本月额度仅剩 18.00 元");
        // 7.00 yuan used of 5.00: an overdrawn allowance reads as used up, not as a negative rest.
        QTest::newRow("used up") << OwnQuota { QuotaUse { 500, 7'000'000 }, plenty }
                                 << QStringLiteral("今日额度已用完");
        QTest::newRow("exactly used up")
            << OwnQuota { QuotaUse { 100, 1'000'000 }, plenty } << QStringLiteral("今日额度已用完");
        // The service still takes questions then: it must not read as nothing left.
        QTest::newRow("a fraction of a fen left")
            << OwnQuota { QuotaUse { 100, 999'999 }, plenty } << QStringLiteral("今日额度不足 0.01 元");
        // 985,000 of 1,000,000 micros used leaves 15,000, which is 1.5 fen. Rounding up would
        // promise 0.02 yuan that is not there.
        QTest::newRow("one fen and a fraction left rounds down")
            << OwnQuota { QuotaUse { 100, 985'000 }, plenty } << QStringLiteral("今日额度仅剩 0.01 元");
        QTest::newRow("no limit") << OwnQuota { QuotaUse { std::nullopt, 99'000'000 }, plenty } << QString();
        // A limit of zero means paused, not used up, so there is no warning although nothing is
        // left; usageLine has its own word for it.
        QTest::newRow("paused") << OwnQuota { QuotaUse { 0, 0 }, plenty } << QString();
        // Without a known use the share left cannot be worked out, so there is no warning rather
        // than a guess.
        QTest::newRow("use unknown") << OwnQuota { QuotaUse { 1000, std::nullopt }, plenty } << QString();
    }

    void lowNotice()
    {
        QFETCH(OwnQuota, quota);
        QFETCH(QString, notice);
        // The name before the double colon is looked up among namespaces and types, so the local
        // variable quota does not hide the namespace quota.
        QCOMPARE(quota::lowNotice(quota), notice);
    }

    void usageLine_data()
    {
        QTest::addColumn<QuotaUse>("use");
        QTest::addColumn<bool>("day");
        QTest::addColumn<QString>("line");
        // Use is rounded up and the rest down: 1,234,567 micros used shows as 1.24, the 8,765,433
        // left as 8.76. The two still add up to the limit of 10.00.
        QTest::newRow("day") << QuotaUse { 1000, 1'234'567 } << true
                             << QStringLiteral("今日已用 1.24 元 / 每日上限 10.00 元 · 剩余 8.76 元");
        QTest::newRow("month without a limit")
            << QuotaUse { std::nullopt, 50'000 } << false << QStringLiteral("本月已用 0.05 元 · 每月不限");
        QTest::newRow("paused") << QuotaUse { 0, 0 } << true
                                << QStringLiteral("今日已用 0.00 元 / 每日上限 0.00 元 · 已暂停");
        // The rest would be minus 0.50 yuan and is held at 0.00.
        QTest::newRow("over the limit") << QuotaUse { 100,
            1'500'000 } << true << QStringLiteral("今日已用 1.50 元 / 每日上限 1.00 元 · 剩余 0.00 元");
        // 999,999 micros rounds up to 1.00, the whole limit. The rest therefore says that less
        // than 0.01 yuan is left, or the line would look like a used-up allowance.
        QTest::newRow("a fraction of a fen left") << QuotaUse { 100,
            999'999 } << true << QStringLiteral("今日已用 1.00 元 / 每日上限 1.00 元 · 剩余 不足 0.01 元");
        // An unknown use leaves no rest to compute, so that part is dropped while the limit is
        // still shown.
        QTest::newRow("unknown use") << QuotaUse { 100, std::nullopt } << false
                                     << QStringLiteral("本月已用 未知 / 每月上限 1.00 元");
    }

    void usageLine()
    {
        QFETCH(QuotaUse, use);
        QFETCH(bool, day);
        QFETCH(QString, line);
        QCOMPARE(quota::usageLine(use, day), line);
    }

    void readsWhatTheRecordCarries_data()
    {
        QTest::addColumn<QByteArray>("me");
        QTest::addColumn<std::optional<OwnQuota>>("quota");
        // Left open on purpose: each row appends its own fields and the two closing braces.
        const QByteArray user = "{\"user\":{\"id\":\"u1\",\"username\":\"a\"";
        QTest::newRow("both") << user
                + ",\"dailyLimitFen\":500,\"monthlyLimitFen\":null,"
                  "\"dayOccupiedMicros\":12,\"monthOccupiedMicros\":34}}"
                              << std::optional<OwnQuota>(OwnQuota { { 500, 12 }, { std::nullopt, 34 } });
        // A record with none of the quota fields gives no quota at all, which is not the same as a
        // quota whose parts are unknown.
        QTest::newRow("an older service") << user + "}}" << std::optional<OwnQuota>();
        // The limit sent as text becomes unknown, while 1.6 is a number and is rounded to 2. The
        // absent month fields leave that half empty, yet the result is still a quota.
        QTest::newRow("another type reads as unknown")
            << user + ",\"dailyLimitFen\":\"500\",\"dayOccupiedMicros\":1.6}}"
            << std::optional<OwnQuota>(OwnQuota { { std::nullopt, 2 }, {} });
    }

    void readsWhatTheRecordCarries()
    {
        QFETCH(QByteArray, me);
        QFETCH(std::optional<OwnQuota>, quota);
        QCOMPARE(readOwnQuota(parseJson(me)), quota);
    }

    // The limits the administrator set and what the learner's own question took, through the
    // app's client.
    void theServiceCountsTheLearnersOwnUse()
    {
        const QString token = member(QStringLiteral("quota1"), 800, nullptr);
        QVERIFY(!token.isEmpty());
        CloudClient cloud(m_service.baseUrl().toString());
        cloud.setToken(token);
        const std::optional<OwnQuota> fresh = QCoro::waitFor(fetchOwnQuota(cloud));
        // A new member reads as zero used, not as unknown, and the null month limit arrives as no
        // limit.
        QCOMPARE(fresh, std::optional<OwnQuota>(OwnQuota { { 800, 0 }, { std::nullopt, 0 } }));

        const Json question { { "question", "揉法的动作要领是什么？" }, { "mode", "讲解" } };
        QCOMPARE(m_client->send(QStringLiteral("/api/teach"), dumpJson(question), token).status, 200);
        const std::optional<OwnQuota> after = QCoro::waitFor(fetchOwnQuota(cloud));
        // Both values must be present before they are dereferenced below.
        QVERIFY(after && after->day.usedMicros && after->month.usedMicros);
        QVERIFY(*after->day.usedMicros > 0);
        // The cost itself is not pinned, just that there is one and that day and month counted the
        // same amount.
        QCOMPARE(after->month.usedMicros, after->day.usedMicros);
        QCOMPARE(after->day.limitFen, std::optional<qint64>(800));
        // Another learner's use is not theirs.
        const QString other = member(QStringLiteral("quota2"), 800, 900);
        // The same client with the second learner's token: the figures follow the token, not the
        // client object.
        cloud.setToken(other);
        QCOMPARE(QCoro::waitFor(fetchOwnQuota(cloud)),
            std::optional<OwnQuota>(OwnQuota { { 800, 0 }, { 900, 0 } }));
    }

    // The warning and the service agree on the limit: while it says something is left a
    // question is answered, and once it says nothing is left the question is refused.
    void theWarningAgreesWithTheRefusal()
    {
        const QString token = member(QStringLiteral("quota5"), 100, nullptr);
        QVERIFY(!token.isEmpty());
        CloudClient cloud(m_service.baseUrl().toString());
        cloud.setToken(token);
        // Writing to the service's database sets the use to the exact micro, which asking
        // questions could not.
        ServiceDatabase database(m_service.databasePath());
        const QVariant id = database.run("SELECT id FROM users WHERE username = 'quota5'");
        const auto take = [&](qint64 micros) {
            // The record is dated now so that it counts towards the current day, and the fresh
            // UUID gives it a request id of its own.
            database.run("INSERT INTO usage_records (user_id, request_id, kind, state, created, "
                         "estimated_micros, pending_micros) VALUES (?1, ?2, 'quick', 'completed', ?3, ?4, 0)",
                { id, QUuid::createUuid().toString(QUuid::WithoutBraces), QDateTime::currentMSecsSinceEpoch(),
                    micros });
        };
        const Json question { { "question", "揉法的动作要领是什么？" }, { "mode", "讲解" } };
        const auto ask
            = [&] { return m_client->send(QStringLiteral("/api/teach"), dumpJson(question), token).status; };

        // The limit of 100 fen is 1,000,000 micros, so one micro is left. That still lets a
        // question through, and its cost brings the use to the limit or past it. From then on the
        // notice says used up and the next question gets 429. The month has no limit and adds
        // nothing to the notice.
        take(999'999);
        QCOMPARE(QCoro::waitFor(lowQuotaNotice(cloud)), QStringLiteral("今日额度不足 0.01 元"));
        QCOMPARE(ask(), 200);
        QCOMPARE(QCoro::waitFor(lowQuotaNotice(cloud)), QStringLiteral("今日额度已用完"));
        QCOMPARE(ask(), 429);
    }

    void onlyTheSignedInLearnerReadsIt_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<int>("status");
        QTest::newRow("signed out") << QString() << 401;
        QTest::newRow("unknown token") << QStringLiteral("not-a-token") << 401;
        QTest::newRow("disabled account") << QStringLiteral("disabled") << 403;
    }

    void onlyTheSignedInLearnerReadsIt()
    {
        QFETCH(QString, who);
        QFETCH(int, status);
        CloudClient cloud(m_service.baseUrl().toString());
        if (who == QStringLiteral("disabled")) {
            // The token was issued by the service and the account closed afterwards, hence 403
            // where an unknown token gets 401.
            const QString token = member(QStringLiteral("quota3"), 800, nullptr, false);
            QVERIFY(!token.isEmpty());
            cloud.setToken(token);
        } else if (!who.isEmpty()) {
            cloud.setToken(who);
        }
        // settle hands the exception back as a value, so a fetch that succeeds fails the next
        // check instead of passing by the catch unnoticed.
        const std::exception_ptr failure = QCoro::waitFor(taskFailure::settle(fetchOwnQuota(cloud))).failure;
        QVERIFY(failure);
        try {
            std::rethrow_exception(failure);
        } catch (const CloudFailure &refused) {
            QCOMPARE(refused.status(), status);
        }
        // The warning before a question says nothing then.
        QVERIFY(taskFailure::messageOf(lowQuotaNotice(cloud)).size() > 0);
    }

    // The learner's account screen shows the day's and the month's lines; an administrator's does not.
    void accountScreenShowsTheLearnersOwnQuota()
    {
        // The limits are in fen: 1000 and 30000 are the 10.00 and 300.00 yuan in the lines below.
        const QString token = member(QStringLiteral("quota4"), 1000, 30000);
        QVERIFY(!token.isEmpty());
        CloudClient cloud(m_service.baseUrl().toString());
        cloud.setToken(token);
        AppState state;
        AccountPageInputs inputs;
        inputs.user = UserRecord { QStringLiteral("id"), QStringLiteral("quota4"), false };
        inputs.pushed = true;
        AccountPageView view(cloud, std::move(inputs), state);
        view.resize(900, 700);
        // A child widget is not visible until its window is shown, so the check on the card
        // depends on this call.
        view.show();
        auto *card = view.findChild<QWidget *>(QStringLiteral("own-quota"));
        QVERIFY(card);
        // The figures come from the service asynchronously, so the labels are read after the card
        // has appeared.
        QTRY_VERIFY(card->isVisible());
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("own-quota-day"))->text(),
            QStringLiteral("今日已用 0.00 元 / 每日上限 10.00 元 · 剩余 10.00 元"));
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("own-quota-month"))->text(),
            QStringLiteral("本月已用 0.00 元 / 每月上限 300.00 元 · 剩余 300.00 元"));
        QCOMPARE(card->accessibleName(), QStringLiteral("我的使用额度"));

        // Both views use this one client, so the token changes before the administrator's page is
        // built.
        cloud.setToken(m_adminToken);
        AccountPageInputs admin;
        admin.user = UserRecord { QStringLiteral("id"), QStringLiteral("root1"), true };
        AccountPageView adminView(cloud, std::move(admin), state);
        adminView.show();
        // Waiting for the user list gives the page time to load. Checked at once, the card's
        // absence would also hold for a page that adds it later.
        QTRY_VERIFY(!adminView.page().users().empty());
        QVERIFY(!adminView.findChild<QWidget *>(QStringLiteral("own-quota")));
    }
};

// The page is made of widgets, which need a QApplication, so the guiless main would not do.
QTEST_MAIN(TestOwnQuota)
#include "test_own_quota.moc"
