// The account screens against the real local service: the administrator signs in
// through the gateway (once with a wrong password), creates three members with the
// account page's own save, two members ask questions so that the usage and the
// bills have something to show, and a textbook opens at a page.

#include "tools/screenshots_accounts.h"

#include "tools/cloud_sign_in.h"

#include "app/account/account_page/account_dialogs.h"
#include "app/account/account_page/account_page.h"
#include "app/account/account_page/account_page_view.h"
#include "app/account/account_page/member_dialog.h"
#include "app/account/book_viewer.h"
#include "app/account/cloud_gateway.h"
#include "app/account/cloud_gateway_view.h"
#include "app/account/login_form.h"
#include "app/account/member_bill.h"
#include "app/account/member_bill_page.h"
#include "app/data/models.h"
#include "app/data/storage.h"
#include "app/entry/app_services.h"
#include "app/net/cloud_client.h"
#include "app/teaching/teaching_service.h"
#include "tests/support/local_service.h"
#include "tools/screenshot_kit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <initializer_list>

namespace {

using namespace std::chrono_literals;

// For single requests and for screens to settle. Lessons, quick answers and the textbook download
// get the longer limit below.
constexpr std::chrono::milliseconds callLimit = 30s;
constexpr std::chrono::milliseconds answerLimit = 120s;

// Used twice: to create the account in the service and to fill in the sign-in form, so both have
// to agree.
const QString adminName = QStringLiteral("guanliyuan");
const QString adminPassword = QStringLiteral("guanli-mima-2024");
const QString memberPassword = QStringLiteral("xuexi-mima-2024");

// Amounts are kept as text so that they pass through parseAmount, as typed input would.
struct NewMember final {
    const char *name;
    const char *daily; // yuan as typed into the member dialog; empty: no limit
    const char *monthly;
    bool enabled;
};

// Both limits; no month limit; paused and switched off.
constexpr NewMember newMembers[] = {
    { "liming", "20", "300", true },
    { "wangfang", "5.5", "", true },
    { "zhaolei", "0", "100", false },
};

// Has to be a name from the table above. This member also asks the most questions, so the bill has
// entries.
const char billedMember[] = "liming";

// `thought` picks teach(); otherwise the question goes to quick().
struct Question final {
    const char *text;
    bool thought;
};

// The member dialog's answers come from the table above instead of a window.
class ScriptedDialogs final : public AccountDialogs {
public:
    // Has to be set before each call of AccountPage::member(), because askMember() hands it over
    // at once.
    MemberAnswer next;

    QCoro::Task<MemberAnswer> askMember(MemberForm) override { co_return next; }
    // Creating members supplies the password through `next`, so this one only returns a default
    // answer.
    QCoro::Task<PasswordAnswer> askPassword() override { co_return PasswordAnswer {}; }
};

// Searches all descendants for an object name and a matching widget type. It throws instead of
// returning null, so callers can use the result directly.
template<typename Widget> Widget *named(QWidget &root, const char *key)
{
    auto *found = root.findChild<Widget *>(QString::fromLatin1(key));
    if (!found)
        throw ShotFailure(std::string("nothing named ") + key + " on the screen");
    return found;
}

// Each member gets a client of their own, so the administrator's session in the gateway stays as
// it is. finish() waits for every answer before the next question is sent.
void askAs(const QString &baseUrl, const char *member, std::initializer_list<Question> questions)
{
    CloudClient cloud(baseUrl);
    finish(signIn(cloud, QString::fromUtf8(member), memberPassword), callLimit, "a member's sign-in");
    CloudTeachingService service(cloud);
    // The streamed pieces are of no interest; the questions are asked for the usage they leave
    // behind.
    const TextCallback ignore = [](const QString &) {};
    for (const Question &question : questions) {
        const QString text = QString::fromUtf8(question.text);
        if (question.thought)
            finish(service.teach(text, teachingMode::explain, {}, ignore), answerLimit, "a thought lesson");
        else
            finish(service.quick(text, teachingMode::explain, {}, ignore, ignore), answerLimit,
                "a quick answer");
    }
}

// Works on a page object that is never shown, with scripted dialogs in place of windows. It shares
// the gateway's client and therefore the administrator's session, but the page on the screen
// learns of the new accounts only when it is refreshed.
void createMembers(CloudClient &cloud, const UserRecord &admin, AppState &appState)
{
    ScriptedDialogs dialogs;
    AccountPageInputs inputs;
    inputs.user = admin;
    AccountPage page(cloud, std::move(inputs), appState, dialogs, 0ms);
    for (const NewMember &member : newMembers) {
        // value() insists that the table's text is a readable amount. For "wangfang" the daily
        // text "5.5" is an amount, while the empty monthly text has to be read as no limit.
        dialogs.next = MemberAnswer { .confirmed = true,
            .username = QString::fromUtf8(member.name),
            .password = memberPassword,
            .daily = parseAmount(QString::fromUtf8(member.daily)).value(),
            .monthly = parseAmount(QString::fromUtf8(member.monthly)).value(),
            .enabled = member.enabled };
        // No record means a new member; memberDialogShot() passes one to edit it. A refusal by the
        // service shows up in page.error() and not as an exception, hence the separate check.
        finish(page.member(std::nullopt), callLimit, "creating a member");
        if (page.error())
            throw ShotFailure(std::string("creating ") + member.name + ": " + page.error()->toStdString());
    }
}

// Returns once the gateway rests, whether the sign-in worked or not, so the caller has to check
// the result. The gateway has to be showing its sign-in form.
void signInThroughForm(CloudGatewayView &view, const QString &password)
{
    LoginForm &form = *view.loginForm();
    named<QLineEdit>(form, "login-username")->setText(adminName);
    named<QLineEdit>(form, "login-password")->setText(password);
    named<QPushButton>(form, "login-submit")->click();
    const CloudGateway &gateway = view.gateway();
    waitUntil([&gateway] { return !gateway.busy(); }, callLimit, "the sign-in");
}

// The administrator's page once it shows `count` accounts and rests.
AccountPageView &loadedAccountPage(CloudGatewayView &gateway, std::size_t count)
{
    // After a refused sign-in the content is not an account page, so the cast gives null and the
    // gateway's own error goes into the message.
    auto *view = qobject_cast<AccountPageView *>(gateway.content());
    if (!view)
        throw ShotFailure("no account page after the sign-in: " + gateway.gateway().error().toStdString());
    const AccountPage &page = view->page();
    // Resting alone is not enough: the count tells the new list from one loaded before the members
    // were created.
    waitUntil([&page, count] { return !page.busy() && page.users().size() == count; }, callLimit,
        "the member list");
    if (page.error())
        throw ShotFailure("the member list: " + page.error()->toStdString());
    return *view;
}

const MemberRecord &billedRecord(const AccountPage &page)
{
    for (const MemberRecord &record : page.users())
        if (record.username == QLatin1String(billedMember))
            return record;
    throw ShotFailure(std::string(billedMember) + " is not in the member list");
}

void memberDialogShot(Shooter &shooter, AccountPageView &view)
{
    // The task starts at once and stays suspended while the dialog is open. It is kept so that it
    // can be run to its end below.
    auto editing = view.page().member(billedRecord(view.page()));
    MemberDialog *dialog = nullptr;
    waitUntil(
        [&] {
            // The dialog appears during a later turn of the loop, so the search is repeated until
            // it is there and visible. The pointer found last is used after the wait.
            dialog = view.findChild<MemberDialog *>();
            return dialog && dialog->isVisible();
        },
        callLimit, "the member dialog");
    shooter.shoot(*dialog, "10-member-dialog");
    // A refused amount: the dialog stays, the message under its field.
    named<QLineEdit>(*dialog, "member-daily")->setText(QStringLiteral("1,000"));
    named<QPushButton>(*dialog, "member-save")->click();
    shooter.shoot(*dialog, "10b-member-dialog-refused-limit");
    // Lets the pending task go on; without it, finish() would run into its time limit.
    dialog->reject();
    finish(std::move(editing), callLimit, "closing the member dialog");
}

void billShot(Shooter &shooter, CloudGatewayView &gateway, AccountPageView &view)
{
    // The separator belongs to the prefix, so that "liming · " would not match a member called
    // "liming2".
    const QString title = QString::fromLatin1(billedMember) + QStringLiteral(" · ");
    for (QWidget *card : view.findChildren<QWidget *>(QStringLiteral("member-card")))
        if (named<QLabel>(*card, "member-title")->text().startsWith(title))
            named<QPushButton>(*card, "member-bill")->click();
    // The click only starts the opening. The page has to be on top, hold data and have stopped
    // loading, or the picture would show a half-filled bill.
    waitUntil(
        [&gateway] {
            auto *page = qobject_cast<MemberBillPage *>(gateway.topPage());
            return page && page->bill().data() && !page->bill().loading();
        },
        callLimit, "the member's bill");
    shooter.shoot(gateway, "11-member-bill");
    // Takes the bill off again, so the textbook opens from the account page.
    gateway.gateway().popToFirst();
}

void bookShot(Shooter &shooter, CloudGatewayView &gateway)
{
    // This waits for the page to open, not for the book's contents; the download is awaited
    // separately with the longer limit.
    finish(gateway.gateway().book(QStringLiteral("35"), 103), callLimit, "opening the textbook");
    auto *viewer = qobject_cast<BookViewer *>(gateway.topPage());
    if (!viewer)
        throw ShotFailure("the textbook page did not open");
    waitUntil([viewer] { return viewer->status() != BookViewer::Status::Loading; }, answerLimit,
        "the textbook download");
    // Loading ends in success or in failure, so the outcome is checked only after the wait.
    if (viewer->status() == BookViewer::Status::Failed)
        throw ShotFailure("the textbook: " + viewer->failureText().toStdString());
    shooter.shoot(gateway, "12-book-35-page-103");
}

void gatewayShots(Shooter &shooter, AppState &appState, const QString &baseUrl)
{
    // Declared first and so destroyed last: the screen goes, then the services, then the folder
    // their store uses.
    QTemporaryDir data;
    if (!data.isValid())
        throw ShotFailure("cannot create a temporary data folder");
    AppServices services(appState, std::make_shared<LocalStore>(data.path()), baseUrl, false);
    const std::unique_ptr<CloudGatewayView> screen(services.gatewayView());
    CloudGatewayView &gateway = *screen;
    const CloudGateway &flow = gateway.gateway();
    gateway.resize(1280, 850);
    gateway.show();
    // The form can be used only when the gateway has finished what it does at its start.
    waitUntil([&flow] { return !flow.busy(); }, callLimit, "the gateway's restore");

    // The wrong password comes first, because a successful sign-in replaces the form that shows
    // the error.
    signInThroughForm(gateway, QStringLiteral("not-the-password"));
    if (flow.error().isEmpty())
        throw ShotFailure("a wrong password was accepted");
    shooter.shoot(gateway, "8-login-error");

    signInThroughForm(gateway, adminPassword);
    // Only the administrator exists so far. This also makes sure that the sign-in succeeded before
    // flow.user() is dereferenced below.
    AccountPageView &view = loadedAccountPage(gateway, 1);
    createMembers(flow.cloud(), *flow.user(), appState);
    // Two quick answers and one thought lesson, so the bill holds both sorts. "zhaolei" is
    // switched off and asks nothing.
    askAs(baseUrl, billedMember,
        { { "揉法的要点是什么？", false }, { "揉法怎么操作？", true }, { "一指禅推法要注意什么？", false } });
    askAs(baseUrl, "wangfang", { { "滚法和揉法有什么不同？", false } });
    named<QPushButton>(view, "member-refresh")->click();
    // The administrator and the three new members: the wait ends at 4 accounts.
    loadedAccountPage(gateway, 1 + std::size(newMembers));
    shooter.shoot(gateway, "9-account-admin");

    memberDialogShot(shooter, view);
    billShot(shooter, gateway, view);
    bookShot(shooter, gateway);
}

} // namespace

// Any standard exception from a step ends this group only: it is reported to the shooter, and the
// caller goes on. The service is local to the try block, so it is destroyed on that path too.
void accountShots(Shooter &shooter, AppState &appState)
{
    try {
        LocalService service;
        if (!service.start())
            throw ShotFailure("the local service did not start");
        // An empty result counts as a refusal.
        if (service.addUser(adminName, QStringLiteral("admin"), adminPassword).isEmpty())
            throw ShotFailure("the local service refused the administrator");
        gatewayShots(shooter, appState, service.baseUrl().toString());
    } catch (const std::exception &failure) {
        shooter.fail(QString::fromUtf8(failure.what()));
    }
}
