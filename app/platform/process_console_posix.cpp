/*
 * Gives shared callers symbols to link against, so they need no platform checks.
 */
#include "app/platform/process_console.h"

void attachParentConsole() { }

ComApartment::ComApartment() = default;

ComApartment::~ComApartment() = default;
