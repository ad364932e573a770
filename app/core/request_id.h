#pragma once

#include <QString>

// A fresh identifier for one teaching or speech request, in the UUID version-4 form,
// from the secure random source: the service uses it to meter each request once.
[[nodiscard]] QString newRequestId();
