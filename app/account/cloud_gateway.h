#pragma once

#include "app/account/account_records.h"
#include "app/core/app_export.h"
#include "app/core/one_shot.h"
#include "app/data/models.h"
#include "app/net/cloud_client.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class AppState;
class LocalStore;

// A question the sign-in waits on until the screen answers it.
enum class GatewayQuestion {
    legacyClaim, // import the old records of this computer into the account?
};

// A page opened above the gateway's content; each has a way back.
struct GatewayPage final {
    enum class Kind { account, book, bill };
    quint64 id = 0;
    Kind kind = Kind::account;
    QString bookId; // book: the textbook, its page from 1 and the token of the moment it was opened
    int bookPage = 1;
    std::optional<QString> token;
    QString passage; // book: the cited excerpt to highlight, or empty
    std::optional<MemberRecord> member; // bill: whose bill
    OneShot<> closed; // given when the page is closed
};

// The sign-in flow of the app: restores the saved session, signs in and out,
// enters an account (user record, account store, legacy claim, history, saved
// session) and keeps the pages opened above the content. No widget code: the
// view renders from `changed`, answers the questions and calls the operations.
class APP_EXPORT CloudGateway final : public QObject {
    Q_OBJECT
public:
    // `rootStore` is the data folder root's store, `sessions` the saved session
    // in it; `cloud` outlives the gateway.
    CloudGateway(CloudClient &cloud, CloudSessionStore sessions, std::shared_ptr<LocalStore> rootStore,
        AppState &appState, QObject *parent = nullptr);
    // An open question is answered no and every page counts as closed.
    ~CloudGateway() override;

    [[nodiscard]] CloudClient &cloud() const { return m_cloud; }
    [[nodiscard]] bool busy() const { return m_busy; }
    // Empty when there is no error text.
    [[nodiscard]] const QString &error() const { return m_error; }
    // Signed in when both are set: the user and the store of their account folder.
    [[nodiscard]] const std::optional<UserRecord> &user() const { return m_user; }
    [[nodiscard]] const std::shared_ptr<LocalStore> &accountStore() const { return m_accountStore; }
    // The account's history as loaded at entry.
    [[nodiscard]] const std::vector<StudyTurn> &history() const { return m_history; }
    [[nodiscard]] const std::optional<GatewayQuestion> &question() const { return m_question; }
    // The pages above the content, the last on top.
    [[nodiscard]] const std::vector<GatewayPage> &pages() const { return m_pages; }

    // Once, when the gateway is first shown. Busy until it ends.
    QCoro::Task<> restore();
    // Does nothing while busy or while an update installs.
    QCoro::Task<> login(QString userName, QString password);
    // Signs out; a 401 from the service still signs out locally, any other failure reaches the caller.
    QCoro::Task<> logout();
    // Opens account management; completes when it is closed.
    QCoro::Task<> account();
    // Opens textbook `bookId` at `page` (from 1) once the session proves valid, with
    // `passage` (a lesson's excerpt) highlighted there.
    QCoro::Task<> book(QString bookId, int page, QString passage = {});
    void openBill(const MemberRecord &member);
    void close(quint64 pageId);
    void popToFirst();
    // The screen's answer to the open question; ignored when none is open.
    void answer(bool yes);

Q_SIGNALS:
    // Busy, the error text, the user, the question or the pages changed.
    void changed();
    // A sign-in went through: the form forgets the password.
    void passwordAccepted();
    // A transient message for the bottom of the window.
    void messageShown(const QString &text);

private:
    // The common end of restore and login.
    QCoro::Task<> enter();
    [[nodiscard]] OneShot<bool> _ask(GatewayQuestion question);
    OneShot<> _push(GatewayPage page);
    void _setBusy(bool busy);

    CloudClient &m_cloud;
    std::shared_ptr<LocalStore> m_rootStore;
    CloudSessionStore m_sessions;
    AppState &m_appState;

    std::optional<UserRecord> m_user;
    std::shared_ptr<LocalStore> m_accountStore;
    std::vector<StudyTurn> m_history;
    bool m_busy = true;
    QString m_error;
    std::optional<GatewayQuestion> m_question;
    OneShot<bool> m_answer;
    std::vector<GatewayPage> m_pages;
    quint64 m_lastPageId = 0;
};
