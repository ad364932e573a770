#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

// palmcraft-local-service [serve] [--port N] [--data-dir D] [--cert F] [--key F] [--token-ttl S]
//     [--lesson-delay on|off] [--workers N] [--read-limit S] [--write-limit S] [--now MS]
// palmcraft-local-service add-user NAME --role member|admin [--data-dir D]
// palmcraft-local-service set-password NAME [--data-dir D]
// palmcraft-local-service publish-release --package FILE --version V [--notes TEXT] [--min-version V]
//     [--data-dir D]
struct Options final {
    enum class Command { Serve, AddUser, SetPassword, PublishRelease, Help };
    Command command = Command::Serve;
    int port = 8443;
    std::filesystem::path dataDir; // the default folder unless --data-dir is given
    std::string certificateFile; // the build's server certificate unless --cert is given
    std::string keyFile;
    std::chrono::seconds tokenLifetime { 30 * 24 * 3600 };
    bool lessonDelay = true; // a lesson takes a moment, as a real teacher's would; tests turn it off
    int workers = 128; // connections served at once: a class of learners streaming quick answers
    std::chrono::seconds requestReadLimit { 10 }; // for a whole request, from the moment it is awaited
    std::chrono::seconds answerWriteLimit { 10 }; // for each piece of an answer (64 KiB of a file)
    std::optional<std::int64_t> clockStartMs; // the service's clock starts here instead of now
    std::string username; // add-user, set-password
    std::string role; // add-user
    std::filesystem::path packageFile; // publish-release
    std::string version; // publish-release
    std::string minVersion = "0.0.0"; // publish-release: the oldest version that may update to it
    std::optional<std::string> notes; // publish-release
};

// A command line that cannot be run; main prints it with the usage text.
class UsageError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[nodiscard]] Options parseCommandLine(int argc, const char *const *argv);
[[nodiscard]] const char *usageText();
