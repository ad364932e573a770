/*
 * Names the updater program as Windows needs it, with its extension.
 */
#include "app/platform/updater_program.h"

const char *updaterFileName()
{
    return "palmcraft_updater.exe";
}
