#pragma once

#include "app/account/account_records.h"
#include "app/account/own_quota.h"
#include "app/core/app_export.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class AccountDialogs;
class AppState;
class CloudClient;

// What the login gateway hands to the account page.
struct AccountPageInputs final {
    UserRecord user; // the signed-in user
    // The gateway's sign-out; its failure reaches the page.
    std::function<QCoro::Task<>()> logout;
    // Opens the bill page of a member.
    std::function<void(const MemberRecord &member)> openBill;
    // Pushed over the study page (with a way back) rather than the gateway's own content.
    bool pushed = false;
};

// The account page's state and operations: the current account, for administrators
// the member list, the member and password dialogs and their saves, sign-out. No
// widget code: the view renders from `changed` and calls the operations. Every
// operation takes its part in the app-wide update blockers and refuses to start
// while an installation is being handed over.
class APP_EXPORT AccountPage final : public QObject {
    Q_OBJECT
public:
    // Inputs are released this long after a dialog closes; a save starts after it.
    static constexpr std::chrono::milliseconds defaultReleasePause { 250 };

    AccountPage(CloudClient &cloud, AccountPageInputs inputs, AppState &appState, AccountDialogs &dialogs,
        std::chrono::milliseconds releasePause = defaultReleasePause, QObject *parent = nullptr);
    ~AccountPage() override;

    [[nodiscard]] bool administrator() const { return m_user.admin; }
    [[nodiscard]] const QString &username() const { return m_user.username; }
    [[nodiscard]] bool pushed() const { return m_pushed; }
    // The member list as it came.
    [[nodiscard]] const std::vector<MemberRecord> &users() const { return m_users; }
    // The records whose user name the search matches, in list order.
    [[nodiscard]] std::vector<MemberRecord> shownUsers() const;
    // A learner's own allowances as the last refresh read them; none for an administrator.
    [[nodiscard]] const std::optional<OwnQuota> &ownQuota() const { return m_ownQuota; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] const std::optional<QString> &error() const { return m_error; }
    [[nodiscard]] const QString &search() const { return m_search; }
    void setSearch(const QString &search);

    // `refresh` through `action`: when the page is first shown and by "刷新".
    QCoro::Task<> load();
    // Confirms the session and, for an administrator, reloads the member list.
    QCoro::Task<> refresh();
    // Runs one operation with the busy flag; its failure becomes the error text.
    QCoro::Task<> action(std::function<QCoro::Task<>()> operation);
    // Runs a dialog-and-save sequence counting as an update blocker throughout.
    QCoro::Task<> editing(std::function<QCoro::Task<>()> operation);
    // The member dialog and its save: none creates a member, a record changes it.
    QCoro::Task<> member(std::optional<MemberRecord> record);
    // The password dialog and its save; a changed password signs out.
    QCoro::Task<> changePassword();
    // "退出登录": the gateway's sign-out, then back to the first page.
    QCoro::Task<> signOut();
    void openBill(const MemberRecord &member) const;

Q_SIGNALS:
    // The member list, busy or the error text changed.
    void changed();
    void searchChanged();
    // A transient message for the bottom of the window.
    void messageShown(const QString &text);
    // Signed out while still shown: the navigation returns to its first page.
    void firstPageRequested();

private:
    QCoro::Task<> _editMember(std::optional<MemberRecord> record);
    QCoro::Task<> _saveMember(QString path, Json body);
    QCoro::Task<> _editPassword();
    QCoro::Task<> _savePassword(Json body);
    QCoro::Task<> _logoutAndLeave();
    void _setBusy(bool busy);
    void _setError(std::optional<QString> error);

    CloudClient &m_cloud;
    AppState &m_appState;
    AccountDialogs &m_dialogs;
    std::chrono::milliseconds m_releasePause;
    UserRecord m_user;
    std::function<QCoro::Task<>()> m_logout;
    std::function<void(const MemberRecord &)> m_openBill;
    bool m_pushed;

    std::vector<MemberRecord> m_users;
    std::optional<OwnQuota> m_ownQuota;
    bool m_busy = false;
    std::optional<QString> m_error;
    QString m_search;
};
