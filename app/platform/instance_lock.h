#pragma once

#include <memory>
#include <string>

// Keeps a kind of process to one running copy per user session. The lock is
// held until the object goes away, and the system drops it when the process
// ends in any way, so a crash leaves nothing behind.
class InstanceLock final {
public:
    // Takes the lock called `name` (plain letters, e.g. "PalmCraftRunning")
    // without waiting; held() tells whether that worked. Windows: the mutex
    // "Local\<name>"; elsewhere: a file lock in the user's runtime folder.
    explicit InstanceLock(const std::string &name);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // False when another process holds the lock or it could not be taken.
    [[nodiscard]] bool held() const { return m_held != nullptr; }

private:
    struct Held;
    std::unique_ptr<Held> m_held;
};
