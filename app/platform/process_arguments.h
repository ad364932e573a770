#pragma once

#include <string>
#include <vector>

// The program's command-line arguments without the program path, in UTF-8; an
// argument that cannot be held as UTF-8 becomes empty. Elsewhere they are argv as
// received, checked as UTF-8; Windows reads the process's own UTF-16 command line
// instead (argv there is in the ANSI code page) and converts it.
[[nodiscard]] std::vector<std::string> processArguments(int argc, char **argv);
