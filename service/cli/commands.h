#pragma once

struct Options;

// The commands of the program; each returns the process exit code.
[[nodiscard]] int runServer(const Options &options);
[[nodiscard]] int runAddUser(const Options &options);
[[nodiscard]] int runSetPassword(const Options &options);
[[nodiscard]] int runPublishRelease(const Options &options);
