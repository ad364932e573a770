// Exercises the host's Windows files against the real Windows API (under Wine
// on Linux): the instance mutex, the UTF-16 command line, the console of a
// redirected child, COM and the title bar theme, and the program's resources.
// Run without arguments; the check starts itself again as a child for the
// cases that need a second process. Exits 0 when every check holds.

#include "app/platform/instance_lock.h"
#include "app/platform/process_arguments.h"
#include "app/platform/process_console.h"
#include "app/platform/window_theme.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

int failures = 0;

void check(bool holds, const char *what, int line)
{
    if (holds)
        return;
    std::fprintf(stderr, "host_check.cpp:%d: failed: %s\n", line, what);
    ++failures;
}

#define CHECK(condition) check(bool(condition), #condition, __LINE__)

const std::string checkLock = "PalmCraftHostCheck";

// Each child mode answers with its exit code: 0 when it found what it expected.
int runChild(const std::vector<std::string> &arguments)
{
    const std::string &mode = arguments.front();
    if (mode == "--hold-lock")
        return InstanceLock(checkLock).held() ? 0 : 1;
    if (mode == "--arguments") {
        // An unpaired surrogate cannot become UTF-8; an empty argument stays.
        const std::vector<std::string> expected { "--arguments", "two words", "", "\xc3\xa9",
            "\xf0\x9f\x98\x80", "" };
        return arguments == expected ? 0 : 1;
    }
    if (mode == "--console") {
        attachParentConsole();
        std::printf("kept\n");
        std::fflush(stdout);
        return 0;
    }
    return 2;
}

std::wstring ownPath()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// Starts this program with `arguments` (a command line tail) and returns its
// exit code; with `output`, its standard output is a pipe read into it.
DWORD runSelf(const std::wstring &arguments, std::string *output = nullptr)
{
    std::wstring commandLine = L"\"" + ownPath() + L"\" " + arguments;
    SECURITY_ATTRIBUTES inherit { sizeof(inherit), nullptr, TRUE };
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    if (output) {
        if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
            return DWORD(-1);
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = writeEnd;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    }
    PROCESS_INFORMATION process {};
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, output != nullptr, 0,
        nullptr, nullptr, &startup, &process);
    if (writeEnd)
        CloseHandle(writeEnd);
    if (!started) {
        if (readEnd)
            CloseHandle(readEnd);
        return DWORD(-1);
    }
    if (output) {
        char buffer[256];
        DWORD read = 0;
        while (ReadFile(readEnd, buffer, sizeof(buffer), &read, nullptr) && read > 0)
            output->append(buffer, read);
        CloseHandle(readEnd);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = DWORD(-1);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

void instanceLock()
{
    {
        const InstanceLock first(checkLock);
        CHECK(first.held());
        const InstanceLock second(checkLock);
        CHECK(!second.held());
        CHECK(InstanceLock("PalmCraftHostCheckOther").held());
        CHECK(runSelf(L"--hold-lock") == 1);
    }
    // A refused second open must not have kept the mutex alive.
    CHECK(runSelf(L"--hold-lock") == 0);
}

void commandLine()
{
    const std::wstring arguments = std::wstring(L"--arguments \"two words\" ") + wchar_t(0xD800) + L" \u00e9 "
        + wchar_t(0xD83D) + wchar_t(0xDE00) + L" \"\"";
    CHECK(runSelf(arguments) == 0);
}

void redirectedOutput()
{
    std::string output;
    CHECK(runSelf(L"--console", &output) == 0);
    CHECK(output.find("kept") != std::string::npos);
}

void comApartment()
{
    {
        const ComApartment com;
        // The thread is in a single-threaded apartment, which refuses the other model.
        CHECK(CoInitializeEx(nullptr, COINIT_MULTITHREADED) == RPC_E_CHANGED_MODE);
    }
    const HRESULT afterwards = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CHECK(afterwards == S_OK);
    if (SUCCEEDED(afterwards))
        CoUninitialize();
}

void theme()
{
    const wchar_t *key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    const auto setMode = [&](DWORD light) {
        return RegSetKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme", REG_DWORD, &light, sizeof(light))
            == ERROR_SUCCESS;
    };
    CHECK(setMode(0));
    CHECK(systemPrefersDark() == true);
    CHECK(setMode(1));
    CHECK(systemPrefersDark() == false);
    CHECK(RegSetKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme", REG_SZ, L"0", 2 * sizeof(wchar_t))
        == ERROR_SUCCESS);
    CHECK(!systemPrefersDark()); // only a DWORD counts
    RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme");
    CHECK(!systemPrefersDark());
}

// The icon group and the manifest that palmcraft.rc puts into the program.
void resources()
{
    const HMODULE self = GetModuleHandleW(nullptr);
    CHECK(LoadIconW(self, MAKEINTRESOURCEW(101)));
    const HRSRC manifestInfo = FindResourceW(self, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    CHECK(manifestInfo);
    if (!manifestInfo)
        return;
    const char *text = static_cast<const char *>(LockResource(LoadResource(self, manifestInfo)));
    const std::string_view manifest(text, SizeofResource(self, manifestInfo));
    CHECK(manifest.find("level=\"asInvoker\"") != std::string_view::npos);
    CHECK(manifest.find(">PerMonitorV2<") != std::string_view::npos);
    CHECK(manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}") != std::string_view::npos);
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> arguments = processArguments(argc, argv);
    if (!arguments.empty())
        return runChild(arguments);

    instanceLock();
    commandLine();
    redirectedOutput();
    comApartment();
    theme();
    resources();
    if (failures == 0)
        std::printf("all host checks passed\n");
    return failures == 0 ? 0 : 1;
}
