#pragma once

// The interface font family of this operating system: the CJK face that ships with it.
const char *uiFontFamily();
