#include "app/platform/process_arguments.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string_view>

namespace {

// Longer arguments are cut: no command line Windows passes on holds more.
constexpr int longestArgument = 32767;

// Refuses what UTF-8 cannot hold, such as half of a surrogate pair, instead of
// passing on a replacement character the app would take for the learner's text.
std::string utf8(std::wstring_view argument)
{
    const int units = int(std::min<std::size_t>(argument.size(), longestArgument));
    if (units == 0)
        return {};
    const int bytes = WideCharToMultiByte(
        CP_UTF8, WC_ERR_INVALID_CHARS, argument.data(), units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return {};
    std::string converted(std::size_t(bytes), '\0');
    if (WideCharToMultiByte(
            CP_UTF8, WC_ERR_INVALID_CHARS, argument.data(), units, converted.data(), bytes, nullptr, nullptr)
        != bytes)
        return {};
    return converted;
}

} // namespace

std::vector<std::string> processArguments(int, char **)
{
    int count = 0;
    const std::unique_ptr<LPWSTR, decltype(&LocalFree)> list(
        CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
    if (!list)
        return {};
    std::vector<std::string> arguments;
    for (int index = 1; index < count; ++index)
        arguments.push_back(utf8(list.get()[index]));
    return arguments;
}
