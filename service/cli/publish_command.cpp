// publish-release: makes an installer the newest release that the update routes offer. The
// manifest is signed by palmcraft-tool with this build's update key, so the service holds no
// signing code of its own and the app verifies exactly what a real update host would serve.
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

// Written whole beside the target and renamed over it: the routes never serve half a manifest.
bool writeWhole(const std::filesystem::path &file, const std::string &text)
{
    const std::filesystem::path partial = file.string() + ".tmp";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!(out << text) || !out.flush())
            return false;
    }
    std::error_code error;
    std::filesystem::rename(partial, file, error);
    return !error;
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
        std::cerr << "安装包须为已有的 .exe 文件，文件名只含字母、数字、点和连字符\n";
        return 1;
    }
    const std::filesystem::path folder = releases::folder(openDataFolder(options.dataDir));
    const std::filesystem::path package = releases::packageFile(folder, options.version, name);
    std::error_code error;
    std::filesystem::create_directories(package.parent_path(), error);
    if (!error)
        std::filesystem::copy_file(
            options.packageFile, package, std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        std::cerr << "无法保存安装包：" << error.message() << '\n';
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
    if (!writeWhole(releases::manifestFile(folder), *manifest)) {
        std::cerr << "无法写入发布清单\n";
        return 1;
    }
    std::cout << package.string() << std::endl;
    return 0;
}
