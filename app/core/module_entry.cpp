/*
 * Loads a module from the app library's folder and looks up one entry in it.
 */
#include "app/core/module_entry.h"

#include "app/platform/module_folder.h"

#include <QLibrary>
#include <QtGlobal>

QFunctionPointer moduleEntry(const char *fileName, const char *entry)
{
    const std::filesystem::path file = appLibraryFolder() / fileName;
    // Destroying a QLibrary does not unload it, so the returned pointer outlives this local.
    QLibrary module(QString::fromStdU16String(file.u16string()));
    const QFunctionPointer found = module.resolve(entry);
    if (!found)
        qWarning("module %s not loaded: %s", fileName, qPrintable(module.errorString()));
    return found;
}
