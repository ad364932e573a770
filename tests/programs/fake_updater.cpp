// Stands in for the updater in tests of the hand-off: writes the arguments it was
// started with, one per line ending in "\n" on every system, to "updater-started.txt"
// beside itself, and ends.

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    std::string folder(argv[0]);
    const std::size_t slash = folder.find_last_of("/\\");
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
    std::FILE *file = std::fopen((folder + "/updater-started.txt").c_str(), "wb");
    if (!file)
        return 1;
    for (int index = 1; index < argc; ++index)
        std::fprintf(file, "%s\n", argv[index]);
    std::fclose(file);
    return 0;
}
