#pragma once

#include <QString>

// The id of an installation attempt: milliseconds since 1970, "-", a number. It names
// the attempt's folder under "updates", so every reader takes exactly this form.
[[nodiscard]] bool isAttemptId(const QString &id);

// A new attempt id: the current milliseconds since 1970, "-", a secure random number below 2^30.
[[nodiscard]] QString newAttemptId();
