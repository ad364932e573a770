#include "app/platform/process_console.h"

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>
#include <objbase.h>

namespace {

void reopenOnConsole(std::FILE *stream)
{
    if (!std::freopen("CONOUT$", "w", stream))
        _dup2(_fileno(stdout), _fileno(stream));
}

} // namespace

void attachParentConsole()
{
    // A GUI program gets no console of its own; a redirected output is kept
    // because only a console made here is routed to.
    if (AttachConsole(ATTACH_PARENT_PROCESS) || !IsDebuggerPresent() || !AllocConsole())
        return;
    reopenOnConsole(stdout);
    reopenOnConsole(stderr);
    std::cout.clear();
    std::cerr.clear();
    std::ios::sync_with_stdio(true);
}

ComApartment::ComApartment()
    : m_initialized(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
{
}

ComApartment::~ComApartment()
{
    if (m_initialized)
        CoUninitialize();
}
