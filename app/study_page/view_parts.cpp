/*
 * Builds wrapping labels and a scroll area with a centred column of limited width. The scroll area
 * holds a page, the page centres a content widget, and m_column is the layout inside that widget.
 */
#include "app/study_page/view_parts.h"

#include <QLabel>
#include <QVBoxLayout>

QLabel *makeLabel(const QString &text, int pointSize, bool bold, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setBold(bold);
    label->setFont(font);
    label->setWordWrap(true);
    // Keeps Qt from guessing at rich text, so markup in the text shows as typed.
    label->setTextFormat(Qt::PlainText);
    // An invalid colour leaves the label with the palette it inherits.
    if (colour.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
    }
    return label;
}

CenteredScroll::CenteredScroll(int maxWidth, QWidget *parent)
    : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // The page is resized with the viewport, so content wraps to the width instead of scrolling
    // sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(24, 24, 24, 24);

    // Expanding up to the maximum and centred: full width on narrow pages, a
    // readable measure on wide ones.
    auto *content = new QWidget;
    content->setMaximumWidth(maxWidth);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(content, 0, Qt::AlignHCenter | Qt::AlignTop);

    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(14);

    // Called once the page has its layout, as QScrollArea requires; the scroll area owns the page
    // from here.
    setWidget(page);
    viewport()->setAutoFillBackground(false);
}
