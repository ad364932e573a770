#pragma once

#include "app/core/json.h"

#include <QFrame>

class QPushButton;

// One member of the list: name and state, the allowance and its usage, "查看账单",
// and "费用与权限" for members who are not administrators.
class MemberCard final : public QFrame {
    Q_OBJECT
public:
    // The record must have passed `readMember`.
    explicit MemberCard(const Json &record, QWidget *parent = nullptr);

    void setBusy(bool busy);

Q_SIGNALS:
    void billRequested();
    void editRequested();

private:
    QPushButton *m_bill;
    QPushButton *m_edit = nullptr;
};
