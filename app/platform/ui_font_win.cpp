#include "app/platform/ui_font.h"

const char *uiFontFamily() { return "Microsoft YaHei"; }
