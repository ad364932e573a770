/*
 * Opens each account dialog and works it by keyboard, comparing where the focus goes with a list
 * of object names. A data row supplies a factory and that list, starting with the control focused
 * at opening; byKeyboard builds the dialog on a fresh parent, walks it with Tab and then closes it
 * with Esc.
 */
#include "app/account/account_page/member_dialog.h"
#include "app/account/account_page/password_dialog.h"
#include "app/account/gateway_dialogs.h"
#include "tests/support/focus_walk.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <functional>

namespace {

using MakeDialog = std::function<QDialog *(QWidget &parent)>;

// A form for an existing member; its row expects Tab to leave out the username.
MemberForm editing()
{
    MemberForm form;
    form.creating = false;
    form.username = QStringLiteral("abc");
    return form;
}

} // namespace

// Lets a factory function travel as a column of the test data.
Q_DECLARE_METATYPE(MakeDialog)

// The account dialogs with the keyboard alone: the first input has the focus, Tab goes
// down the dialog as it reads and round to the start, Esc closes it unanswered.
class TestAccountDialogs final : public QObject {
    Q_OBJECT

private slots:
    void byKeyboard_data()
    {
        QTest::addColumn<MakeDialog>("make");
        QTest::addColumn<QStringList>("tabs"); // from the control that has the focus first
        // The first name returns at the end of the list to prove that Tab wraps round.
        QTest::newRow("create a member")
            << MakeDialog([](QWidget &parent) { return new MemberDialog(MemberForm {}, &parent); })
            << QStringList { "member-username", "member-password", "member-daily", "member-monthly",
                   "member-enabled", "member-cancel", "member-save", "member-username" };
        QTest::newRow("change a member")
            << MakeDialog([](QWidget &parent) { return new MemberDialog(editing(), &parent); })
            << QStringList { "member-password", "member-daily", "member-monthly", "member-enabled",
                   "member-cancel", "member-save", "member-password" };
        QTest::newRow("change the password")
            << MakeDialog([](QWidget &parent) { return new PasswordDialog(&parent); })
            << QStringList { "password-current", "password-new", "password-confirm", "password-cancel",
                   "password-save", "password-current" };
        // showPrivacyNote opens the dialog itself, so the factory looks it up by name under the
        // parent. With one control, Tab comes back to it.
        QTest::newRow("privacy note") << MakeDialog([](QWidget &parent) {
            showPrivacyNote(&parent);
            return parent.findChild<QDialog *>(QStringLiteral("privacy-dialog"));
        }) << QStringList { "privacy-close", "privacy-close" };
    }

    void byKeyboard()
    {
        QFETCH(MakeDialog, make);
        QFETCH(QStringList, tabs);
        QWidget parent;
        // Turns null if the dialog deletes itself on closing, which the last check allows for.
        const QPointer<QDialog> dialog = make(parent);
        QVERIFY(dialog);
        QSignalSpy rejected(dialog.data(), &QDialog::rejected);
        dialog->show();
        dialog->activateWindow();
        // Until the window is active there may be no focus widget to ask for its name.
        QVERIFY(QTest::qWaitForWindowActive(dialog.data()));
        QCOMPARE(QApplication::focusWidget()->objectName(), tabs.first());
        // The first name is already checked, so eight names take seven steps.
        QCOMPARE(focusWalk(int(tabs.size()) - 1), tabs.mid(1));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(rejected.size(), 1);
        QVERIFY(!dialog || !dialog->isVisible());
    }
};

QTEST_MAIN(TestAccountDialogs)
#include "test_account_dialogs.moc"
