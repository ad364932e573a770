#pragma once

#include <QColor>
#include <QIcon>

// The history's own line icons: the drawer's button, a new topic, asking again.
enum class HistoryIcon { history, newTopic, askAgain };

[[nodiscard]] QIcon historyIcon(HistoryIcon which, const QColor &colour);
