// palmcraft-tool: asks the cloud teaching service one question from the command
// line, reads an answer aloud into a file, or recognises a recording; signed in as
// the login form does. The password comes from standard input. It also checks and
// signs release manifests.

#include "tools/tool_commands.h"
#include "tools/tool_options.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

namespace {

constexpr int usageError = 2;
constexpr int failed = 1;

// One line as typed, without its line end; nothing at all reads as empty.
QString readPassword()
{
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const std::optional<ToolOptions> options = parseToolOptions(application.arguments());
    if (!options) {
        std::fputs(toolUsage, stderr);
        return usageError;
    }
    const QString password = options->signsIn() ? readPassword() : QString();

    int exitCode = failed;
    QTimer::singleShot(0, &application, [&] {
        QCoro::connect(runTool(*options, password), &application, [&](int code) {
            exitCode = code;
            QCoreApplication::quit();
        });
    });
    application.exec();
    return exitCode;
}
