/*
 * Builds the paths of the release folder and tests the texts that go into them. The path functions
 * join their arguments unchecked, so a version or name taken from a request must pass isVersion
 * and isPackageName first.
 */
#include "service/releases/releases.h"

#include <regex>

namespace releases {

std::filesystem::path folder(const std::filesystem::path &dataDir)
{
    return dataDir / "releases";
}

std::filesystem::path manifestFile(const std::filesystem::path &releasesFolder)
{
    return releasesFolder / "latest.json";
}

std::filesystem::path packageFile(
    const std::filesystem::path &releasesFolder, const std::string &version, const std::string &name)
{
    return releasesFolder / version / name;
}

bool isVersion(const std::string &text)
{
    // The whole text must match: "1.10.0" passes, "1.2" and "01.2.3" do not.
    static const std::regex pattern(R"((0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*))");
    return text.size() <= 30 && std::regex_match(text, pattern);
}

bool isPackageName(const std::string &name)
{
    // No slash or backslash can match, so the name stays one path component.
    static const std::regex pattern(R"([A-Za-z0-9.-]+\.exe)");
    return name.size() <= longestPackageName && std::regex_match(name, pattern);
}

} // namespace releases
