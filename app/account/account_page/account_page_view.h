#pragma once

#include "app/account/account_page/account_dialog_windows.h"
#include "app/account/account_page/account_page.h"
#include "app/core/app_export.h"

#include <QWidget>

#include <chrono>
#include <memory>
#include <vector>

class AppState;
class CloudClient;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class OwnQuotaCard;

// The account screen: title bar, current account, error line, for administrators the
// member list with its search and buttons, then the password and sign-out buttons.
// It owns its page state and renders from it; the member list loads when the screen
// is first shown.
class APP_EXPORT AccountPageView final : public QWidget {
    Q_OBJECT
public:
    // How long the transient message after a password change stays.
    static constexpr std::chrono::milliseconds messageTime { 4000 };

    AccountPageView(CloudClient &cloud, AccountPageInputs inputs, AppState &appState,
        std::chrono::milliseconds releasePause = AccountPage::defaultReleasePause, QWidget *parent = nullptr);
    ~AccountPageView() override;

    [[nodiscard]] AccountPage &page() const { return *m_page; }
    // At the end of the title bar: the place of the update button.
    [[nodiscard]] QHBoxLayout *actionPlace() const { return m_actionPlace; }

Q_SIGNALS:
    // The title bar's back button (pushed pages only): the opener closes the page.
    void backRequested();
    // Signed out: the navigation returns to its first page.
    void firstPageRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    [[nodiscard]] QWidget *_titleBar();
    [[nodiscard]] QWidget *_members();
    void _render();
    void _renderCards();

    AccountDialogWindows m_dialogs; // before the page, which uses it to its end
    std::unique_ptr<AccountPage> m_page;
    QHBoxLayout *m_actionPlace = nullptr;
    QLabel *m_error = nullptr;
    OwnQuotaCard *m_quota = nullptr; // a learner's own allowances
    QLineEdit *m_search = nullptr;
    QVBoxLayout *m_cards = nullptr;
    std::vector<QPushButton *> m_buttons; // every button of the page but the cards'
    std::vector<MemberRecord> m_shown; // the records the cards show now
    bool m_started = false;
};
