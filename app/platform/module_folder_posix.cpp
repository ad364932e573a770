/*
 * Asks the dynamic linker which loaded file holds this very function and returns that file's
 * folder.
 */
#include "app/platform/module_folder.h"

#include <dlfcn.h>

std::filesystem::path appLibraryFolder()
{
    Dl_info library {};
    if (::dladdr(reinterpret_cast<const void *>(&appLibraryFolder), &library) == 0 || !library.dli_fname)
        return {};
    // The linker may report a relative name, which is resolved against the current directory.
    return std::filesystem::absolute(library.dli_fname).parent_path();
}
