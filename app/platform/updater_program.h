#pragma once

// File name of the updater program that the installer puts into the installation folder.
[[nodiscard]] const char *updaterFileName();
