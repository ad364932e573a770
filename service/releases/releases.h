#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

// The releases that the service offers to the app's in-app update, kept in the data folder:
// releases/latest.json (the signed manifest of the newest release) and
// releases/<version>/<package file> (each release's installer).
namespace releases {

// Address paths, as the app asks for them.
inline constexpr const char *manifestPath
    = "/orbitine/updates/windows/apps/palm-craft/windows-x64/latest.json";
// Matches a package address; group 1 is the version, group 2 the file name.
inline constexpr const char *packagePattern
    = R"(/orbitine/updates/windows/apps/palm-craft/((?:0|[1-9][0-9]*)\.(?:0|[1-9][0-9]*)\.(?:0|[1-9][0-9]*))/windows-x64/([A-Za-z0-9.-]+\.exe))";

[[nodiscard]] std::filesystem::path folder(const std::filesystem::path &dataDir);
[[nodiscard]] std::filesystem::path manifestFile(const std::filesystem::path &releasesFolder);
[[nodiscard]] std::filesystem::path packageFile(
    const std::filesystem::path &releasesFolder, const std::string &version, const std::string &name);

// Whether the text is three plain decimal numbers joined by points.
[[nodiscard]] bool isVersion(const std::string &text);
// Well within the 255 bytes of one name on disk, with the suffix of a file being written.
inline constexpr std::size_t longestPackageName = 200;
// Whether the file name may stand at the end of a package address (at most longestPackageName
// characters).
[[nodiscard]] bool isPackageName(const std::string &name);

} // namespace releases
