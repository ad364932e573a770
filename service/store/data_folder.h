#pragma once

#include <filesystem>

inline constexpr const char *databaseFileName = "service.sqlite3";

// Creates the data folder (owner only) when it is missing and returns it.
[[nodiscard]] std::filesystem::path openDataFolder(const std::filesystem::path &folder);
