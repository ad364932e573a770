#pragma once

#include "app/data/models.h"

#include <QString>

#include <array>
#include <string>
#include <vector>

// Realistic learning histories for store tests, the crash-safety child and the
// benchmark. Header-only so the benchmark can use it without the test library.
// The same (version, count) always gives the same turns, so a test can
// recompute what a child program wrote.
namespace sampleHistory {

inline const std::array<const char *, 8> sentences {
    "一指禅推法要求沉肩、垂肘、悬腕、掌虚、指实，以拇指端着力于治疗部位，腕部往返摆动。",
    "滚法以小鱼际掌背侧着力，通过前臂旋转与腕关节屈伸的复合运动，使压力持续作用于体表。",
    "揉法要带动皮下组织一起运动，不可在体表摩擦，频率一般为每分钟一百二十至一百六十次。",
    "按法操作时用力由轻到重，稳而持续，使刺激充分透达深部组织，切忌突然暴力按压。",
    "拿法是捏而提起谓之拿，用拇指与其余四指相对用力，在一定部位上进行节律性的提捏。",
    "摩法以掌面或指面附着于体表，作环形而有节律的抚摩，动作轻柔，多用于胸腹胁肋部。",
    "推拿治疗颈椎病时，应先放松颈肩部肌肉，再进行适度的拔伸与旋转，注意避免过度用力。",
    "擦法以掌根、大鱼际或小鱼际着力，做直线往返摩擦，以透热为度，常配合介质使用。",
};

inline const std::array<const char *, 4> kinds { "fact", "analogy", "steps", "comparison" };

// `count` sentences starting at `seed`, marked so that different seeds differ.
inline std::string passage(int seed, int count)
{
    std::string text = "（" + std::to_string(seed) + "）";
    for (int i = 0; i < count; ++i)
        text += sentences[std::size_t(seed + i) % sentences.size()];
    return text;
}

inline Json evidenceJson(int seed, int item)
{
    const int first = 101 + (seed + item) % 30;
    return Json { { "id", "e" + std::to_string(item + 1) }, { "text", passage(seed + item, 3) },
        { "document", "book35_p" + std::to_string(first) + "-" + std::to_string(first + 39) + ".pdf" },
        { "fragmentPage", 1 + item } };
}

inline Json sectionJson(int seed, int index)
{
    return Json { { "heading", "第" + std::to_string(index + 1) + "部分：手法要领" },
        { "body", passage(seed + index, 4) }, { "kind", kinds[std::size_t(index) % kinds.size()] },
        { "evidence_ids",
            Json::array({ "e" + std::to_string(index + 1), "e" + std::to_string(index + 3) }) } };
}

// A lesson turn with 4 sections, a quiz and 6 evidence items.
inline StudyTurn lessonTurn(int version, int index)
{
    const int seed = version * 7919 + index;
    Json sections = Json::array();
    for (int i = 0; i < 4; ++i)
        sections.push_back(sectionJson(seed, i));
    Json evidence = Json::array();
    for (int i = 0; i < 6; ++i)
        evidence.push_back(evidenceJson(seed, i));
    const Json data { { "title",
                          "第" + std::to_string(version) + "版 第" + std::to_string(index) + "课 推拿手法" },
        { "sections", std::move(sections) },
        { "quiz",
            { { "question", "滚法的着力部位是什么？" }, { "answer", "小鱼际掌背侧。" },
                { "evidence_ids", Json::array({ "e2" }) } } } };
    return StudyTurn::fromJson(Json { { "question", "请讲解推拿手法（" + std::to_string(seed) + "）" },
        { "mode", "讲解" }, { "responseMode", "thought" },
        { "lesson", { { "data", data }, { "evidence", std::move(evidence) } } } });
}

inline StudyTurn quickTurn(int version, int index)
{
    return StudyTurn::fromJson(Json {
        { "question", "快问：" + std::to_string(version) + "-" + std::to_string(index) }, { "mode", "讲解" },
        { "responseMode", "quick" },
        { "lesson",
            { { "type", "quick" }, { "title", "揉法要点" }, { "text", passage(version + index, 2) } } } });
}

// `count` lesson turns of one version; every fifth is a quick answer when `mixed`.
inline std::vector<StudyTurn> history(int version, int count, bool mixed = false)
{
    std::vector<StudyTurn> turns;
    turns.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        turns.push_back(mixed && i % 5 == 4 ? quickTurn(version, i) : lessonTurn(version, i));
    return turns;
}

// The histories that the crash-safety writer saves in turn: each version longer than
// the one before and different in every turn.
inline constexpr int growingVersionCount = 6;
inline std::vector<StudyTurn> growingVersion(int version)
{
    return history(version, 40 + 30 * version, true);
}

inline Json historyJson(const std::vector<StudyTurn> &turns)
{
    Json array = Json::array();
    for (const StudyTurn &turn : turns)
        array.push_back(turn.toJson());
    return array;
}

} // namespace sampleHistory
