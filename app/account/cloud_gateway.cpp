#include "app/account/cloud_gateway.h"

#include "app/core/app_state.h"
#include "app/account/account_page/account_page_view.h"
#include "app/account/book_viewer.h"
#include "app/core/closed.h"
#include "app/account/gateway_dialogs.h"
#include "app/account/login_form.h"
#include "app/ui/message_bar.h"
#include "app/core/failures.h"
#include "app/account/legacy_claim.h"
#include "app/account/member_bill_page.h"
#include "app/data/storage.h"
#include "app/teaching/study_page/study_page.h"
#include "app/teaching/study_page/study_page_view.h"
#include "app/teaching/teaching_service.h"

#include <QStackedWidget>
#include <QVBoxLayout>

#include <exception>

namespace {

const char contentKey[] = "gatewayContentKey";
constexpr std::chrono::seconds messageTime(4);

QString restoreMessage()
{
    return QStringLiteral("暂时无法恢复登录，请检查网络或重新登录。");
}

bool isAdmin(const Json &user)
{
    return isText(user, "role") && user["role"].get<std::string>() == "admin";
}

QString userId(const Json &user)
{
    return requireText(user, "id");
}

} // namespace

CloudGateway::CloudGateway(std::shared_ptr<LocalStore> store, bool startFloating, AppState &appState,
    QString baseUrl, QWidget *parent)
    : QWidget(parent)
    , m_appState(appState)
    , m_store(store)
    , m_startFloating(startFloating)
    , m_cloud(std::make_unique<CloudClient>(std::move(baseUrl)))
    , m_sessions(std::move(store))
    , m_books(std::make_shared<BookCache>())
    , m_pages(new QStackedWidget)
    , m_content(new QStackedWidget)
    , m_form(new LoginForm)
{
    setObjectName(QStringLiteral("cloud-gateway"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);
    m_pages->addWidget(m_content);
    m_content->addWidget(m_form);

    connect(m_form, &LoginForm::loginRequested, this, [this] { login(); });
    _render();
}

CloudGateway::~CloudGateway()
{
    // The pages hold services on the cloud client: they go first.
    delete m_pages;
}

QWidget *CloudGateway::content() const
{
    return m_content->currentWidget();
}

QWidget *CloudGateway::topPage() const
{
    QWidget *top = m_pages->currentWidget();
    return top == m_content ? content() : top;
}

void CloudGateway::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_restoreStarted) {
        m_restoreStarted = true;
        restore();
    }
}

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
        m_cloud->setToken(token);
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
        m_cloud->setToken(std::nullopt);
    }
    _setBusy(false);
}

QCoro::Task<> CloudGateway::login()
{
    if (m_appState.updateInstalling() || m_busy)
        co_return;
    const QPointer<CloudGateway> guard(this);
    const UpdateBlocker blocker(m_appState);
    m_error.clear();
    _setBusy(true);
    std::exception_ptr failure;
    try {
        Json credentials = Json::object();
        credentials["username"] = toStd(m_form->userName().trimmed());
        credentials["password"] = toStd(m_form->password());
        auto signingIn = m_cloud->call(QStringLiteral("/api/auth/password"), std::move(credentials));
        const Json answer = co_await signingIn;
        if (!guard)
            co_return;
        m_cloud->setToken(optionalText(answer, "token"));
        auto entering = enter();
        co_await entering;
        if (guard)
            m_form->clearPassword();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    if (failure)
        m_error = failureText(failure);
    _setBusy(false);
}

QCoro::Task<> CloudGateway::enter()
{
    const QPointer<CloudGateway> guard(this);
    auto asking = m_cloud->call(QStringLiteral("/api/me"));
    const Json answer = co_await asking;
    if (!guard)
        co_return;
    const auto found = answer.find("user");
    Json user = requireObject(found == answer.end() ? Json() : *found, "user");
    const QString id = userId(user);
    std::shared_ptr<LocalStore> store = m_sessions.userStore(id);

    if (!isAdmin(user)) {
        LegacyClaim legacy(m_store);
        auto checking = legacy.available(id);
        const bool available = co_await checking;
        if (!guard)
            co_return;
        if (available) {
            auto offering = askLegacyClaim(this);
            const bool import = co_await offering;
            if (!guard)
                co_return;
            if (import) {
                auto claiming = legacy.claim(id);
                co_await claiming;
            }
        }
    }

    auto loading = store->loadHistory();
    std::vector<StudyTurn> history = co_await loading;
    if (!guard)
        co_return;
    // The only place the session is written: only a complete entry is saved.
    const std::optional<QString> token = m_cloud->token();
    auto saving = token ? m_sessions.save(*token) : m_sessions.clear();
    co_await saving;
    if (!guard)
        co_return;
    m_user = std::move(user);
    m_accountStore = std::move(store);
    m_history = std::move(history);
    m_error.clear();
    _render();
}

QCoro::Task<> CloudGateway::logout()
{
    const QPointer<CloudGateway> guard(this);
    // The service has ended the session: the local one ends too, even if the gateway goes meanwhile.
    CloudSessionStore sessions = m_sessions;
    try {
        auto leaving = m_cloud->call(QStringLiteral("/api/auth/logout"), Json::object());
        co_await leaving;
    } catch (const CloudFailure &failure) {
        if (failure.status() != 401)
            throw;
    }
    auto clearing = sessions.clear();
    co_await clearing;
    if (!guard)
        co_return;
    m_cloud->setToken(std::nullopt);
    m_user.reset();
    m_accountStore.reset();
    m_history.clear();
    _render();
}

QCoro::Task<> CloudGateway::account()
{
    if (!m_user)
        co_return;
    QWidget *page = _accountPage(true);
    _push(page);
    auto closing = untilDestroyed(page);
    co_await closing;
}

QCoro::Task<> CloudGateway::book(QString bookId, int page)
{
    const QPointer<CloudGateway> guard(this);
    QString failure;
    try {
        auto confirming = m_cloud->call(QStringLiteral("/api/me"));
        co_await confirming;
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!guard)
        co_return;
    if (!failure.isEmpty()) {
        showMessageBar(this, failure, messageTime);
        co_return;
    }
    auto *viewer
        = new BookViewer(BookRequest { m_cloud->baseUrl(), bookId, m_cloud->token() }, page, m_books);
    connect(viewer, &BookViewer::backRequested, this, [this, viewer] { _pop(viewer); });
    _push(viewer);
}

void CloudGateway::popToFirst()
{
    while (m_pages->count() > 1)
        _pop(m_pages->widget(m_pages->count() - 1));
}

void CloudGateway::_render()
{
    m_form->setBusy(m_busy);
    m_form->setError(m_error);
    QWidget *shown = m_form;
    if (m_user && m_accountStore) {
        const QString id = userId(*m_user);
        const bool admin = isAdmin(*m_user);
        const QString key = (admin ? QStringLiteral("account:") : QStringLiteral("study:")) + id;
        if (!m_signedIn || m_signedIn->property(contentKey).toString() != key) {
            // Another account never sees the page of the one before.
            _dropSignedIn();
            m_signedIn = admin ? _accountPage(false) : _studyPage(id);
            m_signedIn->setProperty(contentKey, key);
            m_content->addWidget(m_signedIn);
        }
        shown = m_signedIn;
    } else {
        _dropSignedIn();
    }
    m_content->setCurrentWidget(shown);
    emit changed();
}

// Later, not now: the page's own code may be what led here (its sign-out button).
void CloudGateway::_dropSignedIn()
{
    if (!m_signedIn)
        return;
    m_content->removeWidget(m_signedIn);
    m_signedIn->deleteLater();
    m_signedIn = nullptr;
}

QWidget *CloudGateway::_studyPage(const QString &id)
{
    StudyPageInputs inputs;
    inputs.userId = id;
    inputs.startFloating = m_startFloating;
    inputs.openAccount = [this] { return account(); };
    inputs.openBook = [this](const QString &bookId, int page) { book(bookId, page); };
    inputs.store = m_accountStore;
    inputs.config = AppConfig::builtIn();
    inputs.history = m_history;
    inputs.service = std::make_unique<CloudTeachingService>(*m_cloud);
    return new StudyPageView(std::make_unique<StudyPage>(std::move(inputs), m_appState));
}

QWidget *CloudGateway::_accountPage(bool pushed)
{
    AccountPageInputs inputs;
    inputs.user = *m_user;
    inputs.logout = [this] { return logout(); };
    inputs.openBill = [this](const Json &member) { _openBill(member); };
    inputs.pushed = pushed;
    auto *view = new AccountPageView(*m_cloud, std::move(inputs), m_appState);
    connect(view, &AccountPageView::firstPageRequested, this, &CloudGateway::popToFirst);
    connect(view, &AccountPageView::backRequested, this, [this, view] { _pop(view); });
    return view;
}

void CloudGateway::_openBill(const Json &member)
{
    auto *bill = new MemberBillPage(*m_cloud, requireText(member, "id"), requireText(member, "username"));
    connect(bill, &MemberBillPage::backRequested, this, [this, bill] { _pop(bill); });
    _push(bill);
}

void CloudGateway::_push(QWidget *page)
{
    m_pages->addWidget(page);
    m_pages->setCurrentWidget(page);
    emit changed();
}

void CloudGateway::_pop(QWidget *page)
{
    if (!page || m_pages->indexOf(page) <= 0)
        return;
    m_pages->removeWidget(page);
    page->deleteLater();
    m_pages->setCurrentIndex(m_pages->count() - 1);
    emit changed();
}

void CloudGateway::_setBusy(bool busy)
{
    m_busy = busy;
    _render();
}
