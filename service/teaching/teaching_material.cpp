/*
 * Turns a learner's question into the excerpts an answer is built from, and grades quiz replies
 * against them. retrievalQuery first settles the text to search for; a Material made from that
 * text retrieves the excerpts, fixes the topic and perhaps a second one to compare, and serves
 * lookups over them. judge then reads a Material and sorts its key points into hits and misses.
 * The Cited pointers that the lookups and a Judgement hold point into the Material's own evidence
 * list, so it must outlive them.
 */
#include "service/teaching/teaching_material.h"

#include "service/core/text.h"
#include "service/teaching/corpus.h"

#include <algorithm>

namespace teachingMode {

bool known(std::string_view mode)
{
    return mode == explain || mode == studyCard || mode == review || mode == feedback;
}

} // namespace teachingMode

namespace {

// Both marks end in a full-width colon; a reply written with an ASCII colon does not match and is
// read as a plain question.
const std::string quizMark = "复习问题：";
const std::string answerMark = "我的回答：";

// A key point counts as mentioned when it is written out, or, for longer ones, when most of its
// characters are there ("手腕放松" for "腕部放松").
bool mentions(std::string_view answer, const std::string &keyword)
{
    if (text::contains(answer, keyword))
        return true;
    const std::u32string wanted = text::decode(keyword);
    // Up to three characters, only the exact wording above counts, because a few shared characters
    // prove little.
    if (wanted.size() < 4)
        return false;
    const std::u32string written = text::decode(answer);
    // Order and position are ignored: each wanted character may stand anywhere in the answer.
    const auto found = std::count_if(
        wanted.begin(), wanted.end(), [&](char32_t c) { return written.find(c) != std::u32string::npos; });
    // At least three quarters, in whole numbers: a key point of 4 characters needs 3 (12 >= 12),
    // one of 5 needs 4 (16 >= 15, while 12 is too few).
    return found * 4 >= static_cast<long>(wanted.size()) * 3;
}

std::string verdictFor(std::size_t hits, std::size_t total, bool answered)
{
    // Comes before the ratios, where a blank reply with no hits would read as a wrong answer.
    if (!answered)
        return "还没有读到你的回答，请先在复习题下写出自己的理解。";
    // From 60 percent: of 5 key points, 3 are enough (15 >= 15).
    if (hits * 5 >= total * 3)
        return "理解基本正确，要点抓得比较全。";
    // From 30 percent: of 5 key points, 2 pass (20 >= 15) and 1 does not (10 < 15).
    if (hits * 10 >= total * 3)
        return "部分正确，还有几个关键点需要补充。";
    return "和教材的要求出入较大，建议对照原文重新梳理。";
}

} // namespace

QuizReply readQuizReply(std::string_view question)
{
    const std::string value(question);
    const std::size_t quizAt = value.find(quizMark);
    const std::size_t answerAt = value.find(answerMark);
    if (quizAt == std::string::npos || answerAt == std::string::npos || answerAt < quizAt)
        return QuizReply { {}, text::trim(value) };
    const std::size_t quizStart = quizAt + quizMark.size();
    const std::size_t answerStart = answerAt + answerMark.size();
    // The answer stops at the end of its line, so whatever the app appends below is left out; the
    // quiz question may span several lines.
    const std::size_t answerEnd = value.find('\n', answerStart);
    return QuizReply { text::trim(value.substr(quizStart, answerAt - quizStart)),
        text::trim(value.substr(
            answerStart, answerEnd == std::string::npos ? std::string::npos : answerEnd - answerStart)) };
}

Material::Material(const Corpus &corpus, std::string_view query)
    : m_corpus(corpus)
    , m_named(corpus.topicsIn(query))
    , m_focus(askedAspect(query))
{
    for (const Excerpt *excerpt : corpus.retrieve(query))
        m_evidence.push_back(Cited { "E" + std::to_string(m_evidence.size() + 1), excerpt });
    // Needs at least one retrieved excerpt. The best one sets the topic unless the loop below
    // finds a named topic that was retrieved too; a named topic without excerpts is passed over,
    // which keeps ofTopic() from being empty.
    m_topic = m_evidence.front().excerpt->topic;
    for (const std::string &name : m_named) {
        const bool retrieved = std::any_of(m_evidence.begin(), m_evidence.end(),
            [&](const Cited &cited) { return cited.excerpt->topic == name; });
        if (retrieved) {
            m_topic = name;
            break;
        }
    }
    if (m_focus == "比较") {
        for (const std::string &name : m_named) {
            // The aspect is just a preference here: bestOf falls back to other excerpts, so a
            // second topic qualifies with any one retrieved.
            if (name != m_topic && bestOf(name, "定义")) {
                m_compared = name;
                break;
            }
        }
    }
}

std::string Material::subject() const
{
    if (!m_compared.empty())
        return m_topic + "与" + m_compared + "的区别";
    // An off-topic question gets no made-up subject; "禁忌证" or "手法基本要求" already say what they are.
    if (std::find(m_named.begin(), m_named.end(), m_topic) == m_named.end() || m_topic.ends_with("证")
        || m_topic.ends_with("要求"))
        return m_topic;
    // Topics ending in 法 are worded as techniques: with the focus 作用, 揉法 becomes "揉法的作用", another
    // topic "…的作用与应用".
    const bool technique = m_topic.ends_with("法");
    if (m_focus == "定义")
        return m_topic + "是什么";
    if (m_focus == "要领")
        return m_topic + (technique ? "的动作要领" : "的要点");
    if (m_focus == "作用")
        return m_topic + (technique ? "的作用" : "的作用与应用");
    if (m_focus == "注意")
        return m_topic + "的注意事项";
    if (m_focus == "定位")
        return m_topic + "的定位";
    if (m_focus == "要求")
        return m_topic + "的技术要求";
    // Reached when a comparison was asked for but no second topic had an excerpt.
    if (m_focus == "比较")
        return m_topic + "与相近手法的区别";
    return m_topic;
}

const Cited *Material::bestOf(const std::string &topic, std::string_view aspect) const
{
    // Short of the aspect, the topic's own words come before a comparison with another topic.
    const Cited *fallback = nullptr;
    for (const Cited &cited : m_evidence) {
        if (cited.excerpt->topic != topic)
            continue;
        if (cited.excerpt->aspect == aspect)
            return &cited;
        // The earliest fallback stays, except that a comparison gives way once to the first
        // excerpt that is not one.
        if (!fallback || (fallback->excerpt->aspect == "比较" && cited.excerpt->aspect != "比较"))
            fallback = &cited;
    }
    return fallback;
}

const TeachingAids &Material::aids() const
{
    return m_corpus.aids(m_topic);
}

std::vector<const Cited *> Material::ofTopic() const
{
    std::vector<const Cited *> result;
    for (const Cited &cited : m_evidence) {
        if (cited.excerpt->topic == m_topic)
            result.push_back(&cited);
    }
    return result;
}

const Cited *Material::find(std::string_view aspect) const
{
    for (const Cited *cited : ofTopic()) {
        if (cited->excerpt->aspect == aspect)
            return cited;
    }
    return nullptr;
}

const Cited &Material::best(std::string_view aspect) const
{
    const Cited *found = find(aspect);
    return found ? *found : *ofTopic().front();
}

const Cited *Material::contrast() const
{
    for (const Cited &cited : m_evidence) {
        const Excerpt &excerpt = *cited.excerpt;
        // A comparison may be filed under the other topic, so its compared side is checked as
        // well.
        if (excerpt.aspect == "比较" && (excerpt.topic == m_topic || excerpt.compare == m_topic))
            return &cited;
    }
    for (const Cited &cited : m_evidence) {
        const std::string &other = cited.excerpt->topic;
        if (other != m_topic && std::find(m_named.begin(), m_named.end(), other) != m_named.end())
            return &cited;
    }
    return nullptr;
}

Json Material::evidenceJson() const
{
    Json list = Json::array();
    for (const Cited &cited : m_evidence) {
        list.push_back(Json { { "id", cited.id }, { "text", cited.excerpt->text },
            { "document", cited.excerpt->document }, { "fragmentPage", cited.excerpt->fragmentPage } });
    }
    return list;
}

Judgement judge(const Material &material, std::string_view answer)
{
    Judgement result;
    // The key points come from the excerpt that best matches the quiz, and from a second one of the same
    // kind.
    const std::vector<const Cited *> topic = material.ofTopic();
    result.basis.push_back(topic.front());
    // Starts after the front, or the best excerpt would match itself and be listed twice.
    const auto sameKind = std::find_if(topic.begin() + 1, topic.end(),
        [&](const Cited *cited) { return cited->excerpt->aspect == topic.front()->excerpt->aspect; });
    if (sameKind != topic.end())
        result.basis.push_back(*sameKind);
    for (const Cited *cited : result.basis) {
        for (const std::string &keyword : cited->excerpt->keywords) {
            // A key point found in both excerpts counts once, so it does not weigh double in the
            // verdict's total.
            const bool seen = std::find(result.hits.begin(), result.hits.end(), keyword) != result.hits.end()
                || std::find(result.misses.begin(), result.misses.end(), keyword) != result.misses.end();
            if (!seen)
                (mentions(answer, keyword) ? result.hits : result.misses).push_back(keyword);
        }
    }
    result.verdict
        = verdictFor(result.hits.size(), result.hits.size() + result.misses.size(), !text::isBlank(answer));
    return result;
}

std::string retrievalQuery(const Corpus &corpus, std::string_view question, std::string_view mode,
    const std::vector<std::string> &earlierQuestions)
{
    std::string query(question);
    if (mode == teachingMode::feedback) {
        const QuizReply reply = readQuizReply(question);
        // Rebuilding the query drops the marks and any text after the answer line.
        if (!reply.quizQuestion.empty())
            query = reply.quizQuestion + "\n" + reply.answer;
    }
    if (!corpus.topicsIn(query).empty())
        return query;
    // Walks from the back, so the list has to run from oldest to newest.
    for (auto earlier = earlierQuestions.rbegin(); earlier != earlierQuestions.rend(); ++earlier) {
        if (!corpus.topicsIn(*earlier).empty())
            return query + "\n" + *earlier;
    }
    return query;
}
