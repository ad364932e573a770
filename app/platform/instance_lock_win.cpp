#include "app/platform/instance_lock.h"

#include <windows.h>

struct InstanceLock::Held {
    HANDLE mutex;
    ~Held() { CloseHandle(mutex); }
};

InstanceLock::InstanceLock(const std::string &name)
{
    const std::wstring mutexName = L"Local\\" + std::wstring(name.begin(), name.end());
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, mutexName.c_str());
    if (!mutex)
        return;
    // The handle opens the other process's mutex; holding it on would keep
    // that mutex alive after the other process ends.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return;
    }
    m_held = std::make_unique<Held>(mutex);
}

InstanceLock::~InstanceLock() = default;
