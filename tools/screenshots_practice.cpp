/*
 * Shoots an answer that states a rate of practice, then the panel opened at that rate. One text
 * feeds both the page and the search for the rate, so the two pictures agree. The practice log has
 * a fixed day and is loaded before the page and the panel use it.
 */
#include "tools/screenshots_practice.h"

#include "app/data/storage.h"
#include "app/practice/practice_log.h"
#include "app/practice/practice_panel.h"
#include "app/practice/practice_rate.h"
#include "app/practice/system_beat_output.h"
#include "app/teaching/study_page/study_page.h"
#include "app/teaching/study_page/study_page_view.h"
#include "app/teaching/study_page/study_practice.h"
#include "tests/support/fake_teaching_service.h"
#include "tools/demo_study_inputs.h"
#include "tools/screenshot_kit.h"

#include <QTemporaryDir>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The last line has to keep a rate that findPracticeRate recognises, or the second shot fails. The
// 3～5分钟 beside it is a length of time, not a rate.
const char *const rolling = "## 滚法\n\n"
                            "滚法以小鱼际掌背侧着力，通过前臂旋转与腕关节屈伸的复合运动持续滚动。\n\n"
                            "**操作要领**\n\n"
                            "- 压力均匀，动作协调而有节律，不可跳动或拖动。\n"
                            "- 滚法的频率为每分钟120～160次，每个部位操作3～5分钟。\n";

StudyTurn rollingTurn()
{
    return StudyTurn::fromJson(
        Json { { "question", "滚法的操作要领是什么？" }, { "mode", "讲解" }, { "responseMode", "quick" },
            { "lesson", { { "type", "quick" }, { "title", "滚法要点" }, { "text", rolling } } } });
}

} // namespace

void practiceShots(Shooter &shooter, AppState &appState)
{
    try {
        // The folder, store and log come before the view and the panel, which use them, and so are
        // destroyed after them.
        QTemporaryDir folder;
        auto store = std::make_shared<LocalStore>(folder.path());
        PracticeLog log(store, [] { return QDate(2026, 3, 12); });
        finish(log.load(), 5s, "the practice file was not read");

        StudyPageInputs inputs = demoStudyInputs(
            std::make_unique<FakeTeachingService>(std::make_shared<FakeTeaching>()), { rollingTurn() });
        // Replaces the store of the demo inputs, so that the page and the log work in the same
        // folder.
        inputs.store = store;
        StudyPageView view(std::make_unique<StudyPage>(std::move(inputs), appState));
        addPractice(view, log);
        view.resize(1280, 850);
        view.page().select(0);
        view.show();
        shooter.shoot(view, "practice-1-answer");

        const std::optional<PracticeRate> rate = findPracticeRate(QString::fromUtf8(rolling));
        // Without this check an empty result would be dereferenced for the panel below.
        if (!rate)
            throw ShotFailure("the answer's rate was not found");
        // The panel as it opens, before a beat plays.
        PracticePanel panel(*rate, log, systemBeatOutput(QString()));
        shooter.shoot(panel, "practice-2-panel");
    } catch (const ShotFailure &failure) {
        shooter.fail(QString::fromUtf8(failure.what()));
    }
}
