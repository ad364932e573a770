#include "quick_answer.h"

#include "corpus.h"
#include "teaching_material.h"
#include "text.h"

namespace {

std::string firstSentence(const Cited &cited)
{
    return text::sentences(cited.excerpt->text).front();
}

std::string title(std::string_view question)
{
    const std::string trimmed = text::trim(question);
    return text::length(trimmed) <= 24 ? trimmed : text::cut(trimmed, 24) + "…";
}

std::string verdictLines(const Material &material, std::string_view question)
{
    const Judgement judgement = judge(material, readQuizReply(question).answer);
    std::string lines = "**" + judgement.verdict + "**\n\n";
    if (!judgement.misses.empty())
        lines += "可以再补充：" + text::join(judgement.misses, "、") + "。\n\n";
    return lines;
}

} // namespace

QuickText buildQuickAnswer(const Corpus &corpus, std::string_view question, std::string_view mode,
    const std::vector<std::string> &earlierQuestions)
{
    const Material material(corpus, retrievalQuery(corpus, question, mode, earlierQuestions));
    const std::string &topic = material.topic();
    std::string answer;
    if (mode == teachingMode::feedback)
        answer += verdictLines(material, question);
    answer += "**" + topic + "**：" + firstSentence(material.best("定义")) + "\n\n操作要点：\n\n";
    int number = 0;
    for (const std::string &sentence : text::sentences(material.best("要领").excerpt->text)) {
        if (number < 3)
            answer += std::to_string(++number) + ". " + sentence + "\n";
    }
    if (const Cited *use = material.find("作用"))
        answer += "\n**常用于**：" + firstSentence(*use) + "\n";
    if (const Cited *caution = material.find("注意"))
        answer += "\n**注意**：" + firstSentence(*caution) + "\n";
    if (const Cited *contrast = material.contrast())
        answer += "\n**对比**：" + firstSentence(*contrast) + "\n";
    if (mode == teachingMode::studyCard)
        answer += "\n> 口诀：" + material.aids().mnemonic + "\n";
    else if (mode == teachingMode::review)
        answer += "\n**自测**：不看上文，试着说出" + topic + "的三个关键词。\n";
    else if (mode == teachingMode::explain)
        answer += "\n> 打个比方：" + material.aids().analogy + "\n";
    return QuickText { title(question), text::trim(answer) };
}
