#pragma once

#include <string>
#include <vector>

// The program's command-line arguments without the program path, in UTF-8.
// Elsewhere they are argv as received; Windows reads the process's own UTF-16
// command line instead (argv there is in the ANSI code page) and turns an
// argument that is not valid UTF-16 into an empty one.
[[nodiscard]] std::vector<std::string> processArguments(int argc, char **argv);
