#pragma once

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

// palmcraft-local-service [serve] [--port N] [--data-dir D] [--cert F] [--key F] [--token-ttl S]
// palmcraft-local-service add-user NAME --role member|admin [--data-dir D]
// palmcraft-local-service set-password NAME [--data-dir D]
struct Options final {
    enum class Command { Serve, AddUser, SetPassword, Help };
    Command command = Command::Serve;
    int port = 8443;
    std::filesystem::path dataDir; // the default folder unless --data-dir is given
    std::string certificateFile; // the build's server certificate unless --cert is given
    std::string keyFile;
    std::chrono::seconds tokenLifetime { 30 * 24 * 3600 };
    std::string username; // add-user, set-password
    std::string role; // add-user
};

// A command line that cannot be run; main prints it with the usage text.
class UsageError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[nodiscard]] Options parseCommandLine(int argc, const char *const *argv);
[[nodiscard]] const char *usageText();
