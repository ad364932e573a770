#pragma once

#include "app/core/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

// Well-known folders of the update subsystem, read from the environment on each call.
// Without APPDATA / LOCALAPPDATA (systems other than Windows) the XDG data folder stands in.
[[nodiscard]] QString updateRoot(); // LOCALAPPDATA + "/palm-craft"
[[nodiscard]] QString defaultData(); // APPDATA + "/cn.norvale/palmcraft"
[[nodiscard]] QString defaultInstall(); // LOCALAPPDATA + "/Programs/PalmCraft"

// The comparison form of a path: absolute, cleaned, native separators, no trailing
// separator; lower case where the file system ignores case. No file access.
[[nodiscard]] QString normalizedPath(const QString &path);

// Fails (file-system failure) when the path or a folder above it, taken as written
// (".." not cleaned away), is a link or resolves elsewhere. Entries that do not
// exist yet pass. For a file the update road writes, reads or starts, the file's own
// path: a link there would lead the road outside the update folder.
QCoro::Task<> rejectLinks(QString path);
// Fails (state failure) unless the path is on a local disk with at least `bytes` free.
QCoro::Task<> requireSpace(QString path, qint64 bytes);
// Total bytes of the files under the folder, 0 when it is missing (a dangling link
// included); a link inside is a state failure.
QCoro::Task<qint64> treeSize(QString folder);
// Writes the object as compact JSON through a synced ".tmp" file renamed over the
// target, creating missing folders. A link at the file or at its ".tmp" file is
// refused ("更新目录不可使用链接"). On failure the previous file stays in place.
QCoro::Task<> writeJson(QString file, Json object);
