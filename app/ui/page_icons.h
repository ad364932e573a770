#pragma once

#include <QColor>
#include <QIcon>

// The line icons of the page frame: header, status chip, composer.
enum class PageIcon { lotus, cloudReady, cloudOff, bookShelf, gear, help, arrowUp, stop, bubble };

[[nodiscard]] QIcon pageIcon(PageIcon which, const QColor &colour);
