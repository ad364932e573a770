/*
 * Takes four pictures of one study page as a conversation moves from its newest turn to a second
 * answer. The page starts with three ready-made turns and a fake teaching service whose state is
 * shared with the function, so the function itself supplies the new answer. The steps build on
 * each other: scroll position, composer text and answers carry over from one picture to the next.
 */
#include "tools/screenshots_thread.h"

#include "app/teaching/study_page/study_page.h"
#include "app/teaching/study_page/study_page_view.h"
#include "app/teaching/study_page/thread/thread_view.h"
#include "app/teaching/study_page/thread/turn_card.h"
#include "tests/support/fake_teaching_service.h"
#include "tools/demo_study_inputs.h"
#include "tools/screenshot_kit.h"

#include <QPushButton>
#include <QScrollBar>

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;

StudyTurn quickTurn(const char *question, const char *title, const char *answer)
{
    return { QString::fromUtf8(question), teachingMode::explain,
        fakeAnswers::quick(QString::fromUtf8(answer), QString::fromUtf8(title)) };
}

std::vector<StudyTurn> oneTopic()
{
    // The last entry is the turn that threadShots edits and then has answered again.
    return {
        quickTurn("揉法和摩法有什么区别？", "揉法与摩法",
            "**揉法**吸定于体表，带动皮下组织一起回旋；**摩法**在体表做环形抚摩，不带动皮下组织。"
            "前者作用较深，后者轻柔表浅。"),
        StudyTurn { QStringLiteral("请分步骤讲解揉法的动作要领。"), teachingMode::explain,
            fakeAnswers::lesson(QStringLiteral("揉法的动作要领")) },
        quickTurn("揉法的频率一般是多少？", "揉法的频率",
            "一般为每分钟一百二十至一百六十次，力度由轻到重，均匀而有节律。"),
    };
}

} // namespace

void threadShots(Shooter &shooter, AppState &appState)
{
    auto teaching = std::make_shared<FakeTeaching>();
    StudyPageInputs inputs = demoStudyInputs(std::make_unique<FakeTeachingService>(teaching), oneTopic());
    StudyPageView view(std::make_unique<StudyPage>(std::move(inputs), appState));
    view.resize(1280, 850);
    shooter.shoot(view, "18a-thread-newest");

    // Up through the earlier turns: their cards, then the opened turn below them.
    QScrollBar &bar = *view.thread()->verticalScrollBar();
    // Moves up two and a half card heights from the current position: with cards 100 high, 250.
    // The scroll bar clamps the value at its minimum.
    bar.setValue(bar.value() - 2 * TurnCard::cardHeight - TurnCard::cardHeight / 2);
    shooter.shoot(view, "18b-thread-earlier-turns");

    view.findChild<QPushButton *>(QStringLiteral("edit-last"))->click();
    shooter.shoot(view, "18c-thread-edit-last");
    // Empties the composer again, so that the edited question does not show in the next picture.
    view.page().setQuestionInput(QString());

    view.findChild<QPushButton *>(QStringLiteral("regenerate"))->click();
    // The click must have recorded its request by now, since the newest entry in the list is the
    // one answered here.
    teaching->succeed(teaching->requests.size() - 1,
        fakeAnswers::quick(QStringLiteral("常用频率为每分钟一百二十至一百六十次；初学时可放慢，先求吸定、"
                                          "再求均匀，熟练后逐步达到要求的频率。"),
            QStringLiteral("揉法的频率（再答）")));
    waitUntil([&view] { return !view.page().busy(); }, 5s, "the second answer");
    bar.setValue(bar.value() - TurnCard::cardHeight);
    shooter.shoot(view, "18d-thread-regenerated");
}
