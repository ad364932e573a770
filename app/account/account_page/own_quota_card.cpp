/*
 * Builds a framed card with a heading, one line of text for the day, one for the month, and a
 * fixed note. It starts hidden with both lines empty, and each setQuota call either hides it or
 * shows it and rewrites the text and colour of both lines. No copy of the quota is kept, so the
 * labels are the only state.
 */
#include "app/account/account_page/own_quota_card.h"

#include "app/ui/theme.h"
#include "app/ui/view_parts.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// The label is made without a parent; adding it to the card's layout gives it one.
QLabel *line(const char *key, const QString &name)
{
    QLabel *label = makeLabel(QString(), 11, false, QColor(theme::darkGreen));
    label->setObjectName(QString::fromLatin1(key));
    label->setAccessibleName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

OwnQuotaCard::OwnQuotaCard(QWidget *parent)
    : QFrame(parent)
    , m_day(line("own-quota-day", QStringLiteral("今日额度")))
    , m_month(line("own-quota-month", QStringLiteral("本月额度")))
{
    setObjectName(QStringLiteral("own-quota"));
    setAccessibleName(QStringLiteral("我的使用额度"));
    // The rule names the object because QLabel is a QFrame too: a plain QFrame rule would also
    // draw a border round the labels inside.
    theme::setSheet(*this,
        QStringLiteral("QFrame#own-quota { background: white; border: 1px solid %1;"
                       " border-radius: 12px; }")
            .arg(theme::outline.name()));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(4);
    column->addWidget(makeLabel(QStringLiteral("我的使用额度"), 12, true, QColor(theme::darkGreen)));
    column->addWidget(m_day);
    column->addWidget(m_month);
    column->addWidget(
        makeLabel(QStringLiteral(
                      "按北京时间计算，含正在进行的提问预占的额度；用完后需等下一天或下个月，或联系管理员。"),
            10, false, QColor(theme::mutedText)));
    setVisible(false);
}

void OwnQuotaCard::setQuota(const std::optional<OwnQuota> &quota)
{
    setVisible(quota.has_value());
    if (!quota)
        return;
    const auto show = [](QLabel *label, const QuotaUse &use, bool day) {
        label->setText(quota::usageLine(use, day));
        // Running low reads in the error colour, as the notice before a question does.
        QPalette colours = label->palette();
        // Both cases set a colour, so a line that was low turns green again once new figures allow
        // it.
        colours.setColor(
            QPalette::WindowText, QColor(quota::runningLow(use) ? theme::error : theme::darkGreen));
        label->setPalette(colours);
    };
    show(m_day, quota->day, true);
    show(m_month, quota->month, false);
}
