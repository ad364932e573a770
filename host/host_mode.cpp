#include "host/host_mode.h"

#include "app/entry/main.h"
#include "app/platform/process_arguments.h"

QStringList hostArguments(int argc, char **argv)
{
    QStringList arguments;
    for (const std::string &argument : processArguments(argc, argv))
        arguments.append(QString::fromStdString(argument));
    return arguments;
}

// The app decides the mode by the same rule, so both always agree.
std::string instanceLockName(const QStringList &arguments)
{
    return chooseStartMode(arguments).kind == StartMode::Kind::MicrophoneSetup ? "PalmCraftMicrophoneSetup"
                                                                               : "PalmCraftRunning";
}
