// The add-user command: the only way to make the first account. No password is built in.
#include "accounts.h"
#include "command_line.h"
#include "commands.h"
#include "data_folder.h"
#include "database.h"
#include "service_failure.h"
#include "terminal.h"

#include <iostream>

int runAddUser(const Options &options)
{
    const std::optional<std::string> password = readSecretLine("密码：");
    if (!password) {
        std::cerr << "没有读到密码\n";
        return 1;
    }
    try {
        Database database(openDataFolder(options.dataDir) / databaseFileName);
        Accounts accounts(database, options.tokenLifetime);
        std::cout << accounts.createUser(options.username, options.role, *password) << std::endl;
        return 0;
    } catch (const ServiceFailure &failure) {
        std::cerr << failure.what() << '\n';
        return 1;
    }
}
