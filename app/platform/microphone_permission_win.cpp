#include "app/platform/microphone_permission.h"

#include <windows.h>

namespace {

constexpr const wchar_t *consentStore
    = L"Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\microphone";
constexpr const wchar_t *desktopApps
    = L"Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager"
      L"\\ConsentStore\\microphone\\NonPackaged";

// A setting that is missing or unreadable denies nothing: Windows then allows access.
bool denied(HKEY root, const wchar_t *key)
{
    wchar_t value[16] = {};
    DWORD size = sizeof(value);
    if (RegGetValueW(root, key, L"Value", RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return false;
    return CompareStringOrdinal(value, -1, L"Deny", -1, TRUE) == CSTR_EQUAL;
}

} // namespace

// The machine-wide switch, the user's switch, and the user's switch for desktop
// programs (which is what this one is) each turn access off on their own.
bool microphoneAllowed()
{
    const struct {
        HKEY root;
        const wchar_t *key;
    } settings[] = { { HKEY_LOCAL_MACHINE, consentStore }, { HKEY_CURRENT_USER, consentStore },
        { HKEY_CURRENT_USER, desktopApps } };
    for (const auto &setting : settings) {
        if (denied(setting.root, setting.key))
            return false;
    }
    return true;
}
