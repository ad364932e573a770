#pragma once

#include <QString>

// Protects a secret text for the current user of this computer; the result is
// Base64 text. Failures of the protection step are the state failure
// "Windows凭据保护失败"; text that is not Base64 is a format failure. Safe to call
// from worker threads. The secret never appears in any message.
[[nodiscard]] QString protectSecret(const QString &secret);
[[nodiscard]] QString unprotectSecret(const QString &protectedText);
