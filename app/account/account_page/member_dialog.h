#pragma once

#include "app/account/account_page/account_rules.h"
#include "app/core/one_shot.h"

#include <QDialog>

class PasswordField;
class QLineEdit;
class SwitchButton;

// "创建会员" or "会员费用权限": the member's name, a password, the day and month
// limits and the permission switch. Its answer is read when it closes.
class MemberDialog final : public QDialog {
    Q_OBJECT
public:
    MemberDialog(const MemberForm &form, QWidget *parent = nullptr);
    // Unanswered (its page went away): answers as cancelled.
    ~MemberDialog() override;

    [[nodiscard]] OneShot<MemberAnswer> answer() const { return m_answer; }

    void done(int result) override;

private:
    OneShot<MemberAnswer> m_answer;
    QLineEdit *m_username;
    PasswordField *m_password;
    QLineEdit *m_daily;
    QLineEdit *m_monthly;
    SwitchButton *m_enabled;
};
