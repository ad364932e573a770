/*
 * Shows one member as a framed row with texts on the left and buttons on the right. The texts are
 * made once from the record, which is not kept, so a changed member needs a new card. Clicks leave
 * as signals that do not say which member is meant; the receiver must know whose card it
 * connected.
 */
#include "app/account/account_page/member_card.h"

#include "app/account/account_page/account_rules.h"
#include "app/ui/answer_buttons.h"
#include "app/ui/theme.h"
#include "app/ui/view_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

MemberCard::MemberCard(const MemberRecord &member, QWidget *parent)
    : QFrame(parent)
    , m_bill(outlinedButton(QStringLiteral("查看账单")))
{
    setObjectName(QStringLiteral("member-card"));
    setAccessibleName(member.username);
    // The selector names this object because QLabel is a QFrame too: a bare QFrame rule would also
    // draw a border around the texts.
    theme::setSheet(*this,
        QStringLiteral("QFrame#member-card { background: white; border: 1px solid %1;"
                       " border-radius: 12px; }")
            .arg(theme::outline.name()));

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel *title = makeLabel(memberTitle(member), 12, true, QColor(theme::darkGreen));
    title->setObjectName(QStringLiteral("member-title"));
    texts->addWidget(title);
    QLabel *subtitle = makeLabel(memberSubtitle(member), 10, false, QColor(theme::mutedText));
    subtitle->setObjectName(QStringLiteral("member-subtitle"));
    texts->addWidget(subtitle);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(8);
    row->addLayout(texts, 1);
    m_bill->setObjectName(QStringLiteral("member-bill"));
    connect(m_bill, &QPushButton::clicked, this, &MemberCard::billRequested);
    row->addWidget(m_bill, 0, Qt::AlignVCenter);
    // `m_edit` stays null on an administrator's card, which is why `setBusy` tests it.
    if (!member.admin) {
        m_edit = outlinedButton(QStringLiteral("费用与权限"));
        m_edit->setObjectName(QStringLiteral("member-edit"));
        connect(m_edit, &QPushButton::clicked, this, &MemberCard::editRequested);
        row->addWidget(m_edit, 0, Qt::AlignVCenter);
    }
}

void MemberCard::setBusy(bool busy)
{
    m_bill->setEnabled(!busy);
    if (m_edit)
        m_edit->setEnabled(!busy);
}
