#include "app/account/member_bill_page.h"

#include "app/account/member_bill.h"
#include "app/ui/answer_buttons.h"
#include "app/ui/theme.h"
#include "app/ui/title_bar.h"
#include "app/ui/view_parts.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Stands outside the page section, so it can be read before a page has loaded and also when
// loading fails.
const QString notice = QStringLiteral(
    "仅管理员可见。以下为用量估算和待核算记录，不是阿里云实际扣款账单。未知用量不按零费用处理。");
// Belongs to the page section and appears with the first loaded page.
const QString note = QStringLiteral(
    "待核算含思考旧预占及未取得完整用量的请求；已知估算未扣免费额度或优惠。时间为北京时间。");

// The first text brings its own "¥", so the number follows directly: 1500000 and 0 give "用量估算
// ¥1.500000 · 待核算 ¥0.000000".
QString amounts(const char *first, const BillAmounts &amounts)
{
    return QString::fromUtf8(first) + bill::amount(amounts.estimatedMicros) + QStringLiteral(" · 待核算 ¥")
        + bill::amount(amounts.pendingMicros);
}

QWidget *itemCard(const BillItem &item)
{
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("bill-item"));
    theme::setSheet(*card,
        QStringLiteral("QFrame#bill-item { background: white; border: 1px solid %1;"
                       " border-radius: 12px; }")
            .arg(theme::outline.name()));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(4);
    const QString heading = bill::time(item.created) + QStringLiteral(" · ") + bill::kindLabel(item.kind)
        + QStringLiteral(" · ") + bill::stateLabel(item.state);
    column->addWidget(makeLabel(heading, 11, true, QColor(theme::darkGreen)));
    column->addWidget(makeLabel(amounts("用量估算 ¥", item.amounts), 10, false, QColor(theme::mutedText)));
    card->setAccessibleName(heading);
    return card;
}

QPushButton *pageButton(const QString &text, const char *key)
{
    QPushButton *button = outlinedButton(text);
    button->setObjectName(QString::fromLatin1(key));
    return button;
}

} // namespace

MemberBillPage::MemberBillPage(
    CloudClient &client, QString memberId, const QString &username, QWidget *parent)
    : QWidget(parent)
    , m_bill(new MemberBill(client, std::move(memberId), this))
{
    setObjectName(QStringLiteral("member-bill"));
    setWindowTitle(username + QStringLiteral(" · 使用账单"));
    setAttribute(Qt::WA_StyledBackground);
    theme::setSheet(
        *this, QStringLiteral("QWidget#member-bill { background: %1; }").arg(theme::surface.name()));

    auto *scroll = new CenteredScroll(760);
    scroll->setObjectName(QStringLiteral("bill-scroll"));
    m_scroll = scroll;
    QVBoxLayout *column = scroll->column();
    column->addWidget(makeLabel(notice, 10, false, QColor(theme::mutedText)));
    m_error = makeLabel(QString(), 10, false, QColor(theme::error));
    m_error->setObjectName(QStringLiteral("bill-error"));
    m_error->setAccessibleName(QStringLiteral("错误信息"));
    column->addWidget(m_error);
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("bill-progress"));
    m_progress->setAccessibleName(QStringLiteral("正在加载账单"));
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    column->addWidget(m_progress);
    column->addWidget(_pageSection());
    column->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new TitleBar(QStringLiteral("bill"), windowTitle(), TitleBar::Back::shown);
    connect(bar, &TitleBar::backRequested, this, &MemberBillPage::backRequested);
    layout->addWidget(bar);
    layout->addWidget(m_scroll, 1);

    connect(m_bill, &MemberBill::statusChanged, this, &MemberBillPage::_showStatus);
    connect(m_bill, &MemberBill::pageChanged, this, &MemberBillPage::_showPage);
    connect(m_previous, &QPushButton::clicked, this, [this] { _load(m_bill->page() - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { _load(m_bill->page() + 1); });
    connect(m_refresh, &QPushButton::clicked, this, [this] { _load(m_bill->page()); });
    _showStatus();
}

void MemberBillPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Showing the widget again after it was hidden does not load a second time, so the reader
    // keeps the page reached before.
    if (!std::exchange(m_started, true))
        _load(0);
}

void MemberBillPage::closeEvent(QCloseEvent *event)
{
    // May emit statusChanged, and _showStatus then runs at once; the child widgets still exist at
    // this point.
    m_bill->dispose();
    QWidget::closeEvent(event);
}

QWidget *MemberBillPage::_pageSection()
{
    m_section = new QWidget;
    m_section->setObjectName(QStringLiteral("bill-page"));
    auto *column = new QVBoxLayout(m_section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_summary = makeLabel(QString(), 12, true, QColor(theme::darkGreen));
    m_summary->setObjectName(QStringLiteral("bill-summary"));
    m_summary->setAccessibleName(QStringLiteral("用量汇总"));
    column->addWidget(m_summary);
    column->addWidget(makeLabel(note, 10, false, QColor(theme::mutedText)));
    m_empty = makeLabel(QStringLiteral("暂无使用记录"), 11, false, QColor(theme::mutedText));
    m_empty->setObjectName(QStringLiteral("bill-empty"));
    column->addWidget(m_empty);
    m_items = new QVBoxLayout;
    m_items->setSpacing(8);
    column->addLayout(m_items);

    auto *row = new QHBoxLayout;
    m_count = makeLabel(QString(), 10, false, QColor(theme::mutedText));
    m_count->setObjectName(QStringLiteral("bill-count"));
    // The count takes all the spare width and so pushes the buttons to the right.
    row->addWidget(m_count, 1);
    m_previous = pageButton(QStringLiteral("上一页"), "bill-previous");
    m_next = pageButton(QStringLiteral("下一页"), "bill-next");
    m_refresh = pageButton(QStringLiteral("刷新"), "bill-refresh");
    for (QPushButton *button : { m_previous, m_next, m_refresh })
        row->addWidget(button);
    column->addLayout(row);
    // Hidden until _showPage runs, so that an empty summary or "暂无使用记录" is not mistaken for a
    // result while nothing has loaded.
    m_section->hide();
    return m_section;
}

void MemberBillPage::_load(int page)
{
    // Runs on by itself; the bill changes nothing once it or this page is gone.
    m_bill->load(page);
}

void MemberBillPage::_showStatus()
{
    const std::optional<QString> &error = m_bill->error();
    // A new load resets the error, so the old text goes as soon as it starts.
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    m_progress->setVisible(m_bill->loading());
    // All three answers are false during a load, so no button can ask for another page until it
    // ends.
    m_previous->setEnabled(m_bill->canGoBack());
    m_next->setEnabled(m_bill->canGoForward());
    m_refresh->setEnabled(m_bill->canRefresh());
}

void MemberBillPage::_showPage()
{
    // Can be read without a check because pageChanged comes only after the data is stored.
    const BillPage &data = *m_bill->data();
    m_summary->setText(amounts("已知估算 ¥", data.summary));
    // Taking an item out of the layout hands it over but leaves its widget a visible child of the
    // section, so both are deleted. Taking index 0 each time works because the rest move up, until
    // null ends the loop.
    while (QLayoutItem *old = m_items->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    for (const BillItem &item : data.items)
        m_items->addWidget(itemCard(item));
    m_empty->setVisible(data.items.empty());
    // Pages count from 0 inside and from 1 on screen: 120 records on page 2 read "共 120 条 · 第 3
    // 页".
    m_count->setText(QStringLiteral("共 %1 条 · 第 %2 页").arg(m_bill->total()).arg(m_bill->page() + 1));
    m_section->show();
    // Without this, a new page would open at the position where the previous one was left.
    m_scroll->verticalScrollBar()->setValue(0);
    // Loading is still set when pageChanged arrives, so the buttons stay disabled here; the
    // statusChanged that follows enables them according to the new page and total.
    _showStatus();
}
