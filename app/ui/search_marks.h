#pragma once

#include <QList>
#include <QStringList>
#include <QStringView>
#include <QTextLayout>

// The places in `text` where one of a search's `terms` occurs, case-insensitively, in
// order and apart (at one place the longest term wins), each with the search's
// background: for a QTextLayout or a text view's extra selections.
[[nodiscard]] QList<QTextLayout::FormatRange> searchMarks(QStringView text, const QStringList &terms);
