/*
 * Turns the gateway's state into widgets. Every `changed` signal leads to a full `_render`, which
 * compares the state with what is already shown and builds or drops only the difference. Two
 * stacks are nested: the inner one switches between the login form and the signed-in page, the
 * outer one lays the opened pages over it. User actions travel the other way, as calls on the
 * gateway, whose next `changed` brings the result back here. Widgets hold raw gateway pointers, so
 * they must be destroyed before it.
 */
#include "app/account/cloud_gateway_view.h"

#include "app/account/account_page/account_page_view.h"
#include "app/account/book_viewer.h"
#include "app/account/cloud_gateway.h"
#include "app/account/gateway_dialogs.h"
#include "app/account/login_form.h"
#include "app/account/member_bill_page.h"
#include "app/ui/message_bar.h"

#include <QStackedWidget>
#include <QVBoxLayout>

#include <chrono>

namespace {

constexpr std::chrono::seconds messageTime(4);

} // namespace

CloudGatewayView::CloudGatewayView(std::unique_ptr<CloudGateway> gateway, LearnerPageFactory learnerPage,
    std::shared_ptr<BookCache> books, AppState &appState, QWidget *parent)
    : QWidget(parent)
    , m_gateway(std::move(gateway))
    , m_learnerPage(std::move(learnerPage))
    , m_books(std::move(books))
    , m_appState(appState)
    // Each part made inside its parent: a form moved into a parent later is styled and
    // measured a second time, which held the first frame up by milliseconds.
    , m_pages(new QStackedWidget(this))
    , m_content(new QStackedWidget(m_pages))
    , m_form(new LoginForm(m_content))
{
    setObjectName(QStringLiteral("cloud-gateway"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);
    m_pages->addWidget(m_content);
    m_content->addWidget(m_form);

    CloudGateway *flow = m_gateway.get();
    // The fields are read at the moment of the request. The returned task is not kept; the outcome
    // arrives through the gateway's signals.
    connect(m_form, &LoginForm::loginRequested, flow,
        [this, flow] { flow->login(m_form->userName(), m_form->password()); });
    connect(flow, &CloudGateway::changed, this, &CloudGatewayView::_render);
    connect(flow, &CloudGateway::passwordAccepted, m_form, &LoginForm::clearPassword);
    connect(flow, &CloudGateway::messageShown, this,
        [this](const QString &text) { showMessageBar(this, text, messageTime); });
    // Draws the starting state, as no signal has been sent yet: the gateway begins busy, so the
    // form appears disabled until `restore` ends.
    _render();
}

// Left to Qt, the child widgets would be deleted in the QWidget destructor, which runs after the
// members, `m_gateway` among them, are gone.
CloudGatewayView::~CloudGatewayView()
{
    // The pages hold services on the gateway and its client: they go first.
    delete m_pages;
}

QWidget *CloudGatewayView::content() const
{
    return m_content->currentWidget();
}

QWidget *CloudGatewayView::topPage() const
{
    QWidget *top = m_pages->currentWidget();
    // The content stack is only a container, so the page inside it is reported instead.
    return top == m_content ? content() : top;
}

void CloudGatewayView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Show events come again whenever the window is hidden and shown; the exchange lets only the
    // first one through.
    if (!std::exchange(m_restoreStarted, true))
        m_gateway->restore(); // runs on by itself; the gateway renders what it finds
}

// Runs often, also for changes that concern just one part, so each step has to be harmless when
// repeated.
void CloudGatewayView::_render()
{
    m_form->setBusy(m_gateway->busy());
    m_form->setError(m_gateway->error());
    _renderContent();
    _renderPages();
    _renderQuestion();
}

void CloudGatewayView::_renderContent()
{
    const CloudGateway &flow = *m_gateway;
    if (!flow.user() || !flow.accountStore()) {
        _dropSignedIn();
        m_content->setCurrentWidget(m_form);
        return;
    }
    const bool admin = flow.user()->admin;
    // The key joins role and user id: id 7 gives "study:7" for a learner and "account:7" for an
    // administrator. While it stays the same the page is kept with its state; a new role or user
    // builds a new page.
    const QString key = (admin ? QStringLiteral("account:") : QStringLiteral("study:")) + flow.user()->id;
    if (!m_signedIn || m_signedInKey != key) {
        // Another account never sees the page of the one before.
        _dropSignedIn();
        CloudGateway *gateway = m_gateway.get();
        m_signedIn = admin ? _accountPage(false)
                           : m_learnerPage(LearnerEntry { flow.user()->id, flow.accountStore(),
                               flow.history(), [gateway] { return gateway->account(); },
                               [gateway](const QString &bookId, int page, const QString &passage) {
                                   gateway->book(bookId, page, passage);
                               } });
        m_signedInKey = key;
        m_content->addWidget(m_signedIn);
    }
    m_content->setCurrentWidget(m_signedIn);
}

// Later, not now: the page's own code may be what led here (its sign-out button).
void CloudGatewayView::_dropSignedIn()
{
    if (!m_signedIn)
        return;
    // `removeWidget` takes the page out of the stack but leaves the stack as its parent, so the
    // page is still destroyed with `m_pages` if the view goes before the deferred deletion runs.
    m_content->removeWidget(m_signedIn);
    m_signedIn->deleteLater();
    m_signedIn = nullptr;
    m_signedInKey.clear();
}

// The stack follows the gateway's pages: closed ones go (later: their own back
// button may be what closed them), new ones are added on top.
void CloudGatewayView::_renderPages()
{
    const std::vector<GatewayPage> &pages = m_gateway->pages();
    for (auto shown = m_pageWidgets.begin(); shown != m_pageWidgets.end();) {
        const quint64 id = shown->first;
        const bool open = std::any_of(
            pages.begin(), pages.end(), [id](const GatewayPage &page) { return page.id == id; });
        if (open) {
            ++shown;
            continue;
        }
        // The pointer is null if the widget was already destroyed elsewhere; then only the map
        // entry is left to remove.
        if (QWidget *widget = shown->second) {
            m_pages->removeWidget(widget);
            widget->deleteLater();
        }
        shown = m_pageWidgets.erase(shown);
    }
    // Pages already shown keep their widget. With 1 and 2 shown and 2 closed, the loop above drops
    // 2, this one adds nothing, and 1 comes to the front.
    for (const GatewayPage &page : pages) {
        if (m_pageWidgets.count(page.id))
            continue;
        QWidget *widget = _pageFor(page);
        m_pageWidgets[page.id] = widget;
        m_pages->addWidget(widget);
    }
    // The last page has an entry by now, since the loop above made any that were missing.
    m_pages->setCurrentWidget(pages.empty() ? m_content : m_pageWidgets[pages.back().id].data());
}

QWidget *CloudGatewayView::_pageFor(const GatewayPage &page)
{
    CloudGateway *gateway = m_gateway.get();
    // Copied, because the page is an element of the gateway's vector, which changes long before
    // the back button is pressed.
    const quint64 id = page.id;
    auto closing = [gateway, id] { gateway->close(id); };
    if (page.kind == GatewayPage::Kind::account) {
        AccountPageView *view = _accountPage(true);
        connect(view, &AccountPageView::backRequested, gateway, closing);
        return view;
    }
    if (page.kind == GatewayPage::Kind::bill) {
        // Relies on `openBill` having set the member; a bill page without one must not be pushed.
        auto *bill = new MemberBillPage(gateway->cloud(), page.member->id, page.member->username);
        connect(bill, &MemberBillPage::backRequested, gateway, closing);
        return bill;
    }
    auto *viewer = new BookViewer(
        BookRequest { gateway->cloud().baseUrl(), page.bookId, page.token }, page.bookPage, m_books);
    viewer->setPassage(page.passage);
    connect(viewer, &BookViewer::backRequested, gateway, closing);
    return viewer;
}

AccountPageView *CloudGatewayView::_accountPage(bool pushed)
{
    CloudGateway *gateway = m_gateway.get();
    AccountPageInputs inputs;
    // Needs a signed-in user. `_renderContent` checks for one first, and `CloudGateway::account`
    // pushes no page without one.
    inputs.user = *gateway->user();
    inputs.logout = [gateway] { return gateway->logout(); };
    inputs.openBill = [gateway](const MemberRecord &member) { gateway->openBill(member); };
    inputs.pushed = pushed;
    auto *view = new AccountPageView(gateway->cloud(), std::move(inputs), m_appState);
    connect(view, &AccountPageView::firstPageRequested, gateway, &CloudGateway::popToFirst);
    return view;
}

// One dialog per question; it gives the answer when it closes.
void CloudGatewayView::_renderQuestion()
{
    if (!m_gateway->question()) {
        m_questionShown = false;
        return;
    }
    // `changed` can fire again while the question is open. The flag is set before the dialog is
    // made, so each question gets a single dialog, and it is reset once the question is gone.
    if (std::exchange(m_questionShown, true))
        return;
    CloudGateway *gateway = m_gateway.get();
    // Held weakly, as the dialog may answer after the gateway has been destroyed.
    offerLegacyClaim(this, [gateway = QPointer<CloudGateway>(gateway)](bool import) {
        if (gateway)
            gateway->answer(import);
    });
}
