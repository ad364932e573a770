/*
 * Turns the program's arguments into an Options value, or throws UsageError with a message for the
 * user. The first word picks the command, with serving as the default, and the rest is read as
 * pairs of option and value, each accepted only for the command it belongs to. Requirements that
 * span several options are tested after the last pair, and the data folder is filled in at the
 * very end.
 */
#include "service/cli/command_line.h"

#include <charconv>
#include <cstdlib>
#include <span>
#include <string_view>

namespace {

// ${XDG_DATA_HOME:-$HOME/.local/share}/palmcraft-local-service
std::filesystem::path defaultDataDir()
{
    // A variable that is set but empty is treated as unset; otherwise the folder would become a
    // path relative to the working directory.
    const char *dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome)
        return std::filesystem::path(dataHome) / "palmcraft-local-service";
    const char *home = std::getenv("HOME");
    if (!home || !*home)
        throw UsageError("neither XDG_DATA_HOME nor HOME is set; pass --data-dir");
    return std::filesystem::path(home) / ".local/share/palmcraft-local-service";
}

long long number(std::string_view option, std::string_view value, long long lowest, long long highest)
{
    // Parsing must consume the whole value: "80x" yields 80 but stops at the x and is refused.
    // Empty text, a leading space or plus sign, and numbers too large for long long fail as well.
    // Both bounds are inclusive.
    long long result = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), result);
    if (error != std::errc() || end != value.data() + value.size() || result < lowest || result > highest)
        throw UsageError(std::string(option) + " needs a whole number from " + std::to_string(lowest) + " to "
            + std::to_string(highest));
    return result;
}

bool onOrOff(std::string_view option, std::string_view value)
{
    // The match is exact, so "On", "true" and "1" are refused rather than read as off.
    if (value != "on" && value != "off")
        throw UsageError(std::string(option) + " needs on or off");
    return value == "on";
}

} // namespace

Options parseCommandLine(int argc, const char *const *argv)
{
    Options options;
    // Set before parsing, so that --cert and --key replace them.
    options.certificateFile = PALMCRAFT_SERVICE_CERT;
    options.keyFile = PALMCRAFT_SERVICE_KEY;
    // Skips the program name; an argc of 0 gives an empty span instead of a negative length.
    const std::span<const char *const> arguments(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
    auto next = arguments.begin();
    // The word "serve" is optional. When the first argument is an option, no branch here matches
    // and the loop below starts with it, still serving.
    if (next != arguments.end() && std::string_view(*next) == "serve") {
        ++next;
    } else if (next != arguments.end()
        && (std::string_view(*next) == "add-user" || std::string_view(*next) == "set-password")) {
        const std::string command = *next;
        options.command = command == "add-user" ? Options::Command::AddUser : Options::Command::SetPassword;
        // Steps past the command word before looking. A word starting with "--" is not taken as
        // the name, so "add-user --role admin" reports the missing name instead of creating a user
        // called "--role".
        if (++next == arguments.end() || std::string_view(*next).starts_with("--"))
            throw UsageError(command + " needs a user name");
        // Leaves the iterator on the first option after the name, where the loop starts.
        options.username = *next++;
    } else if (next != arguments.end() && std::string_view(*next) == "publish-release") {
        options.command = Options::Command::PublishRelease;
        ++next;
    }
    // Can be fixed here because the loop changes the command only for help, and then returns at
    // once.
    const bool serving = options.command == Options::Command::Serve;
    for (; next != arguments.end(); ++next) {
        const std::string_view option = *next;
        // Help needs no value, so it is tested before the pair is read. Returning here skips the
        // closing checks, so "publish-release --help" works without a package. Only the option
        // position counts: in "--cert --help" the second word is the file name.
        if (option == "--help" || option == "-h") {
            options.command = Options::Command::Help;
            return options;
        }
        // Runs before the name is recognised, so a stray last word and a known option without its
        // value end up here alike; the message covers both.
        if (next + 1 == arguments.end())
            throw UsageError("unknown argument or missing value: " + std::string(option));
        // Moves onto the value, and the loop's own step then moves to the next option. The value
        // may itself begin with dashes.
        const std::string_view value = *++next;
        // The data folder suits every command; the other options are tied to one, so "add-user
        // NAME --port 1" falls through to the unknown argument error. A repeated option keeps its
        // last value. The range check in number() comes before each cast to int, so no value is
        // cut off.
        if (option == "--data-dir")
            options.dataDir = value;
        else if (serving && option == "--port")
            options.port = static_cast<int>(number(option, value, 0, 65535));
        else if (serving && option == "--cert")
            options.certificateFile = value;
        else if (serving && option == "--key")
            options.keyFile = value;
        else if (serving && option == "--token-ttl")
            options.tokenLifetime = std::chrono::seconds(number(option, value, 1, 10LL * 365 * 24 * 3600));
        else if (serving && option == "--lesson-delay")
            options.lessonDelay = onOrOff(option, value);
        else if (serving && option == "--workers")
            options.workers = static_cast<int>(number(option, value, 2, 1024));
        else if (serving && option == "--read-limit")
            options.requestReadLimit = std::chrono::seconds(number(option, value, 1, 3600));
        else if (serving && option == "--write-limit")
            options.answerWriteLimit = std::chrono::seconds(number(option, value, 1, 3600));
        else if (serving && option == "--now")
            options.clockStartMs = number(option, value, 0, 253402300799999); // up to the year 9999
        else if (options.command == Options::Command::AddUser && option == "--role")
            options.role = value;
        else if (options.command == Options::Command::PublishRelease && option == "--package")
            options.packageFile = value;
        else if (options.command == Options::Command::PublishRelease && option == "--version")
            options.version = value;
        else if (options.command == Options::Command::PublishRelease && option == "--min-version")
            options.minVersion = value;
        else if (options.command == Options::Command::PublishRelease && option == "--notes")
            options.notes = value;
        else
            throw UsageError("unknown argument: " + std::string(option));
    }
    // Waits until the loop is done because options may come in any order. The role starts empty,
    // so leaving out --role fails here just as a wrong role does.
    if (options.command == Options::Command::AddUser && options.role != "member" && options.role != "admin")
        throw UsageError("add-user needs --role member or --role admin");
    if (options.command == Options::Command::PublishRelease
        && (options.packageFile.empty() || options.version.empty()))
        throw UsageError("publish-release needs --package FILE and --version V");
    // Last, so that the environment is consulted only when needed: with --data-dir given, a
    // missing HOME does no harm.
    if (options.dataDir.empty())
        options.dataDir = defaultDataDir();
    return options;
}

// The defaults quoted in this text (port 8443, 30 days, 128 workers, 10 seconds) are typed by hand
// and repeat the initial values in Options, so change both together.
const char *usageText()
{
    return "usage:\n"
           "  palmcraft-local-service [serve] [--port N] [--data-dir D] [--cert F] [--key F] [--token-ttl "
           "S]\n"
           "      [--lesson-delay on|off] [--workers N] [--read-limit S] [--write-limit S]\n"
           "      [--now MS]\n"
           "  palmcraft-local-service add-user NAME --role member|admin [--data-dir D]\n"
           "  palmcraft-local-service set-password NAME [--data-dir D]\n"
           "  palmcraft-local-service publish-release --package FILE --version V [--notes TEXT]\n"
           "      [--min-version V] [--data-dir D]\n"
           "\n"
           "serve      answers on https://127.0.0.1:N (default 8443; 0 picks a free port) and prints\n"
           "           \"listening on https://127.0.0.1:N\" when ready. Sessions last S seconds\n"
           "           (default 30 days). A lesson takes 0.3 to 0.8 s unless --lesson-delay is off.\n"
           "           N workers (default 128) serve connections; a client has S seconds (default\n"
           "           10) to send a whole request and --write-limit S seconds (default 10) to take\n"
           "           each piece of an answer. --now starts the clock at MS milliseconds\n"
           "           since 1970 UTC, for trying day and month limits.\n"
           "           Read-aloud speaks Mandarin with espeak-ng. Dictation recognises English only\n"
           "           (PocketSphinx with its US English model), where the cloud recognises Mandarin.\n"
           "add-user   reads the password (at least 8 characters) as one line from standard input\n"
           "           and prints the new user's id.\n"
           "set-password\n"
           "           reads a new password (at least 8 characters) the same way, sets it and ends\n"
           "           the account's sessions.\n"
           "publish-release\n"
           "           keeps a copy of the installer FILE (a name ending in .exe) as release V and makes\n"
           "           it the newest: the manifest, signed with this build's update key by\n"
           "           palmcraft-tool, is served at /orbitine/updates/windows/apps/palm-craft/windows-x64/\n"
           "           latest.json and the package under .../palm-craft/V/windows-x64/. --min-version\n"
           "           defaults to 0.0.0.\n"
           "Data folder default: ${XDG_DATA_HOME:-$HOME/.local/share}/palmcraft-local-service\n";
}
