#pragma once

#include "app/account/account_page/account_dialogs.h"

#include <QPointer>
#include <QWidget>

// The account dialogs as window-modal dialogs over a page; no nested event loop.
class AccountDialogWindows final : public AccountDialogs {
public:
    explicit AccountDialogWindows(QWidget *page);

    QCoro::Task<MemberAnswer> askMember(MemberForm form) override;
    QCoro::Task<PasswordAnswer> askPassword() override;

private:
    QPointer<QWidget> m_page;
};
