#include "app/ui/after_first_paint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

// Lives with the widget. The first paint event inside its window queues the call, which runs
// once the frame has been painted and flushed; the application's filter sees the children's
// events too, since children that fill the window leave the window itself nothing to paint.
class FirstPaintWatch final : public QObject {
public:
    FirstPaintWatch(QWidget &widget, std::function<void()> then)
        : QObject(&widget)
        , m_then(std::move(then))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == static_cast<QWidget *>(parent())->window()) {
            QCoreApplication::instance()->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                m_then();
                deleteLater();
            });
        }
        return false;
    }

private:
    std::function<void()> m_then;
};

} // namespace

void afterFirstPaint(QWidget &widget, std::function<void()> then)
{
    new FirstPaintWatch(widget, std::move(then));
}
