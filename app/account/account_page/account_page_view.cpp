/*
 * Builds the account screen once and then keeps it in step with the page state it owns. Clicks and
 * search text go to AccountPage; its signals lead back to `_render` and `_renderCards`, which read
 * the state afresh instead of receiving it. The administrator flag decides at construction which
 * part exists, the member list with its search or the quota card, and the pointers of the other
 * part stay null. The first show starts the load.
 */
#include "app/account/account_page/account_page_view.h"

#include "app/account/account_page/member_card.h"
#include "app/account/account_page/own_quota_card.h"
#include "app/ui/answer_buttons.h"
#include "app/ui/message_bar.h"
#include "app/ui/theme.h"
#include "app/ui/title_bar.h"
#include "app/ui/view_parts.h"
#include "app/update/update_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Names a button and hands it back, so that it can wrap the call that creates the button.
QPushButton *keyed(QPushButton *button, const char *key)
{
    button->setObjectName(QString::fromLatin1(key));
    return button;
}

} // namespace

// The page state gets no QObject parent: the unique_ptr is its only owner.
AccountPageView::AccountPageView(CloudClient &cloud, AccountPageInputs inputs, AppState &appState,
    std::chrono::milliseconds releasePause, QWidget *parent)
    : QWidget(parent)
    , m_dialogs(this)
    , m_page(std::make_unique<AccountPage>(cloud, std::move(inputs), appState, m_dialogs, releasePause))
{
    setObjectName(QStringLiteral("account-page"));
    // Must come before `_titleBar`, which takes its text from the window title.
    setWindowTitle(m_page->administrator() ? QStringLiteral("会员管理") : QStringLiteral("账号管理"));
    // A QWidget subclass paints a style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    theme::setSheet(
        *this, QStringLiteral("QWidget#account-page { background: %1; }").arg(theme::surface.name()));

    auto *scroll = new CenteredScroll(720);
    QVBoxLayout *column = scroll->column();
    QLabel *current = makeLabel(QStringLiteral("当前账号：") + m_page->username(), 12, true);
    current->setObjectName(QStringLiteral("account-current"));
    column->addWidget(current);
    m_error = makeLabel(QString(), 10, false, QColor(theme::error));
    m_error->setObjectName(QStringLiteral("account-error"));
    m_error->setAccessibleName(QStringLiteral("错误信息"));
    column->addWidget(m_error);
    if (m_page->administrator()) {
        column->addWidget(_members());
    } else {
        m_quota = new OwnQuotaCard;
        column->addWidget(m_quota);
    }

    QPushButton *password = keyed(outlinedButton(QStringLiteral("账号管理 · 修改密码")), "change-password");
    // The returned task is not kept: the operation starts with the call, and its outcome arrives
    // through the page's signals.
    connect(password, &QPushButton::clicked, this, [this] { m_page->changePassword(); });
    QPushButton *signOut = keyed(textButton(QStringLiteral("退出登录")), "sign-out");
    connect(signOut, &QPushButton::clicked, this, [this] { m_page->signOut(); });
    for (QPushButton *button : { password, signOut }) {
        column->addWidget(button, 0, Qt::AlignLeft);
        // Buttons in this list are disabled by `_render` while an operation runs.
        m_buttons.push_back(button);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_titleBar());
    layout->addWidget(scroll, 1);

    connect(m_page.get(), &AccountPage::changed, this, &AccountPageView::_render);
    connect(m_page.get(), &AccountPage::firstPageRequested, this, &AccountPageView::firstPageRequested);
    connect(m_page.get(), &AccountPage::searchChanged, this, &AccountPageView::_renderCards);
    connect(m_page.get(), &AccountPage::messageShown, this,
        [this](const QString &text) { showMessageBar(this, text, messageTime); });
    // Nothing has emitted `changed` yet, so the first state is drawn by hand; this also hides the
    // empty error line.
    _render();
}

AccountPageView::~AccountPageView() = default;

void AccountPageView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The exchange returns the old flag and sets it in one step, so showing the screen again does
    // not load again.
    if (!std::exchange(m_started, true))
        m_page->load();
}

QWidget *AccountPageView::_titleBar()
{
    auto *bar = new TitleBar(QStringLiteral("account"), windowTitle(),
        m_page->pushed() ? TitleBar::Back::shown : TitleBar::Back::none);
    connect(bar, &TitleBar::backRequested, this, &AccountPageView::backRequested);
    m_actionPlace = bar->actionPlace();
    m_actionPlace->addWidget(new UpdateButton);
    return bar;
}

QWidget *AccountPageView::_members()
{
    auto *members = new QWidget;
    members->setObjectName(QStringLiteral("member-admin"));
    auto *column = new QVBoxLayout(members);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    QPushButton *create = keyed(filledButton(QStringLiteral("创建会员")), "member-create");
    connect(create, &QPushButton::clicked, this, [this] { m_page->member(std::nullopt); });
    QPushButton *refresh = keyed(outlinedButton(QStringLiteral("刷新")), "member-refresh");
    connect(refresh, &QPushButton::clicked, this, [this] { m_page->load(); });
    auto *row = new QHBoxLayout;
    for (QPushButton *button : { create, refresh }) {
        row->addWidget(button);
        m_buttons.push_back(button);
    }
    row->addStretch(1);
    column->addLayout(row);

    // Not among `m_buttons`: the search only filters records already loaded, so it stays usable
    // while the page is busy.
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("member-search"));
    m_search->setPlaceholderText(QStringLiteral("搜索会员账号"));
    m_search->setAccessibleName(QStringLiteral("搜索会员账号"));
    m_search->setClearButtonEnabled(true);
    connect(m_search, &QLineEdit::textChanged, m_page.get(), &AccountPage::setSearch);
    column->addWidget(m_search);

    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("member-list"));
    // Holds nothing but MemberCard widgets; `_renderCards` casts each item without checking, so no
    // stretch or other widget may be added here.
    m_cards = new QVBoxLayout(list);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(8);
    column->addWidget(list);
    return members;
}

void AccountPageView::_render()
{
    const std::optional<QString> &error = m_page->error();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    for (QPushButton *button : m_buttons)
        button->setEnabled(!m_page->busy());
    // Null for a learner, just as `m_quota` is null for an administrator.
    if (m_cards)
        _renderCards();
    if (m_quota)
        m_quota->setQuota(m_page->ownQuota());
}

void AccountPageView::_renderCards()
{
    std::vector<MemberRecord> shown = m_page->shownUsers();
    // Cards are rebuilt only when what they show changed: a click never deletes its own card.
    if (shown != m_shown) {
        m_shown = std::move(shown);
        // `takeAt` gives up the layout item but not its widget. The item is deleted here; the card
        // is hidden at once and deleted later by the event loop, so no card is destroyed while its
        // own signal is still being handled.
        while (QLayoutItem *old = m_cards->takeAt(0)) {
            old->widget()->hide();
            old->widget()->deleteLater();
            delete old;
        }
        // New cards join the end of the focus chain; Tab reaches them right after the search.
        QWidget *previous = m_search;
        for (const MemberRecord &record : m_shown) {
            auto *card = new MemberCard(record);
            // The closures hold their own copy of the record, so they do not depend on `m_shown`,
            // which the next rebuild replaces.
            connect(card, &MemberCard::billRequested, this, [this, record] { m_page->openBill(record); });
            connect(card, &MemberCard::editRequested, this, [this, record] { m_page->member(record); });
            // Comes before the tab order is set, which needs both widgets in the same window.
            m_cards->addWidget(card);
            for (QPushButton *button : card->findChildren<QPushButton *>()) {
                // With two cards the chain runs from the search through the first card's buttons
                // to those of the second.
                setTabOrder(previous, button);
                previous = button;
            }
        }
    }
    // Runs without a rebuild too, since busy can change while the records stay the same; cards
    // built during an operation start enabled and are disabled here.
    for (int index = 0; index < m_cards->count(); ++index)
        static_cast<MemberCard *>(m_cards->itemAt(index)->widget())->setBusy(m_page->busy());
}
