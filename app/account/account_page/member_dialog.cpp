/*
 * Asks for a member's name, password, limits and permission and hands them over as one answer.
 * Confirming and cancelling both pass through `done`, which keeps the dialog open when a confirmed
 * amount is refused and otherwise gives the answer before closing. A dialog destroyed without
 * getting there answers as cancelled from its destructor.
 */
#include "app/account/account_page/member_dialog.h"

#include "app/account/password_field.h"
#include "app/ui/dialog_parts.h"
#include "app/ui/switch_button.h"
#include "app/ui/theme.h"
#include "app/ui/view_parts.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

QLineEdit *limitInput(const QString &key, const QString &yuan)
{
    auto *input = new QLineEdit(yuan);
    input->setObjectName(key);
    // A number pad with a decimal point; the text itself is checked on save.
    input->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return input;
}

// Under its field, shown while the field holds a refused amount.
QLabel *limitError(const QLineEdit *input)
{
    QLabel *label = makeLabel(QString::fromUtf8(limitMessage), 10, false, QColor(theme::error));
    // `done` finds the label by this name, for example "member-daily-error", so the suffix must be
    // the same in both places.
    label->setObjectName(input->objectName() + QStringLiteral("-error"));
    label->setVisible(false);
    return label;
}

} // namespace

MemberDialog::MemberDialog(const MemberForm &form, QWidget *parent)
    : QDialog(parent)
    , m_username(new QLineEdit(form.username))
    , m_password(new PasswordField(QStringLiteral("member-password")))
    , m_daily(limitInput(QStringLiteral("member-daily"), form.daily))
    , m_monthly(limitInput(QStringLiteral("member-monthly"), form.monthly))
    , m_enabled(new SwitchButton(QStringLiteral("允许会员使用")))
{
    QVBoxLayout *column = dialogParts::column(this, QStringLiteral("member-dialog"),
        form.creating ? QStringLiteral("创建会员") : QStringLiteral("会员费用权限"));
    m_username->setObjectName(QStringLiteral("member-username"));
    if (!form.creating) {
        // A name that cannot change takes no focus; the theme gives it the read-only look.
        m_username->setReadOnly(true);
        m_username->setFocusPolicy(Qt::NoFocus);
    }
    dialogParts::addLabelled(column, QStringLiteral("会员账号（3至32位英文数字）"), m_username);
    dialogParts::addLabelled(column,
        form.creating ? QStringLiteral("初始密码（至少8位）") : QStringLiteral("重设密码（留空不修改）"),
        m_password);
    // Readable text becomes masked, and text in another echo mode becomes readable.
    connect(m_password, &PasswordField::eyeClicked, this,
        [this] { m_password->setMasked(m_password->echoMode() == QLineEdit::Normal); });
    for (const auto &[label, input] : { std::pair { QStringLiteral("每日上限（元，留空不限）"), m_daily },
             std::pair { QStringLiteral("每月上限（元，留空不限）"), m_monthly } }) {
        dialogParts::addLabelled(column, label, input);
        QLabel *error = limitError(input);
        // Added right after its field, so the message appears between that field and the next.
        column->addWidget(error);
        // A corrected amount takes the message away.
        connect(input, &QLineEdit::textEdited, error, &QLabel::hide);
    }
    dialogParts::addNote(
        column, QStringLiteral("北京时间自然日／自然月自动重新计算；0 表示暂停，两项同时设置时均不能超出。"));
    if (form.legacyQuota)
        dialogParts::addNote(column,
            QStringLiteral("此用户仍使用旧累计额度；保存后切换为上述日／月规则，历史账目保留。"),
            QStringLiteral("member-legacy-note"));
    m_enabled->setObjectName(QStringLiteral("member-enabled"));
    m_enabled->setChecked(form.enabled);
    column->addWidget(m_enabled);
    dialogParts::addNote(column,
        QStringLiteral("这是使用额度，不是收费。占用包含模型用量估算与待核对预留；失败调用可能仍产生费用。"));
    dialogParts::addButtons(this, column, QStringLiteral("member"), QStringLiteral("确认保存"));
}

MemberDialog::~MemberDialog()
{
    // A default answer has `confirmed` false, so the waiting caller resumes and saves nothing.
    m_answer.give(MemberAnswer {});
}

// A refused amount keeps the dialog open with the message under its field, so nothing
// typed is lost; only checked limits leave it.
void MemberDialog::done(int result)
{
    // Trimmed first, because the amount pattern accepts no spaces; a field of spaces alone
    // therefore counts as no limit.
    const std::optional<Json> daily = parseAmount(m_daily->text().trimmed());
    const std::optional<Json> monthly = parseAmount(m_monthly->text().trimmed());
    // Only confirming is held back; cancelling closes the dialog whatever the fields hold.
    if (result == QDialog::Accepted && (!daily || !monthly)) {
        for (const auto &[input, amount] :
            { std::pair { m_daily, &daily }, std::pair { m_monthly, &monthly } }) {
            auto *error = findChild<QLabel *>(input->objectName() + QStringLiteral("-error"));
            // Both labels are set on each attempt, so an amount that is now accepted loses its
            // message while the other keeps it.
            error->setVisible(!amount->has_value());
            // Joins the field's name and the message, so a screen reader tells which limit was
            // refused.
            error->setAccessibleName(input->accessibleName() + QStringLiteral("：") + error->text());
        }
        // When both are refused the daily field, the upper one, gets the focus; its text is
        // selected so that typing replaces it.
        QLineEdit *refused = daily ? m_monthly : m_daily;
        refused->setFocus(Qt::OtherFocusReason);
        refused->selectAll();
        return;
    }
    // After a cancel a refused amount becomes JSON null here, and `confirmed` false tells the
    // caller to ignore it. When confirmed, both amounts are present and the fallback is not used.
    m_answer.give(MemberAnswer { .confirmed = result == QDialog::Accepted,
        .username = m_username->text(),
        .password = m_password->text(),
        .daily = daily.value_or(nullptr),
        .monthly = monthly.value_or(nullptr),
        .enabled = m_enabled->isChecked() });
    QDialog::done(result);
}
