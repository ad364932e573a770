#include "app/account/account_page/account_dialog_windows.h"

#include "app/account/account_page/member_dialog.h"
#include "app/account/account_page/password_dialog.h"

namespace {

// Opens the dialog and waits for its answer; the dialog deletes itself when it closes.
template<typename Dialog> auto ask(Dialog *dialog)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto answer = dialog->answer();
    dialog->open();
    return answer;
}

} // namespace

AccountDialogWindows::AccountDialogWindows(QWidget *page)
    : m_page(page)
{
}

QCoro::Task<MemberAnswer> AccountDialogWindows::askMember(MemberForm form)
{
    OneShot<MemberAnswer> answer = ask(new MemberDialog(form, m_page));
    co_return co_await answer;
}

QCoro::Task<PasswordAnswer> AccountDialogWindows::askPassword()
{
    OneShot<PasswordAnswer> answer = ask(new PasswordDialog(m_page));
    co_return co_await answer;
}
