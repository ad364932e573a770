/*
 * Loads the textbook excerpts and picks those that best fit a question. Loading checks each
 * excerpt and stores its character pairs, so that a query only has to intersect sorted lists.
 * Retrieval adds up shared pairs, named topics and the kind of excerpt asked for, cuts the ranking
 * to a short list, then makes room for named topics that are absent from it. The results point
 * into the corpus, which must outlive them.
 */
#include "service/teaching/corpus.h"

#include "service/core/text.h"

#include <algorithm>
#include <array>
#include <map>
#include <stdexcept>

namespace {

constexpr std::size_t fewestExcerpts = 4;
constexpr std::size_t mostExcerpts = 6;

// Case is kept, so "A" and "a" differ. Spaces and punctuation are not word characters and
// therefore part the words around them.
bool isWordCharacter(char32_t c)
{
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= U'0' && c <= U'9')
        || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

// Question words that say nothing about the content.
const std::vector<std::uint64_t> &genericBigrams()
{
    // The spaces keep pairs from forming across two words. The list comes back sorted, which the
    // set difference in retrieve() needs.
    static const std::vector<std::uint64_t> pairs = characterBigrams(
        "什么 怎么 请问 如何 一下 帮我 整理 方便 记忆 学习 讲解 复习 问题 回答 教材 根据 指出 理解 正确 需要 "
        "修正 地方 我的 哪些 区别 注意 事项 手法 推拿 要领 一道 请出 老师 看看");
    return pairs;
}

// Words in the question that point at one kind of excerpt.
struct AspectHint {
    std::string_view word;
    std::string_view aspect;
    int weight;
};
// Among equal weights the earlier row wins in askedAspect(), so the order matters there. The count
// in the type must follow the rows: too small does not compile, too large leaves empty hints at
// the end.
constexpr std::array<AspectHint, 27> aspectHints = { {
    { "要求", "要求", 4 },
    { "区别", "比较", 6 },
    { "不同", "比较", 6 },
    { "比较", "比较", 6 },
    { "异同", "比较", 6 },
    { "要领", "要领", 3 },
    { "步骤", "要领", 3 },
    { "动作", "要领", 3 },
    { "怎么做", "要领", 3 },
    { "作用", "作用", 3 },
    { "功效", "作用", 3 },
    { "主治", "作用", 3 },
    { "适用", "作用", 3 },
    { "治疗", "作用", 3 },
    { "用于", "作用", 3 },
    { "注意", "注意", 3 },
    { "禁忌", "注意", 3 },
    { "慎用", "注意", 3 },
    { "不宜", "注意", 3 },
    { "不能", "注意", 3 },
    { "定位", "定位", 4 },
    { "位置", "定位", 4 },
    { "在哪", "定位", 4 },
    { "取穴", "定位", 4 },
    { "怎么找", "定位", 4 },
    { "是什么", "定义", 3 },
    { "定义", "定义", 3 },
} };

// An empty string passes; only a missing key or another type is refused.
std::string requireText(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        throw std::runtime_error(std::string("corpus: missing text ") + key);
    return found->get<std::string>();
}

Excerpt readExcerpt(const Json &item)
{
    Excerpt excerpt;
    excerpt.topic = requireText(item, "topic");
    excerpt.aspect = requireText(item, "aspect");
    excerpt.compare = item.value("compare", std::string());
    excerpt.document = requireText(item, "document");
    excerpt.fragmentPage = item.at("fragmentPage").get<std::int64_t>();
    excerpt.text = requireText(item, "text");
    excerpt.keywords = item.at("keywords").get<std::vector<std::string>>();
    // The space keeps the topic's last character from pairing with the text's first. The keywords
    // take no part in the matching.
    excerpt.bigrams = characterBigrams(excerpt.topic + " " + excerpt.text);
    return excerpt;
}

// Walks both lists once, always moving on in the one with the smaller value, so both must be
// sorted and free of duplicates: {2, 5, 9} and {5, 9, 12} share 2.
std::size_t sharedCount(const std::vector<std::uint64_t> &sortedA, const std::vector<std::uint64_t> &sortedB)
{
    std::size_t count = 0;
    auto a = sortedA.begin();
    auto b = sortedB.begin();
    while (a != sortedA.end() && b != sortedB.end()) {
        if (*a < *b) {
            ++a;
        } else if (*b < *a) {
            ++b;
        } else {
            ++count;
            ++a;
            ++b;
        }
    }
    return count;
}

// An excerpt that compares nothing has an empty `compare`, which must not count as a named topic.
bool named(const std::vector<std::string> &topics, const std::string &topic)
{
    return !topic.empty() && std::find(topics.begin(), topics.end(), topic) != topics.end();
}

} // namespace

std::vector<std::uint64_t> characterBigrams(std::string_view value)
{
    const std::u32string characters = text::decode(value);
    std::vector<std::uint64_t> pairs;
    for (std::size_t i = 0; i + 1 < characters.size(); ++i) {
        // The first character fills the upper 32 bits, so order within a pair counts. "揉法，推"
        // yields only 揉法, as the comma breaks the other pairs.
        if (isWordCharacter(characters[i]) && isWordCharacter(characters[i + 1]))
            pairs.push_back((static_cast<std::uint64_t>(characters[i]) << 32) | characters[i + 1]);
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    return pairs;
}

// The aids are read first because each excerpt's topic is looked up in them.
Corpus::Corpus(const Json &document)
{
    for (const auto &[topic, aids] : document.at("topics").items())
        m_aids.emplace(topic, TeachingAids { requireText(aids, "analogy"), requireText(aids, "mnemonic") });
    for (const Json &item : document.at("excerpts")) {
        Excerpt excerpt = readExcerpt(item);
        if (!m_aids.contains(excerpt.topic))
            throw std::runtime_error("corpus: no teaching aids for " + excerpt.topic);
        if (excerpt.fragmentPage < 1 || excerpt.keywords.empty())
            throw std::runtime_error("corpus: incomplete excerpt " + excerpt.text);
        m_excerpts.push_back(std::move(excerpt));
    }
    // retrieve() relies on this: it reads the front of the ranking unchecked.
    if (m_excerpts.size() < mostExcerpts)
        throw std::runtime_error("corpus: too few excerpts");
}

const Corpus &Corpus::builtIn()
{
    // Initialised once even when several threads arrive together; if parsing throws, the next call
    // tries again.
    static const Corpus corpus(Json::parse(corpusText));
    return corpus;
}

std::string_view askedAspect(std::string_view question)
{
    std::string_view asked;
    int strongest = 0;
    for (const AspectHint &hint : aspectHints) {
        // With "动作" and "作用" both in the question, each of weight 3, the answer is 要领, whose row
        // comes first; "区别" with its 6 would beat both.
        if (hint.weight > strongest && text::contains(question, hint.word)) {
            asked = hint.aspect;
            strongest = hint.weight;
        }
    }
    return asked;
}

std::vector<const Excerpt *> Corpus::retrieve(std::string_view query) const
{
    std::vector<std::uint64_t> wanted;
    const std::vector<std::uint64_t> pairs = characterBigrams(query);
    // For "揉法有什么作用" this drops 什么 and keeps pairs such as 揉法 and 作用.
    std::set_difference(pairs.begin(), pairs.end(), genericBigrams().begin(), genericBigrams().end(),
        std::back_inserter(wanted));
    const std::vector<std::string> topics = topicsIn(query);
    // The strongest hint at each kind of excerpt, read from the query once for all excerpts.
    std::map<std::string_view, int> hints;
    for (const AspectHint &hint : aspectHints) {
        // Hints at the same kind do not add up: "区别" and "不同" together still give 6.
        if (text::contains(query, hint.word))
            hints[hint.aspect] = std::max(hints[hint.aspect], hint.weight);
    }

    std::vector<std::pair<int, const Excerpt *>> scored;
    for (const Excerpt &excerpt : m_excerpts) {
        // A topic the question names outweighs any wording; the kind of excerpt asked for breaks ties.
        int score = static_cast<int>(sharedCount(wanted, excerpt.bigrams));
        if (named(topics, excerpt.topic))
            score += 20;
        // When a question asks for the "区别" of two named topics, their comparison excerpt gets 20
        // + 12 + 6 = 38 plus the shared pairs.
        if (named(topics, excerpt.compare))
            score += 12;
        const auto hinted = hints.find(excerpt.aspect);
        scored.emplace_back(score + (hinted == hints.end() ? 0 : hinted->second), &excerpt);
    }
    // Equal scores keep the corpus order, so the same query gives the same list.
    std::stable_sort(
        scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first > b.first; });

    // Weak matches only fill up to the fewest excerpts a lesson needs.
    const int best = scored.front().first;
    std::vector<const Excerpt *> result;
    for (const auto &[score, excerpt] : scored) {
        // At least a third of the best score: with a best of 23, 8 passes (24) and 7 does not
        // (21).
        const bool strong = score > 0 && score * 3 >= best;
        // The first four are taken even with a score of 0; the fifth and sixth must be strong.
        if (result.size() >= mostExcerpts || (result.size() >= fewestExcerpts && !strong))
            break;
        result.push_back(excerpt);
    }
    // Every topic the question names is heard in its own words (a comparison excerpt speaks of two),
    // even when another one fills the list: its best excerpt takes the place of the weakest one of a
    // topic not named.
    for (const std::string &topic : topics) {
        const auto own = [&](const Excerpt *e) { return e->topic == topic && e->aspect != "比较"; };
        const auto best
            = std::find_if(scored.begin(), scored.end(), [&](const auto &item) { return own(item.second); });
        // Nothing to do when the topic has only comparison excerpts or is already in the list.
        if (best == scored.end() || std::any_of(result.begin(), result.end(), own))
            continue;
        if (result.size() < mostExcerpts) {
            result.push_back(best->second);
            continue;
        }
        // Searched from the end, where the lowest scores stand. An excerpt of a named topic is
        // never replaced, so one placed in an earlier round stays; if the list holds nothing else,
        // it is left as it is.
        const auto weakest = std::find_if(
            result.rbegin(), result.rend(), [&](const Excerpt *e) { return !named(topics, e->topic); });
        if (weakest != result.rend())
            *weakest = best->second;
    }
    return result;
}

std::vector<std::string> Corpus::topicsIn(std::string_view value) const
{
    std::vector<std::string> names;
    for (const auto &[topic, aids] : m_aids)
        names.push_back(topic);
    // Longer names claim their place first.
    std::stable_sort(
        names.begin(), names.end(), [](const auto &a, const auto &b) { return a.size() > b.size(); });
    // The bytes that a longer name took: a look-up per place, however often names recur.
    std::vector<bool> claimed(value.size());
    std::vector<std::pair<std::size_t, std::string>> found;
    std::vector<std::size_t> places;
    for (const std::string &name : names) {
        places.clear();
        for (std::size_t at = value.find(name); at != std::string_view::npos; at = value.find(name, at + 1))
            places.push_back(at);
        // In "一指禅推法和推法" the longer name claims bytes 0 to 14. 推法 is found at 9, which is claimed,
        // and at 18, which is free, so it is listed with position 18.
        const auto first
            = std::find_if(places.begin(), places.end(), [&](std::size_t at) { return !claimed[at]; });
        if (first == places.end())
            continue;
        found.emplace_back(*first, name);
        for (const std::size_t at : places)
            std::fill_n(claimed.begin() + static_cast<std::ptrdiff_t>(at), name.size(), true);
    }
    // Positions differ, since a name starting where a longer one does finds that byte claimed; the
    // sort thus gives the order of appearance.
    std::sort(found.begin(), found.end());
    std::vector<std::string> result;
    for (auto &[at, name] : found)
        result.push_back(std::move(name));
    return result;
}

// Throws std::out_of_range for an unknown topic; the constructor ensures that each excerpt's topic
// has an entry.
const TeachingAids &Corpus::aids(const std::string &topic) const
{
    return m_aids.at(topic);
}
