/*
 * Finds the desktop's light or dark choice by asking the portal over the session bus first, then
 * running a `gsettings` process when the bus is absent or the portal gives no usable choice. Both
 * routes are asynchronous and end in the same callback, so the caller needs a running event loop.
 * Later changes arrive only as portal signals, which go through the same value decoding but have
 * no second source to turn to.
 */
#include "app/platform/system_appearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QProcess>
#include <QTimer>

#include <memory>

namespace {

// Neither source may hold up the start for long.
constexpr int portalTimeoutMs = 500;
// The waits add up when the portal times out first: about 500 + 1500 = 2000 ms before the answer
// is unknown.
constexpr int gsettingsTimeoutMs = 1500;

// The portal's value: 1 prefers dark, 2 prefers light, 0 has no preference. Read
// returns it wrapped in one variant more than ReadOne does.
SystemScheme portalScheme(QVariant value)
{
    // Peels off however many wrappers there are, so a 1 inside two variants and a 1 inside one
    // both come out as dark.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    if (!ok)
        return SystemScheme::unknown;
    return scheme == 1 ? SystemScheme::dark : scheme == 2 ? SystemScheme::light : SystemScheme::unknown;
}

// GNOME's own setting: 'prefer-dark', 'prefer-light' or 'default'.
void askGsettings(std::function<void(SystemScheme)> answer)
{
    auto *process = new QProcess;
    auto answered = std::make_shared<bool>(false);
    // Exit, error and timeout can each get here; the shared flag lets the first one answer and
    // turns the rest into no-ops.
    auto finish = [process, answered, answer](SystemScheme scheme) {
        if (*answered)
            return;
        *answered = true;
        // Disconnecting comes before the kill, so that ending the process is not reported back as
        // a new error.
        process->disconnect();
        process->kill();
        process->deleteLater();
        answer(scheme);
    };
    QObject::connect(
        process, &QProcess::finished, process, [process, finish](int code, QProcess::ExitStatus status) {
            const QByteArray out = process->readAllStandardOutput();
            // A clean exit without "dark" in the output counts as light, so 'default' gives light
            // and not unknown.
            if (status != QProcess::NormalExit || code != 0)
                finish(SystemScheme::unknown);
            else
                finish(out.contains("dark") ? SystemScheme::dark : SystemScheme::light);
        });
    // A program that cannot be started never emits `finished`; without this the answer would wait
    // for the timeout.
    QObject::connect(process, &QProcess::errorOccurred, process,
        [finish](QProcess::ProcessError) { finish(SystemScheme::unknown); });
    QTimer::singleShot(gsettingsTimeoutMs, process, [finish] { finish(SystemScheme::unknown); });
    process->start(QStringLiteral("gsettings"),
        { QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
            QStringLiteral("color-scheme") });
}

} // namespace

void readSystemScheme(std::function<void(SystemScheme)> answer)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        askGsettings(std::move(answer));
        return;
    }
    QDBusMessage read = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("org.freedesktop.portal.Settings"),
        QStringLiteral("Read"));
    read << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, portalTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
        [answer = std::move(answer)](QDBusPendingCallWatcher *call) {
            call->deleteLater();
            const QDBusPendingReply<QVariant> reply = *call;
            // A desktop without the portal, or without the key, may still have GNOME's setting.
            const SystemScheme scheme = reply.isError() ? SystemScheme::unknown : portalScheme(reply.value());
            // A portal value of 0 also lands here, so "no preference" is put to GNOME's setting
            // before it is answered.
            if (scheme == SystemScheme::unknown)
                askGsettings(answer);
            else
                answer(scheme);
        });
}

namespace {

// The portal's signal comes through a slot; this object is that slot and lives with the
// context it is given to.
class PortalWatch final : public QObject {
    Q_OBJECT
public:
    // The context owns the watch as its parent, and destroying it also ends the signal connection.
    PortalWatch(QObject &context, std::function<void(SystemScheme)> changed)
        : QObject(&context)
        , m_changed(std::move(changed))
    {
    }

public Q_SLOTS:
    void settingChanged(const QString &group, const QString &key, const QDBusVariant &value)
    {
        // The signal is sent for every setting the portal publishes, so others are dropped here.
        if (group != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme"))
            return;
        // A change to 0 is passed on as unknown, without asking `gsettings`.
        m_changed(portalScheme(value.variant()));
    }

private:
    std::function<void(SystemScheme)> m_changed;
};

} // namespace

void watchSystemScheme(QObject &context, std::function<void(SystemScheme)> changed)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    auto *watch = new PortalWatch(context, std::move(changed));
    bus.connect(QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("org.freedesktop.portal.Settings"),
        QStringLiteral("SettingChanged"), watch, SLOT(settingChanged(QString, QString, QDBusVariant)));
}

#include "system_appearance_posix.moc"
