/*
 * Builds two window-modal dialogs and opens them without blocking the caller. Both start from one
 * helper that makes the dialog delete itself on closing, so no pointer to it is kept. The role
 * given to a button decides the outcome: the button box turns it into accepted or rejected, which
 * ends the dialog, and for the claim offer the finished signal then passes the result to the
 * caller's callback.
 */
#include "app/account/gateway_dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <QVBoxLayout>

namespace {

// Each entry becomes a label of its own; the third is one entry, as its adjacent literals join
// without a comma.
const QStringList privacyLines {
    QStringLiteral("运营方：青岚教学服务有限公司。"),
    QStringLiteral("本软件提供按摩知识学习辅助，实际手法请在专业老师指导下练习，不替代诊疗。"),
    QStringLiteral("问题与必要的学习上下文发送到公司服务器和企业百炼，以生成并审核教学内容。"
                   "学习记录主要保存在当前电脑，后台保留必要的账号、任务和用量记录。"
                   "教材供获准会员学习，请勿对外传播。"),
    QStringLiteral("公用电脑使用后请退出。资料和隐私相关请求，请联系软件提供方。"),
};

QLabel *wrapped(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A window-modal dialog that deletes itself when it closes.
QDialog *dialog(QWidget *parent, const char *key, const QString &title)
{
    auto *box = new QDialog(parent);
    box->setObjectName(QString::fromLatin1(key));
    box->setWindowTitle(title);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setMinimumWidth(420);
    return box;
}

QPushButton *addButton(
    QDialogButtonBox *buttons, const QString &text, QDialogButtonBox::ButtonRole role, const char *key)
{
    // The box creates and owns the button; the key is set as its object name, apart from the
    // visible text.
    QPushButton *button = buttons->addButton(text, role);
    button->setObjectName(QString::fromLatin1(key));
    return button;
}

} // namespace

void showPrivacyNote(QWidget *parent)
{
    QDialog *note = dialog(parent, "privacy-dialog", QStringLiteral("使用与隐私说明"));
    auto *text = new QWidget;
    auto *lines = new QVBoxLayout(text);
    for (const QString &line : privacyLines)
        lines->addWidget(wrapped(line));
    lines->addStretch(1);
    auto *scroll = new QScrollArea;
    // The content follows the width of the view, so the labels wrap to it instead of needing a
    // horizontal scroll bar.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus); // the note fits; Tab goes straight to the button
    scroll->setWidget(text);

    auto *buttons = new QDialogButtonBox;
    addButton(buttons, QStringLiteral("关闭"), QDialogButtonBox::RejectRole, "privacy-close");
    // The only button has the reject role, so the accepted signal needs no connection.
    QObject::connect(buttons, &QDialogButtonBox::rejected, note, &QDialog::reject);

    auto *layout = new QVBoxLayout(note);
    layout->addWidget(scroll, 1);
    layout->addWidget(buttons);
    note->resize(480, 360);
    note->open();
}

void offerLegacyClaim(QWidget *parent, std::function<void(bool import)> answer)
{
    QDialog *offer = dialog(parent, "legacy-claim-dialog", QStringLiteral("发现这台电脑上的旧学习记录"));
    auto *layout = new QVBoxLayout(offer);
    layout->addWidget(wrapped(QStringLiteral("只有这些记录属于你时才认领。确认后会先备份，再导入当前账号；"
                                             "其他账号不能重复认领。原文件会保留。")));
    auto *buttons = new QDialogButtonBox;
    addButton(buttons, QStringLiteral("暂不导入"), QDialogButtonBox::RejectRole, "claim-decline");
    addButton(buttons, QStringLiteral("这些是我的记录，导入"), QDialogButtonBox::AcceptRole, "claim-import");
    QObject::connect(buttons, &QDialogButtonBox::accepted, offer, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, offer, &QDialog::reject);
    layout->addWidget(buttons);

    // Escape and the window's close button also end in finished, with a result other than
    // Accepted, so this one connection covers them as a refusal. The callback lives in the
    // connection and must not be empty, since it is called unchecked.
    QObject::connect(offer, &QDialog::finished, offer,
        [answer = std::move(answer)](int result) { answer(result == QDialog::Accepted); });
    offer->open();
}
