#pragma once

#include "app/account/account_page/account_rules.h"

#include <qcoro/qcorotask.h>

// The two dialogs of the account page, as the page's logic sees them: show one, wait
// until it closes, get what it held. A dialog that goes away unanswered (its page was
// closed) answers as cancelled.
class AccountDialogs {
public:
    virtual ~AccountDialogs() = default;

    virtual QCoro::Task<MemberAnswer> askMember(MemberForm form) = 0;
    virtual QCoro::Task<PasswordAnswer> askPassword() = 0;
};
