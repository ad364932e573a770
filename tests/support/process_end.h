#pragma once

#include <QtGlobal>

// Whether the process `pid` has ended (or never was: 0 and below), looked at without
// waiting and without being its parent.
[[nodiscard]] bool processEnded(qint64 pid);
