#include "app/teaching/review/study_review.h"

#include "app/teaching/review/review_button.h"
#include "app/teaching/review/review_view.h"
#include "app/teaching/study_page/header_bar.h"
#include "app/teaching/study_page/lesson_view.h"
#include "app/teaching/study_page/study_page.h"
#include "app/teaching/study_page/study_page_view.h"

#include <QHBoxLayout>

ReviewBook *addReview(StudyPageView &view, ReviewBook::Clock clock, PracticeLog *practice)
{
    StudyPage &page = view.page();
    if (!page.hasStore())
        return nullptr;
    auto *book = new ReviewBook(page.store(), std::move(clock), &page);
    book->load();

    auto *button = new ReviewButton(*book);
    // First among the page-wide actions, before floating mode and updates.
    view.header()->actionPlace()->insertWidget(0, button);
    QObject::connect(button, &QToolButton::clicked, book, [book, practice, screen = &view] {
        auto *dialog = new ReviewDialog(*book, practice, screen);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });
    // The quiz shown is the selected turn's; its answer field is the page's.
    QObject::connect(view.lessonView(), &LessonView::quizGraded, book, [book, &page](bool right) {
        if (const StudyTurn *turn = page.current()) {
            if (std::optional<QuizAnswer> answer = quizAnswerOf(*turn, page.quizAnswerInput(), right))
                book->collect(std::move(*answer));
        }
    });
    return book;
}
