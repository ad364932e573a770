/*
 * Fills a study page with a fixed history, pins the sidebar's clock so that the grouping comes out
 * alike on each run, and shoots the page while searching, in a narrow window, with the drawer and
 * after a failed question. One view serves for the whole series, so each pose is undone before the
 * next: the search is cleared, the drawer closed and the window widened again.
 */
#include "tools/screenshots_history.h"

#include "app/core/failures.h"
#include "app/teaching/study_page/history_drawer.h"
#include "app/teaching/study_page/history_model.h"
#include "app/teaching/study_page/history_sidebar.h"
#include "app/teaching/study_page/study_page.h"
#include "app/teaching/study_page/study_page_view.h"
#include "tests/support/fake_teaching_service.h"
#include "tools/demo_study_inputs.h"
#include "tools/screenshot_kit.h"

#include <QDateTime>
#include <QLineEdit>

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;

// The text carries its own offset, so the machine's time zone does not matter: 15:00 at +08:00 is
// 07:00 UTC anywhere.
qint64 at(const char *isoTime)
{
    return QDateTime::fromString(QString::fromLatin1(isoTime), Qt::ISODate).toMSecsSinceEpoch();
}

// fakeAnswers::quick takes the answer before the title, the reverse of the order here.
StudyTurn turn(const char *question, const char *title, const char *answer, const char *askedAt)
{
    StudyTurn made { QString::fromUtf8(question), teachingMode::explain,
        fakeAnswers::quick(QString::fromUtf8(answer), QString::fromUtf8(title)) };
    made.askedAt = at(askedAt);
    return made;
}

// Oldest first, over more than a year; "now" is Thursday afternoon in Beijing.
std::vector<StudyTurn> weeksOfStudy()
{
    // The search for 揉法 below leans on these texts: four turns hold the word, the fourth one in
    // its answer alone, while the first and the fifth lack it.
    return {
        turn("推拿的基本手法有哪些？", "推拿基本手法", "推、拿、按、摩、揉、滚等。",
            "2025-11-20T19:30:00+08:00"),
        turn("揉法和摩法有什么区别？", "揉法与摩法", "揉法吸定带动皮下组织，摩法在体表环形摩擦。",
            "2026-12-03T20:10:00+08:00"),
        turn("揉法的频率一般是多少？", "揉法的频率", "每分钟一百二十至一百六十次。",
            "2026-12-14T10:15:00+08:00"),
        turn("滚法怎么练？", "滚法练习要领", "先在米袋上练习，掌握前臂旋转与腕关节屈伸。揉法可配合。",
            "2026-12-16T21:40:00+08:00"),
        turn("肩井穴怎么拿？", "拿肩井", "拇指在前、四指在后，对称用力提起。", "2026-12-17T09:05:00+08:00"),
        turn("掌揉法适合哪些部位？", "掌揉法的部位", "腰背、腹部等面积较大而平坦的部位。",
            "2026-12-17T14:20:00+08:00"),
    };
}

} // namespace

void historyToolShots(Shooter &shooter, AppState &appState)
{
    auto teaching = std::make_shared<FakeTeaching>();
    StudyPageInputs inputs = demoStudyInputs(std::make_unique<FakeTeachingService>(teaching), weeksOfStudy());
    StudyPageView view(std::make_unique<StudyPage>(std::move(inputs), appState));
    auto *sidebar = view.findChild<HistorySidebar *>(QStringLiteral("history"));
    const qint64 now = at("2026-12-17T15:00:00+08:00");
    // At 15:00 on the 17th the last two turns are from the same day and the one of 21:40 from the
    // day before. With the real clock the groups would shift as time passes.
    sidebar->model()->setClock([now] { return now; });
    view.resize(1280, 850);
    shooter.shoot(view, "17a-history-grouped");

    sidebar->searchField()->setText(QStringLiteral("揉法"));
    view.page().select(1); // its answer holds the word too
    shooter.shoot(view, "17b-history-search");
    sidebar->searchField()->clear();

    // One pixel under the page's own limit, so the shot follows if the limit is changed.
    view.resize(StudyPageView::sidebarMinimumWidth - 1, 850);
    shooter.shoot(view, "17c-narrow-no-sidebar");
    view.historyDrawer()->open();
    shooter.shoot(view, "17d-history-drawer");
    view.historyDrawer()->close();

    view.resize(1280, 850);
    view.page().send(QStringLiteral("按法操作时要注意什么？"), teachingMode::explain, responseMode::quick);
    // The question must be sent before it can be failed; it is the first one this fake service
    // gets, hence 0.
    teaching->fail(
        0, std::make_exception_ptr(TimeoutFailure(QStringLiteral("快问连接中断或超时，未保存半截回答。"))));
    waitUntil([&view] { return view.page().canAskAgain(); }, 5s, "the failure notice");
    shooter.shoot(view, "17e-ask-again");
}
