/*
 * Keeps one global key in step between the learner's choice, the system registration and the saved
 * file. Loading and choosing both end in the same binding step, which stores the key, asks the
 * system for it and notifies listeners. A choice outranks a load that is still reading, whatever
 * order they finish in.
 */
#include "app/floating/floating_shortcut.h"

#include "app/core/failures.h"
#include "app/data/storage.h"

#include <QPointer>

namespace {

constexpr char keysKey[] = "keys";

// Only the first combination counts: a global key is one chord.
QKeySequence firstChord(const QKeySequence &keys)
{
    // The empty check protects the index. "Ctrl+K, Ctrl+C" becomes "Ctrl+K".
    return keys.isEmpty() ? QKeySequence() : QKeySequence(keys[0]);
}

QKeySequence savedKeys(const Json &preferences)
{
    // A missing or non-string entry gives an empty sequence, which the load turns into the
    // default.
    const auto found = preferences.find(keysKey);
    if (found == preferences.end() || !found->is_string())
        return {};
    return firstChord(QKeySequence::fromString(
        QString::fromStdString(found->get<std::string>()), QKeySequence::PortableText));
}

} // namespace

FloatingShortcut::FloatingShortcut(
    std::shared_ptr<LocalStore> rootStore, std::unique_ptr<GlobalShortcut> shortcut, QObject *parent)
    : QObject(parent)
    , m_rootStore(std::move(rootStore))
    , m_shortcut(std::move(shortcut))
    , m_keys(defaultKeys())
{
    connect(m_shortcut.get(), &GlobalShortcut::activated, this, &FloatingShortcut::activated);
    connect(m_shortcut.get(), &GlobalShortcut::stateChanged, this, &FloatingShortcut::changed);
}

FloatingShortcut::~FloatingShortcut() = default;

QKeySequence FloatingShortcut::defaultKeys()
{
    return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Space);
}

QString FloatingShortcut::stateText() const
{
    const ShortcutState current = state();
    switch (current.status) {
    case ShortcutStatus::registered:
        return QStringLiteral("已注册：") + m_keys.toString(QKeySequence::NativeText);
    case ShortcutStatus::pending:
        return QStringLiteral("正在向系统登记快捷键…");
    case ShortcutStatus::taken:
    case ShortcutStatus::unavailable:
        break;
    }
    return current.reason;
}

QCoro::Task<> FloatingShortcut::load()
{
    const QPointer<FloatingShortcut> guard(this);
    // This copy keeps the store alive during the read even if the shortcut object is destroyed
    // meanwhile.
    const std::shared_ptr<LocalStore> store = m_rootStore;
    QKeySequence saved;
    if (store) {
        try {
            auto loading = store->loadPreferences(floatingShortcutFile);
            saved = savedKeys(co_await loading);
        } catch (...) {
            // Unreadable: the default, as before any choice.
        }
    }
    // If the file holds Ctrl+F1 and the learner picks Ctrl+F2 during the read, binding the file's
    // key now would undo that choice.
    if (!guard || m_touched)
        co_return;
    _bind(saved.isEmpty() ? defaultKeys() : saved);
}

QCoro::Task<> FloatingShortcut::choose(QKeySequence keys)
{
    const QPointer<FloatingShortcut> guard(this);
    // Set before the first suspension, so a load resuming later sees it.
    m_touched = true;
    const QKeySequence chosen = keys.isEmpty() ? defaultKeys() : firstChord(keys);
    _bind(chosen);
    // Asked for at once, kept or not: a key that cannot be saved still holds until the app ends.
    const std::shared_ptr<LocalStore> store = m_rootStore;
    // With no store the key simply holds for this run, and no failure is reported.
    if (!store)
        co_return;
    // The default is written out like any other key, in the portable form that savedKeys parses.
    Json preferences = Json::object();
    preferences[keysKey] = chosen.toString(QKeySequence::PortableText).toStdString();
    try {
        auto saving = store->savePreferences(floatingShortcutFile, preferences);
        co_await saving;
    } catch (...) {
        // Replaces the storage error with words for the learner. The new key stays bound; nothing
        // is rolled back.
        throw Failure(QStringLiteral("未能保存快捷键，请稍后再试。"));
    }
}

void FloatingShortcut::_bind(QKeySequence keys)
{
    // Stored before the system is asked, so a state change raised during the call finds the new
    // key in place.
    m_keys = std::move(keys);
    m_shortcut->bind(m_keys);
    Q_EMIT changed();
}
