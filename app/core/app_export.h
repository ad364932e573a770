#pragma once

#include <QtCore/qglobal.h>

// Marks the classes whose signals the program, the tools and the tests connect to from
// outside the app library. A Windows program that takes the address of a member of a DLL
// without the import declaration gets its own import stub, and Qt then finds no signal
// there: connections and QSignalSpy fail. Elsewhere the marks only keep the names visible.
#ifdef PALMCRAFT_BUILDING_APP
#define APP_EXPORT Q_DECL_EXPORT
#else
#define APP_EXPORT Q_DECL_IMPORT
#endif
