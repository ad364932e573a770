/*
 * Runs the account flow as coroutines on one QObject and publishes its state through `changed`.
 * `restore` and `login` both obtain a token, hand it to the client and run `enter`, which fetches
 * the user, settles the legacy question, loads the history and saves the session before any of it
 * becomes visible. The opened pages form a stack of records, each with a completion that is given
 * when the page goes. Since the gateway can be destroyed while a coroutine is suspended, members
 * are touched after a wait only once a QPointer guard has been checked.
 */
#include "app/account/cloud_gateway.h"

#include "app/account/legacy_claim.h"
#include "app/core/app_state.h"
#include "app/core/failures.h"
#include "app/data/history_release.h"
#include "app/data/storage.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

QString restoreMessage()
{
    return QStringLiteral("暂时无法恢复登录，请检查网络或重新登录。");
}

} // namespace

CloudGateway::CloudGateway(CloudClient &cloud, CloudSessionStore sessions,
    std::shared_ptr<LocalStore> rootStore, AppState &appState, QObject *parent)
    : QObject(parent)
    , m_cloud(cloud)
    , m_rootStore(std::move(rootStore))
    , m_sessions(std::move(sessions))
    , m_appState(appState)
{
}

CloudGateway::~CloudGateway()
{
    m_answer.give(false);
    for (GatewayPage &page : m_pages)
        page.closed.give();
    releaseHistory(std::move(m_history));
}

// `m_busy` starts out true, so `login` is refused until this has finished, even when no session
// was saved. A failure drops the token from the client but leaves the saved session alone, so a
// network error does not cost the user their stored login.
QCoro::Task<> CloudGateway::restore()
{
    const QPointer<CloudGateway> guard(this);
    const UpdateBlocker blocker(m_appState);
    bool failed = false;
    try {
        auto loading = m_sessions.load();
        const std::optional<QString> token = co_await loading;
        if (!guard)
            co_return;
        m_cloud.setToken(token);
        if (token) {
            auto entering = enter();
            co_await entering;
        }
    } catch (...) {
        failed = true;
    }
    if (!guard)
        co_return;
    if (failed) {
        m_error = restoreMessage();
        m_cloud.setToken(std::nullopt);
    }
    _setBusy(false);
}

QCoro::Task<> CloudGateway::login(QString userName, QString password)
{
    // Everything up to the first wait runs without interruption, so setting busy below shuts out a
    // second login before this one suspends.
    if (m_appState.updateInstalling() || m_busy)
        co_return;
    const QPointer<CloudGateway> guard(this);
    const UpdateBlocker blocker(m_appState);
    m_error.clear();
    _setBusy(true);
    std::exception_ptr failure;
    try {
        Json credentials = Json::object();
        credentials["username"] = toStd(userName.trimmed());
        credentials["password"] = toStd(password);
        auto signingIn = m_cloud.call(QStringLiteral("/api/auth/password"), std::move(credentials));
        const Json answer = co_await signingIn;
        if (!guard)
            co_return;
        // Must come before `enter`, which reads the token back from the client to save it.
        m_cloud.setToken(optionalText(answer, "token"));
        auto entering = enter();
        co_await entering;
        if (guard)
            Q_EMIT passwordAccepted();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    // The text is set before `_setBusy`, whose signal then publishes the error and the end of the
    // busy state together.
    if (failure)
        m_error = failureText(failure);
    _setBusy(false);
}

// Failures pass through to `restore` or `login`, which turn them into an error text. If the
// gateway goes during a wait this returns normally, so the callers check their own guard as well.
QCoro::Task<> CloudGateway::enter()
{
    const QPointer<CloudGateway> guard(this);
    auto asking = m_cloud.call(QStringLiteral("/api/me"));
    const Json answer = co_await asking;
    if (!guard)
        co_return;
    UserRecord user = readUser(answer);
    std::shared_ptr<LocalStore> store = m_sessions.userStore(user.id);

    if (!user.admin) {
        LegacyClaim legacy(m_rootStore);
        auto checking = legacy.available(user.id);
        const bool available = co_await checking;
        if (!guard)
            co_return;
        if (available) {
            // The sign-in stays suspended here, still busy, until `answer` or the destructor gives
            // a result.
            OneShot<bool> offer = _ask(GatewayQuestion::legacyClaim);
            const bool import = co_await offer;
            if (!guard)
                co_return;
            if (import) {
                auto claiming = legacy.claim(user.id);
                co_await claiming;
            }
        }
    }

    // Read after the claim, so turns that were just imported are part of the history shown.
    auto loading = store->loadHistory();
    std::vector<StudyTurn> history = co_await loading;
    if (!guard)
        co_return;
    // The only place the session is written: only a complete entry is saved.
    const std::optional<QString> token = m_cloud.token();
    auto saving = token ? m_sessions.save(*token) : m_sessions.clear();
    co_await saving;
    if (!guard)
        co_return;
    // User and store are published only now: a failure in an earlier step leaves both members as
    // they were.
    m_user = std::move(user);
    m_accountStore = std::move(store);
    m_history = std::move(history);
    m_error.clear();
    Q_EMIT changed();
}

QCoro::Task<> CloudGateway::logout()
{
    const QPointer<CloudGateway> guard(this);
    // The service has ended the session: the local one ends too, even if the gateway goes meanwhile.
    CloudSessionStore sessions = m_sessions;
    CloudClient &cloud = m_cloud;
    try {
        auto leaving = cloud.call(QStringLiteral("/api/auth/logout"), Json::object());
        co_await leaving;
    } catch (const CloudFailure &failure) {
        // A 401 means the service no longer accepts the session, so the local sign-out goes ahead.
        // Any other failure leaves the token, the saved session and the user in place.
        if (failure.status() != 401)
            throw;
    }
    auto clearing = sessions.clear();
    co_await clearing;
    cloud.setToken(std::nullopt);
    if (!guard)
        co_return;
    m_user.reset();
    m_accountStore.reset();
    releaseHistory(std::move(m_history));
    m_history.clear();
    Q_EMIT changed();
}

QCoro::Task<> CloudGateway::account()
{
    if (!m_user)
        co_return;
    OneShot<> closed = _push(GatewayPage()); // an account page
    co_await closed;
}

QCoro::Task<> CloudGateway::book(QString bookId, int page, QString passage)
{
    const QPointer<CloudGateway> guard(this);
    QString failure;
    try {
        // Only success matters here; the answer is discarded. On failure no page is pushed and the
        // text goes out as a message, leaving `m_error` untouched.
        auto confirming = m_cloud.call(QStringLiteral("/api/me"));
        co_await confirming;
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!guard)
        co_return;
    if (!failure.isEmpty()) {
        Q_EMIT messageShown(failure);
        co_return;
    }
    GatewayPage textbook;
    textbook.kind = GatewayPage::Kind::book;
    textbook.bookId = std::move(bookId);
    textbook.bookPage = page;
    textbook.token = m_cloud.token();
    textbook.passage = std::move(passage);
    _push(std::move(textbook));
}

void CloudGateway::openBill(const MemberRecord &member)
{
    GatewayPage bill;
    bill.kind = GatewayPage::Kind::bill;
    bill.member = member;
    _push(std::move(bill));
}

void CloudGateway::close(quint64 pageId)
{
    const auto found = std::find_if(
        m_pages.begin(), m_pages.end(), [pageId](const GatewayPage &page) { return page.id == pageId; });
    // An id that is no longer open is ignored, so a repeated back request does nothing.
    if (found == m_pages.end())
        return;
    found->closed.give();
    m_pages.erase(found);
    Q_EMIT changed();
}

void CloudGateway::popToFirst()
{
    if (m_pages.empty())
        return;
    // The list is emptied before the completions are given, so whoever they wake finds no pages
    // open.
    for (GatewayPage &page : std::exchange(m_pages, {}))
        page.closed.give();
    Q_EMIT changed();
}

void CloudGateway::answer(bool yes)
{
    if (!m_question)
        return;
    // Cleared before the answer is given, so a second answer is ignored and the resumed sign-in
    // sees no open question.
    m_question.reset();
    m_answer.give(yes);
    Q_EMIT changed();
}

OneShot<bool> CloudGateway::_ask(GatewayQuestion question)
{
    m_question = question;
    // A fresh completion for each question, in place before `changed` lets the screen show it. The
    // returned copy and the member must share one result, as `answer` gives the member while
    // `enter` awaits the copy.
    m_answer = OneShot<bool>();
    Q_EMIT changed();
    return m_answer;
}

OneShot<> CloudGateway::_push(GatewayPage page)
{
    // Ids are not reused: after pages 1 and 2, closing 2 and opening another gives 3. The view
    // relies on this to match widgets to pages.
    page.id = ++m_lastPageId;
    OneShot<> closed = page.closed;
    m_pages.push_back(std::move(page));
    Q_EMIT changed();
    return closed;
}

void CloudGateway::_setBusy(bool busy)
{
    // Signals even when the value is unchanged, because callers use it to publish other members
    // they have just set.
    m_busy = busy;
    Q_EMIT changed();
}
