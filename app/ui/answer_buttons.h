#pragma once

#include <QIcon>

class QPushButton;

// The three button looks of the answer views; each carries its text as accessible name.
[[nodiscard]] QPushButton *filledButton(const QString &text, const QIcon &icon = QIcon());
[[nodiscard]] QPushButton *outlinedButton(const QString &text, const QIcon &icon = QIcon());
[[nodiscard]] QPushButton *textButton(const QString &text, const QIcon &icon = QIcon());
