#pragma once

#include <QByteArray>
#include <QPointF>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The ball's top-left corner kept across runs, as {"x": …, "y": …} in logical pixels.
inline constexpr char16_t floatingPositionFileName[] = u"floating-window.json";

// The corner in the file's text; none when a number is not finite (beyond the
// range of a double), which is ignored rather than reported. Text that is not a JSON object with numbers
// `x` and `y` is a failure.
[[nodiscard]] std::optional<QPointF> parseFloatingPosition(const QByteArray &text);

// The corner saved in the file at `path`; none when there is no file.
QCoro::Task<std::optional<QPointF>> loadFloatingPosition(QString path);

// Writes the file whole in place and flushes it, creating its folder with its parents.
QCoro::Task<> saveFloatingPosition(QString path, QPointF position);
