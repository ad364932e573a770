#pragma once

#include <QString>

// Where the build put the programs that tests start. The places are compiled
// into one generated file of the support library, so that the rest of the
// tests compile the same in every build folder.
namespace testPaths {

// The file of the program `name` in `folder`, with ".exe" on Windows.
[[nodiscard]] QString programFile(const QString &folder, const QString &name);
// The test program's file.
[[nodiscard]] QString program(const QString &name);
// The local service's certificate authority and server certificate.
[[nodiscard]] QString tlsDirectory();
// The local service is a Linux program: a Windows build runs the Linux build's, named by its
// Unix path (empty when no Linux build was named).
[[nodiscard]] QString serviceProgram();
[[nodiscard]] QString toolProgram();
[[nodiscard]] QString hostProgram();
// palmcraft-setup-<version>.exe of the Windows build; empty elsewhere.
[[nodiscard]] QString installerProgram();
// The devices of a private PulseAudio server, a pulseaudio script (support/private_pulse.pa).
[[nodiscard]] QString pulseScript();
// The LD_PRELOAD library that logs a program's fsync and rename calls (tests/preload);
// empty on Windows.
[[nodiscard]] QString syncRecorderLibrary();

} // namespace testPaths
