// Windows: a hot key registered on a message-only window of our own. WM_HOTKEY is posted to
// that window; Qt's event dispatcher shows every message it takes from the queue to the
// native event filters before dispatching it, which is where this one hears it.

#include "app/platform/global_shortcut.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <windows.h>

namespace {

constexpr int hotKeyId = 1;

// The virtual key of `key`, or 0 where a hot key cannot take it.
UINT virtualKey(Qt::Key key)
{
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return UINT(key); // the same letters and digits
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VK_F1 + UINT(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_Return:
        return VK_RETURN;
    case Qt::Key_Tab:
        return VK_TAB;
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    default:
        return 0;
    }
}

UINT hotKeyModifiers(Qt::KeyboardModifiers modifiers)
{
    UINT flags = MOD_NOREPEAT; // held down, the key toggles once
    if (modifiers & Qt::ControlModifier)
        flags |= MOD_CONTROL;
    if (modifiers & Qt::AltModifier)
        flags |= MOD_ALT;
    if (modifiers & Qt::ShiftModifier)
        flags |= MOD_SHIFT;
    if (modifiers & Qt::MetaModifier)
        flags |= MOD_WIN;
    return flags;
}

class HotKey final : public GlobalShortcut, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    HotKey()
        : m_window(
            CreateWindowExW(0, L"Message", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~HotKey() override
    {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        _release();
        if (m_window)
            DestroyWindow(m_window);
    }

    void bind(const QKeySequence &keys) override
    {
        _release();
        if (keys.isEmpty()) {
            _settle({ ShortcutStatus::unavailable, QStringLiteral("未设置快捷键。") });
            return;
        }
        const QKeyCombination combination = keys[0];
        const UINT key = virtualKey(combination.key());
        const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
        // Without Ctrl, Alt or the Windows key it would take the key from every program's typing.
        if (!m_window || key == 0
            || !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            _settle({ ShortcutStatus::unavailable,
                QStringLiteral("“%1”不能用作全局快捷键，请换一个带 Ctrl 或 Alt 的组合。")
                    .arg(keys.toString(QKeySequence::NativeText)) });
            return;
        }
        if (RegisterHotKey(m_window, hotKeyId, hotKeyModifiers(modifiers), key)) {
            m_held = true;
            _settle({ ShortcutStatus::registered, {} });
            return;
        }
        const DWORD error = GetLastError();
        _settle(error == ERROR_HOTKEY_ALREADY_REGISTERED
                ? ShortcutState { ShortcutStatus::taken,
                    QStringLiteral("“%1”已被其他程序占用，请换一个快捷键。")
                        .arg(keys.toString(QKeySequence::NativeText)) }
                : ShortcutState { ShortcutStatus::unavailable,
                    QStringLiteral("无法注册全局快捷键（错误 %1）。").arg(error) });
    }

    [[nodiscard]] ShortcutState state() const override { return m_state; }

private:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        // Qt 6.4's dispatcher names what it takes from the queue "windows_generic_MSG", as
        // its windows' messages; older ones "windows_dispatcher_MSG". Taken here, it goes no further.
        if (eventType != "windows_generic_MSG" && eventType != "windows_dispatcher_MSG")
            return false;
        const MSG &msg = *static_cast<const MSG *>(message);
        if (msg.message != WM_HOTKEY || msg.hwnd != m_window || msg.wParam != WPARAM(hotKeyId))
            return false;
        Q_EMIT activated();
        return true;
    }

    void _release()
    {
        if (m_held)
            UnregisterHotKey(m_window, hotKeyId);
        m_held = false;
    }

    void _settle(ShortcutState state)
    {
        m_state = std::move(state);
        Q_EMIT stateChanged();
    }

    HWND m_window;
    bool m_held = false;
    ShortcutState m_state;
};

} // namespace

std::unique_ptr<GlobalShortcut> systemGlobalShortcut()
{
    return std::make_unique<HotKey>();
}

#include "global_shortcut_qt_win.moc"
