#pragma once

// Whether a reader may keep a file mapped while a durable write renames a new file
// over it: on POSIX the mapped file lives on unchanged under its old name's place,
// on Windows a mapped file cannot be replaced at all, so every later save would fail.
[[nodiscard]] bool mappedFilesMayBeReplaced();
