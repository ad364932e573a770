/*
 * Looks for the lock's named mutex by opening it, which cannot create one, and closes it again.
 */
#include "tests/support/host_runs.h"

#include <windows.h>

bool HostRuns::holds(const QProcess &, const QString &name) const
{
    const std::wstring mutexName = L"Local\\" + name.toStdWString();
    const HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, mutexName.c_str());
    if (mutex == nullptr)
        return false;
    CloseHandle(mutex);
    return true;
}
