#pragma once

#include <functional>

class QObject;

// Calls `ended` once, on the thread of `context`, when this process's standard input
// reaches its end or fails; what arrives on it is read and thrown away. A process
// started with a pipe learns this way that its starter closed the pipe or died.
// Nothing is called once `context` is gone.
void watchStandardInputEnd(QObject *context, std::function<void()> ended);
