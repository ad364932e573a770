#pragma once

#include <span>

// The interface font family of this operating system: the CJK face that ships with it.
const char *uiFontFamily();

// Faces tried, in order, for characters the interface font lacks: colour emoji
// and the rarer CJK characters (Extension B and beyond), which learners paste
// from books and chats.
std::span<const char *const> uiFallbackFontFamilies();
