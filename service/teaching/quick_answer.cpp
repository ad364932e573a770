/*
 * Writes a short Markdown answer and its title from the retrieved excerpts. buildQuickAnswer makes
 * one Material and joins up to three parts in a fixed order: a verdict in feedback mode, the body
 * for one topic or for two compared, and a closing line that depends on the mode. Each part ends
 * with a newline, which the next one relies on for its spacing, and the outer blanks are trimmed
 * at the end.
 */
#include "service/teaching/quick_answer.h"

#include "service/core/text.h"
#include "service/teaching/corpus.h"
#include "service/teaching/teaching_material.h"

namespace {

std::string firstSentence(const Cited &cited)
{
    return text::sentences(cited.excerpt->text).front();
}

// Each bullet ends with its own newline, so callers can append directly after the list.
std::string bullets(const Cited &cited)
{
    std::string lines;
    for (const std::string &sentence : text::sentences(cited.excerpt->text))
        lines += "- " + sentence + "\n";
    return lines;
}

std::string cutQuestion(std::string_view question)
{
    const std::string trimmed = text::trim(question);
    // A question of up to 24 by text::length is kept whole; a longer one is cut there and marked
    // with an ellipsis.
    return text::length(trimmed) <= 24 ? trimmed : text::cut(trimmed, 24) + "…";
}

std::string verdictLines(const Material &material, std::string_view question)
{
    // Only the answer part of the reply is judged, not the quiz question that may come with it.
    const Judgement judgement = judge(material, readQuizReply(question).answer);
    std::string lines = "**" + judgement.verdict + "**\n\n";
    if (!judgement.misses.empty())
        lines += "可以再补充：" + text::join(judgement.misses, "、") + "。\n\n";
    return lines;
}

// Called only for aspects other than "定义" and "要领", which topicLines handles as steps, so the
// general heading is left for "要求".
std::string aspectHeading(std::string_view aspect)
{
    if (aspect == "作用")
        return "作用与应用";
    if (aspect == "注意")
        return "注意事项";
    if (aspect == "定位")
        return "定位";
    if (aspect == "体位")
        return "体位要点";
    if (aspect == "比较")
        return "与相近手法的区别";
    return "要点";
}

// Both topics side by side, then what sets them apart.
std::string comparisonLines(const Material &material)
{
    const std::string &first = material.topic();
    const std::string &second = material.comparedTopic();
    std::string lines;
    // Looping over pointers avoids copying the strings, which a list of the strings themselves
    // would do.
    for (const std::string *topic : { &first, &second })
        lines += "**" + *topic + "**：" + firstSentence(*material.bestOf(*topic, "定义")) + "\n\n";
    lines += "**区别**：\n\n";
    // An excerpt of another aspect does not count as a comparison; then the opening sentences of
    // both methods are listed instead.
    if (const Cited *contrast = material.contrast(); contrast && contrast->excerpt->aspect == "比较")
        return lines + bullets(*contrast);
    for (const std::string *topic : { &first, &second })
        lines += "- " + *topic + "：" + firstSentence(*material.bestOf(*topic, "要领")) + "\n";
    return lines;
}

// The definition first, then what the question asks about in full, then the rest in brief.
std::string topicLines(const Material &material)
{
    const std::string &topic = material.topic();
    const Cited &lead = *material.bestOf(topic, "定义");
    const Cited *asked = material.focus().empty() ? nullptr : material.find(material.focus());
    // The definition is quoted in full only when it is what was asked for; otherwise its first
    // sentence introduces the topic.
    std::string lines
        = "**" + topic + "**：" + (asked == &lead ? lead.excerpt->text : firstSentence(lead)) + "\n\n";
    // True also when no aspect was asked for. It decides how much of the method is shown: from
    // five sentences, a plain question gets the first three, while one about "作用" gets two as a
    // reminder.
    const bool stepsAsked = !asked || asked->excerpt->aspect == "要领" || asked->excerpt->aspect == "定义";
    if (asked && !stepsAsked && asked != &lead)
        lines += "**" + aspectHeading(asked->excerpt->aspect) + "**：\n\n" + bullets(*asked) + "\n";
    // Acupoints and themes have no steps to do.
    if (const Cited *method = material.find("要领"); method && method != &lead) {
        const std::vector<std::string> steps = text::sentences(method->excerpt->text);
        lines += stepsAsked ? "操作要点：\n\n" : "操作上记住：\n\n";
        for (std::size_t i = 0; i < steps.size() && i < (stepsAsked ? 3U : 2U); ++i)
            lines += std::to_string(i + 1) + ". " + steps[i] + "\n";
    }
    const Cited *use = material.find("作用");
    // An excerpt already given in full as the asked one is not repeated in brief; the caution and
    // the contrast below follow the same rule.
    if (use && use != asked)
        lines += "\n**常用于**：" + firstSentence(*use) + "\n";
    const Cited *caution = material.find("注意");
    if (caution && caution != asked)
        lines += "\n**注意**：" + firstSentence(*caution) + "\n";
    if (const Cited *contrast = material.contrast(); contrast && contrast != asked)
        lines += "\n**对比**：" + contrast->excerpt->text + "\n";
    return lines;
}

} // namespace

QuickText buildQuickAnswer(const Corpus &corpus, std::string_view question, std::string_view mode,
    const std::vector<std::string> &earlierQuestions)
{
    const Material material(corpus, retrievalQuery(corpus, question, mode, earlierQuestions));
    const std::string &topic = material.topic();
    std::string answer;
    // The verdict goes first so that the learner sees it before the explanation.
    if (mode == teachingMode::feedback)
        answer += verdictLines(material, question);
    answer += material.comparedTopic().empty() ? topicLines(material) : comparisonLines(material);
    // The leading newline leaves a blank line after the body, so the quote does not run into a
    // list above it. Feedback mode adds no closing line.
    if (mode == teachingMode::studyCard)
        answer += "\n> 口诀：" + material.aids().mnemonic + "\n";
    else if (mode == teachingMode::review)
        answer += "\n**自测**：不看上文，试着说出" + topic + "的三个关键词。\n";
    else if (mode == teachingMode::explain)
        answer += "\n> 打个比方：" + material.aids().analogy + "\n";
    // A question that names its topic is titled by what it asks; any other by its own words.
    const bool named = !corpus.topicsIn(question).empty();
    // Trimming removes the newlines the last part leaves behind.
    return QuickText { named ? material.subject() : cutQuestion(question), text::trim(answer) };
}
