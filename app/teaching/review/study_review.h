#pragma once

#include "app/teaching/review/review_book.h"

class PracticeLog;
class StudyPageView;

// Gives a study page with a store its review: the book (owned by the page), the
// header button with its badge that opens the review view, "加入复习" under each
// answer, and the quiz marks of the lesson view collected into the book. None for a page
// without a store. The view shows the week's practice from `practice`, when given, which outlives the page.
ReviewBook *addReview(StudyPageView &view, ReviewBook::Clock clock, PracticeLog *practice);
