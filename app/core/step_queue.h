#pragma once

#include "app/core/one_shot.h"

#include <qcoro/qcorotask.h>

#include <functional>

// Runs the steps given to one queue one at a time, in the order of the calls.
// A failed step does not stop the next one; only its own caller sees the failure.
// Steps already queued finish even when the queue itself is destroyed: each step
// keeps what it waits for, and a step must not refer to the queue's owner.
class StepQueue final {
public:
    using Step = std::function<QCoro::Task<>()>;

    StepQueue();

    // Starts `step` once every step queued before it has finished.
    QCoro::Task<> run(Step step);
    // Completes once every step queued so far has finished, failed or not.
    QCoro::Task<> idle();

private:
    // The end of the last step queued. The next step starts within that end, so a
    // queue needs no event loop and keeps the order of its callers.
    OneShot<> m_tail { Resume::atOnce };
};
