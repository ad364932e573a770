#include "host/display_guard.h"

#include <QString>

#include <cstdlib>

namespace {

QtMessageHandler previous = nullptr;

void exitWithoutDisplay(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (previous)
        previous(type, context, message);
    // Qt would abort once the handler returns; the lock and every other resource of
    // the process are the system's to release.
    if (type == QtFatalMsg)
        std::_Exit(1);
}

} // namespace

DisplayGuard::DisplayGuard()
    : m_previous(qInstallMessageHandler(exitWithoutDisplay))
{
    previous = m_previous;
}

DisplayGuard::~DisplayGuard()
{
    qInstallMessageHandler(m_previous);
    previous = nullptr;
}
