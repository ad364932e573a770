/*
 * Builds a study page view and fits its header with the extra buttons, for tests that need the
 * full set. The floating offer goes into the inputs before the page takes them over. Practice is
 * then added when there is a store, review follows with that practice log, and the appearance
 * button goes last into the header's action place.
 */
#include "tests/support/app_like_study_view.h"

#include "app/data/storage.h"
#include "app/practice/practice_log.h"
#include "app/teaching/review/review_schedule.h"
#include "app/teaching/review/study_review.h"
#include "app/teaching/study_page/appearance_menu.h"
#include "app/teaching/study_page/header_bar.h"
#include "app/teaching/study_page/study_floating.h"
#include "app/teaching/study_page/study_practice.h"
#include "app/ui/theme.h"

#include <QDateTime>
#include <QHBoxLayout>

namespace {

// Offers floating mode, so the header shows its button; entering it is never asked for.
class FloatingOffer final : public StudyFloating {
public:
    [[nodiscard]] bool available() const override { return true; }
    [[nodiscard]] bool active() const override { return false; }
    [[nodiscard]] bool settled() const override { return true; }
    // Ends at once without touching the turns, so active() stays false even if something does call
    // it.
    QCoro::Task<> enter(std::vector<StudyTurn> &, VoicePreferences) override { co_return; }
    QCoro::Task<VoicePreferences> leave() override { co_return VoicePreferences(); }
    void askToLeave() override { }
    [[nodiscard]] QWidget *createSurface(std::function<QCoro::Task<>()>) override { return nullptr; }
};

} // namespace

std::unique_ptr<StudyPageView> appLikeStudyView(
    StudyPageInputs inputs, AppState &appState, std::shared_ptr<LocalStore> rootStore)
{
    inputs.floating = std::make_unique<FloatingOffer>();
    // Copied out first, because the next line moves the inputs into the page and leaves nothing to
    // read from them.
    std::shared_ptr<LocalStore> store = inputs.store;
    auto view = std::make_unique<StudyPageView>(std::make_unique<StudyPage>(std::move(inputs), appState));
    // Stays null without a store, and addReview is then given that null.
    PracticeLog *practice = nullptr;
    if (store) {
        practice = new PracticeLog(
            store, [] { return reviewSchedule::beijingDay(QDateTime::currentDateTimeUtc()); }, view.get());
        addPractice(*view, *practice);
    }
    addReview(
        *view, [] { return QDateTime::currentDateTimeUtc(); }, practice);
    // The desktop answers with the look in use, which following it then keeps.
    auto *appearance = new AppearanceButton(std::move(rootStore),
        [](std::function<void(SystemScheme)> answer) {
            // The mode is read when the question comes, not when the button is built; anything but
            // dark counts as light.
            answer(theme::mode() == theme::Mode::dark ? SystemScheme::dark : SystemScheme::light);
        },
        {});
    appearance->showTextSize(view->textSize());
    view->header()->actionPlace()->addWidget(appearance);
    return view;
}
