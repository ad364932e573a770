/*
 * Builds a lesson as JSON, with a title, a list of sections and one quiz, next to the evidence it
 * cites. buildLesson makes a single Material for the request and passes it to the builder for the
 * mode. That builder picks excerpts from it as Cited entries, quotes their text, and hands the
 * same entries to section or quiz, which record the ids. The evidence is written from that same
 * Material at the end, so the ids and the evidence list come from one source. The helpers keep no
 * state between calls, and Cited pointers are used only while the Material is alive.
 */
#include "service/teaching/lessons.h"

#include "service/core/text.h"
#include "service/teaching/corpus.h"
#include "service/teaching/teaching_material.h"

#include <algorithm>

namespace {

// Callers may pass the same excerpt twice, for instance when two lookups end at one entry, so each
// id is written once, in order of first appearance.
Json section(const std::string &heading, const std::string &body, std::string_view kind,
    const std::vector<const Cited *> &cites)
{
    // Starting from an explicit array makes an empty citation list come out as [] and not as null.
    Json ids = Json::array();
    for (const Cited *cited : cites) {
        if (std::find(ids.begin(), ids.end(), cited->id) == ids.end())
            ids.push_back(cited->id);
    }
    return Json { { "heading", heading }, { "body", body }, { "kind", kind }, { "evidence_ids", ids } };
}

Json quiz(const std::string &question, const std::string &answer, const Cited &basis)
{
    // The array is spelled out so that evidence_ids has the same list form as in a section,
    // although a quiz rests on one excerpt.
    return Json { { "question", question }, { "answer", answer },
        { "evidence_ids", Json::array({ basis.id }) } };
}

// The lines {"a", "b"} become "1. a" and "2. b" on separate lines, a Markdown ordered list counted
// from 1.
std::string numbered(const std::vector<std::string> &lines)
{
    std::vector<std::string> items;
    for (std::size_t i = 0; i < lines.size(); ++i)
        items.push_back(std::to_string(i + 1) + ". " + lines[i]);
    return text::join(items, "\n");
}

std::string bulleted(const std::vector<std::string> &lines)
{
    std::vector<std::string> items;
    for (const std::string &line : lines)
        items.push_back("- " + line);
    return text::join(items, "\n");
}

// Needs an excerpt whose text yields at least one sentence, because front() on an empty vector is
// undefined.
std::string firstSentence(const Cited &cited)
{
    return text::sentences(cited.excerpt->text).front();
}

// The limit is measured by text::length and applies to the kept text alone. The ellipsis is added
// after the cut, so a shortened line runs slightly past the limit, while a sentence exactly at the
// limit stays whole.
std::string shortLine(const std::string &sentence, std::size_t limit)
{
    return text::length(sentence) <= limit ? sentence : text::cut(sentence, limit) + "…";
}

// Techniques ("揉法") are done; themes ("禁忌证") are only known.
bool isTechnique(const std::string &topic)
{
    // Comparing bytes is enough, since in UTF-8 the bytes of one character cannot match the tail
    // of a different one.
    return topic.ends_with("法");
}

// Maps the aspect stored in the corpus to a heading for learners. The comparison is exact, so a
// new aspect needs its own branch here or it gets the general heading.
std::string headingFor(const Excerpt &excerpt)
{
    if (excerpt.aspect == "作用")
        return "临床应用";
    if (excerpt.aspect == "注意")
        return "注意事项";
    if (excerpt.aspect == "体位")
        return "体位要点";
    if (excerpt.aspect == "要领")
        return "操作要点";
    if (excerpt.aspect == "定位")
        return "取穴定位";
    if (excerpt.aspect == "比较")
        return "容易混淆的地方";
    // "定义" and "要求" have no branch above and end here.
    return "要点补充";
}

// What the question asks about, when it is more than the definition and the steps every
// explanation has anyway.
const Cited *askedBeyondBasics(const Material &material)
{
    // An empty focus means no particular aspect was asked for, and find may also come back with
    // nothing. The test that follows looks at the aspect of the excerpt found: one on "作用" is
    // returned, one on "要领" gives nullptr because the steps section covers it.
    const Cited *asked = material.focus().empty() ? nullptr : material.find(material.focus());
    if (!asked || asked->excerpt->aspect == "定义" || asked->excerpt->aspect == "要领")
        return nullptr;
    return asked;
}

// Words the quiz for an excerpt that askedBeyondBasics let through, so "定义" and "要领" do not arrive
// here. "体位", "比较" and "要求" share the general wording at the end.
std::string askedQuestion(const std::string &topic, const Excerpt &excerpt)
{
    if (excerpt.aspect == "作用")
        return "请说出" + topic + "的主要作用，以及它常用于哪些情况。";
    if (excerpt.aspect == "注意")
        return "使用" + topic + "时要注意什么？哪些情况不宜使用？";
    if (excerpt.aspect == "定位")
        return "请说出" + topic + "的位置和简便的找法。";
    return "请用自己的话概括" + topic + "的这一要点。";
}

// Two topics side by side: what each is, what sets them apart, how each is done.
Json comparisonLesson(const Material &material)
{
    const std::string &first = material.topic();
    const std::string &second = material.comparedTopic();
    // The results of bestOf are dereferenced directly here and for the methods below, so a
    // comparison needs an excerpt for both topics under both aspects.
    const Cited &firstDefinition = *material.bestOf(first, "定义");
    const Cited &secondDefinition = *material.bestOf(second, "定义");
    Json sections = Json::array();
    sections.push_back(
        section(first + "是什么", firstDefinition.excerpt->text, "fact", { &firstDefinition }));
    sections.push_back(
        section(second + "是什么", secondDefinition.excerpt->text, "fact", { &secondDefinition }));
    const Cited *contrast = material.contrast();
    // The contrast can be an excerpt of another aspect, so its presence alone does not prove that
    // it compares the two topics.
    const bool compared = contrast && contrast->excerpt->aspect == "比较";
    const Cited &firstMethod = *material.bestOf(first, "要领");
    const Cited &secondMethod = *material.bestOf(second, "要领");
    if (compared) {
        sections.push_back(section(first + "与" + second + "的区别",
            bulleted(text::sentences(contrast->excerpt->text)), "comparison", { contrast }));
    } else {
        // Without a textbook comparison, the opening sentences of the two methods are set against
        // each other, and both are cited.
        sections.push_back(section(first + "与" + second + "的区别",
            bulleted(
                { first + "：" + firstSentence(firstMethod), second + "：" + firstSentence(secondMethod) }),
            "comparison", { &firstMethod, &secondMethod }));
    }
    // Only the first topic's analogy is used. The closing sentence tells the learner that it is an
    // aid and not textbook wording.
    sections.push_back(section("打个比方",
        first + "：" + material.aids().analogy + "\n\n类比只帮助理解，标准以教材原文为准。", "analogy",
        { &firstDefinition }));
    // The quiz rests on an excerpt already used in the difference section: the comparison if there
    // is one, otherwise the first topic's method.
    const Cited &basis = compared ? *contrast : firstMethod;
    return Json { { "title", "讲解 · " + material.subject() }, { "sections", sections },
        { "quiz", quiz("请说出" + first + "与" + second + "最主要的区别。", basis.excerpt->text, basis) } };
}

Json explainLesson(const Material &material)
{
    // Everything below handles a single topic, so a question about two leaves here.
    if (!material.comparedTopic().empty())
        return comparisonLesson(material);
    const std::string &topic = material.topic();
    // best returns a reference, so there is no null case to handle, but two aspects may lead to
    // the same excerpt. Identity is therefore checked by address further down.
    const Cited &definition = material.best("定义");
    const Cited &method = material.best("要领");
    const Cited *asked = askedBeyondBasics(material);
    // Remembers which excerpts already have a section, so that the contrast and the remaining
    // excerpts do not repeat them.
    std::vector<const Cited *> used { &definition, &method };
    Json sections = Json::array();
    sections.push_back(section(topic + "是什么", definition.excerpt->text, "fact", { &definition }));
    // The asked excerpt comes right after the definition, ahead of the steps. It is skipped if it
    // already served as the definition.
    if (asked && asked != &definition) {
        used.push_back(asked);
        sections.push_back(section(headingFor(*asked->excerpt), asked->excerpt->text, "fact", { asked }));
    }
    const Cited &stepsSource = &method != &definition ? method : definition;
    sections.push_back(section(isTechnique(topic) ? "动作要领" : "要点梳理",
        numbered(text::sentences(stepsSource.excerpt->text)), "steps", { &stepsSource }));
    sections.push_back(section("打个比方",
        material.aids().analogy + "\n\n类比只帮助理解，标准以教材原文为准。", "analogy", { &definition }));
    if (const Cited *contrast = material.contrast();
        contrast && std::find(used.begin(), used.end(), contrast) == used.end()) {
        used.push_back(contrast);
        sections.push_back(section("容易混淆的地方", bulleted(text::sentences(contrast->excerpt->text)),
            "comparison", { contrast }));
    }
    for (const Cited *other : material.ofTopic()) {
        // The remaining excerpts fill the lesson up to six sections. Three to five exist by now,
        // so with three already present, up to three more fit, in the order ofTopic gives them.
        if (sections.size() < 6 && std::find(used.begin(), used.end(), other) == used.end())
            sections.push_back(section(headingFor(*other->excerpt), other->excerpt->text, "fact", { other }));
    }
    std::vector<std::string> steps = text::sentences(method.excerpt->text);
    // The min matters: resizing a one-sentence list to 2 would add an empty string. Five sentences
    // are cut to the first two, which become the model answer.
    steps.resize(std::min<std::size_t>(2, steps.size()));
    // A question about a particular aspect is quizzed on that aspect, with the whole excerpt as
    // the answer, and the shortened steps go unused.
    if (asked) {
        return Json { { "title", "讲解 · " + material.subject() }, { "sections", sections },
            { "quiz", quiz(askedQuestion(topic, *asked->excerpt), asked->excerpt->text, *asked) } };
    }
    const std::string question = isTechnique(topic) ? "请用自己的话说出" + topic + "操作时最关键的要求。"
                                                    : "请用自己的话概括" + topic + "的要点。";
    return Json { { "title", "讲解 · " + material.subject() }, { "sections", sections },
        { "quiz", quiz(question, text::join(steps, ""), method) } };
}

// A blank in the first sentence that holds one of the excerpt's key points.
Json fillInQuiz(const Cited &basis)
{
    // Sentences are the outer loop, so the earliest sentence holding any keyword wins, and keyword
    // order matters only within it. With keywords A and B, a first sentence that holds just B is
    // used with B blanked, even if A follows in the second.
    for (const std::string &sentence : text::sentences(basis.excerpt->text)) {
        for (const std::string &keyword : basis.excerpt->keywords) {
            const std::size_t at = sentence.find(keyword);
            if (at == std::string::npos)
                continue;
            std::string blanked = sentence;
            // Both the position and the size count bytes, so a keyword of several UTF-8 characters
            // is replaced whole.
            blanked.replace(at, keyword.size(), "____");
            return quiz("填空：" + blanked, keyword + "。原句：" + sentence, basis);
        }
    }
    // Reached when no keyword occurs word for word inside a single sentence, which includes an
    // empty keyword list.
    return quiz("请默写这张卡片的要点。", basis.excerpt->text, basis);
}

// Makes four short cards, each cut down to a line or a few, and a fill-in quiz drawn from the
// method excerpt.
Json cardLesson(const Material &material)
{
    const Cited &definition = material.best("定义");
    const Cited &method = material.best("要领");
    std::vector<std::string> points;
    for (const std::string &sentence : text::sentences(method.excerpt->text)) {
        // Keeps the first three sentences; later ones are passed over.
        if (points.size() < 3)
            points.push_back(shortLine(sentence, 34));
    }
    Json sections = Json::array();
    sections.push_back(
        section("卡片一 · 一句话记住", shortLine(firstSentence(definition), 60), "fact", { &definition }));
    sections.push_back(section("卡片二 · 动作要点", bulleted(points), "steps", { &method }));
    sections.push_back(
        section("卡片三 · 记忆口诀", "**" + material.aids().mnemonic + "**", "mnemonic", { &method }));
    // Not every topic has a caution, so the method stands in for it. In both cases the card shows
    // the last sentence of the chosen excerpt and cites that excerpt.
    const Cited *caution = material.find("注意");
    const Cited &pitfall = caution ? *caution : method;
    sections.push_back(section("卡片四 · 别踩的坑",
        shortLine(text::sentences(pitfall.excerpt->text).back(), 60), "fact", { &pitfall }));
    return Json { { "title", "学习卡 · " + material.subject() }, { "sections", sections },
        { "quiz", fillInQuiz(method) } };
}

// A recall prompt for each kind of excerpt.
std::string recallPrompt(const std::string &topic, const Excerpt &excerpt)
{
    // The first keyword is read before the aspect is known, so every excerpt passed in needs at
    // least one keyword, even where the prompt does not use it.
    const std::string &clue = excerpt.keywords.front();
    if (excerpt.aspect == "定义")
        return topic + "是怎样定义的？“" + clue + "”指什么？";
    if (excerpt.aspect == "要领")
        return topic + "的操作要领有哪些？（从“" + clue + "”想起）";
    if (excerpt.aspect == "作用")
        return topic + "有什么作用，常用于哪些情况？";
    if (excerpt.aspect == "注意")
        return "关于" + topic + "，需要注意哪些情况？";
    // Both names come from the excerpt itself, so the prompt names the pair its text compares.
    if (excerpt.aspect == "比较")
        return excerpt.topic + "和" + excerpt.compare + "有什么不同？";
    // Takes the aspects without a branch above: "要求", "体位" and "定位".
    return "“" + clue + "”在" + topic + "中指的是什么？";
}

Json reviewLesson(const Material &material)
{
    const std::string &topic = material.topic();
    const std::vector<const Cited *> own = material.ofTopic();
    std::vector<std::string> points;
    std::vector<std::string> prompts;
    // Points and prompts are filled in step, one of each per excerpt, so the recap and the
    // self-check list follow the same order and cite the same excerpts.
    for (const Cited *cited : own) {
        // The id is also put into the text, since one section cites all these excerpts and its id
        // list does not show which point came from which.
        points.push_back(firstSentence(*cited) + "（" + cited->id + "）");
        prompts.push_back(recallPrompt(topic, *cited->excerpt));
    }
    const Cited &method = material.best("要领");
    Json sections = Json::array();
    sections.push_back(section("核心要点回顾", bulleted(points), "fact", own));
    sections.push_back(section("自测清单", numbered(prompts), "steps", own));
    // The third section is always present: the contrast if there is one, otherwise the keywords of
    // the method.
    if (const Cited *contrast = material.contrast()) {
        sections.push_back(section(
            "易混辨析", bulleted(text::sentences(contrast->excerpt->text)), "comparison", { contrast }));
    } else {
        sections.push_back(
            section("必记关键词", text::join(method.excerpt->keywords, "、"), "fact", { &method }));
    }
    const std::string subject = material.subject();
    // The suffix is added only to a bare topic: "揉法" gives "复习 · 揉法要点", while a subject that
    // already says more is left as it is.
    return Json { { "title", "复习 · " + subject + (subject == topic ? "要点" : "") },
        { "sections", sections },
        { "quiz",
            quiz("关于" + topic + "，请至少说出三个要点。",
                text::join(method.excerpt->keywords, "、") + "。" + method.excerpt->text, method) } };
}

// Searches the basis in its given order and returns the first sentence containing the keyword. If
// none does, the opening sentence of the first basis excerpt is used, so the basis must not be
// empty.
std::string sentenceWith(const Judgement &judgement, const std::string &keyword)
{
    for (const Cited *cited : judgement.basis) {
        for (const std::string &sentence : text::sentences(cited->excerpt->text)) {
            if (text::contains(sentence, keyword))
                return sentence;
        }
    }
    return firstSentence(*judgement.basis.front());
}

// Judges the learner's answer once and builds everything from that result: the verdict, the advice
// for missing points and the quiz to try again.
Json feedbackLesson(const Material &material, const QuizReply &reply)
{
    const std::string &topic = material.topic();
    const Judgement judgement = judge(material, reply.answer);
    std::string verdict = "你的回答：“" + shortLine(reply.answer, 120) + "”\n\n**" + judgement.verdict + "**";
    if (!judgement.hits.empty())
        verdict += "\n\n已经答到：" + text::join(judgement.hits, "、") + "。";
    if (!judgement.misses.empty())
        verdict += "\n\n还可以补充：" + text::join(judgement.misses, "、") + "。";
    // Missing points grouped by the textbook sentence that holds them, at most three sentences.
    std::vector<std::pair<std::string, std::string>> gaps;
    for (const std::string &miss : judgement.misses) {
        const std::string sentence = sentenceWith(judgement, miss);
        // A linear search over pairs keeps the groups in the order the misses came. If A and C
        // share one sentence and B has another, the result is "“A”“C”" and then "“B”". Once three
        // groups exist, a miss can still join one of them, but one needing a fourth sentence
        // appears only in the verdict.
        const auto gap = std::find_if(
            gaps.begin(), gaps.end(), [&](const auto &item) { return item.first == sentence; });
        if (gap != gaps.end())
            gap->second += "“" + miss + "”";
        else if (gaps.size() < 3)
            gaps.emplace_back(sentence, "“" + miss + "”");
    }
    std::vector<std::string> advice;
    for (const auto &[sentence, points] : gaps)
        advice.push_back("补上" + points + "：" + sentence);
    // Added in every case, so the steps section has an entry even when nothing was missed.
    advice.push_back("把这些要点连成一两句话，不看书再说一遍。");
    const Cited &basis = *judgement.basis.front();
    // The learner gets the same question again if the reply carried it, otherwise a general one
    // about the topic.
    const std::string retry
        = reply.quizQuestion.empty() ? "请再概括一次" + topic + "的要点。" : reply.quizQuestion;
    Json sections = Json::array();
    sections.push_back(section("老师的判断", verdict, "feedback", judgement.basis));
    sections.push_back(section("教材原文要点", basis.excerpt->text, "fact", { &basis }));
    sections.push_back(section("下一步这样改", numbered(advice), "steps", judgement.basis));
    sections.push_back(section("帮你记住", material.aids().mnemonic, "mnemonic", { &basis }));
    return Json { { "title", "反馈 · " + material.subject() }, { "sections", sections },
        { "quiz", quiz("再试一次：" + retry, basis.excerpt->text, basis) } };
}

} // namespace

// Runs retrieval once and lets the mode choose the builder. A mode matching none of the three
// tested here gets an explanation.
Json buildLesson(const Corpus &corpus, std::string_view question, std::string_view mode,
    const std::vector<std::string> &earlierQuestions)
{
    const Material material(corpus, retrievalQuery(corpus, question, mode, earlierQuestions));
    Json data;
    if (mode == teachingMode::studyCard)
        data = cardLesson(material);
    else if (mode == teachingMode::review)
        data = reviewLesson(material);
    else if (mode == teachingMode::feedback)
        data = feedbackLesson(material, readQuizReply(question));
    else
        data = explainLesson(material);
    // The evidence is taken from the Material the builder used, which is what lets a reader look
    // up the ids in the lesson.
    return Json { { "data", data }, { "evidence", material.evidenceJson() } };
}
