#pragma once

#include <QString>

// Where the build put the programs that tests start.
namespace testPaths {

[[nodiscard]] inline QString program(const QString &name)
{
    return QStringLiteral(PALMCRAFT_TEST_PROGRAM_DIR "/") + name;
}
[[nodiscard]] inline QString tlsDirectory() { return QStringLiteral(PALMCRAFT_TLS_DIR); }
[[nodiscard]] inline QString serviceProgram() { return QStringLiteral(PALMCRAFT_SERVICE_PROGRAM); }
[[nodiscard]] inline QString toolProgram() { return QStringLiteral(PALMCRAFT_TOOL_PROGRAM); }
[[nodiscard]] inline QString hostProgram() { return QStringLiteral(PALMCRAFT_HOST_PROGRAM); }

} // namespace testPaths
