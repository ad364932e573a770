#pragma once

#include "app/data/models.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class AccountPageView;
class AppState;
class BookCache;
class CloudGateway;
class LocalStore;
class LoginForm;
class QStackedWidget;
struct GatewayPage;

// What a learner's page is made from once the learner has entered.
struct LearnerEntry final {
    QString userId;
    std::shared_ptr<LocalStore> store; // the account's store
    std::vector<StudyTurn> history;
    // Opens account management; completes when it is closed.
    std::function<QCoro::Task<>()> openAccount;
    std::function<void(const QString &bookId, int page, const QString &passage)> openBook;
};

// Builds the learner's page (the study page); the app's composition root supplies it.
using LearnerPageFactory = std::function<QWidget *(LearnerEntry entry)>;

// The first screen of the app: the login form while nobody is signed in, then the
// study page for a learner or the account page for an administrator, with the
// pages the gateway opens (account management, bills, textbook pages) above.
// It renders from the gateway, shows its questions as dialogs and owns it.
class CloudGatewayView final : public QWidget {
    Q_OBJECT
public:
    CloudGatewayView(std::unique_ptr<CloudGateway> gateway, LearnerPageFactory learnerPage,
        std::shared_ptr<BookCache> books, AppState &appState, QWidget *parent = nullptr);
    // Disposes every page first (they use the gateway and its client), then the gateway.
    ~CloudGatewayView() override;

    [[nodiscard]] CloudGateway &gateway() const { return *m_gateway; }
    [[nodiscard]] LoginForm *loginForm() const { return m_form; }
    // Under the pages: the login form, the administrator's account page or the learner's page.
    [[nodiscard]] QWidget *content() const;
    // The page on top: the last opened page, or the content.
    [[nodiscard]] QWidget *topPage() const;

protected:
    // The first show restores the saved session.
    void showEvent(QShowEvent *event) override;

private:
    void _render();
    void _renderContent();
    void _renderPages();
    void _renderQuestion();
    void _dropSignedIn();
    [[nodiscard]] QWidget *_pageFor(const GatewayPage &page);
    // Pushed: a page of its own with a way back; otherwise the administrator's content.
    [[nodiscard]] AccountPageView *_accountPage(bool pushed);

    std::unique_ptr<CloudGateway> m_gateway;
    LearnerPageFactory m_learnerPage;
    std::shared_ptr<BookCache> m_books;
    AppState &m_appState;
    bool m_restoreStarted = false;
    bool m_questionShown = false;

    QStackedWidget *m_pages; // the navigation stack; the first page holds the content
    QStackedWidget *m_content;
    LoginForm *m_form;
    QPointer<QWidget> m_signedIn; // the account or learner's page now shown as content
    QString m_signedInKey; // whose page m_signedIn is
    std::map<quint64, QPointer<QWidget>> m_pageWidgets; // by gateway page id
};
