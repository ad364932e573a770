/*
 * Drives the account page view against a scripted HTTP server and checks what the page shows,
 * which requests it sends and when it holds back an update installation. init() builds a fresh
 * server, client and app state for a test, which then calls open() to install canned answers, show
 * the page and wait until its first load has settled. From there tests click widgets found by
 * object name and compare the server's recorded requests with exact targets and JSON bodies. The
 * update blocker count in AppState also marks the end of a dialog or action, so tests wait for it
 * to reach zero before reading those requests. The amount rules are tested by calling
 * parseAmount() directly, without a page.
 */
#include "app/account/account_page/account_page.h"
#include "app/account/account_page/account_page_view.h"
#include "app/account/account_page/account_rules.h"
#include "app/core/app_state.h"
#include "app/core/failures.h"
#include "app/net/cloud_client.h"
#include "app/ui/switch_button.h"
#include "tests/support/accessible_names.h"
#include "tests/support/focus_walk.h"
#include "tests/support/scripted_http_server.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

using namespace std::chrono_literals;

// Serves both as the signed-in user and as the first entry of members(). open() compares its user
// with this value to decide how many requests the first load makes.
const Json admin
    = { { "id", "00000000-0000-4000-8000-000000000001" }, { "username", "boss" }, { "role", "admin" } };
const Json learner
    = { { "id", "00000000-0000-4000-8000-000000000002" }, { "username", "xiaoming" }, { "role", "user" } };

// A member with separate daily and monthly limits. The two nulls differ in meaning: a null monthly
// limit is shown as 不限, while a null monthly occupancy is shown as 0.000000. The card turns 1250
// fen into 12.50 元 and 12345 micros into 0.012345 元.
Json periodicMember()
{
    return { { "id", "00000000-0000-4000-8000-0000000000a1" }, { "username", "abc" }, { "role", "user" },
        { "enabled", true }, { "quotaMode", "periodic" }, { "dailyLimitFen", 1250 },
        { "monthlyLimitFen", nullptr }, { "dayOccupiedMicros", 12345 }, { "monthOccupiedMicros", nullptr },
        { "limitFen", 0 }, { "spentFen", 0 } };
}

// A disabled member still on the single cumulative limit: 5000 fen reads as 50.00 元 and 1234 fen
// as 12.34 元. It has no daily or monthly keys at all, so reading it also covers their absence.
Json legacyMember()
{
    return { { "id", "00000000-0000-4000-8000-0000000000a2" }, { "username", "cab" }, { "role", "user" },
        { "enabled", false }, { "quotaMode", "total" }, { "limitFen", 5000 }, { "spentFen", 1234 } };
}

// The member list the server returns. Tests pick cards by position: 0 is the administrator, 1 the
// periodic member, 2 the legacy one and 3 its upper-case twin, so reordering the array breaks
// them.
Json members()
{
    Json upper = legacyMember();
    // A copy needs its own id and name, but it stays disabled like its source, which is why its
    // card title ends in 已停用.
    upper["id"] = "00000000-0000-4000-8000-0000000000a3";
    upper["username"] = "ABc";
    return Json::array({ admin, periodicMember(), legacyMember(), upper });
}

ScriptedAnswer ok(const Json &body)
{
    return ScriptedAnswer::body(200, dumpJson(body));
}

// An answer whose head goes out at once and whose body waits for `release`.
ScriptedAnswer held(int status)
{
    // Only the head is scripted here. The test supplies the body later with push() and ends the
    // answer with finish(), which leaves the page in the middle of a request for as long as the
    // checks need.
    ScriptedAnswer answer = ScriptedAnswer::headThenSilence(status);
    answer.headers = { { "Content-Type", "application/json" } };
    return answer;
}

} // namespace

class TestAccountPage final : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so counters,
    // recorded requests and blockers never carry over. The server comes first because the client
    // needs its base URL.
    void init()
    {
        m_server = std::make_unique<ScriptedHttpServer>();
        m_cloud = std::make_unique<CloudClient>(m_server->baseUrl());
        m_cloud->setToken(QStringLiteral("token"));
        m_state = std::make_unique<AppState>();
        m_logouts = 0;
        m_logoutFails = false;
        m_bills.clear();
    }

    void cleanup()
    {
        // The view goes first because it was given references to the client and the state. A test
        // may already have reset it, and resetting an empty pointer does nothing.
        m_view.reset();
        m_cloud.reset();
        m_server.reset();
        m_state.reset();
    }

    // Screen readers speak a Chinese name for every control, member cards included.
    void everyControlIsNamed()
    {
        open(admin);
        QTRY_COMPARE(cards().size(), 4);
        const accessibleNames::Walk walk = accessibleNames::walk(*m_view);
        // The lower bound keeps the next check meaningful: a walk that found no controls would
        // also report no unnamed ones.
        QVERIFY2(walk.controls >= 6, qPrintable(QString::number(walk.controls)));
        QVERIFY2(walk.unnamed.isEmpty(), qPrintable(walk.unnamed.join(u'\n')));
    }

    // An account without the administrator role gets its title, its name and two buttons. The
    // whole button list is compared, so one extra button fails the test, and the single request
    // shows that the member list is not even asked for.
    void ordinaryUserSeesOnlyTheThreeItems()
    {
        open(learner);
        QCOMPARE(label("account-title")->text(), QStringLiteral("账号管理"));
        QCOMPARE(label("account-current")->text(), QStringLiteral("当前账号：xiaoming"));
        QVERIFY(!m_view->findChild<QWidget *>(QStringLiteral("member-admin")));
        QStringList buttons;
        for (QPushButton *button : m_view->findChildren<QPushButton *>())
            buttons << button->objectName();
        QCOMPARE(buttons, QStringList({ QStringLiteral("change-password"), QStringLiteral("sign-out") }));
        QCOMPARE(targets(), QList<QByteArray>({ "/api/me" }));
    }

    void administratorSeesMemberCards()
    {
        open(admin);
        QCOMPARE(label("account-title")->text(), QStringLiteral("会员管理"));
        // The order matters: the page reads the account first and the member list second.
        QCOMPARE(targets(), QList<QByteArray>({ "/api/me", "/api/admin/users" }));
        const QList<QWidget *> shown = cards();
        QCOMPARE(shown.size(), 4);
        QCOMPARE(cardText(shown[0], "member-title"), QStringLiteral("boss · 管理员"));
        QCOMPARE(cardText(shown[1], "member-title"), QStringLiteral("abc · 已启用"));
        QCOMPARE(cardText(shown[1], "member-subtitle"),
            QStringLiteral("每日 12.50 元 · 每月 不限\n今日占用 0.012345 元 · 本月占用 0.000000 元"));
        QCOMPARE(cardText(shown[2], "member-title"), QStringLiteral("cab · 已停用"));
        QCOMPARE(
            cardText(shown[2], "member-subtitle"), QStringLiteral("旧累计上限 50.00 元 · 占用 12.34 元"));
        // Every card offers the bill; only members who are not administrators can be changed.
        QVERIFY(shown[0]->findChild<QPushButton *>(QStringLiteral("member-bill")));
        QVERIFY(!shown[0]->findChild<QPushButton *>(QStringLiteral("member-edit")));
        QVERIFY(shown[1]->findChild<QPushButton *>(QStringLiteral("member-edit")));

        shown[2]->findChild<QPushButton *>(QStringLiteral("member-bill"))->click();
        QCOMPARE(m_bills.size(), 1);
        // The callback must receive the record of the card that was clicked. Index 2 is the legacy
        // member, so the whole record is compared with that one as parsed from the same JSON.
        QVERIFY(m_bills.front() == readMember(legacyMember()));
    }

    // With the keyboard alone an administrator goes down the page as it reads: back, the
    // member tools, each card's buttons, the account's own buttons; Esc goes back.
    void keyboardFollowsThePage()
    {
        // Opens the page as pushed, which the other tests leave off. Here the first focus is
        // expected on the back button.
        open(admin, true);
        // A layout shows the cards it takes from the event loop, and Tab skips hidden ones.
        QTRY_VERIFY(!cards().isEmpty() && cards().last()->isVisible());
        // QApplication::focusWidget() is null while no window of the application is active, so the
        // focus checks below need the window activated first.
        m_view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("account-back"));
        // Fourteen steps make one full round: four page tools, seven card buttons, two account
        // buttons and back to the start. The first card contributes only its bill button because
        // it belongs to the administrator. Ending on the back button also proves that the Tab
        // chain closes.
        QCOMPARE(focusWalk(14),
            QStringList({ "update-button", "member-create", "member-refresh", "member-search", "member-bill",
                "member-bill", "member-edit", "member-bill", "member-edit", "member-bill", "member-edit",
                "change-password", "sign-out", "account-back" }));
        QSignalSpy back(m_view.get(), &AccountPageView::backRequested);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(back.size(), 1);
    }

    // "ab" occurs in abc and cab but not in ABc, so the rows separate substring matching from
    // prefix and case-insensitive matching. "ba" has the letters of both names in the wrong order
    // and must find nothing.
    void searchIsCaseSensitiveSubstring_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("empty shows all")
            << QString() << QStringList { "boss · 管理员", "abc · 已启用", "cab · 已停用", "ABc · 已停用" };
        QTest::newRow("in order and case")
            << QStringLiteral("ab") << QStringList { "abc · 已启用", "cab · 已停用" };
        QTest::newRow("trimmed") << QStringLiteral("  ab ") << QStringList { "abc · 已启用", "cab · 已停用" };
        QTest::newRow("upper case only") << QStringLiteral("AB") << QStringList { "ABc · 已停用" };
        QTest::newRow("no match") << QStringLiteral("ba") << QStringList {};
    }

    // The titles are read straight after setText(), without waiting, so the filter has to rebuild
    // the list synchronously. cards() reads the layout, so a card that does not match must leave
    // the layout and not merely be hidden.
    void searchIsCaseSensitiveSubstring()
    {
        QFETCH(QString, search);
        open(admin);
        m_view->findChild<QLineEdit *>(QStringLiteral("member-search"))->setText(search);
        QStringList titles;
        for (QWidget *card : cards())
            titles << cardText(card, "member-title");
        QTEST(titles, "shown");
    }

    // Amounts are typed in yuan and stored in fen, so 1.05 becomes 105. The rows keep three
    // outcomes apart: a number, JSON null for an empty text meaning no limit, and a refusal, which
    // yields no value.
    void parseAmountRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("result"); // JSON of the fen, "null" for no limit, "" when refused
        QTest::newRow("the largest limit") << QStringLiteral("100000") << QByteArray("10000000");
        // 100000.01 would be 10000001 fen, one above the largest accepted value, so the bound has
        // to hold for the fraction too.
        QTest::newRow("one fen more") << QStringLiteral("100000.01") << QByteArray();
        QTest::newRow("thousands separator") << QStringLiteral("1,000") << QByteArray();
        // parseAmount() does not trim. The dialog still accepts " 12.5 " in memberSaveBody(), so
        // the spaces must be removed before the text gets here.
        QTest::newRow("untrimmed") << QStringLiteral(" 12.5 ") << QByteArray();
        QTest::newRow("empty: no limit") << QString() << QByteArray("null");
        // Zero is a real limit and must not fall together with the empty text, which means no
        // limit.
        QTest::newRow("zero: paused") << QStringLiteral("0") << QByteArray("0");
        // A single decimal counts tenths: 1.5 is 150 fen, not 105.
        QTest::newRow("one decimal") << QStringLiteral("1.5") << QByteArray("150");
        QTest::newRow("two decimals") << QStringLiteral("1.05") << QByteArray("105");
        QTest::newRow("trailing point") << QStringLiteral("1.") << QByteArray();
        QTest::newRow("leading point") << QStringLiteral(".5") << QByteArray();
        QTest::newRow("sign") << QStringLiteral("-1") << QByteArray();
        QTest::newRow("seven digits") << QStringLiteral("1000000") << QByteArray();
        QTest::newRow("three decimals") << QStringLiteral("1.005") << QByteArray();
        // These characters are digits by Unicode category, so a check such as QChar::isDigit()
        // would let them through.
        QTest::newRow("full-width digits") << QStringLiteral("１２") << QByteArray();
        // In a regular expression, $ also matches just before a final line break, so a pattern
        // that ends in $ would accept this text.
        QTest::newRow("line break after") << QStringLiteral("12\n") << QByteArray();
    }

    void parseAmountRules()
    {
        QFETCH(QString, text);
        const std::optional<Json> fen = parseAmount(text);
        // A refusal becomes an empty byte array, while an accepted empty text becomes the four
        // characters null, so the two cannot be confused.
        QTEST(fen ? dumpJson(*fen) : QByteArray(), "result");
    }

    // Bodies are compared byte for byte, so key order counts as well as values. Creating sends a
    // username and a password even if the password is empty; changing sends the id instead, leaves
    // the username out and includes a password only when one was typed.
    void memberSaveBody_data()
    {
        QTest::addColumn<int>("card"); // -1 creates a member
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("daily");
        QTest::addColumn<QString>("monthly");
        QTest::addColumn<bool>("flip"); // the permission switch is clicked once
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("create with an empty password")
            << -1 << QString() << QStringLiteral(" 12.5 ") << QString() << false
            << QByteArray("/api/admin/members")
            << QByteArray(R"({"username":"newbie","enabled":true,"password":"","limitFen":0,)"
                          R"("quotaMode":"periodic","dailyLimitFen":1250,"monthlyLimitFen":null})");
        QTest::newRow("change without a password")
            << 1 << QString() << QStringLiteral("12.50") << QStringLiteral("0") << false
            << QByteArray("/api/admin/users")
            << QByteArray(R"({"id":"00000000-0000-4000-8000-0000000000a1","enabled":true,"limitFen":0,)"
                          R"("quotaMode":"periodic","dailyLimitFen":1250,"monthlyLimitFen":0})");
        // The password keeps its outer spaces, unlike amounts and usernames, which are trimmed.
        // The empty daily field becomes null and 100000 yuan becomes 10000000 fen.
        QTest::newRow("change with a typed password")
            << 1 << QStringLiteral(" secret 12 ") << QString() << QStringLiteral("100000") << false
            << QByteArray("/api/admin/users")
            << QByteArray(
                   R"({"id":"00000000-0000-4000-8000-0000000000a1","password":" secret 12 ","enabled":true,)"
                   R"("limitFen":0,"quotaMode":"periodic","dailyLimitFen":null,"monthlyLimitFen":10000000})");
        // Saving switches the member to periodic even with nothing edited, yet limitFen must stay
        // 5000. Sending 0 as for other members would lose the old cumulative allowance.
        QTest::newRow("a legacy member moves to periodic, keeping its allowance")
            << 2 << QString() << QString() << QString() << false << QByteArray("/api/admin/users")
            << QByteArray(R"({"id":"00000000-0000-4000-8000-0000000000a2","enabled":false,"limitFen":5000,)"
                          R"("quotaMode":"periodic","dailyLimitFen":null,"monthlyLimitFen":null})");
        QTest::newRow("a stopped member switched back on")
            << 2 << QString() << QString() << QString() << true << QByteArray("/api/admin/users")
            << QByteArray(R"({"id":"00000000-0000-4000-8000-0000000000a2","enabled":true,"limitFen":5000,)"
                          R"("quotaMode":"periodic","dailyLimitFen":null,"monthlyLimitFen":null})");
        // A new member starts enabled, so one click on the switch yields false.
        QTest::newRow("a new member switched off")
            << -1 << QString() << QString() << QString() << true << QByteArray("/api/admin/members")
            << QByteArray(R"({"username":"newbie","enabled":false,"password":"","limitFen":0,)"
                          R"("quotaMode":"periodic","dailyLimitFen":null,"monthlyLimitFen":null})");
    }

    // Opens the create or edit dialog, fills it from the data row, saves, and then reads the
    // requests recorded after the page's own loading.
    void memberSaveBody()
    {
        QFETCH(int, card);
        QFETCH(QString, password);
        QFETCH(QString, daily);
        QFETCH(QString, monthly);
        QFETCH(bool, flip);
        open(admin);
        const int before = int(m_server->requests().size());
        if (card < 0)
            button("member-create")->click();
        else
            cards()[card]->findChild<QPushButton *>(QStringLiteral("member-edit"))->click();
        QDialog *dialog = openDialog("member-dialog");
        QCOMPARE(m_state->updateBlockers(), 1); // the open dialog holds back an installation
        QLineEdit *username = field(dialog, "member-username");
        // An existing member's name can be seen but not changed, which fits a change request that
        // carries no username.
        QCOMPARE(username->isReadOnly(), card >= 0);
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("member-legacy-note")) != nullptr, card == 2);
        // The spaces around the name must not reach the server: the expected body holds newbie
        // alone.
        if (card < 0)
            username->setText(QStringLiteral(" newbie "));
        field(dialog, "member-password")->setText(password);
        field(dialog, "member-daily")->setText(daily);
        field(dialog, "member-monthly")->setText(monthly);
        if (flip)
            QTest::mouseClick(
                dialog->findChild<SwitchButton *>(QStringLiteral("member-enabled")), Qt::LeftButton);
        dialog->findChild<QPushButton *>(QStringLiteral("member-save"))->click();

        // The blocker is released only when the save and the refresh after it are both over, so
        // the requests can be counted from here on.
        QTRY_COMPARE(m_state->updateBlockers(), 0);
        const std::vector<RecordedRequest> &requests = m_server->requests();
        // Three new requests: the POST at index before, then the account and the member list. The
        // list is therefore found at before + 2.
        QCOMPARE(int(requests.size()), before + 3); // the save, then the refresh
        QCOMPARE(requests[before].method, QByteArray("POST"));
        QTEST(requests[before].target, "path");
        QTEST(requests[before].body, "body");
        QCOMPARE(requests[before + 2].target, QByteArray("/api/admin/users"));
        QVERIFY(!m_view->page().error());
    }

    void dialogClosedWithoutSave_data()
    {
        QTest::addColumn<bool>("pageCloses");
        QTest::newRow("cancelled") << false;
        QTest::newRow("the page goes away under the dialog") << true;
    }

    // Leaving the dialog by either way must release its blocker and send nothing. A blocker left
    // behind would hold back installations for as long as the app runs.
    void dialogClosedWithoutSave()
    {
        QFETCH(bool, pageCloses);
        open(admin);
        const std::size_t before = m_server->requests().size();
        button("member-create")->click();
        QDialog *dialog = openDialog("member-dialog");
        field(dialog, "member-username")->setText(QStringLiteral("newbie"));
        // The dialog is a child of the view and is destroyed with it, so neither may be used after
        // this. The checks below rely on the state and the server, which outlive the view.
        if (pageCloses)
            m_view.reset();
        else
            dialog->findChild<QPushButton *>(QStringLiteral("member-cancel"))->click();
        QTRY_COMPARE(m_state->updateBlockers(), 0);
        QCOMPARE(m_server->requests().size(), before);
    }

    // A refused amount is told under its field in the dialog, which stays open with what
    // was typed; once corrected, the save goes out.
    void refusedLimitKeepsTheDialog_data()
    {
        QTest::addColumn<QString>("daily");
        QTest::addColumn<QString>("monthly");
        QTest::newRow("daily with a thousands separator") << QStringLiteral("1,000") << QString();
        QTest::newRow("monthly over 100000") << QStringLiteral("12.5") << QStringLiteral("100000.01");
        QTest::newRow("both") << QStringLiteral("-1") << QStringLiteral(".5");
    }
    void refusedLimitKeepsTheDialog()
    {
        QFETCH(QString, daily);
        QFETCH(QString, monthly);
        // Which fields should be refused is worked out with parseAmount(), so a data row only
        // lists texts. "1,000" with an empty monthly field marks the daily one alone, because an
        // empty text is accepted.
        const bool dailyRefused = !parseAmount(daily);
        const bool monthlyRefused = !parseAmount(monthly);
        open(admin);
        const std::size_t before = m_server->requests().size();
        button("member-create")->click();
        QDialog *dialog = openDialog("member-dialog");
        field(dialog, "member-username")->setText(QStringLiteral("newbie"));
        field(dialog, "member-password")->setText(QStringLiteral("secret-123"));
        field(dialog, "member-daily")->setText(daily);
        field(dialog, "member-monthly")->setText(monthly);
        auto *save = dialog->findChild<QPushButton *>(QStringLiteral("member-save"));
        save->click();
        QCoreApplication::processEvents();

        QVERIFY(dialog->isVisible());
        const QString message = QStringLiteral("请输入0至100000元、最多两位小数，或留空不限");
        // The text is compared for both fields, including the one that was accepted: its label
        // must already hold the message and merely stay hidden.
        for (const auto &[key, refused] :
            { std::pair { "member-daily", dailyRefused }, std::pair { "member-monthly", monthlyRefused } }) {
            auto *error = dialog->findChild<QLabel *>(QString::fromLatin1(key) + QStringLiteral("-error"));
            QVERIFY2(error, key);
            QCOMPARE(error->isVisible(), refused);
            QCOMPARE(error->text(), message);
        }
        // Focus goes to the first refused field in reading order, so the daily one wins when both
        // are refused.
        QCOMPARE(
            QApplication::focusWidget(), field(dialog, dailyRefused ? "member-daily" : "member-monthly"));
        QCOMPARE(field(dialog, "member-username")->text(), QStringLiteral("newbie"));
        QCOMPARE(field(dialog, "member-password")->text(), QStringLiteral("secret-123"));
        QCOMPARE(field(dialog, "member-daily")->text(), daily);
        // The refusal belongs to the dialog, so the page's own error label must stay hidden.
        QVERIFY(!label("account-error")->isVisible());
        QCOMPARE(m_server->requests().size(), before);
        QCOMPARE(m_state->updateBlockers(), 1); // still editing

        // Typing a correction takes its message away; the save then goes out.
        for (const char *key : { "member-daily", "member-monthly" }) {
            // Selecting everything first makes the typed 12 replace the old text; without it
            // "1,000" would turn into "1,00012". Key clicks are used because setText() does not
            // emit QLineEdit::textEdited, which real typing does.
            QLineEdit *input = field(dialog, key);
            input->setFocus();
            input->selectAll();
            QTest::keyClicks(input, QStringLiteral("12"));
            QVERIFY(!dialog->findChild<QLabel *>(QString::fromLatin1(key) + QStringLiteral("-error"))
                         ->isVisible());
        }
        save->click();
        QTRY_COMPARE(m_state->updateBlockers(), 0);
        QCOMPARE(m_server->requests().size(), before + 3);
        // Both limits arrive as 1200 fen, and the name and password typed before the refusal are
        // sent unchanged.
        QCOMPARE(m_server->requests()[before].body,
            QByteArray(R"({"username":"newbie","enabled":true,"password":"secret-123","limitFen":0,)"
                       R"("quotaMode":"periodic","dailyLimitFen":1200,"monthlyLimitFen":1200})"));
    }

    // Unlike a refused amount, two different new passwords close the dialog and are reported on
    // the page. Neither a request nor a sign-out may follow.
    void differentNewPasswordsMakeNoCall()
    {
        open(learner);
        const std::size_t before = m_server->requests().size();
        button("change-password")->click();
        QDialog *dialog = openDialog("password-dialog");
        // One eye shows and hides all three fields.
        dialog->findChild<QAction *>(QStringLiteral("password-new-eye"))->trigger();
        for (const char *key : { "password-current", "password-new", "password-confirm" })
            QCOMPARE(field(dialog, key)->echoMode(), QLineEdit::Normal);
        field(dialog, "password-current")->setText(QStringLiteral("old password"));
        field(dialog, "password-new")->setText(QStringLiteral("new password 1"));
        field(dialog, "password-confirm")->setText(QStringLiteral("new password 2"));
        dialog->findChild<QPushButton *>(QStringLiteral("password-save"))->click();
        QTRY_COMPARE(label("account-error")->text(), QStringLiteral("两次新密码不一致"));
        QCOMPARE(m_server->requests().size(), before);
        QCOMPARE(m_state->updateBlockers(), 0);
        QCOMPARE(m_logouts, 0);
    }

    void passwordChangeSignsOut_data()
    {
        QTest::addColumn<bool>("logoutFails");
        QTest::newRow("signed out") << false;
        QTest::newRow("sign-out fails: the page stays with its text") << true;
    }

    // After the server accepts the new password the page must sign out. A failed sign-out leaves
    // the user on the page with the error showing, and the notice that the password was changed
    // appears in both cases.
    void passwordChangeSignsOut()
    {
        QFETCH(bool, logoutFails);
        m_logoutFails = logoutFails;
        open(learner);
        QSignalSpy firstPage(m_view.get(), &AccountPageView::firstPageRequested);
        button("change-password")->click();
        QDialog *dialog = openDialog("password-dialog");
        // Exactly as typed, spaces included.
        field(dialog, "password-current")->setText(QStringLiteral(" old "));
        field(dialog, "password-new")->setText(QStringLiteral("new password"));
        field(dialog, "password-confirm")->setText(QStringLiteral("new password"));
        dialog->findChild<QPushButton *>(QStringLiteral("password-save"))->click();

        // The count rises when the sign-out starts, even if it then fails. The next wait covers
        // the rest of the action, so the labels are final when they are read.
        QTRY_COMPARE(m_logouts, 1);
        QTRY_COMPARE(m_state->updateBlockers(), 0);
        // The password request is the last one recorded because the injected sign-out makes no
        // HTTP call. The body carries no confirmation, which is compared only within the page.
        const RecordedRequest &change = m_server->requests().back();
        QCOMPARE(change.target, QByteArray("/api/account/password"));
        QCOMPARE(change.body, QByteArray(R"({"current":" old ","password":"new password"})"));
        auto *bar = m_view->findChild<QLabel *>(QStringLiteral("message-bar"));
        QVERIFY(bar);
        QCOMPARE(bar->text(), QStringLiteral("密码已修改，请重新登录"));
        // The page asks to return to the first page only once the sign-out has succeeded.
        QCOMPARE(firstPage.size(), logoutFails ? 0 : 1);
        QCOMPARE(label("account-error")->isVisible(), logoutFails);
        if (logoutFails)
            QCOMPARE(label("account-error")->text(), QStringLiteral("网络连接失败"));
    }

    void blockersDuringAnAction_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("error");
        QTest::newRow("success") << 200 << dumpJson({ { "user", admin } }) << QString();
        // The text inside the server's error body, not a generic message, must become the page's
        // error.
        QTest::newRow("failure") << 401 << QByteArray(R"({"error":"登录已过期"})")
                                 << QStringLiteral("登录已过期");
    }

    // Holds a refresh halfway to look at the page during an action, then completes it. Success and
    // failure must both release the blocker and enable the buttons again.
    void blockersDuringAnAction()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        open(admin);
        // The queued answer goes to the refresh's first request, the account. Requests after it
        // fall back to the handler that open() installed.
        m_server->enqueue(held(status));
        QSignalSpy received(m_server.get(), &ScriptedHttpServer::requestReceived);
        button("member-refresh")->click();
        QVERIFY(received.wait());
        QCOMPARE(m_state->updateBlockers(), 1);
        QVERIFY(m_view->page().busy());
        for (const char *key : { "member-create", "member-refresh", "change-password", "sign-out" })
            QVERIFY(!button(key)->isEnabled());
        QVERIFY(!cards()[1]->findChild<QPushButton *>(QStringLiteral("member-bill"))->isEnabled());

        // The signal's first argument is the request's index at the server, which selects the held
        // answer to complete.
        const int index = received.front().front().toInt();
        m_server->push(index, answer);
        m_server->finish(index);
        QTRY_VERIFY(!m_view->page().busy());
        QCOMPARE(m_state->updateBlockers(), 0);
        QTEST(m_view->page().error().value_or(QString()), "error");
        QVERIFY(button("member-refresh")->isEnabled());
    }

    void refusedWhileInstalling_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("refresh") << QStringLiteral("member-refresh");
        QTest::newRow("create a member") << QStringLiteral("member-create");
        QTest::newRow("change the password") << QStringLiteral("change-password");
        QTest::newRow("sign out") << QStringLiteral("sign-out");
    }

    // Once an installation has begun no action may start, since a new blocker would come too late
    // to hold it back. The event loop is not run between the click and the checks.
    void refusedWhileInstalling()
    {
        QFETCH(QString, key);
        open(admin);
        const std::size_t before = m_server->requests().size();
        m_state->setUpdateInstalling(true);
        // A refusal is immediate: a started action would be busy, blocking or showing a dialog by now.
        button(key.toLatin1().constData())->click();
        QCOMPARE(m_server->requests().size(), before);
        QVERIFY(!m_view->findChild<QDialog *>());
        QCOMPARE(m_state->updateBlockers(), 0);
        QCOMPARE(m_logouts, 0);
        QVERIFY(!m_view->page().busy());
    }

private:
    // Shows the page for this user and returns when it is idle. Paths without a canned answer get
    // 200 with an empty object, which is enough for saves and password changes. Showing the view
    // matters because isVisible() is false for children of a hidden window.
    void open(const Json &user, bool pushed = false)
    {
        // The user is captured by value because the handler keeps answering long after this call
        // has returned.
        m_server->setHandler([user](const RecordedRequest &request) {
            if (request.target == "/api/me")
                return ok({ { "user", user } });
            if (request.method == "GET" && request.target == "/api/admin/users")
                return ok({ { "users", members() } });
            return ok(Json::object());
        });
        AccountPageInputs inputs;
        inputs.user = readUser({ { "user", user } });
        inputs.logout = [this] { return fakeLogout(); };
        inputs.openBill = [this](const MemberRecord &member) { m_bills.push_back(member); };
        inputs.pushed = pushed;
        m_view = std::make_unique<AccountPageView>(*m_cloud, std::move(inputs), *m_state, 1ms);
        m_view->resize(900, 700);
        m_view->show();
        // An administrator's first load makes two requests and any other user's makes one. Waiting
        // for the exact count and for an idle page gives tests a fixed starting point for counting
        // later requests.
        const std::size_t calls = user == admin ? 2 : 1;
        QTRY_VERIFY(m_server->requests().size() == calls && !m_view->page().busy());
        QCOMPARE(m_state->updateBlockers(), 0);
    }

    // Stands in for the real sign-out. It counts the call before it may throw, so tests see the
    // attempt either way, and as a coroutine it delivers the exception to whoever awaits the task.
    QCoro::Task<> fakeLogout()
    {
        ++m_logouts;
        if (m_logoutFails)
            throw ConnectionFailure(QStringLiteral("网络连接失败"));
        co_return;
    }

    // Request targets in order of arrival, starting with the page's first load, since the server
    // is new for each test.
    QList<QByteArray> targets() const
    {
        QList<QByteArray> list;
        for (const RecordedRequest &request : m_server->requests())
            list << request.target;
        return list;
    }

    // A wrong object name ends the whole run with that name in the message instead of returning
    // null to callers that use the result at once.
    QLabel *label(const char *key) const
    {
        auto *found = m_view->findChild<QLabel *>(QString::fromLatin1(key));
        if (!found)
            qFatal("no label %s", key);
        return found;
    }

    QPushButton *button(const char *key) const
    {
        auto *found = m_view->findChild<QPushButton *>(QString::fromLatin1(key));
        if (!found)
            qFatal("no button %s", key);
        return found;
    }

    // Searches the dialog rather than the page, so a field of the same name elsewhere cannot be
    // picked up.
    static QLineEdit *field(QDialog *dialog, const char *key)
    {
        auto *found = dialog->findChild<QLineEdit *>(QString::fromLatin1(key));
        if (!found)
            qFatal("no field %s", key);
        return found;
    }

    // The cards in list order.
    QList<QWidget *> cards() const
    {
        // Reading the layout gives the cards by position and leaves out those already taken from
        // it, even if their widgets still exist. The layout must hold widgets only, since a spacer
        // would yield a null entry.
        QLayout *list = m_view->findChild<QWidget *>(QStringLiteral("member-list"))->layout();
        QList<QWidget *> shown;
        for (int index = 0; index < list->count(); ++index)
            shown << list->itemAt(index)->widget();
        return shown;
    }

    static QString cardText(QWidget *card, const char *key)
    {
        return card->findChild<QLabel *>(QString::fromLatin1(key))->text();
    }

    // The dialog opened over the page, once it shows.
    QDialog *openDialog(const char *key) const
    {
        // The dialog may not exist yet when the click returns, so it is looked up afresh on each
        // poll while events are processed. Finding it is not enough: it must be visible before a
        // test types into it.
        QDialog *dialog = nullptr;
        const auto showing = [&] {
            dialog = m_view->findChild<QDialog *>(QString::fromLatin1(key));
            return dialog && dialog->isVisible();
        };
        if (!QTest::qWaitFor(showing))
            qFatal("dialog %s did not open", key);
        return dialog;
    }

    std::unique_ptr<ScriptedHttpServer> m_server;
    std::unique_ptr<CloudClient> m_cloud;
    std::unique_ptr<AppState> m_state;
    // Declared after the objects it refers to, so even without cleanup() it would be destroyed
    // before them. It is null once a test has closed the page.
    std::unique_ptr<AccountPageView> m_view;
    int m_logouts = 0;
    bool m_logoutFails = false;
    // Records passed to the openBill callback, in click order.
    std::vector<MemberRecord> m_bills;
};

// The macro supplies main() with the application object that widgets need. The moc include below
// it is required because a class with Q_OBJECT is defined in a source file.
QTEST_MAIN(TestAccountPage)
#include "test_account_page.moc"
