#pragma once

#include <QColor>
#include <QIcon>

// The line icons of the account screens.
enum class AccountIcon { eye, eyeOff };

[[nodiscard]] QIcon accountIcon(AccountIcon which, const QColor &colour);
