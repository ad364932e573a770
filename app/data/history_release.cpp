/*
 * Frees a history's turns in a task of the global thread pool, or, once the atomic flag is set,
 * moves them into a list that is never freed.
 */
#include "app/data/history_release.h"

#include <QMutex>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <utility>

namespace {

std::atomic<bool> keeping = false;

// Still reachable at the end, so leak checkers do not count what is kept here.
void keepUntilTheEnd(std::vector<StudyTurn> turns)
{
    static QMutex guard;
    static auto *kept = new std::vector<std::vector<StudyTurn>>();
    const QMutexLocker locked(&guard);
    kept->push_back(std::move(turns));
}

} // namespace

void releaseHistory(std::vector<StudyTurn> &&turns)
{
    if (turns.empty())
        return;
    if (keeping) {
        keepUntilTheEnd(std::move(turns));
        return;
    }
    // Copying the task copies only this pointer, not the turns.
    auto released = std::make_shared<std::vector<StudyTurn>>(std::move(turns));
    QThreadPool::globalInstance()->start([released = std::move(released)]() mutable { released.reset(); });
}

// The flag is never cleared again.
void keepReleasedHistories()
{
    keeping = true;
}
