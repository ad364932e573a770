#pragma once

#include <QtGlobal>

// While it lives, Qt's failure to reach a display (its fatal "no Qt platform plugin
// could be initialized") ends the process with exit code 1, the code of a window that
// cannot be made, instead of aborting. Only for the making of the application: later
// fatal errors keep their abort.
class DisplayGuard final {
public:
    DisplayGuard();
    DisplayGuard(const DisplayGuard &) = delete;
    DisplayGuard &operator=(const DisplayGuard &) = delete;
    ~DisplayGuard();

private:
    QtMessageHandler m_previous;
};
