#pragma once

#include "service/core/ordered_json.h"

#include <string>
#include <string_view>
#include <vector>

class Corpus;
struct Excerpt;
struct TeachingAids;

// Teaching mode labels the app sends.
namespace teachingMode {
inline constexpr std::string_view explain = "讲解";
inline constexpr std::string_view studyCard = "学习卡";
inline constexpr std::string_view review = "复习";
inline constexpr std::string_view feedback = "反馈";
[[nodiscard]] bool known(std::string_view mode);
} // namespace teachingMode

// A retrieved excerpt under the evidence id that lessons cite ("E1", "E2", …).
struct Cited final {
    std::string id;
    const Excerpt *excerpt = nullptr;
};

// A learner's quiz answer sent for feedback: "复习问题：Q\n我的回答：A\n…".
struct QuizReply final {
    std::string quizQuestion; // empty when the question does not follow that form
    std::string answer; // the whole question when it does not follow that form
};
[[nodiscard]] QuizReply readQuizReply(std::string_view question);

// What a question retrieved, sorted out for building an answer.
class Material final {
public:
    // `query` is what retrieval looks for; see retrievalQuery().
    Material(const Corpus &corpus, std::string_view query);

    // The topic the answer is about: the first one named in the query, else the best excerpt's.
    [[nodiscard]] const std::string &topic() const { return m_topic; }
    // The second topic when the query asks how two differ ("揉法和摩法有什么区别"), else empty.
    [[nodiscard]] const std::string &comparedTopic() const { return m_compared; }
    // The kind of excerpt the query asks for (see askedAspect), or empty.
    [[nodiscard]] std::string_view focus() const { return m_focus; }
    // What the answer is about in a few words, for its title: "揉法的作用", "揉法与摩法的区别".
    // The topic alone when the query names none, so an off-topic question gets no made-up subject.
    [[nodiscard]] std::string subject() const;
    [[nodiscard]] const TeachingAids &aids() const;
    [[nodiscard]] const std::vector<Cited> &evidence() const { return m_evidence; }
    // Excerpts of the topic, best first (never empty).
    [[nodiscard]] std::vector<const Cited *> ofTopic() const;
    // The topic's first excerpt with this aspect, or none.
    [[nodiscard]] const Cited *find(std::string_view aspect) const;
    // The first retrieved excerpt of `topic` with this aspect, else its first one that is not a
    // comparison; none without any.
    [[nodiscard]] const Cited *bestOf(const std::string &topic, std::string_view aspect) const;
    // find(aspect), else the topic's best excerpt.
    [[nodiscard]] const Cited &best(std::string_view aspect) const;
    // An excerpt comparing the topic with another one, or the best excerpt of a second topic the
    // query names; none when neither was retrieved.
    [[nodiscard]] const Cited *contrast() const;
    // The evidence list of an answer: [{id, text, document, fragmentPage}, …].
    [[nodiscard]] Json evidenceJson() const;

private:
    const Corpus &m_corpus;
    std::vector<std::string> m_named;
    std::vector<Cited> m_evidence;
    std::string m_topic;
    std::string m_compared;
    std::string_view m_focus;
};

// How a learner's answer compares with the textbook's key points.
struct Judgement final {
    std::string verdict;
    std::vector<std::string> hits; // key points the answer mentions
    std::vector<std::string> misses; // key points it leaves out
    std::vector<const Cited *> basis; // the excerpts the key points come from
};
[[nodiscard]] Judgement judge(const Material &material, std::string_view answer);

// The text retrieval looks for: for feedback the quiz and the reply; a follow-up question that
// names no topic borrows the latest earlier question that does.
[[nodiscard]] std::string retrievalQuery(const Corpus &corpus, std::string_view question,
    std::string_view mode, const std::vector<std::string> &earlierQuestions);
