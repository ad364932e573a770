/*
 * Runs the account screen's operations as coroutines and reports their progress through signals.
 * Loading, saving and signing out run inside `action`, which raises the busy flag and turns a
 * failure into the error text. A dialog and its save run inside `editing`, which holds an update
 * blocker but leaves the busy flag alone, so that the save can still enter `action`. The page may
 * be destroyed during an await, so a QPointer taken beforehand decides whether members may be
 * touched afterwards.
 */
#include "app/account/account_page/account_page.h"

#include "app/account/account_page/account_dialogs.h"
#include "app/account/account_page/account_rules.h"
#include "app/core/app_state.h"
#include "app/core/failures.h"
#include "app/net/cloud_client.h"

#include <QPointer>

#include <qcoro/qcorotimer.h>

#include <exception>
#include <utility>

// The client, the app state and the dialogs are kept by reference, so all three must outlive the
// page.
AccountPage::AccountPage(CloudClient &cloud, AccountPageInputs inputs, AppState &appState,
    AccountDialogs &dialogs, std::chrono::milliseconds releasePause, QObject *parent)
    : QObject(parent)
    , m_cloud(cloud)
    , m_appState(appState)
    , m_dialogs(dialogs)
    , m_releasePause(releasePause)
    , m_user(std::move(inputs.user))
    , m_logout(std::move(inputs.logout))
    , m_openBill(std::move(inputs.openBill))
    , m_pushed(inputs.pushed)
{
}

AccountPage::~AccountPage() = default;

std::vector<MemberRecord> AccountPage::shownUsers() const
{
    std::vector<MemberRecord> shown;
    for (const MemberRecord &member : m_users) {
        if (matchesSearch(member.username, m_search))
            shown.push_back(member);
    }
    return shown;
}

void AccountPage::setSearch(const QString &search)
{
    // An unchanged text emits nothing, so listeners do not filter the list again for it.
    if (m_search == search)
        return;
    m_search = search;
    Q_EMIT searchChanged();
}

QCoro::Task<> AccountPage::load()
{
    return action([this] { return refresh(); });
}

QCoro::Task<> AccountPage::refresh()
{
    // What the later steps need is copied before the first await; from there to the guard check
    // only locals are used, as the page may be gone.
    const QPointer<AccountPage> guard(this);
    CloudClient &cloud = m_cloud;
    const bool administrator = m_user.admin;
    QCoro::Task<Json> confirming = cloud.call(QStringLiteral("/api/me"));
    const Json me = co_await std::move(confirming);
    (void)readUser(me);
    // Results stay in locals until both requests are through: if the second one throws, the old
    // list and quota remain.
    std::optional<OwnQuota> quota = administrator ? std::nullopt : readOwnQuota(me);
    std::optional<std::vector<MemberRecord>> users;
    if (administrator) {
        QCoro::Task<Json> listing = cloud.call(QStringLiteral("/api/admin/users"));
        const Json answer = co_await std::move(listing);
        users = readMembers(answer);
    }
    if (!guard)
        co_return;
    // A learner fetches no list, so the old one is left alone; the quota is assigned either way
    // and ends up empty for an administrator.
    if (users)
        m_users = std::move(*users);
    m_ownQuota = std::move(quota);
    Q_EMIT changed();
}

QCoro::Task<> AccountPage::action(std::function<QCoro::Task<>()> operation)
{
    // A call that comes too early is dropped, not queued: its task finishes at once and sets no
    // error.
    if (m_busy || m_appState.updateInstalling())
        co_return;
    const UpdateBlocker blocker(m_appState);
    const QPointer<AccountPage> guard(this);
    m_error.reset();
    _setBusy(true);
    // The exception is carried out of the catch block so that the guard is checked before
    // `m_error` is written.
    std::exception_ptr failure;
    try {
        QCoro::Task<> running = operation();
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    // Set before the busy flag drops, so the one `changed` from `_setBusy` announces both.
    if (failure)
        m_error = failureText(failure);
    _setBusy(false);
}

QCoro::Task<> AccountPage::editing(std::function<QCoro::Task<>()> operation)
{
    // Busy is checked but not raised here: `action` would return at once for the save inside.
    if (m_appState.updateInstalling() || m_busy)
        co_return;
    // Held through the dialog too: no installation starts while one is open.
    const UpdateBlocker blocker(m_appState);
    QCoro::Task<> running = operation();
    co_await std::move(running);
}

QCoro::Task<> AccountPage::member(std::optional<MemberRecord> record)
{
    return editing([this, record = std::move(record)] { return _editMember(record); });
}

QCoro::Task<> AccountPage::changePassword()
{
    return editing([this] { return _editPassword(); });
}

QCoro::Task<> AccountPage::signOut()
{
    return action([this] { return _logoutAndLeave(); });
}

void AccountPage::openBill(const MemberRecord &member) const
{
    if (!m_busy && m_openBill)
        m_openBill(member);
}

QCoro::Task<> AccountPage::_editMember(std::optional<MemberRecord> record)
{
    const QPointer<AccountPage> guard(this);
    // Copied now because the pause also runs when the page has gone or the dialog was cancelled.
    const std::chrono::milliseconds pause = m_releasePause;
    QCoro::Task<MemberAnswer> asking = m_dialogs.askMember(memberForm(record));
    const MemberAnswer answer = co_await std::move(asking);
    QCoro::Task<> released = QCoro::sleepFor(pause);
    co_await std::move(released);
    if (!guard || !answer.confirmed)
        co_return;
    const QString path = record ? QStringLiteral("/api/admin/users") : QStringLiteral("/api/admin/members");
    std::function<QCoro::Task<>()> save
        = [this, path, body = memberBody(record, answer)] { return _saveMember(path, body); };
    // Busy starts only here, after the dialog has closed, so a failed save shows in the page's
    // error line.
    QCoro::Task<> saving = action(std::move(save));
    co_await std::move(saving);
}

QCoro::Task<> AccountPage::_saveMember(QString path, Json body)
{
    const QPointer<AccountPage> guard(this);
    QCoro::Task<Json> saving = m_cloud.call(std::move(path), std::move(body));
    co_await std::move(saving);
    if (!guard)
        co_return;
    // Calls `refresh` directly: this already runs inside `action`, and going through `load` would
    // do nothing while busy is set.
    QCoro::Task<> reloading = refresh();
    co_await std::move(reloading);
}

QCoro::Task<> AccountPage::_editPassword()
{
    const QPointer<AccountPage> guard(this);
    const std::chrono::milliseconds pause = m_releasePause;
    QCoro::Task<PasswordAnswer> asking = m_dialogs.askPassword();
    const PasswordAnswer answer = co_await std::move(asking);
    QCoro::Task<> released = QCoro::sleepFor(pause);
    co_await std::move(released);
    if (!guard || !answer.confirmed)
        co_return;
    // A mismatch sends no request; the text stays until the next `action` clears it.
    if (answer.password != answer.confirmation) {
        _setError(QStringLiteral("两次新密码不一致"));
        co_return;
    }
    Json body = Json::object();
    body["current"] = toStd(answer.current);
    body["password"] = toStd(answer.password);
    std::function<QCoro::Task<>()> save = [this, body = std::move(body)] { return _savePassword(body); };
    QCoro::Task<> saving = action(std::move(save));
    co_await std::move(saving);
}

QCoro::Task<> AccountPage::_savePassword(Json body)
{
    const QPointer<AccountPage> guard(this);
    QCoro::Task<Json> saving = m_cloud.call(QStringLiteral("/api/account/password"), std::move(body));
    co_await std::move(saving);
    if (!guard)
        co_return;
    // Emitted before signing out, because the page may not survive that.
    Q_EMIT messageShown(QStringLiteral("密码已修改，请重新登录"));
    QCoro::Task<> leaving = _logoutAndLeave();
    co_await std::move(leaving);
}

QCoro::Task<> AccountPage::_logoutAndLeave()
{
    const QPointer<AccountPage> guard(this);
    // A copy: the sign-out may dispose this page while it runs.
    const std::function<QCoro::Task<>()> logout = m_logout;
    if (logout) {
        QCoro::Task<> signingOut = logout();
        co_await std::move(signingOut);
    }
    // A sign-out that throws never gets here: the page stays and `action` shows the failure.
    if (guard)
        Q_EMIT firstPageRequested();
}

void AccountPage::_setBusy(bool busy)
{
    m_busy = busy;
    Q_EMIT changed();
}

void AccountPage::_setError(std::optional<QString> error)
{
    m_error = std::move(error);
    Q_EMIT changed();
}
