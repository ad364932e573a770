#pragma once

#include "service/core/ordered_json.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The compiled-in text of corpus.json.
extern const char *const corpusText;

// One textbook excerpt with where it is found.
struct Excerpt final {
    std::string topic; // the technique or theme, e.g. "揉法"
    std::string aspect; // 定义, 要领, 作用, 注意, 比较, 要求, 体位 or 定位 (of an acupoint)
    std::string compare; // for a comparison: the other topic
    std::string document; // e.g. "book36_p77-116.pdf"
    std::int64_t fragmentPage = 1; // 1-based page within the document
    std::string text;
    std::vector<std::string> keywords; // the points a learner should mention
    std::vector<std::uint64_t> bigrams; // sorted, unique character pairs of topic and text
};

// Teaching aids for a topic: not textbook wording, marked as such in lessons.
struct TeachingAids final {
    std::string analogy;
    std::string mnemonic;
};

// The sample corpus and retrieval by character-bigram overlap.
class Corpus final {
public:
    // Reads {"topics": {name: {analogy, mnemonic}}, "excerpts": [...]}; throws on a malformed corpus.
    explicit Corpus(const Json &document);
    // The compiled-in corpus, parsed on first use.
    [[nodiscard]] static const Corpus &builtIn();

    // The best 4 to 6 excerpts for the query, best first.
    [[nodiscard]] std::vector<const Excerpt *> retrieve(std::string_view query) const;
    // Topics named in the text, in order of appearance; "一指禅推法" does not also count as "推法".
    [[nodiscard]] std::vector<std::string> topicsIn(std::string_view text) const;
    [[nodiscard]] const TeachingAids &aids(const std::string &topic) const;
    [[nodiscard]] const std::vector<Excerpt> &excerpts() const { return m_excerpts; }

private:
    std::map<std::string, TeachingAids> m_aids;
    std::vector<Excerpt> m_excerpts;
};

// The kind of excerpt a question asks for ("作用" for "揉法有什么作用？"), or empty when it asks
// for none in particular.
[[nodiscard]] std::string_view askedAspect(std::string_view question);

// Sorted, unique pairs of adjacent word characters (CJK ideographs, ASCII letters and digits).
[[nodiscard]] std::vector<std::uint64_t> characterBigrams(std::string_view text);
