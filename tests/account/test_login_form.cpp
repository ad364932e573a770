/*
 * Drives a shown LoginForm with key events and checks where the focus goes, what the fields hold
 * and that controls have spoken names. Focus exists only in an active window, so each test begins
 * with a new form that has been shown and activated. Widgets are found by object name, which the
 * focus walk also reports.
 */
#include "app/account/login_form.h"
#include "tests/support/accessible_names.h"
#include "tests/support/focus_walk.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

// The sign-in form as a new user meets it with the keyboard alone.
class TestLoginForm final : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_form = std::make_unique<LoginForm>();
        m_form->resize(900, 700);
        m_form->show();
        m_form->activateWindow();
        // Without an active window QApplication::focusWidget() is null and the focus checks would
        // fail for the wrong reason.
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }
    void cleanup() { m_form.reset(); }

    // Screen readers speak a Chinese name for every control.
    void everyControlIsNamed()
    {
        const accessibleNames::Walk walk = accessibleNames::walk(*m_form);
        // A walk that found no controls would also report none unnamed, so a minimum is required
        // first.
        QVERIFY2(walk.controls >= 3, qPrintable(QString::number(walk.controls)));
        QVERIFY2(walk.unnamed.isEmpty(), qPrintable(walk.unnamed.join(u'\n')));
    }

    void typingStartsInTheAccountField()
    {
        QCOMPARE(QApplication::focusWidget(), field("login-username"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("xiaoming"));
        QCOMPARE(m_form->userName(), QStringLiteral("xiaoming"));
    }

    void tabGoesDownTheForm()
    {
        // Focus starts in login-username; the sixth Tab comes back to it, so the order is a closed
        // ring.
        QCOMPARE(focusWalk(6),
            QStringList({ "login-password", "login-eye", "login-submit", "privacy-note", "update-button",
                "login-username" }));
        // Backwards from login-username the ring gives update-button, then privacy-note.
        QCOMPARE(focusWalk(2, Qt::Key_Backtab), QStringList({ "update-button", "privacy-note" }));
    }

    // A refused password: the learner types the next attempt straight away.
    void theFieldKeepsTheFocusAcrossASignIn()
    {
        QLineEdit *password = field("login-password");
        password->setFocus();
        QTest::keyClicks(password, QStringLiteral("wrong"));
        QSignalSpy requested(m_form.get(), &LoginForm::loginRequested);
        QTest::keyClick(password, Qt::Key_Return);
        QCOMPARE(requested.size(), 1);
        m_form->setBusy(true);
        QVERIFY(!password->isEnabled());
        // Disabling the focused field must hand the focus to the form itself; setBusy(false) can
        // then give it back to the password field.
        QCOMPARE(QApplication::focusWidget(), m_form.get());
        m_form->clearPassword();
        m_form->setBusy(false);
        QCOMPARE(QApplication::focusWidget(), password);
        QTest::keyClicks(password, QStringLiteral("right"));
        // Only "right" remains, so the refused text was cleared and not added to.
        QCOMPARE(m_form->password(), QStringLiteral("right"));
    }

private:
    QLineEdit *field(const char *key) const
    {
        return m_form->findChild<QLineEdit *>(QString::fromLatin1(key));
    }

    std::unique_ptr<LoginForm> m_form;
};

QTEST_MAIN(TestLoginForm)
#include "test_login_form.moc"
