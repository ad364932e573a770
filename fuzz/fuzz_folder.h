#pragma once

#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

// What the targets that read and write files share: an application, since loads and saves
// run on Qt's thread pool and come back through the event loop, and one folder for the whole
// run, memory-backed where the system has it, since each save syncs its file.
namespace fuzzFolder {

inline std::unique_ptr<QTemporaryDir> &scratch()
{
    static std::unique_ptr<QTemporaryDir> folder;
    return folder;
}

inline const QTemporaryDir &start(int *argc, char ***argv)
{
    static auto *application = new QCoreApplication(*argc, *argv);
    (void)application;
    std::unique_ptr<QTemporaryDir> &folder = scratch();
    folder = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/palmcraft-fuzz-XXXXXX"));
    if (!folder->isValid())
        folder = std::make_unique<QTemporaryDir>();
    if (!folder->isValid())
        std::abort();
    std::atexit([] { scratch().reset(); });
    return *folder;
}

} // namespace fuzzFolder
