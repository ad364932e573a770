#pragma once

#include <functional>

class QWidget;

// Calls `then` once on the event loop after `widget` has painted its first frame, so that
// work the frame does not need starts behind it. Never called when the widget goes first.
void afterFirstPaint(QWidget &widget, std::function<void()> then);
