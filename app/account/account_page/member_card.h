#pragma once

#include "app/account/account_records.h"
#include "app/core/app_export.h"

#include <QFrame>

class QPushButton;

// One member of the list: name and state, the allowance and its usage, "查看账单",
// and "费用与权限" for members who are not administrators.
class APP_EXPORT MemberCard final : public QFrame {
    Q_OBJECT
public:
    explicit MemberCard(const MemberRecord &member, QWidget *parent = nullptr);

    void setBusy(bool busy);

Q_SIGNALS:
    void billRequested();
    void editRequested();

private:
    QPushButton *m_bill;
    QPushButton *m_edit = nullptr;
};
