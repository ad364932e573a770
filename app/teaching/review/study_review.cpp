/*
 * Connects review to the study page. addReview() makes the book over the page's store, puts the
 * review button in the header and a card button in both answer views, and collects quizzes as they
 * are graded. The selected turn is looked up at the moment of the click or the grading and never
 * kept, so it is the one the learner has before them. The book is a child of the page and the
 * context of the connections, which end with it.
 */
#include "app/teaching/review/study_review.h"

#include "app/teaching/review/card_dialog.h"
#include "app/teaching/review/review_button.h"
#include "app/teaching/review/review_plan.h"
#include "app/teaching/review/review_view.h"
#include "app/teaching/study_page/answer_icons.h"
#include "app/teaching/study_page/header_bar.h"
#include "app/teaching/study_page/lesson_view.h"
#include "app/teaching/study_page/quick_view.h"
#include "app/teaching/study_page/study_page.h"
#include "app/teaching/study_page/study_page_view.h"
#include "app/ui/answer_buttons.h"
#include "app/ui/message_bar.h"
#include "app/ui/theme.h"

#include <QHBoxLayout>
#include <QPushButton>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// The dialog for the selected turn; an accepted card goes into the book.
void openCardDialog(ReviewBook &book, const StudyPage &page, QWidget &screen)
{
    const StudyTurn *turn = page.current();
    if (!turn)
        return;
    // The second argument tells the dialog whether the book already holds an item under this
    // turn's id.
    auto *dialog = new CardDialog(*turn, book.item(turnIdOf(*turn)) != nullptr, &screen);
    // Qt puts off the deletion until control is back in the event loop, so the handler for
    // `accepted` can still read the card from the closed dialog.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::accepted, &book, [&book, dialog, screen = &screen] {
        std::optional<ReviewItem> card = dialog->card();
        // Accepting can still yield no card; then nothing is added and no message appears.
        if (!card)
            return;
        // Not awaited, so the message below appears without waiting for the save.
        book.add(std::move(*card));
        // One day is the first entry of reviewSchedule::intervalDays. If that interval changes,
        // this date has to change with it, or the message will name the wrong day.
        const QDate back = book.today().addDays(1);
        showMessageBar(
            screen, QStringLiteral("已加入复习，%1回来").arg(reviewPlan::dayLabel(back, book.today())), 4s);
    });
    dialog->open();
}

// "加入复习" beside the other actions of each answer view, before their closing stretch.
void addCardButtons(ReviewBook &book, StudyPageView &view)
{
    // The second member starts the button's object name, which gives "quick-add-review" and
    // "lesson-add-review".
    const std::pair<QWidget *, QString> places[] { { view.quickView()->readButtonSlot(),
                                                       QStringLiteral("quick") },
        { view.lessonView()->readButtonSlot(), QStringLiteral("lesson") } };
    for (const auto &[place, key] : places) {
        QPushButton *button = outlinedButton(
            QStringLiteral("加入复习"), answerIcon(AnswerIcon::cardStack, QColor(theme::seed)));
        button->setObjectName(key + QStringLiteral("-add-review"));
        button->setToolTip(QStringLiteral("把这次回答里的要点做成复习卡片"));
        QObject::connect(button, &QPushButton::clicked, &book,
            [&book, page = &view.page(), screen = &view] { openCardDialog(book, *page, *screen); });
        // The cast is unchecked: each slot must already have a QHBoxLayout whose last item is the
        // stretch. With three items the button goes in at index 2, which pushes the stretch to the
        // end.
        auto *layout = static_cast<QHBoxLayout *>(place->layout());
        layout->insertWidget(layout->count() - 1, button, 0, Qt::AlignLeft);
    }
}

} // namespace

// Returns null and adds nothing to the page when it has no store, so callers must check the
// result. `practice` is only passed on to the dialog and may be null.
ReviewBook *addReview(StudyPageView &view, ReviewBook::Clock clock, PracticeLog *practice)
{
    StudyPage &page = view.page();
    if (!page.hasStore())
        return nullptr;
    auto *book = new ReviewBook(page.store(), std::move(clock), &page);
    // The load runs on while the page is set up. The button shows no badge until the book is
    // loaded.
    book->load();

    auto *button = new ReviewButton(*book);
    // First among the page-wide actions, before floating mode and updates.
    view.header()->actionPlace()->insertWidget(0, button);
    // Each click opens a new dialog that deletes itself on closing, so the list of due questions
    // is taken afresh every time.
    QObject::connect(button, &QToolButton::clicked, book, [book, practice, screen = &view] {
        auto *dialog = new ReviewDialog(*book, practice, screen);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });
    addCardButtons(*book, view);
    // The quiz shown is the selected turn's; its answer field is the page's.
    QObject::connect(view.lessonView(), &LessonView::quizGraded, book, [book, &page](bool right) {
        // With no turn selected, or a turn that holds no quiz, there is nothing to collect and the
        // grade is passed over.
        if (const StudyTurn *turn = page.current()) {
            if (std::optional<QuizAnswer> answer = quizAnswerOf(*turn, page.quizAnswerInput(), right))
                book->collect(std::move(*answer));
        }
    });
    return book;
}
