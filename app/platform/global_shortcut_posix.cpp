// Linux: the desktop portal's global shortcuts. The desktop, not the app, holds the key: the
// app asks for a session, binds its one shortcut with the trigger it prefers, and hears
// `Activated`. Desktops whose portal lacks the interface say so plainly.

#include "app/platform/global_shortcut.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <functional>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString shortcutId = QStringLiteral("floating-assistant");
// Limits the wait for a method call's reply only; the `Response` signal that follows has no time
// limit here.
constexpr int portalTimeoutMs = 5000;

const QString noPortal = QStringLiteral("此桌面不提供全局快捷键，可在系统设置中为揉按学堂添加快捷键。");

// Goes over D-Bus as a structure of a string and a string-to-variant map, (sa{sv}), the element
// type of the list that `BindShortcuts` takes.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

// The order of the fields is the wire format: id first, then properties, the same as in the
// reading operator below.
QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

// Nothing here reads a shortcut back, but qDBusRegisterMetaType needs both operators to compile.
const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace

// The macro specialises a Qt template and so must stand at global scope, which is why the unnamed
// namespace closes before it and opens again after.
Q_DECLARE_METATYPE(PortalShortcut)

namespace {

// The portal's trigger for `keys` ("CTRL+ALT+space"): modifiers, then the key's X name.
QString portalTrigger(const QKeySequence &keys)
{
    // Only the first combination of a sequence counts; bind() has already turned an empty sequence
    // away.
    const QKeyCombination combination = keys[0];
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    QStringList parts;
    if (modifiers & Qt::ControlModifier)
        parts << QStringLiteral("CTRL");
    if (modifiers & Qt::AltModifier)
        parts << QStringLiteral("ALT");
    if (modifiers & Qt::ShiftModifier)
        parts << QStringLiteral("SHIFT");
    if (modifiers & Qt::MetaModifier)
        parts << QStringLiteral("LOGO");
    const Qt::Key key = combination.key();
    if (key == Qt::Key_Space)
        parts << QStringLiteral("space");
    else if (key >= Qt::Key_A && key <= Qt::Key_Z)
        parts << QString(QChar(u'a' + (key - Qt::Key_A)));
    else
        parts << QKeySequence(key).toString(QKeySequence::PortableText);
    // Ctrl+Shift+C gives the parts "CTRL", "SHIFT" and "c" (u'a' + 2), joined as "CTRL+SHIFT+c".
    return parts.join(u'+');
}

// One request of the portal: its `Response` comes to this object's slot, which then goes.
class PortalRequest final : public QObject {
    Q_OBJECT
public:
    using Answer = std::function<void(uint code, const QVariantMap &results)>;

    // Calls `method` with `arguments` (the options last, given `handle_token`) and answers once.
    static void start(QObject &context, const QString &method, QVariantList arguments, Answer answer)
    {
        // Shared by all requests of the process, so that no two of them get the same token and
        // thus listen on the same object path.
        static int counter = 0;
        QDBusConnection bus = QDBusConnection::sessionBus();
        const QString token = QStringLiteral("palmcraft%1").arg(++counter);
        // The options must be the last argument and hold a map: they are taken off, given the
        // token and put back in the same place.
        QVariantMap options = arguments.takeLast().toMap();
        options.insert(QStringLiteral("handle_token"), token);
        arguments << options;
        // The context owns the request, so an answer that captures the context cannot run after
        // the context is gone.
        auto *request = new PortalRequest(context, std::move(answer));
        // Listening before the call: the answer may come before the call's reply does.
        QString sender = bus.baseService().mid(1);
        // The portal builds the request's path from the caller's bus name without its colon and
        // with dots as underscores: ":1.42" with the first token gives
        // ".../request/1_42/palmcraft1".
        sender.replace(u'.', u'_');
        bus.connect(portalService,
            QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token),
            QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"), request,
            SLOT(response(uint, QVariantMap)));
        QDBusMessage call
            = QDBusMessage::createMethodCall(portalService, portalPath, shortcutsInterface, method);
        call.setArguments(arguments);
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, portalTimeoutMs), request);
        connect(
            watcher, &QDBusPendingCallWatcher::finished, request, [request](QDBusPendingCallWatcher *done) {
                // A failed call brings no `Response`, so the request is answered here with 2, a
                // code the callers treat as neither success (0) nor refusal (1). A successful
                // reply settles nothing; the request goes on waiting for the signal.
                if (done->isError())
                    request->response(2, {});
            });
    }

public Q_SLOTS:
    void response(uint code, const QVariantMap &results)
    {
        // A call error and a `Response` could both arrive before the deferred deletion runs; the
        // first one wins.
        if (m_answered)
            return;
        m_answered = true;
        // Deletion waits for the event loop, so m_answer is still alive while it runs on the next
        // line.
        deleteLater();
        m_answer(code, results);
    }

private:
    PortalRequest(QObject &context, Answer answer)
        : QObject(&context)
        , m_answer(std::move(answer))
    {
    }

    Answer m_answer;
    bool m_answered = false;
};

// Each bind() runs a chain of asynchronous steps: read the interface's version, create a session,
// bind the shortcut in it. Every step carries the generation it was started with and stops when a
// later bind() has raised m_generation, so an old answer cannot overwrite the state of a newer
// key.
class PortalShortcuts final : public GlobalShortcut {
    Q_OBJECT
public:
    PortalShortcuts()
    {
        // Both the element and the list need registering before _bindShortcut() can send the list
        // inside a QVariant.
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        // Qt registers its own D-Bus types on first use: until then a slot that takes an
        // object path cannot be connected, and the connection fails without a word.
        (void)QDBusMetaType::typeToSignature(QMetaType::fromType<QDBusObjectPath>());
        // Connected once for the object's lifetime rather than per session; portalActivated()
        // sorts out which signals belong to the current session.
        QDBusConnection::sessionBus().connect(portalService, portalPath, shortcutsInterface,
            QStringLiteral("Activated"), this,
            SLOT(portalActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    }
    ~PortalShortcuts() override { _closeSession(); }

    void bind(const QKeySequence &keys) override
    {
        // Raised even for an empty sequence, so that letting the key go also cancels a chain still
        // under way.
        const int generation = ++m_generation;
        _closeSession();
        if (keys.isEmpty()) {
            _settle({ ShortcutStatus::unavailable, QStringLiteral("未设置快捷键。") });
            return;
        }
        // Listeners hear of the pending state first, and may hear a second change within the same
        // bind() when there is no session bus.
        _settle({ ShortcutStatus::pending, {} });
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            _settle({ ShortcutStatus::unavailable, noPortal });
            return;
        }
        // The portal answers for the interfaces it has: one it lacks has no version.
        QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath,
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        // Only success or failure of the read matters; the version number itself is not looked at.
        read << shortcutsInterface << QStringLiteral("version");
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, portalTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation, trigger = portalTrigger(keys)](QDBusPendingCallWatcher *done) {
                done->deleteLater();
                // A later bind() has taken over and reports its own outcome, so this one leaves
                // the state alone.
                if (generation != m_generation)
                    return;
                if (done->isError())
                    _settle({ ShortcutStatus::unavailable, noPortal });
                else
                    _createSession(generation, trigger);
            });
    }

    [[nodiscard]] ShortcutState state() const override { return m_state; }

public Q_SLOTS:
    // Public: D-Bus delivers signals to public slots only.
    void portalActivated(const QDBusObjectPath &session, const QString &id, qulonglong, const QVariantMap &)
    {
        // After _closeSession() m_session is empty and matches no object path, so a late signal
        // from a closed session is dropped.
        if (session.path() == m_session && id == shortcutId)
            Q_EMIT activated();
    }

private:
    void _createSession(int generation, const QString &trigger)
    {
        QVariantMap options;
        options.insert(QStringLiteral("session_handle_token"), QStringLiteral("palmcraft%1").arg(generation));
        PortalRequest::start(*this, QStringLiteral("CreateSession"), { options },
            [this, generation, trigger](uint code, const QVariantMap &results) {
                if (generation != m_generation)
                    return;
                // The handle arrives as a plain string, not as an object path; a missing entry
                // gives an empty string and counts as failure.
                const QString session = results.value(QStringLiteral("session_handle")).toString();
                if (code != 0 || session.isEmpty()) {
                    _settle({ ShortcutStatus::unavailable, noPortal });
                    return;
                }
                // Must be set before _bindShortcut(), which reads the session from the member.
                m_session = session;
                _bindShortcut(generation, trigger);
            });
    }

    void _bindShortcut(int generation, const QString &trigger)
    {
        QVariantMap properties;
        properties.insert(QStringLiteral("description"), QStringLiteral("显示或隐藏浮动助手"));
        properties.insert(QStringLiteral("preferred_trigger"), trigger);
        const QList<PortalShortcut> shortcuts { { shortcutId, properties } };
        // The order is fixed by the portal's method: session, shortcuts, parent window, options.
        // The empty map at the end is there for start() to fill with the token.
        PortalRequest::start(*this, QStringLiteral("BindShortcuts"),
            { QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(shortcuts), QString(),
                QVariantMap() },
            [this, generation](uint code, const QVariantMap &) {
                if (generation != m_generation)
                    return;
                // Code 1 means the user turned the request down, so its text invites another try;
                // any other failure is reported as a missing portal.
                if (code == 0)
                    _settle({ ShortcutStatus::registered, {} });
                else if (code == 1)
                    _settle({ ShortcutStatus::unavailable,
                        QStringLiteral("桌面未同意这个快捷键，可再试一次或换一个。") });
                else
                    _settle({ ShortcutStatus::unavailable, noPortal });
            });
    }

    void _closeSession()
    {
        if (m_session.isEmpty())
            return;
        // The reply is not awaited, so neither bind() nor the destructor blocks on the portal.
        QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(portalService, m_session,
            QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")));
        m_session.clear();
    }

    // The state is stored before the signal goes out, so a slot that calls state() sees the new
    // value. The signal is sent even when the state is the same as before.
    void _settle(ShortcutState state)
    {
        m_state = std::move(state);
        Q_EMIT stateChanged();
    }

    ShortcutState m_state;
    // Object path of the open session; empty while there is none.
    QString m_session;
    // Number of bind() calls so far; it also makes the session token, "palmcraft1" for the first.
    int m_generation = 0;
};

} // namespace

std::unique_ptr<GlobalShortcut> systemGlobalShortcut()
{
    return std::make_unique<PortalShortcuts>();
}

#include "global_shortcut_posix.moc"
