/*
 * Shows a wrapped label as a direct child of the anchor's window, found again by its object name.
 */
#include "app/ui/message_bar.h"

#include "app/ui/theme.h"

#include <QLabel>
#include <QTimer>

void showMessageBar(QWidget *anchor, const QString &text, std::chrono::milliseconds duration)
{
    QWidget *window = anchor->window();
    const QString key = QStringLiteral("message-bar");
    // Deleting the old bar also ends its timer, whose context it is; with none showing, this
    // deletes null, which does nothing.
    delete window->findChild<QLabel *>(key, Qt::FindDirectChildrenOnly);
    auto *bar = new QLabel(text, window);
    bar->setObjectName(key);
    bar->setAccessibleName(text);
    bar->setWordWrap(true);
    bar->setTextFormat(Qt::PlainText);
    theme::setSheet(*bar,
        QStringLiteral("QLabel#message-bar { color: white; background: %1; border-radius: 8px;"
                       " padding: 12px 18px; }")
            .arg(theme::darkGreen.name()));
    const int width = qMin(560, window->width() - 48);
    // A window 400 wide gives 352; one 220 wide gives 172, raised to 200.
    bar->setFixedWidth(qMax(width, 200));
    bar->adjustSize();
    bar->move((window->width() - bar->width()) / 2, window->height() - bar->height() - 48);
    bar->show();
    bar->raise();
    QTimer::singleShot(duration, bar, &QObject::deleteLater);
}
