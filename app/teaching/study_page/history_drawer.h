#pragma once

#include "app/core/app_export.h"

#include <QWidget>

class HistorySidebar;
class QBoxLayout;

// In a window too narrow for the sidebar: the history slides over the answer
// area from the left, over a dimmed page. It borrows the page's one sidebar (its
// list, search and selection stay as they are) and puts it back when it closes:
// by Esc, a tap on the dimmed page, or when the page closes it (a turn chosen,
// a new topic, a window wide enough for the sidebar).
class APP_EXPORT HistoryDrawer final : public QWidget {
    Q_OBJECT
public:
    // `sidebar` sits first in `area`'s box layout; the drawer covers `area`.
    HistoryDrawer(HistorySidebar &sidebar, QWidget &area);

    [[nodiscard]] bool isOpen() const { return isVisible(); }
    void open();
    void close();

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    HistorySidebar &m_sidebar;
    QWidget &m_area;
    QBoxLayout *m_areaLayout;
};
