/*
 * Lays out a push button as a row: an optional icon, then a column that takes the remaining width.
 * Content joins the column through addContent, and the size hints are read from the layout, so the
 * card grows with what is added.
 */
#include "app/ui/tap_card.h"
#include "app/ui/line_icon.h"
#include "app/ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

TapCard::TapCard(const QIcon &icon, QWidget *parent)
    : QPushButton(parent)
    , m_column(new QVBoxLayout)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    theme::setSheet(*this,
        QStringLiteral("TapCard { background: white; border: 1px solid #B9C8C2; border-radius: 14px; }"
                       "TapCard:hover { border-color: #28776B; }"
                       "TapCard:pressed { background: #E8F2EC; }"
                       "TapCard:disabled { background: #F2F4F1; border-color: #DCE3E0; }"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    if (!icon.isNull()) {
        auto *picture = new QLabel;
        showIconPicture(*picture, icon, QSize(24, 24));
        // A child label would otherwise be the widget under the pointer, in place of the button.
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(picture, 0, Qt::AlignTop);
    }
    m_column->setSpacing(4);
    // Content sits at the top when the card is stretched to the height of its neighbours.
    m_column->addStretch(1);
    row->addLayout(m_column, 1);
}

void TapCard::addContent(QWidget *content)
{
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The stretch stays last: with two labels present the count is 3, so the next goes in at 2.
    m_column->insertWidget(m_column->count() - 1, content);
}

// QPushButton's own hint measures its text and icon, not a layout set on it.
QSize TapCard::sizeHint() const
{
    return layout()->totalSizeHint();
}

QSize TapCard::minimumSizeHint() const
{
    return layout()->totalMinimumSize();
}
