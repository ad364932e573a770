/*
 * Probes a pid with signal 0; EPERM still means it exists.
 */
#include "tests/support/process_end.h"

#include <cerrno>
#include <csignal>

bool processEnded(qint64 pid)
{
    return pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH);
}
