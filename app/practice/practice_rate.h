#pragma once

#include <QString>

#include <optional>

// A practice rate an answer states for a technique, as in "滚法……每分钟120～160次".
struct PracticeRate final {
    QString technique; // "滚法"; empty when neither the sentence nor its heading names one
    int low = 0; // strokes per minute
    int high = 0; // equal to `low` when the text gives one rate
    QString excerpt; // the sentence that gives the rate, without Markdown marks
    std::optional<int> minutes; // how long the text says to practise, when it says

    // The learner starts at the slow end of a range: evenness and force come before
    // speed, and the rate is raised by hand once the hand keeps it.
    [[nodiscard]] int perMinute() const { return low; }
    bool operator==(const PracticeRate &) const = default;
};

// Rates a learner can practise to.
namespace practiceRate {
inline constexpr int slowest = 30;
inline constexpr int fastest = 300;
inline constexpr int longestMinutes = 60;
} // namespace practiceRate

// The first rate of 30 to 300 per minute in the Markdown of an answer: "每分钟120～160次",
// "每分钟约100次", "120~160次/分"; ranges also with "-", "至" or "到".
[[nodiscard]] std::optional<PracticeRate> findPracticeRate(const QString &markdown);
