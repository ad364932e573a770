/*
 * Collects the three password texts and hands them over as one answer when the dialog closes.
 * Nothing is checked here: the texts go out as typed, with a flag that tells saving from
 * cancelling. A click on the eye of one field comes back through setMasked, which changes all
 * three together.
 */
#include "app/account/account_page/password_dialog.h"

#include "app/ui/dialog_parts.h"
#include "app/account/password_field.h"

#include <QVBoxLayout>

PasswordDialog::PasswordDialog(QWidget *parent)
    : QDialog(parent)
    , m_current(new PasswordField(QStringLiteral("password-current")))
    , m_password(new PasswordField(QStringLiteral("password-new")))
    , m_confirmation(new PasswordField(QStringLiteral("password-confirm")))
{
    QVBoxLayout *column
        = dialogParts::column(this, QStringLiteral("password-dialog"), QStringLiteral("修改密码"));
    dialogParts::addLabelled(column, QStringLiteral("当前密码"), m_current);
    dialogParts::addLabelled(column, QStringLiteral("新密码（至少10位）"), m_password);
    dialogParts::addLabelled(column, QStringLiteral("确认新密码"), m_confirmation);
    for (PasswordField *field : { m_current, m_password, m_confirmation })
        connect(field, &PasswordField::eyeClicked, this, [this] { setMasked(!m_masked); });
    dialogParts::addButtons(this, column, QStringLiteral("password"), QStringLiteral("保存"));
}

PasswordDialog::~PasswordDialog()
{
    // This also runs after done(), so the answer given there has to win over this empty one.
    m_answer.give(PasswordAnswer {});
}

void PasswordDialog::done(int result)
{
    // Accepting and rejecting both end here in QDialog, so a cancelled dialog answers too, with
    // `confirmed` false.
    m_answer.give(PasswordAnswer { .confirmed = result == QDialog::Accepted,
        .current = m_current->text(),
        .password = m_password->text(),
        .confirmation = m_confirmation->text() });
    QDialog::done(result);
}

void PasswordDialog::setMasked(bool masked)
{
    m_masked = masked;
    for (PasswordField *field : { m_current, m_password, m_confirmation })
        field->setMasked(masked);
}
