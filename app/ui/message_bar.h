#pragma once

#include <QString>

#include <chrono>

class QWidget;

// Shows `text` in a bar at the bottom of the window of `anchor` for `duration`. The bar
// belongs to the window, so it stays when the page that showed it goes away; a new
// bar replaces the one showing.
void showMessageBar(QWidget *anchor, const QString &text, std::chrono::milliseconds duration);
