#pragma once

#include <filesystem>

// The folder of the app library itself: the modules it loads on first use lie beside it,
// wherever the program was installed or built. Empty when the system cannot tell.
[[nodiscard]] std::filesystem::path appLibraryFolder();
