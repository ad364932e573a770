/*
 * Finds the loaded module that contains this function's own address and returns the folder of its
 * file.
 */
#include "app/platform/module_folder.h"

#include <windows.h>

std::filesystem::path appLibraryFolder()
{
    HMODULE library = nullptr;
    // The reference count stays unchanged, so no FreeLibrary is owed.
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&appLibraryFolder), &library))
        return {};
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(library, path, MAX_PATH);
    // A length equal to the buffer size means the path was cut short, so it counts as unknown.
    if (length == 0 || length == MAX_PATH)
        return {};
    return std::filesystem::path(std::wstring(path, length)).parent_path();
}
