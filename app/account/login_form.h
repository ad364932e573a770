#pragma once

#include "app/core/app_export.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The sign-in form: account and password fields, the eye button, the error
// text, the main button and the note on use and privacy. It keeps its text
// across sign-ins; the gateway decides when it is busy and what error it shows.
class APP_EXPORT LoginForm final : public QWidget {
    Q_OBJECT
public:
    explicit LoginForm(QWidget *parent = nullptr);

    [[nodiscard]] QString userName() const;
    [[nodiscard]] QString password() const;
    void clearPassword();
    [[nodiscard]] bool passwordHidden() const { return m_passwordHidden; }

    // Fields and the main button are disabled while busy; the eye button never is.
    // A field that had the focus gets it back afterwards.
    void setBusy(bool busy);
    // Empty: no error text.
    void setError(const QString &error);

    // The end of the title bar, where the update button goes.
    [[nodiscard]] QHBoxLayout *titleBarEnd() const { return m_titleBarEnd; }

Q_SIGNALS:
    // The main button, or Enter in the password field while not busy.
    void loginRequested();

protected:
    // The account field takes the focus, so a new user can type at once.
    void showEvent(QShowEvent *event) override;

private:
    [[nodiscard]] QWidget *_passwordRow();
    void _focus(QLineEdit *field);
    void _setPasswordHidden(bool hidden);

    QHBoxLayout *m_titleBarEnd;
    QLineEdit *m_userName;
    QLineEdit *m_password;
    QToolButton *m_eye;
    QLabel *m_error;
    QPushButton *m_submit;
    QLineEdit *m_focusAfterBusy = nullptr;
    bool m_busy = false;
    bool m_passwordHidden = true;
};
