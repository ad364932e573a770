/*
 * Covers the area with a dimmed widget and moves the page's sidebar into it while open. close()
 * undoes what open() did to the sidebar's parent, height and place in the layout. An event filter
 * on the area keeps cover and sidebar at its size. Esc and a press beside the sidebar both lead to
 * close().
 */
#include "app/teaching/study_page/history_drawer.h"

#include "app/teaching/study_page/history_sidebar.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>

HistoryDrawer::HistoryDrawer(HistorySidebar &sidebar, QWidget &area)
    : QWidget(&area)
    , m_sidebar(sidebar)
    , m_area(area)
    , m_areaLayout(qobject_cast<QBoxLayout *>(area.layout()))
{
    setObjectName(QStringLiteral("history-drawer"));
    setAccessibleName(QStringLiteral("学习足迹"));
    setVisible(false);
    m_area.installEventFilter(this);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Esc works only while the focus is in the drawer or its children, which is why open() moves
    // the focus inside.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &HistoryDrawer::close);
}

void HistoryDrawer::open()
{
    if (isOpen())
        return;
    m_areaLayout->removeWidget(&m_sidebar);
    m_sidebar.setParent(this);
    m_sidebar.move(0, 0);
    m_sidebar.setFixedHeight(m_area.height());
    // setParent() hides a widget, so the sidebar has to be shown again.
    m_sidebar.show();
    setGeometry(m_area.rect());
    // Must come before the focus is chosen: the list's isVisible() is false while a parent is
    // hidden.
    show();
    raise();
    // The list when there is one; the search field is always there.
    QWidget *first = m_sidebar.list()->isVisible() ? static_cast<QWidget *>(m_sidebar.list())
                                                   : static_cast<QWidget *>(m_sidebar.searchField());
    first->setFocus(Qt::PopupFocusReason);
}

void HistoryDrawer::close()
{
    if (!isOpen())
        return;
    hide();
    m_sidebar.hide();
    m_sidebar.setParent(&m_area);
    // setFixedHeight() set both limits; both are lifted so the layout can stretch the sidebar
    // again.
    m_sidebar.setMinimumHeight(0);
    m_sidebar.setMaximumHeight(QWIDGETSIZE_MAX);
    m_areaLayout->insertWidget(0, &m_sidebar);
    // Emitted last, when the sidebar is already back in the area's layout, still hidden.
    Q_EMIT closed();
}

bool HistoryDrawer::eventFilter(QObject *watched, QEvent *event)
{
    // While closed a resize needs no work, as open() takes the area's current size.
    if (watched == &m_area && event->type() == QEvent::Resize && isOpen()) {
        setGeometry(m_area.rect());
        m_sidebar.setFixedHeight(m_area.height());
    }
    return QWidget::eventFilter(watched, event);
}

void HistoryDrawer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 90));
}

// The dimmed page is the way back; the drawer itself takes its own clicks.
void HistoryDrawer::mousePressEvent(QMouseEvent *event)
{
    if (!m_sidebar.geometry().contains(event->position().toPoint()))
        close();
}
