/*
 * Builds the sign-in form and keeps its input state; it checks no credentials itself. The submit
 * button and the Enter key both end in `loginRequested`, after which the owner reads the two
 * fields and reports back through `setBusy`, `setError` and `clearPassword`. Much of the care goes
 * into keyboard focus: disabling the fields during a sign-in would lose it, so the field to return
 * to is remembered in `m_focusAfterBusy` and focused when the form is free again.
 */
#include "app/account/login_form.h"

#include "app/ui/line_icon.h"
#include "app/update/update_ui.h"

#include "app/account/gateway_dialogs.h"
#include "app/ui/answer_buttons.h"
#include "app/ui/page_icons.h"
#include "app/ui/theme.h"
#include "app/ui/view_parts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// An open eye, struck through while the password is shown.
QIcon eyeIcon(bool struck)
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(theme::mutedText), 3.5, Qt::SolidLine, Qt::RoundCap));
    // Two curves between the corners (6, 24) and (42, 24). A quadratic curve passes halfway
    // between its chord and its control point, so heights 4 and 44 give lids at 14 and 34: an eye
    // 36 wide and 20 high, with room for the pupil of radius 6.
    QPainterPath eye;
    eye.moveTo(6, 24);
    eye.quadTo(24, 4, 42, 24);
    eye.quadTo(24, 44, 6, 24);
    painter.drawPath(eye);
    painter.drawEllipse(QPointF(24, 24), 6, 6);
    if (struck)
        painter.drawLine(QPointF(10, 40), QPointF(38, 8));
    return QIcon(pixmap);
}

// The placeholder vanishes once text is typed, so the label is also set as the accessible name for
// screen readers.
QLineEdit *field(const QString &label, const char *key)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(key));
    edit->setPlaceholderText(label);
    edit->setAccessibleName(label);
    return edit;
}

// Hands back its argument so that a label can be made, centred and added in one expression.
QLabel *centred(QLabel *label)
{
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

// The widgets are created without a parent here and get one when they are added to a layout that
// belongs to the form.
LoginForm::LoginForm(QWidget *parent)
    : QWidget(parent)
    , m_titleBarEnd(new QHBoxLayout)
    , m_userName(field(QStringLiteral("账号"), "login-username"))
    , m_password(field(QStringLiteral("密码"), "login-password"))
    , m_eye(new QToolButton)
    , m_error(makeLabel(QString(), 10, false, QColor(theme::error)))
    , m_submit(filledButton(QStringLiteral("登录")))
{
    setObjectName(QStringLiteral("login-form"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *titleBar = new QHBoxLayout;
    titleBar->setContentsMargins(16, 8, 16, 8);
    titleBar->addStretch(1);
    titleBar->addLayout(m_titleBarEnd);
    // The sign-in screen has no update session: the button stays enabled and does nothing.
    m_titleBarEnd->addWidget(new UpdateButton);
    layout->addLayout(titleBar);

    auto *scroll = new CenteredScroll(420);
    layout->addWidget(scroll, 1);
    QVBoxLayout *column = scroll->column();

    auto *icon = new QLabel;
    showIconPicture(*icon, pageIcon(PageIcon::lotus, QColor(theme::seed)), QSize(48, 48));
    icon->setAlignment(Qt::AlignHCenter);
    column->addWidget(icon);
    column->addWidget(centred(makeLabel(QStringLiteral("揉按学堂"), 28, true, QColor(theme::darkGreen))));
    column->addWidget(centred(makeLabel(QStringLiteral("专业按摩教学 AI"), 12)));
    column->addWidget(centred(
        makeLabel(QStringLiteral("学手法、懂原理、练习巩固。"), 10, false, QColor(theme::mutedText))));
    column->addWidget(m_userName);
    column->addWidget(_passwordRow());

    m_error->setObjectName(QStringLiteral("login-error"));
    m_error->setAccessibleName(QStringLiteral("错误信息"));
    // Hidden until `setError` receives a text, so an empty line takes no space in the column.
    m_error->hide();
    column->addWidget(m_error);

    m_submit->setObjectName(QStringLiteral("login-submit"));
    m_submit->setDefault(true);
    column->addWidget(m_submit);
    column->addWidget(centred(makeLabel(QStringLiteral("没有账号或忘记密码，请联系向你提供软件的管理员。"),
        10, false, QColor(theme::mutedText))));

    QPushButton *privacy = textButton(QStringLiteral("使用与隐私说明"));
    privacy->setObjectName(QStringLiteral("privacy-note"));
    column->addWidget(privacy, 0, Qt::AlignHCenter);

    connect(m_submit, &QPushButton::clicked, this, &LoginForm::loginRequested);
    // Enter does not pass through the submit button, whose disabled state blocks clicks, so the
    // busy state is tested here.
    connect(m_password, &QLineEdit::returnPressed, this, [this] {
        if (!m_busy)
            emit loginRequested();
    });
    connect(m_eye, &QToolButton::clicked, this, [this] { _setPasswordHidden(!m_passwordHidden); });
    connect(privacy, &QPushButton::clicked, this, [this] { showPrivacyNote(this); });
    // The starting state goes through the same methods as later changes, so echo mode, icon,
    // tooltip and button text agree from the outset.
    _setPasswordHidden(true);
    setBusy(false);
}

// Called while the constructor runs and uses `m_password` and `m_eye`, which must exist by then.
// The row has no parent until the caller adds it to the column.
QWidget *LoginForm::_passwordRow()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // Bullets "•" whatever the platform style would choose.
    m_password->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
    layout->addWidget(m_password, 1);
    m_eye->setObjectName(QStringLiteral("login-eye"));
    m_eye->setAutoRaise(true);
    m_eye->setIconSize(QSize(22, 22));
    m_eye->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_eye);
    return row;
}

// Returned as typed; the gateway trims the user name before sending it, but not the password.
QString LoginForm::userName() const
{
    return m_userName->text();
}

QString LoginForm::password() const
{
    return m_password->text();
}

// Called once a sign-in has gone through. A refused password stays in the field for correction.
void LoginForm::clearPassword()
{
    m_password->clear();
}

void LoginForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Happens at every show, including the return to the form after signing out. The first show
    // usually falls in the busy time of the session restore, so the request goes through `_focus`.
    _focus(m_userName);
}

void LoginForm::_focus(QLineEdit *field)
{
    // A disabled field cannot take the focus, so the wish is stored until `setBusy(false)`. A
    // later request replaces an earlier one.
    if (m_busy)
        m_focusAfterBusy = field;
    else
        field->setFocus(Qt::OtherFocusReason);
}

// Safe to repeat with the same value: on a second `true` neither field has the focus any more, so
// the remembered one is kept. Sign-in from the password field, for example, stores `m_password`,
// moves the focus to the form, and gives it back when the answer arrives.
void LoginForm::setBusy(bool busy)
{
    // A disabled field would pass the focus on to the eye button, and the next key typed
    // after a refused password would go nowhere; the form holds the focus meanwhile.
    for (QLineEdit *field : { m_userName, m_password }) {
        if (busy && field->hasFocus()) {
            m_focusAfterBusy = field;
            setFocus(Qt::OtherFocusReason);
        }
    }
    m_busy = busy;
    m_userName->setEnabled(!busy);
    m_password->setEnabled(!busy);
    m_submit->setEnabled(!busy);
    const QString text = busy ? QStringLiteral("处理中…") : QStringLiteral("登录");
    m_submit->setText(text);
    m_submit->setAccessibleName(text);
    // Unless the learner has gone on to another control meanwhile.
    if (busy)
        return;
    // Read after the fields are enabled again, since `setFocus` on a disabled one would have no
    // effect.
    const QWidget *focused = QApplication::focusWidget();
    // The remembered field is cleared even when the focus is not restored, so a later call cannot
    // pull the learner back to it.
    if (QLineEdit *field = std::exchange(m_focusAfterBusy, nullptr); field && (!focused || focused == this))
        field->setFocus(Qt::OtherFocusReason);
}

void LoginForm::setError(const QString &error)
{
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
}

// Tooltip and accessible name tell what a click will do, not the present state: a hidden password
// offers "显示密码" with the open eye, a visible one "隐藏密码" with the struck eye.
void LoginForm::_setPasswordHidden(bool hidden)
{
    m_passwordHidden = hidden;
    m_password->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    const QString tip = hidden ? QStringLiteral("显示密码") : QStringLiteral("隐藏密码");
    m_eye->setToolTip(tip);
    m_eye->setAccessibleName(tip);
    m_eye->setIcon(eyeIcon(!hidden));
}
