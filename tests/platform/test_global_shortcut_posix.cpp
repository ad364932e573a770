/*
 * Checks how the app binds a global shortcut through the desktop portal, using a private
 * dbus-daemon and a portal played by the test. initTestCase starts the daemon and points the
 * session bus address at it, which has to happen before anything connects. Each test then opens a
 * second connection for the portal's side, binds a key through systemGlobalShortcut() and polls
 * its state. FakePortal records the session, id and trigger it was sent, and the tests compare
 * these or use them to send a key press back.
 */
#include "app/platform/global_shortcut.h"
#include "tests/support/private_session.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
// Expected word for word, both with no portal and with one that lacks the interface.
const QString noPortal = QStringLiteral("此桌面不提供全局快捷键，可在系统设置中为揉按学堂添加快捷键。");

// Reads the variable at each call, so the runtime folder must be set before the first use. With
// /run/x, the name bus gives /run/x/bus.
QString runtimeFile(const QString &name)
{
    return qEnvironmentVariable("XDG_RUNTIME_DIR") + u'/' + name;
}

// The caller's unique bus name as it appears in portal object paths: the leading colon goes and
// dots become underscores, so :1.42 gives 1_42.
QString senderPart(QString sender)
{
    return sender.mid(1).replace(u'.', u'_');
}

// The desktop portal as far as the app speaks to it: without GlobalShortcuts (as
// xdg-desktop-portal before 1.17) or with it, each request answered at once.
class FakePortal final : public QDBusVirtualObject {
public:
    explicit FakePortal(bool withShortcuts)
        : m_withShortcuts(withShortcuts)
    {
    }

    // No interface description is offered; calls are answered by handleMessage alone.
    QString introspect(const QString &) const override { return {}; }

    // True means that the call has been answered here; false leaves it to Qt D-Bus as unhandled.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QVariantList arguments = message.arguments();
        if (message.member() == QLatin1String("Get")) {
            // The first argument of Get is the interface asked about. The property name after it
            // is not checked: a portal with shortcuts answers 1 to any of them.
            if (!m_withShortcuts || arguments.value(0).toString() != shortcutsInterface) {
                connection.send(message.createErrorReply(
                    QDBusError::UnknownInterface, QStringLiteral("no such interface")));
                return true;
            }
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
            return true;
        }
        if (!m_withShortcuts || message.interface() != shortcutsInterface)
            return false;
        // CreateSession and BindShortcuts take different arguments, but both carry their options
        // last.
        const QVariantMap options = qdbus_cast<QVariantMap>(arguments.last());
        // The path follows from the caller's name and its own token, so the caller can know it
        // beforehand. Sender :1.42 with token t1 gives
        // /org/freedesktop/portal/desktop/request/1_42/t1.
        const QString request = QStringLiteral("%1/request/%2/%3")
                                    .arg(portalPath, senderPart(message.service()),
                                        options.value(QStringLiteral("handle_token")).toString());
        // The reply carries just the request path; the outcome follows as a Response signal on
        // that path.
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QVariantMap results;
        if (message.member() == QLatin1String("CreateSession")) {
            session = QStringLiteral("%1/session/%2/%3")
                          .arg(portalPath, senderPart(message.service()),
                              options.value(QStringLiteral("session_handle_token")).toString());
            results.insert(QStringLiteral("session_handle"), session);
        } else if (message.member() == QLatin1String("BindShortcuts")) {
            boundSession = qdbus_cast<QDBusObjectPath>(arguments.value(0)).path();
            const QDBusArgument shortcuts = arguments.value(1).value<QDBusArgument>();
            shortcuts.beginArray();
            // Each entry is a structure of an id and a property map. With several entries the last
            // one is kept, and an empty list leaves the earlier values in place.
            while (!shortcuts.atEnd()) {
                QString id;
                QVariantMap properties;
                shortcuts.beginStructure();
                shortcuts >> id >> properties;
                shortcuts.endStructure();
                shortcutId = id;
                trigger = properties.value(QStringLiteral("preferred_trigger")).toString();
            }
            shortcuts.endArray();
        }
        QDBusMessage response = QDBusMessage::createSignal(
            request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        // Code 0 means success in the portal's protocol. For BindShortcuts the results stay empty.
        response << uint(0) << results;
        connection.send(response);
        return true;
    }

    QString session;
    QString boundSession;
    QString shortcutId;
    QString trigger;

private:
    bool m_withShortcuts;
};

} // namespace

// The portal side against a session bus of the test's own, where the test itself is
// the desktop portal, or there is none.
class TestGlobalShortcutPosix final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A skip or failure here keeps the test functions from running, as they all need the private
    // bus.
    void initTestCase()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            QSKIP("dbus-daemon is not installed: the portal cannot be checked");
        // No service folders: nothing is started on demand, so no real portal answers.
        const QString config = runtimeFile(QStringLiteral("bus.conf"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            QStringLiteral("<busconfig><type>session</type><listen>unix:path=%1</listen>"
                           "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                           "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>")
                .arg(runtimeFile(QStringLiteral("bus")))
                .toUtf8());
        file.close();
        // With --nofork the daemon stays the very process that cleanupTestCase ends. It prints its
        // address on descriptor 1, its standard output, which is read below.
        m_bus.start(daemon,
            { QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                QStringLiteral("--print-address=1") });
        QVERIFY(m_bus.waitForReadyRead(10000));
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
        // Must come before the first sessionBus() call, which connects once and keeps that
        // connection.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }
    // Waits for the daemon to end, so that QProcess is not destroyed while it still runs.
    void cleanupTestCase()
    {
        m_bus.terminate();
        m_bus.waitForFinished();
    }

    // Without a portal, or with one that lacks global shortcuts, the key is unavailable and
    // the learner is told to add it in the desktop's settings.
    void unavailable_data()
    {
        QTest::addColumn<bool>("portal");
        QTest::newRow("no portal") << false;
        QTest::newRow("portal without global shortcuts") << true;
    }
    void unavailable()
    {
        QFETCH(bool, portal);
        // A separate connection makes the portal a peer of its own on the bus, with another unique
        // name than the session bus connection.
        QDBusConnection desktop = QDBusConnection::connectToBus(m_address, QStringLiteral("desktop"));
        FakePortal fake(false);
        if (portal) {
            QVERIFY(desktop.registerService(portalService));
            QVERIFY(desktop.registerVirtualObject(portalPath, &fake));
        }
        const std::unique_ptr<GlobalShortcut> shortcut = systemGlobalShortcut();
        shortcut->bind(QKeySequence(QStringLiteral("Ctrl+Alt+Space")));
        // The fake portal answers from this thread's event loop, which the polling keeps running.
        QTRY_COMPARE(shortcut->state().status, ShortcutStatus::unavailable);
        QCOMPARE(shortcut->state().reason, noPortal);
        // The fake is a local object, so it is unregistered before it goes. Disconnecting by name
        // makes the next connectToBus open a new connection instead of returning this one.
        desktop.unregisterObject(portalPath);
        desktop.unregisterService(portalService);
        QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
    }

    // Where the portal has them: a session, the shortcut bound with the trigger asked for,
    // and `Activated` for that session's shortcut reaches the app; for another session not.
    void boundAndActivated()
    {
        QDBusConnection desktop = QDBusConnection::connectToBus(m_address, QStringLiteral("desktop"));
        FakePortal fake(true);
        QVERIFY(desktop.registerService(portalService));
        QVERIFY(desktop.registerVirtualObject(portalPath, &fake));
        const std::unique_ptr<GlobalShortcut> shortcut = systemGlobalShortcut();
        QSignalSpy activated(shortcut.get(), &GlobalShortcut::activated);
        shortcut->bind(QKeySequence(QStringLiteral("Ctrl+Alt+Space")));
        QTRY_COMPARE(shortcut->state().status, ShortcutStatus::registered);
        // The portal's notation has modifiers in capitals and the key name in lower case.
        QCOMPARE(fake.trigger, QStringLiteral("CTRL+ALT+space"));
        QCOMPARE(fake.boundSession, fake.session);

        // Sends the bound shortcut's id whatever the session, so the session is all that tells the
        // two presses apart.
        const auto press = [&](const QString &session) {
            QDBusMessage signal
                = QDBusMessage::createSignal(portalPath, shortcutsInterface, QStringLiteral("Activated"));
            signal << QVariant::fromValue(QDBusObjectPath(session)) << fake.shortcutId << qulonglong(0)
                   << QVariantMap();
            desktop.send(signal);
        };
        // The foreign press goes first and D-Bus keeps one sender's order, so letting both through
        // would bring the count to 2.
        press(portalPath + QStringLiteral("/session/other/palmcraft1"));
        press(fake.session);
        QTRY_COMPARE(activated.count(), 1);

        shortcut->bind(QKeySequence(QStringLiteral("Ctrl+Shift+K")));
        // The trigger is awaited before the status, because the status may still read registered
        // from the first binding.
        QTRY_COMPARE(fake.trigger, QStringLiteral("CTRL+SHIFT+k"));
        QTRY_COMPARE(shortcut->state().status, ShortcutStatus::registered);
        desktop.unregisterObject(portalPath);
        desktop.unregisterService(portalService);
        QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
    }

private:
    // Declared first, so it is set up before the bus process and the address and destroyed after
    // them.
    PrivateSession m_session;
    QProcess m_bus;
    QString m_address;
};

// No window is opened here; an event loop without a GUI is enough for D-Bus.
QTEST_GUILESS_MAIN(TestGlobalShortcutPosix)
#include "test_global_shortcut_posix.moc"
