// palmcraft-local-service: the local teaching service. See usageText() for the command line.
#include "service/cli/command_line.h"
#include "service/cli/commands.h"
#include "service/core/crypto.h"

#include <iostream>

int main(int argc, char **argv)
{
    Options options;
    try {
        options = parseCommandLine(argc, argv);
    } catch (const UsageError &error) {
        std::cerr << error.what() << "\n\n" << usageText();
        // A mistake in the command line exits with 2; a failure to start or run exits with 1.
        return 2;
    }
    if (options.command == Options::Command::Help) {
        std::cout << usageText();
        return 0;
    }
    // libsodium must be initialised before its other functions are used, so this precedes every
    // command that does work; help has already returned.
    if (!crypto::start()) {
        std::cerr << "libsodium cannot start\n";
        return 1;
    }
    try {
        switch (options.command) {
        case Options::Command::AddUser:
            return runAddUser(options);
        case Options::Command::SetPassword:
            return runSetPassword(options);
        case Options::Command::PublishRelease:
            return runPublishRelease(options);
        // Help returned above, so what remains besides the three cases runs the server.
        default:
            return runServer(options);
        }
    } catch (const std::exception &failure) {
        std::cerr << failure.what() << '\n';
        return 1;
    }
}
