// publish-release: makes an installer the newest release that the update routes offer. The
// manifest is signed by palmcraft-tool with this build's update key, so the service holds no
// signing code of its own and the app verifies exactly what a real update host would serve.
#include "app/platform/durable_file.h"
#include "service/cli/command_line.h"
#include "service/cli/commands.h"
#include "service/releases/releases.h"
#include "service/store/data_folder.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

extern char **environ;

namespace {

constexpr std::size_t pieceBytes = 1024 * 1024;

// The program's standard output when it ends with exit code 0; its errors reach our standard error.
std::optional<std::string> outputOf(const std::vector<std::string> &command)
{
    std::array<int, 2> pipeEnds {};
    if (pipe(pipeEnds.data()) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::vector<char *> arguments;
    for (const std::string &argument : command)
        arguments.push_back(const_cast<char *>(argument.c_str()));
    arguments.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    std::string output;
    std::array<char, 4096> buffer {};
    for (ssize_t got; spawned == 0 && (got = read(pipeEnds[0], buffer.data(), buffer.size())) != 0;) {
        if (got > 0)
            output.append(buffer.data(), static_cast<std::size_t>(got));
        else if (errno != EINTR)
            break;
    }
    close(pipeEnds[0]);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

// The installer copied in pieces through a durable write: after a power cut the manifest never
// names a package that is not whole on the disk.
std::optional<DurableWriteError> copyDurably(
    const std::filesystem::path &from, const std::filesystem::path &to)
{
    std::ifstream in(from, std::ios::binary);
    if (!in)
        return DurableWriteError { DurableWriteStep::WriteTemporary,
            std::make_error_code(std::errc::io_error) };
    bool readWhole = true;
    auto failure = writeFileDurably(to, [&](const auto &write) {
        std::vector<char> piece(pieceBytes);
        while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0)
            write(std::string_view(piece.data(), static_cast<std::size_t>(in.gcount())));
        readWhole = in.eof();
    });
    if (!failure && !readWhole)
        return DurableWriteError { DurableWriteStep::WriteTemporary,
            std::make_error_code(std::errc::io_error) };
    return failure;
}

} // namespace

int runPublishRelease(const Options &options)
{
    const std::string name = options.packageFile.filename().string();
    if (!releases::isVersion(options.version) || !releases::isVersion(options.minVersion)) {
        std::cerr << "版本格式不正确\n";
        return 1;
    }
    if (!releases::isPackageName(name) || !std::filesystem::is_regular_file(options.packageFile)) {
        std::cerr << "安装包须为已有的 .exe 文件，文件名只含字母、数字、点和连字符，不超过200个字符\n";
        return 1;
    }
    const std::filesystem::path folder = releases::folder(openDataFolder(options.dataDir));
    const std::filesystem::path package = releases::packageFile(folder, options.version, name);
    if (const auto failure = copyDurably(options.packageFile, package)) {
        std::cerr << "无法保存安装包：" << failure->code.message() << '\n';
        return 1;
    }
    std::vector<std::string> signing { PALMCRAFT_TOOL_PROGRAM, "sign-manifest", "--private-key",
        PALMCRAFT_UPDATE_SIGNING_KEY, "--version", options.version, "--min-version", options.minVersion };
    if (options.notes)
        signing.insert(signing.end(), { "--notes", *options.notes });
    signing.push_back(package.string());
    const std::optional<std::string> manifest = outputOf(signing);
    if (!manifest) {
        std::cerr << "无法签署发布清单\n";
        return 1;
    }
    // Renamed over the old one once whole: the routes never serve half a manifest.
    if (const auto failure = writeFileDurably(releases::manifestFile(folder), *manifest)) {
        std::cerr << "无法写入发布清单：" << failure->code.message() << '\n';
        return 1;
    }
    std::cout << package.string() << std::endl;
    return 0;
}
