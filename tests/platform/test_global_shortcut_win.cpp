#include "app/platform/global_shortcut.h"

#include <QtTest>

#include <windows.h>

#include <memory>
#include <thread>

namespace {

const QKeySequence companionKeys(Qt::CTRL | Qt::ALT | Qt::Key_Space);

// The message-only window that holds the hot key: the only one of the system class "Message"
// in this program, Qt naming its own.
HWND shortcutWindow()
{
    return FindWindowExW(HWND_MESSAGE, nullptr, L"Message", nullptr);
}

} // namespace

// The hot key under Wine, whose user32 keeps hot keys per desktop as Windows does.
class TestGlobalShortcutWin final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Registered, the key is held: another thread cannot take it, and a second holder in
    // this program is told plainly that it is taken. Let go, it can be taken again.
    void heldAgainstOthers()
    {
        const std::unique_ptr<GlobalShortcut> shortcut = systemGlobalShortcut();
        shortcut->bind(companionKeys);
        QCOMPARE(shortcut->state().status, ShortcutStatus::registered);

        bool otherTook = true;
        std::thread other([&otherTook] {
            otherTook = RegisterHotKey(nullptr, 7, MOD_CONTROL | MOD_ALT, VK_SPACE);
            if (otherTook)
                UnregisterHotKey(nullptr, 7);
        });
        other.join();
        QVERIFY(!otherTook);

        const std::unique_ptr<GlobalShortcut> second = systemGlobalShortcut();
        second->bind(companionKeys);
        QCOMPARE(second->state().status, ShortcutStatus::taken);
        QCOMPARE(
            second->state().reason, QStringLiteral("“Ctrl+Alt+Space”已被其他程序占用，请换一个快捷键。"));

        shortcut->bind(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_K));
        QCOMPARE(shortcut->state().status, ShortcutStatus::registered);
        second->bind(companionKeys);
        QCOMPARE(second->state().status, ShortcutStatus::registered);
    }

    // Keys a hot key cannot be, or should not be (no Ctrl, Alt or Windows key), are refused
    // with the reason rather than taken from every program's typing.
    void refused_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("a plain letter") << QKeySequence(Qt::Key_A);
        QTest::newRow("Shift and a letter") << QKeySequence(Qt::SHIFT | Qt::Key_A);
        QTest::newRow("a key without a virtual key") << QKeySequence(Qt::CTRL | Qt::Key_Launch0);
    }
    void refused()
    {
        QFETCH(QKeySequence, keys);
        const std::unique_ptr<GlobalShortcut> shortcut = systemGlobalShortcut();
        shortcut->bind(keys);
        QCOMPARE(shortcut->state().status, ShortcutStatus::unavailable);
        QVERIFY(shortcut->state().reason.contains(QStringLiteral("不能用作全局快捷键")));
    }

    // WM_HOTKEY for the app's window reaches the app through Qt's event dispatcher, once;
    // for another id nothing happens.
    void pressReachesTheApp()
    {
        const std::unique_ptr<GlobalShortcut> shortcut = systemGlobalShortcut();
        shortcut->bind(companionKeys);
        QCOMPARE(shortcut->state().status, ShortcutStatus::registered);
        const HWND window = shortcutWindow();
        QVERIFY(window);
        QSignalSpy activated(shortcut.get(), &GlobalShortcut::activated);
        QVERIFY(PostMessageW(window, WM_HOTKEY, 2, MAKELPARAM(MOD_CONTROL | MOD_ALT, VK_SPACE)));
        QVERIFY(PostMessageW(window, WM_HOTKEY, 1, MAKELPARAM(MOD_CONTROL | MOD_ALT, VK_SPACE)));
        QTRY_COMPARE(activated.count(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(activated.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestGlobalShortcutWin)
#include "test_global_shortcut_win.moc"
