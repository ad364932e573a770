// The set-password command: how the service's keeper restores access for someone who forgot
// their password, the administrator included.
#include "accounts.h"
#include "command_line.h"
#include "commands.h"
#include "data_folder.h"
#include "database.h"
#include "service_failure.h"
#include "terminal.h"

#include <iostream>

int runSetPassword(const Options &options)
{
    const std::optional<std::string> password = readSecretLine("新密码：");
    if (!password) {
        std::cerr << "没有读到密码\n";
        return 1;
    }
    try {
        Database database(openDataFolder(options.dataDir) / databaseFileName);
        Accounts accounts(database, options.tokenLifetime);
        accounts.setPassword(options.username, *password);
        return 0;
    } catch (const ServiceFailure &failure) {
        std::cerr << failure.what() << '\n';
        return 1;
    }
}
