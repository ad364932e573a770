/*
 * Turns an answer into parts for reading aloud in two steps. First piecesOf recognises the
 * answer's shape and collects its pieces in reading order, from a lesson's fields or a quick
 * answer's paragraphs. Then speechParts strips the Markdown from each piece and has it cut to
 * length. Pieces may be empty along the way, since cutting passes on no blank part.
 */
#include "service/speech/speech_parts.h"

#include "service/core/service_failure.h"
#include "service/core/text.h"
#include "service/speech/spoken_text.h"

namespace {

const std::string badAnswer = "朗读内容格式不正确";
const std::string tooManyParts = "朗读内容过长";

std::string textOf(const Json &object, const char *key)
{
    // A missing key and a value that is not a string both read as empty text, so an incomplete
    // lesson loses that piece instead of failing.
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// "复习题：…" and the like; nothing when there is no text to label.
std::string labelled(const std::string &label, const std::string &text)
{
    return text::isBlank(text) ? std::string() : label + text;
}

std::vector<std::string> lessonPieces(const Json &data, bool revealAnswer)
{
    std::vector<std::string> pieces { spokenText::asSentence(textOf(data, "title")) };
    if (const auto sections = data.find("sections"); sections != data.end() && sections->is_array()) {
        for (const Json &section : *sections) {
            if (section.is_object())
                pieces.push_back(
                    spokenText::asSentence(spokenText::withoutMarkdown(textOf(section, "heading"))) + "\n"
                    + textOf(section, "body"));
        }
    }
    if (const auto quiz = data.find("quiz"); quiz != data.end() && quiz->is_object()) {
        pieces.push_back(labelled("复习题：", textOf(*quiz, "question")));
        // Without revealAnswer the answer is left out entirely, so its text cannot reach the
        // listener through any part.
        if (revealAnswer)
            pieces.push_back(labelled("参考答案：", textOf(*quiz, "answer")));
    }
    return pieces;
}

// Paragraphs are separated by blank lines.
std::vector<std::string> paragraphs(const std::string &markdown)
{
    // Starts with one empty paragraph so that back() is valid for the first line. "a\nb\n\nc"
    // gives "a\nb\n" and "c\n"; several blank lines in a row leave empty paragraphs.
    std::vector<std::string> found(1);
    std::size_t start = 0;
    while (start <= markdown.size()) {
        // The last line may have no line end: find then gives npos, min turns it into the size,
        // and start moves past the size, which ends the loop.
        const std::size_t end = std::min(markdown.find('\n', start), markdown.size());
        const std::string line = markdown.substr(start, end - start);
        if (text::isBlank(line))
            found.emplace_back();
        else
            found.back() += line + "\n";
        start = end + 1;
    }
    return found;
}

std::vector<std::string> piecesOf(const Json &answer, bool revealAnswer)
{
    if (!answer.is_object())
        throw ServiceFailure(400, badAnswer);
    // Tested before the type, so an answer with a data object is read as a lesson even when its
    // type is "quick".
    if (const auto data = answer.find("data"); data != answer.end() && data->is_object())
        return lessonPieces(*data, revealAnswer);
    if (textOf(answer, "type") == "quick")
        return paragraphs(textOf(answer, "text"));
    throw ServiceFailure(400, badAnswer);
}

} // namespace

std::vector<std::string> speechParts(const Json &answer, bool revealAnswer)
{
    std::vector<std::string> parts;
    // Refused at the first part too many: a long answer is not cut to the end first.
    for (const std::string &piece : piecesOf(answer, revealAnswer)) {
        spokenText::cut(spokenText::withoutMarkdown(piece), comfortablePartLength, [&](std::string part) {
            // Checked before adding: part 1000 is kept and part 1001 throws, which also leaves cut
            // and the loop around it.
            if (parts.size() == mostSpeechParts)
                throw ServiceFailure(400, tooManyParts);
            parts.push_back(std::move(part));
        });
    }
    return parts;
}
