#pragma once

#include "tools/tool_options.h"

#include <qcoro/qcorotask.h>

// Runs the command, signed in as the login form does where it uses the cloud service:
// 0 when it is done, 1 when it failed, with the failure's text on standard error.
QCoro::Task<int> runTool(ToolOptions options, QString password);
