#pragma once

#include "app/core/app_export.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QSpinBox;

// The row under a textbook page's title bar: previous and next page, "第 N 页 / 共 M
// 页" with a field to go to a page, and the zoom steps. It only reports what was
// asked; the viewer moves the pages and tells it where they are.
class APP_EXPORT BookControls final : public QWidget {
    Q_OBJECT
public:
    explicit BookControls(QWidget *parent = nullptr);

    // `page` counts from 1.
    void setPage(int page, int count);
    // The scale shown, 1 for the printed size; `canZoomIn` / `canZoomOut` at the limits.
    void setZoom(qreal scale, bool canZoomIn, bool canZoomOut);

Q_SIGNALS:
    void previousRequested();
    void nextRequested();
    // From the field, counting from 1; on Enter or when it loses the focus, not per digit.
    void pageRequested(int page);
    void zoomInRequested();
    void zoomOutRequested();
    void fitWidthRequested();

private:
    QPushButton *m_previous;
    QPushButton *m_next;
    QLabel *m_where;
    QSpinBox *m_goTo;
    QPushButton *m_zoomOut;
    QLabel *m_zoom;
    QPushButton *m_zoomIn;
    QPushButton *m_fitWidth;
};

// "第 3 页 / 共 328 页".
[[nodiscard]] QString pageText(int page, int count);
