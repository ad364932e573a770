/*
 * Starts and stops no server: the constructor only looks whether PULSE_SERVER is set, which is all
 * that running() tells here, and the module calls warn and return their failure values.
 */
#include "tests/support/private_pulse.h"

#include <QtDebug>

namespace {

void refuse(const QString &module)
{
    qWarning().noquote() << QStringLiteral("%1: the server of a Windows test keeps its devices").arg(module);
}

} // namespace

PrivatePulse::PrivatePulse()
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        m_failure
            = QStringLiteral("no private PulseAudio server: the test's fixture names one in PULSE_SERVER");
}

PrivatePulse::~PrivatePulse() = default;

int PrivatePulse::loadModule(const QString &name, const QString &)
{
    refuse(name);
    return -1;
}

bool PrivatePulse::unloadModule(int index)
{
    refuse(QString::number(index));
    return false;
}

bool PrivatePulse::unloadModules(const QString &name)
{
    refuse(name);
    return false;
}
