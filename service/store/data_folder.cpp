/*
 * Creates a missing folder and sets its permissions, leaving those of an existing one unchanged.
 */
#include "service/store/data_folder.h"

std::filesystem::path openDataFolder(const std::filesystem::path &folder)
{
    if (std::filesystem::create_directories(folder))
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    return folder;
}
