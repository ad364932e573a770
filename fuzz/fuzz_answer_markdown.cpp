// A turn's Markdown for copying, export and print, from any turn JSON: the same
// turn always gives the same text, ending in exactly one newline, a history
// holds each turn's text, and the text reads as the views read it without a picture.

#include "app/teaching/answer_markdown.h"
#include "fuzz/fuzz_document.h"

#include <cstddef>
#include <cstdint>
#include <optional>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzDocument::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses the heading level, some of them out of range.
    const int level = data[0] % 7 - 1;
    std::optional<StudyTurn> turn;
    (void)fuzzCheck::outcomeOf(
        [&] { turn.emplace(StudyTurn::fromJson(parseJson(QByteArrayView(data + 1, qsizetype(size - 1))))); });
    if (!turn)
        return 0;
    const QString markdown = answerMarkdown(*turn, level);
    if (!markdown.endsWith(u'\n') || markdown.endsWith(QStringLiteral("\n\n")))
        fuzzCheck::fail("a turn's text ends in exactly one newline", markdown);
    fuzzCheck::requireEqual("the same turn gives the same text", markdown, answerMarkdown(*turn, level));
    const QString history = historyMarkdown({ *turn, *turn });
    if (history.count(answerMarkdown(*turn, 2)) < 2)
        fuzzCheck::fail("a history holds each turn's text", history);
    fuzzDocument::requireNoPictures(markdown);
    return 0;
}
