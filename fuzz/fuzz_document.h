#pragma once

#include "app/ui/markdown_view.h"
#include "fuzz/fuzz_check.h"

#include <QGuiApplication>
#include <QTextBlock>

// What the Markdown targets share: a GUI application without a screen, and the
// rule that an answer read as the views show it holds no picture.
namespace fuzzDocument {

inline void startApplication(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static auto *application = new QGuiApplication(*argc, *argv);
    (void)application;
}

inline void requireNoPictures(const QString &markdown)
{
    AnswerDocument document;
    document.setAnswerMarkdown(markdown);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat())
                fuzzCheck::fail("an answer shows no picture", markdown);
        }
    }
}

} // namespace fuzzDocument
