#include "tests/support/process_end.h"

#include <windows.h>

// An id that opens no process belongs to none; a process that has ended stays signalled
// while anyone still holds a handle to it.
bool processEnded(qint64 pid)
{
    if (pid <= 0)
        return true;
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (process == nullptr)
        return GetLastError() == ERROR_INVALID_PARAMETER;
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}
