#pragma once

#include "app/core/build_settings.h"
#include "app/net/cloud_client.h"
#include "app/core/json.h"
#include "app/data/models.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class AppState;
class BookCache;
class LocalStore;
class LoginForm;
class QStackedWidget;

// The first screen of the app. It owns the one cloud client and the saved session:
// it restores the sign-in at start, shows the login form while nobody is signed in,
// enters an account after sign-in and then shows the study page for a learner or
// the account page for an administrator. Pages it pushes (account management, the
// textbook viewer) lie above that content and each has a way back.
class CloudGateway final : public QWidget {
    Q_OBJECT
public:
    // `store` is the data folder root's store; `startFloating` passes on to the study page.
    CloudGateway(std::shared_ptr<LocalStore> store, bool startFloating, AppState &appState,
        QString baseUrl = buildSettings::cloudBaseUrl(), QWidget *parent = nullptr);
    // Disposes every page first (they use the cloud client), then closes the client.
    ~CloudGateway() override;

    [[nodiscard]] CloudClient &cloud() const { return *m_cloud; }
    [[nodiscard]] bool busy() const { return m_busy; }
    // Empty when there is no error text.
    [[nodiscard]] const QString &error() const { return m_error; }
    [[nodiscard]] const std::optional<Json> &user() const { return m_user; }
    [[nodiscard]] const std::shared_ptr<LocalStore> &accountStore() const { return m_accountStore; }
    [[nodiscard]] LoginForm *loginForm() const { return m_form; }
    // Under the pushed pages: the login form, the administrator's account page or the study page view.
    [[nodiscard]] QWidget *content() const;
    // The page on top: the last pushed page, or the content.
    [[nodiscard]] QWidget *topPage() const;

    // Once, when the gateway is first shown. Busy until it ends.
    QCoro::Task<> restore();
    // The form's sign-in; does nothing while busy or while an update installs.
    QCoro::Task<> login();
    // Signs out; a 401 from the service still signs out locally, any other failure reaches the caller.
    QCoro::Task<> logout();
    // Pushes account management; completes when it is closed.
    QCoro::Task<> account();
    // Opens textbook `bookId` at `page` (from 1) once the session proves valid.
    QCoro::Task<> book(QString bookId, int page);
    // Closes every pushed page.
    void popToFirst();

Q_SIGNALS:
    // Busy, the error text or the shown content changed.
    void changed();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The common end of restore and login: user record, account store, legacy
    // claim, history, saved session. Does nothing more once the gateway is gone.
    QCoro::Task<> enter();
    void _render();
    void _dropSignedIn();
    [[nodiscard]] QWidget *_studyPage(const QString &userId);
    // Pushed: a page of its own with a way back; otherwise the administrator's content.
    [[nodiscard]] QWidget *_accountPage(bool pushed);
    void _push(QWidget *page);
    void _pop(QWidget *page);
    void _openBill(const Json &member);
    void _setBusy(bool busy);

    AppState &m_appState;
    std::shared_ptr<LocalStore> m_store;
    bool m_startFloating;
    std::unique_ptr<CloudClient> m_cloud;
    CloudSessionStore m_sessions;
    std::shared_ptr<BookCache> m_books;

    std::optional<Json> m_user;
    std::shared_ptr<LocalStore> m_accountStore;
    std::vector<StudyTurn> m_history;
    bool m_busy = true;
    QString m_error;
    bool m_restoreStarted = false;

    QStackedWidget *m_pages; // the navigation stack; the first page holds the content
    QStackedWidget *m_content;
    LoginForm *m_form;
    QPointer<QWidget> m_signedIn; // the account or study page now shown as content
};
