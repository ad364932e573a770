#pragma once

#include "service/core/ordered_json.h"

#include <cstddef>
#include <string>
#include <vector>

// The longest part read aloud in one go, in characters: long enough for a thought, short enough
// that the learner can stop after it.
inline constexpr std::size_t comfortablePartLength = 200;
inline constexpr std::size_t mostSpeechParts = 1000;

// An answer in its JSON form as parts a listener can follow, in reading order, without Markdown
// marks. A lesson ({data, evidence}): the title, each section (heading and body), the quiz question
// and, when `revealAnswer`, the quiz's answer. A quick answer ({"type": "quick", …}): its
// paragraphs. Long pieces are cut into several parts. 400 for any other shape or more than
// mostSpeechParts parts.
[[nodiscard]] std::vector<std::string> speechParts(const Json &answer, bool revealAnswer);
