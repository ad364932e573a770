#pragma once

#include "app/ui/markdown_view.h"

#include <QFont>
#include <QString>
#include <QTextDocument>

// How the answer views read Markdown into a document, for the files of MarkdownView.

// Answer Markdown into `document` as the answer views show it. Read before the
// document has a layout: each insertion would lay out again what was read so far.
void readAnswer(QTextDocument &document, const QString &markdown, Pictures pictures);

// The proportional line height that spaces lines of `font` at `lineHeight` times its size.
[[nodiscard]] qreal lineHeightPercent(const QFont &font, qreal lineHeight);

// Lines of `document` spaced at the proportional height `percent` and list items kept
// together, the margins of the whole text left as they are.
void spaceBlocks(QTextDocument &document, qreal percent);

// The text sits flush in its card: no margin above the first block or below the last.
void dropOuterMargins(QTextDocument &document);
