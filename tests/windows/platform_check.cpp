// Exercises the Windows platform files against the real Windows API (under Wine on Linux).
// Usage: platform_check LINK TARGET, where the folder LINK is a link that resolves to TARGET.
// Exits 0 when every check holds; prints each failed check.

#include "app/platform/durable_file.h"
#include "app/platform/file_lock.h"
#include "app/platform/microphone_permission.h"
#include "app/platform/secret_protection.h"
#include "app/platform/system_appearance.h"
#include "app/platform/ui_font.h"
#include "app/platform/update_filesystem.h"
#include "app/platform/window_shape_native_win.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Counted rather than fatal, so one run reports several failures; main turns the count into the
// exit code. It is a plain int, so checks belong on the main thread.
int failures = 0;

// A failed check does not stop its caller. Code that goes on to use the checked value needs a test
// of its own, as secretProtection does before it opens `sealed`.
void check(bool holds, const char *what, int line)
{
    if (holds)
        return;
    std::fprintf(stderr, "platform_check.cpp:%d: failed: %s\n", line, what);
    ++failures;
}

// The bool conversion lets optionals and handles stand as conditions, and the message shows the
// condition's source text.
#define CHECK(condition) check(bool(condition), #condition, __LINE__)

// Binary mode keeps line ends as they are. A file that cannot be opened reads as empty, so
// comparing with a non-empty text also proves that it exists.
std::string readFile(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// The comparison the update guards make: separators and letter case do not count.
bool samePlace(const fs::path &a, const fs::path &b)
{
    // Normalizing works on the text alone and follows no link, so a link and its target remain
    // different places here.
    const std::wstring left = a.lexically_normal().wstring();
    const std::wstring right = b.lexically_normal().wstring();
    return CompareStringOrdinal(left.c_str(), int(left.size()), right.c_str(), int(right.size()), TRUE)
        == CSTR_EQUAL;
}

// The steps build on each other: each one compares with the content that the step before left in
// `target`. An empty result from writeFileDurably means success, hence the negated checks.
void durableWrite(const fs::path &root)
{
    // A user name in Chinese puts Chinese into every data path.
    const fs::path target = root / L"学习 记录" / "deeper" / "history.json";
    // None of the folders below `root` exists yet, so this write also has to make them.
    CHECK(!writeFileDurably(target, "first"));
    CHECK(readFile(target) == "first");

    // The producer form takes the content in pieces; the empty piece in the middle must neither
    // end the file nor count as a failure.
    const auto replaced = writeFileDurably(target, [](const auto &write) {
        write("sec");
        write("");
        write("ond");
    });
    CHECK(!replaced);
    CHECK(readFile(target) == "second");
    // Appends to the file name itself, on a copy of `target`: no history.json.tmp may be left
    // beside the finished file.
    CHECK(!fs::exists(fs::path(target) += ".tmp"));

    bool passedThrough = false;
    try {
        (void)writeFileDurably(target, [](const auto &write) {
            // Part of the content is handed over before the exception, so the check on "second"
            // shows that half a file never takes the target's place.
            write("half");
            throw std::runtime_error("producer failed");
        });
    } catch (const std::runtime_error &) {
        passedThrough = true;
    }
    CHECK(passedThrough);
    CHECK(readFile(target) == "second");

    // A reader holding the file open as Qt's readers do (no FILE_SHARE_DELETE) delays the
    // replacement, and does not lose it.
    HANDLE reader = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    CHECK(reader != INVALID_HANDLE_VALUE);
    // The handle stays open for about 200 ms while the main thread is already writing, so the
    // write succeeds only if it outlasts the reader.
    std::thread closer([reader] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        CloseHandle(reader);
    });
    const auto waited = writeFileDurably(target, "third");
    // Joined before the checks: destroying a thread that is still joinable would end the program.
    closer.join();
    CHECK(!waited);
    CHECK(readFile(target) == "third");

    // Folders are made with their parents; one that exists is fine, a file in the way is not.
    const fs::path nested = root / L"新的" / "a" / "b";
    CHECK(!createPrivateFolders(nested) && fs::is_directory(nested));
    CHECK(!createPrivateFolders(nested));
    // `target` is a regular file, so no folder can be made below it and an error must come back.
    CHECK(createPrivateFolders(target / "below-a-file"));

    // A folder in the target's place cannot be replaced by a file.
    const fs::path folder = root / "occupied";
    fs::create_directories(folder / "inside");
    const auto blocked = writeFileDurably(folder, "x");
    // The error has to name the replacement as the step that failed and carry a system code, not
    // just report some failure.
    CHECK(blocked && blocked->step == DurableWriteStep::ReplaceTarget && blocked->code);
    CHECK(fs::is_directory(folder / "inside"));
}

// Follows one lock file through three owners. acquire returns nothing on success and otherwise the
// failed step, and two objects exclude each other even within one process.
void fileLock(const fs::path &root)
{
    const fs::path file = root / L"认领.lock";
    FileLock first;
    CHECK(!first.acquire(file));
    CHECK(first.held());
    CHECK(fs::is_regular_file(file) && fs::file_size(file) == 0);

    FileLock second;
    const auto refused = second.acquire(file);
    CHECK(refused && refused->step == FileLockStep::Busy);
    CHECK(!second.held());
    // A repeated acquire on the holder is an error, not a silent success.
    CHECK(first.acquire(file)); // one object holds one lock

    // Moving keeps the lock; only the release frees it.
    FileLock moved = std::move(first);
    CHECK(moved.held() && !first.held());
    // Still refused after the move: `first` no longer holds the lock, but `moved` does.
    CHECK(second.acquire(file));
    moved.release();
    CHECK(!moved.held());
    CHECK(!second.acquire(file));
    CHECK(second.held());

    FileLock onFolder;
    // A folder cannot be opened as a lock file; the step must be Open, so that callers do not
    // mistake it for a lock held elsewhere.
    const auto notFile = onFolder.acquire(root);
    CHECK(notFile && notFile->step == FileLockStep::Open);
}

void secretProtection()
{
    // The zero, the line feed and the bytes above 0x7f show that the secret is handled as bytes
    // with a length, not as text.
    const std::vector<unsigned char> secret { 's', 'e', 'c', 'r', 'e', 't', 0, 0xff, '\n', 0x80 };
    const auto sealed = runProtectionStep(ProtectionDirection::Protect, secret);
    CHECK(sealed && sealed->size() > secret.size());
    if (!sealed)
        return;
    // Looks for the six letters of "secret", the readable start, inside the sealed bytes.
    CHECK(std::search(sealed->begin(), sealed->end(), secret.begin(), secret.begin() + 6) == sealed->end());
    const auto opened = runProtectionStep(ProtectionDirection::Unprotect, *sealed);
    CHECK(opened && *opened == secret);

    // Empty input is a valid secret: it must come back as an empty vector, which is distinct from
    // the empty optional that reports failure.
    const auto sealedEmpty = runProtectionStep(ProtectionDirection::Protect, {});
    CHECK(sealedEmpty);
    if (sealedEmpty) {
        const auto openedEmpty = runProtectionStep(ProtectionDirection::Unprotect, *sealedEmpty);
        CHECK(openedEmpty && openedEmpty->empty());
    }

    // The tail holds the ciphertext and its signature.
    std::vector<unsigned char> tampered = *sealed;
    // A single flipped bit must make the opening fail rather than yield altered bytes.
    tampered.back() ^= 0x01;
    CHECK(!runProtectionStep(ProtectionDirection::Unprotect, tampered));
    const std::span<const unsigned char> truncated(sealed->data(), sealed->size() - 1);
    CHECK(!runProtectionStep(ProtectionDirection::Unprotect, truncated));
    // Bytes that were never sealed must be refused, not handed back unchanged.
    CHECK(!runProtectionStep(ProtectionDirection::Unprotect, secret));
}

void updateGuards(const fs::path &root, const fs::path &link, const fs::path &linkTarget)
{
    using namespace updateFilesystem;
    CHECK(pathsIgnoreCase());

    CHECK(onLocalDisk(root));
    // Forward slashes and a lower-case drive letter are as good as the usual spelling.
    CHECK(onLocalDisk(L"c:/Users/someone/AppData/Local/palm-craft"));
    CHECK(onLocalDisk(L"D:\\"));
    CHECK(!onLocalDisk(L"\\\\server\\share\\palm-craft"));
    CHECK(!onLocalDisk(L"//server/share/palm-craft"));
    // Refused although it names a drive: the prefixed form is not accepted as a local path, which
    // is why finalPath has to return paths without it.
    CHECK(!onLocalDisk(L"\\\\?\\C:\\palm-craft"));
    // Without a separator after the colon the path depends on the drive's current folder; the next
    // one, without a drive, depends on the current drive.
    CHECK(!onLocalDisk(L"C:palm-craft"));
    CHECK(!onLocalDisk(L"\\palm-craft"));

    // The folder does not exist yet, and the free space must be known all the same.
    const auto space = freeSpace(root / "not yet made");
    CHECK(space && *space > 0);
    CHECK(!freeSpace(L"\\\\server\\share\\palm-craft"));

    const auto plain = finalPath(root);
    CHECK(plain && samePlace(*plain, root));
    CHECK(plain && !plain->wstring().starts_with(L"\\\\?\\"));
    CHECK(!finalPath(root / "missing"));
    const auto followed = finalPath(link);
    CHECK(followed && samePlace(*followed, linkTarget));
    // Together with the check above, this rules out a finalPath that merely returns its argument.
    CHECK(followed && !samePlace(*followed, link));
}

// Each of the three privacy switches turns the microphone off on its own; none set allows it.
void microphonePermission()
{
    const std::wstring store
        = L"Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\microphone";
    // One switch for the machine, one for the user and one for the user's unpackaged desktop
    // programs. Writing the first needs rights to HKEY_LOCAL_MACHINE.
    const std::pair<HKEY, std::wstring> settings[] = { { HKEY_LOCAL_MACHINE, store },
        { HKEY_CURRENT_USER, store }, { HKEY_CURRENT_USER, store + L"\\NonPackaged" } };
    // Results are ignored, because the value is often not there to delete.
    const auto clear = [&] {
        for (const auto &[root, key] : settings)
            RegDeleteKeyValueW(root, key.c_str(), L"Value");
    };
    // The size of a REG_SZ is in bytes and includes the terminating zero: "Deny" takes (4 + 1) * 2
    // = 10.
    const auto set = [](HKEY root, const std::wstring &key, const std::wstring &value) {
        return RegSetKeyValueW(root, key.c_str(), L"Value", REG_SZ, value.c_str(),
                   DWORD((value.size() + 1) * sizeof(wchar_t)))
            == ERROR_SUCCESS;
    };

    clear();
    CHECK(microphoneAllowed());
    // The switches are tried one at a time and cleared after each turn; a Deny left behind would
    // hide whether the next switch works by itself.
    for (const auto &[root, key] : settings) {
        CHECK(set(root, key, L"Allow"));
        CHECK(microphoneAllowed());
        CHECK(set(root, key, L"Deny"));
        CHECK(!microphoneAllowed());
        clear();
    }
    CHECK(microphoneAllowed());
}

// The shaped window answers its messages first, as the app's window does.
NativeShapedWindow *shapedWindow = nullptr;

// Messages sent while the window is being created arrive before `shapedWindow` is set and go to
// the default procedure, as do those sent after it is cleared.
LRESULT CALLBACK shapeCheckProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (shapedWindow && shapedWindow->answerMessage(message, wParam, lParam, result))
        return result;
    return DefWindowProcW(window, message, wParam, lParam);
}

// GetWindowRgn copies into a region that must already exist, and the copy remains ours to delete.
// ERROR means that the window has no region.
bool hasRegion(HWND window)
{
    const HRGN region = CreateRectRgn(0, 0, 0, 0);
    const bool has = GetWindowRgn(window, region) != ERROR;
    DeleteObject(region);
    return has;
}

// The width and height of the window's region, or 0 × 0 without one.
SIZE regionSize(HWND window)
{
    const HRGN region = CreateRectRgn(0, 0, 0, 0);
    RECT box {};
    if (GetWindowRgn(window, region) != ERROR)
        GetRgnBox(region, &box);
    DeleteObject(region);
    return { box.right - box.left, box.bottom - box.top };
}

// Asks through the window's own procedure, so the answer includes what the shaped window changes.
POINT minimumTrackSize(HWND window)
{
    MINMAXINFO limits {};
    SendMessageW(window, WM_GETMINMAXINFO, 0, LPARAM(&limits));
    return limits.ptMinTrackSize;
}

// The channel's steps for `shape`, in its order, on a real window.
void shapeTo(NativeShapedWindow &window, WindowShape from, WindowShape to)
{
    // The frame is touched only when `normal` is left or entered. Between ball and panel neither
    // call is made, so the style has to stay exactly the same.
    if (to != WindowShape::normal && from == WindowShape::normal)
        window.dropFrame();
    else if (to == WindowShape::normal && from != WindowShape::normal)
        window.restoreFrame();
    window.refreshFrame();
    window.applyShape(to);
}

// Takes one hidden window from normal to ball, panel and back, and compares its style, region and
// minimum size with those recorded before the first change.
void windowShape()
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = shapeCheckProcedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"PalmcraftShapeCheck";
    CHECK(RegisterClassW(&windowClass));
    const HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"揉按学堂", WS_OVERLAPPEDWINDOW, 10,
        10, 300, 200, nullptr, nullptr, instance, nullptr);
    CHECK(window);
    if (!window)
        return;
    NativeShapedWindow shaped(window);
    // Set only now that both the window and its wrapper exist; from here on the wrapper sees the
    // messages first.
    shapedWindow = &shaped;
    const LONG_PTR normal = GetWindowLongPtrW(window, GWL_STYLE);
    const POINT framedMinimum = minimumTrackSize(window);
    CHECK(!hasRegion(window));

    shapeTo(shaped, WindowShape::normal, WindowShape::ball);
    const LONG_PTR ball = GetWindowLongPtrW(window, GWL_STYLE);
    CHECK((ball & (WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) == 0);
    CHECK((ball & WS_POPUP) && (ball & WS_SYSMENU));
    CHECK(hasRegion(window));
    const POINT shapedMinimum = minimumTrackSize(window);
    // A minimum of one pixel leaves room for the resize to 44 × 44 below.
    CHECK(shapedMinimum.x == 1 && shapedMinimum.y == 1);

    // The cut follows a resize to the size of the ball.
    SetWindowPos(window, nullptr, 0, 0, 44, 44, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const SIZE ballRegion = regionSize(window);
    // One pixel of difference is allowed between the region's box and the window's size.
    CHECK(std::abs(ballRegion.cx - 44) <= 1 && std::abs(ballRegion.cy - 44) <= 1);

    shapeTo(shaped, WindowShape::ball, WindowShape::panel);
    CHECK(GetWindowLongPtrW(window, GWL_STYLE) == ball);
    CHECK(hasRegion(window));
    SetWindowPos(window, nullptr, 0, 0, 320, 480, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const SIZE panelRegion = regionSize(window);
    CHECK(std::abs(panelRegion.cx - 320) <= 1 && std::abs(panelRegion.cy - 480) <= 1);

    shapeTo(shaped, WindowShape::panel, WindowShape::normal);
    // The whole style must return bit for bit, not just the caption and border.
    CHECK(GetWindowLongPtrW(window, GWL_STYLE) == normal);
    CHECK(!hasRegion(window));
    const POINT restoredMinimum = minimumTrackSize(window);
    CHECK(restoredMinimum.x == framedMinimum.x && restoredMinimum.y == framedMinimum.y);

    const auto cursor = shaped.cursor();
    CHECK(cursor && std::isfinite(cursor->x) && std::isfinite(cursor->y));
    const auto area = shaped.workArea();
    CHECK(area && area->width > 0 && area->height > 0);

    // Cleared first, because DestroyWindow still sends messages to the procedure. The class goes
    // last: it cannot be unregistered while a window of it exists.
    shapedWindow = nullptr;
    DestroyWindow(window);
    UnregisterClassW(windowClass.lpszClassName, instance);
}

// The scheme follows AppsUseLightTheme, and is unknown without it; the answer comes once.
void systemScheme()
{
    const wchar_t *key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    // The count is checked as soon as the call returns, so the answer must arrive during the call.
    // The callback also refers to local variables that do not outlive this lambda.
    const auto read = [] {
        int answers = 0;
        SystemScheme scheme = SystemScheme::unknown;
        readSystemScheme([&](SystemScheme read) {
            ++answers;
            scheme = read;
        });
        CHECK(answers == 1);
        return scheme;
    };
    // 0 must read as dark and 1 as light.
    for (const DWORD light : { DWORD(0), DWORD(1) }) {
        CHECK(RegSetKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme", REG_DWORD, &light, sizeof light)
            == ERROR_SUCCESS);
        CHECK(read() == (light == 0 ? SystemScheme::dark : SystemScheme::light));
    }
    RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme");
    CHECK(read() == SystemScheme::unknown);
}

} // namespace

int main(int argc, char **argv)
{
    // The program's name and two arguments. Wrong usage exits with 2, which tells it apart from a
    // failed check.
    if (argc != 3) {
        std::fprintf(stderr, "usage: platform_check LINK TARGET\n");
        return 2;
    }
    // Resolved, as the link and its target are: a folder reached through a link (a build
    // folder, Wine's prefix) has a final path of its own, and the checks compare with it.
    const auto temporary = updateFilesystem::finalPath(fs::temp_directory_path());
    if (!temporary) {
        std::fprintf(stderr, "the temporary folder cannot be resolved\n");
        return 1;
    }
    // The process id keeps runs that happen at the same time apart; a folder left over under the
    // same id is removed before use.
    const fs::path root = *temporary / ("palmcraft-platform-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(root);
    fs::create_directories(root);

    durableWrite(root);
    fileLock(root);
    secretProtection();
    updateGuards(root, argv[1], argv[2]);
    microphonePermission();
    windowShape();
    systemScheme();
    CHECK(std::strcmp(uiFontFamily(), "Microsoft YaHei") == 0);

    // With an error code the removal does not throw, so a file that is still in use cannot turn a
    // passed run into a failure.
    std::error_code ignored;
    fs::remove_all(root, ignored);
    if (failures == 0)
        std::printf("all platform checks passed\n");
    return failures == 0 ? 0 : 1;
}
