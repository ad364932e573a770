#pragma once

#include "tools/tool_options.h"

#include <qcoro/qcorotask.h>

// Signs in as the login form does and runs the command: 0 when it is done, 1 when
// it failed, with the failure's text on standard error.
QCoro::Task<int> runTool(ToolOptions options, QString password);
