#include "app/teaching/study_page/answer_text_size.h"

#include <algorithm>
#include <cstdlib>

// The steps apart from the widgets, so that the preference file is read without them.
namespace answerTextSize {

namespace {

constexpr const char *percentKey = "percent";

} // namespace

int larger(int percent)
{
    const auto next = std::upper_bound(steps.begin(), steps.end(), percent);
    return next == steps.end() ? steps.back() : *next;
}

int smaller(int percent)
{
    const auto next = std::lower_bound(steps.begin(), steps.end(), percent);
    return next == steps.begin() ? steps.front() : *(next - 1);
}

int onSteps(int percent)
{
    if (percent < steps.front() || percent > steps.back())
        return normal;
    return *std::min_element(steps.begin(), steps.end(),
        [percent](int a, int b) { return std::abs(a - percent) < std::abs(b - percent); });
}

int percentIn(const Json &preferences)
{
    const auto found = preferences.is_object() ? preferences.find(percentKey) : preferences.end();
    if (!preferences.is_object() || found == preferences.end() || !found->is_number_integer())
        return normal;
    // Read whole: a size beyond an int must not wrap onto the steps.
    const auto percent = found->get<qint64>();
    return percent < steps.front() || percent > steps.back() ? normal : onSteps(int(percent));
}

Json preferencesOf(int percent)
{
    Json preferences = Json::object();
    preferences[percentKey] = percent;
    return preferences;
}

} // namespace answerTextSize
