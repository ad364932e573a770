#pragma once

#include <QByteArray>
#include <QPointF>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The ball's top-left corner kept across runs, as {"x": …, "y": …} in logical pixels.
inline constexpr char16_t floatingPositionFileName[] = u"floating-window.json";

// The corner in the file's text; none when `x` or `y` is beyond the range of a
// double (not finite), which is ignored rather than reported. Text that is not a
// JSON object with numbers `x` and `y`, such a number or not, is a failure.
[[nodiscard]] std::optional<QPointF> parseFloatingPosition(const QByteArray &text);

// The corner saved in the file at `path`; none when there is no file.
QCoro::Task<std::optional<QPointF>> loadFloatingPosition(QString path);

// Replaces the file durably (writeFileDurably: private to this user, whole or not at all).
QCoro::Task<> saveFloatingPosition(QString path, QPointF position);
