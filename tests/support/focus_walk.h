#pragma once

#include <QApplication>
#include <QStringList>
#include <QTest>
#include <QWidget>

// Presses Tab (or `key`) `count` times where the focus is, as a keyboard user would,
// and names the control that has the focus after each press: its key, or its
// accessible name where it has no key.
inline QStringList focusWalk(int count, Qt::Key key = Qt::Key_Tab)
{
    QStringList names;
    for (int press = 0; press < count; ++press) {
        QWidget *focused = QApplication::focusWidget();
        if (!focused)
            break;
        QTest::keyClick(focused, key);
        focused = QApplication::focusWidget();
        if (!focused)
            names.append(QStringLiteral("(none)"));
        else
            names.append(focused->objectName().isEmpty() ? focused->accessibleName() : focused->objectName());
    }
    return names;
}
