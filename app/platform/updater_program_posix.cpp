#include "app/platform/updater_program.h"

// Programs carry no extension here; the installation folder holds the same program by this name.
const char *updaterFileName()
{
    return "palmcraft_updater";
}
