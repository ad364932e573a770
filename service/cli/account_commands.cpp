// The account commands of the service's keeper: add-user is the only way to make the
// first account (no password is built in); set-password restores access for someone who
// forgot theirs, the administrator included. Both read the password from standard input.
#include "service/accounts/accounts.h"
#include "service/cli/command_line.h"
#include "service/cli/commands.h"
#include "service/cli/terminal.h"
#include "service/core/clock.h"
#include "service/core/service_failure.h"
#include "service/store/data_folder.h"
#include "service/store/database.h"

#include <functional>
#include <iostream>

namespace {

int withPassword(const Options &options, const char *prompt,
    const std::function<void(Accounts &, const std::string &)> &change)
{
    const std::optional<std::string> password = readSecretLine(prompt);
    if (!password) {
        std::cerr << "没有读到密码\n";
        return 1;
    }
    try {
        Database database(openDataFolder(options.dataDir) / databaseFileName);
        const Clock clock;
        Accounts accounts(database, clock, options.tokenLifetime);
        change(accounts, *password);
        return 0;
    } catch (const ServiceFailure &failure) {
        std::cerr << failure.what() << '\n';
        return 1;
    }
}

} // namespace

int runAddUser(const Options &options)
{
    return withPassword(options, "密码：", [&](Accounts &accounts, const std::string &password) {
        std::cout << accounts.createUser(options.username, options.role, password) << std::endl;
    });
}

int runSetPassword(const Options &options)
{
    return withPassword(options, "新密码：", [&](Accounts &accounts, const std::string &password) {
        accounts.setPassword(options.username, password);
    });
}
