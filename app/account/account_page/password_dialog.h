#pragma once

#include "app/account/account_page/account_rules.h"
#include "app/core/one_shot.h"

#include <QDialog>

class PasswordField;

// "修改密码": the current password, the new one and its confirmation. One eye flag
// serves all three fields. Its answer is read when it closes.
class PasswordDialog final : public QDialog {
    Q_OBJECT
public:
    explicit PasswordDialog(QWidget *parent = nullptr);
    // Unanswered (its page went away): answers as cancelled.
    ~PasswordDialog() override;

    [[nodiscard]] OneShot<PasswordAnswer> answer() const { return m_answer; }

    void done(int result) override;

private:
    void setMasked(bool masked);

    OneShot<PasswordAnswer> m_answer;
    PasswordField *m_current;
    PasswordField *m_password;
    PasswordField *m_confirmation;
    bool m_masked = true;
};
