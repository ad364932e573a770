#pragma once

#include <QString>

// Whether a file and its folder are the learner's alone, as the app makes them.
namespace privateModes {

// On Linux: the file 0600 and the folder 0700 (user, group and other bits). Windows keeps
// a user's files private through the profile's access rights and the app sets none of its
// own, so there it only says the two exist. A message names what differs; empty when all is well.
[[nodiscard]] QString differences(const QString &file, const QString &folder);

} // namespace privateModes
