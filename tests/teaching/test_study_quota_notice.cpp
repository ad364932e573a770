// The allowance warning of the study page: asked beside the question, never before it, and
// shown in the page's notice unless something more pressing is there.
#include "app/account/own_quota.h"
#include "app/core/app_state.h"
#include "app/core/failures.h"
#include "app/teaching/study_page/study_page.h"
#include "tests/support/fake_teaching_service.h"

#include <QtTest>

#include <qcoro/qcorosignal.h>

#include <memory>

Q_DECLARE_METATYPE(OwnQuota)

namespace {

// Holds the quota check until the test lets it answer.
class Gate final : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void opened();
};

QuotaUse left(qint64 limitFen, int leftPercent)
{
    const qint64 limitMicros = limitFen * 10'000;
    return QuotaUse { limitFen, limitMicros - limitMicros * leftPercent / 100 };
}

QCoro::Task<QString> heldNotice(Gate *gate, OwnQuota quota, bool fails)
{
    auto opening = qCoro(gate, &Gate::opened);
    co_await std::move(opening);
    if (fails)
        throw CloudFailure(QStringLiteral("登录已过期，请重新登录"), 401);
    co_return quota::lowNotice(quota);
}

struct Fixture {
    Fixture(OwnQuota quota, bool fails)
    {
        StudyPageInputs inputs;
        inputs.userId = QStringLiteral("learner-1");
        inputs.service = std::make_unique<FakeTeachingService>(teaching);
        inputs.quotaNotice = [this, quota, fails] {
            ++checks;
            return heldNotice(&gate, quota, fails);
        };
        page = std::make_unique<StudyPage>(std::move(inputs), state);
    }

    Gate gate;
    int checks = 0;
    std::shared_ptr<FakeTeaching> teaching = std::make_shared<FakeTeaching>();
    AppState state;
    std::unique_ptr<StudyPage> page;
};

} // namespace

class TestStudyQuotaNotice final : public QObject {
    Q_OBJECT

private slots:
    void warnsBesideTheQuestion_data()
    {
        QTest::addColumn<OwnQuota>("quota");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("notice");
        const QuotaUse plenty { 10'000, 0 };
        QTest::newRow("day 9 % left")
            << OwnQuota { left(500, 9), plenty } << false << QStringLiteral("今日额度仅剩 0.45 元");
        QTest::newRow("day 11 % left") << OwnQuota { left(500, 11), plenty } << false << QString();
        QTest::newRow("month 9 % left")
            << OwnQuota { plenty, left(5000, 9) } << false << QStringLiteral("本月额度仅剩 4.50 元");
        QTest::newRow("month 11 % left") << OwnQuota { plenty, left(5000, 11) } << false << QString();
        QTest::newRow("check fails") << OwnQuota { left(500, 9), plenty } << true << QString();
    }

    void warnsBesideTheQuestion()
    {
        QFETCH(OwnQuota, quota);
        QFETCH(bool, fails);
        QFETCH(QString, notice);
        Fixture f(quota, fails);
        auto sending = f.page->send(QStringLiteral("揉法的要领是什么？"));
        // The question is out while the check has not answered yet.
        QTRY_COMPARE(int(f.teaching->requests.size()), 1);
        QCOMPARE(f.checks, 1);
        QVERIFY(f.page->busy());
        QVERIFY(f.page->notice().isEmpty());
        Q_EMIT f.gate.opened();
        QTRY_COMPARE(f.page->notice(), notice);
        QVERIFY(f.page->busy());
        // It stays with the answer.
        f.teaching->succeed(0, fakeAnswers::quick(QStringLiteral("揉法要带动皮下组织。")));
        QTRY_VERIFY(!f.page->busy());
        QCOMPARE(f.page->notice(), notice);
        QCOMPARE(int(f.page->turns().size()), 1);
    }

    // A refusal or a failure of the answer says more than the warning; a late warning of
    // an earlier question does not reach the next one.
    void moreUrgentNoticesWin()
    {
        const OwnQuota low { left(500, 5), QuotaUse { std::nullopt, 0 } };
        Fixture f(low, false);
        auto sending = f.page->send(QStringLiteral("揉法的要领是什么？"));
        QTRY_COMPARE(int(f.teaching->requests.size()), 1);
        const QString refused = QStringLiteral("今日使用额度已用完，请明天再试或联系管理员");
        f.teaching->fail(0, std::make_exception_ptr(CloudFailure(refused, 429)));
        QTRY_VERIFY(!f.page->busy());
        Q_EMIT f.gate.opened();
        QCoreApplication::processEvents();
        QCOMPARE(f.page->notice(), refused);
        QVERIFY(!f.page->canAskAgain()); // the same refusal would come back

        auto again = f.page->send(QStringLiteral("摩法呢？"));
        QTRY_COMPARE(int(f.teaching->requests.size()), 2);
        f.page->cancel(); // the earlier ticket is stale now
        QVERIFY(f.page->notice() != QStringLiteral("今日额度仅剩 0.25 元"));
        Q_EMIT f.gate.opened();
        QCoreApplication::processEvents();
        QCOMPARE(f.page->notice(), QStringLiteral("已停止本轮回答，已有学习记录保留。"));
    }
};

QTEST_MAIN(TestStudyQuotaNotice)
#include "test_study_quota_notice.moc"
