#include "app/platform/ui_font.h"

// Debian's fonts-noto-cjk; Qt falls back through fontconfig when it is missing.
const char *uiFontFamily() { return "Noto Sans CJK SC"; }
