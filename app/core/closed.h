#pragma once

#include <qcoro/qcorotask.h>

class QObject;

// Completes once `object` has been destroyed. The waiting coroutine resumes from
// the event loop, never inside the destruction, so a guard it checks afterwards
// already tells whether its owner went away too.
QCoro::Task<> untilDestroyed(QObject *object);
