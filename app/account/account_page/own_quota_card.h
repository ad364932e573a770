#pragma once

#include "app/account/own_quota.h"

#include <QFrame>

class QLabel;

// The learner's own allowances on the account screen: today's and this month's
// spending against the limits, as the last refresh found them.
class OwnQuotaCard final : public QFrame {
    Q_OBJECT
public:
    explicit OwnQuotaCard(QWidget *parent = nullptr);

    // None hides the card: the service did not say.
    void setQuota(const std::optional<OwnQuota> &quota);

private:
    QLabel *m_day;
    QLabel *m_month;
};
