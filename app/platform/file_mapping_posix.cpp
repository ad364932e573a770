/*
 * Answers yes without looking at any file or file system.
 */
#include "app/platform/file_mapping.h"

bool mappedFilesMayBeReplaced()
{
    return true;
}
