/*
 * A line edit whose trailing eye action only reports clicks; the text stays masked or plain until
 * the owner answers eyeClicked with setMasked.
 */
#include "app/account/password_field.h"

#include "app/account/account_page/account_icons.h"
#include "app/ui/theme.h"

#include <QAction>

PasswordField::PasswordField(const QString &key, QWidget *parent)
    : QLineEdit(parent)
    , m_eye(new QAction(this))
{
    setObjectName(key);
    // Bullets "•" whatever the style's own mask character.
    setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
    m_eye->setObjectName(key + QStringLiteral("-eye"));
    addAction(m_eye, QLineEdit::TrailingPosition);
    connect(m_eye, &QAction::triggered, this, &PasswordField::eyeClicked);
    // Comes last because setMasked writes the eye's text and icon, so the action must exist.
    setMasked(true);
}

void PasswordField::setMasked(bool masked)
{
    setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    // The wording names what a click will do, not the current state.
    const QString tip = masked ? QStringLiteral("显示密码") : QStringLiteral("隐藏密码");
    m_eye->setText(tip);
    m_eye->setToolTip(tip);
    m_eye->setIcon(accountIcon(masked ? AccountIcon::eye : AccountIcon::eyeOff, QColor(theme::mutedText)));
}
