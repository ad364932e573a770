#pragma once

#include "app/ui/view_parts.h"

#include <QDialog>

class QLabel;
class ReviewBook;
class PracticeLog;
class ReviewCard;
class ReviewPlanRow;

// The questions due when the view opened, one card each, or "暂无需要复习的题目"
// and the day the next one comes back. A marked card stays, saying when its question
// comes back; the list is taken again when the view opens next (or once the book has
// been read). Above the list: the streak of days reviewed and the week ahead; beside the streak,
// the week's metronome practice when there is a practice log.
class ReviewView final : public CenteredScroll {
    Q_OBJECT
public:
    ReviewView(ReviewBook &book, PracticeLog *practice, QWidget *parent = nullptr);

    [[nodiscard]] QList<ReviewCard *> cards() const { return m_cards; }

private:
    void fill();
    void renderHeading();
    void renderStreak();
    void renderPractice();
    void answer(ReviewCard *card, const QString &answer, bool right);

    ReviewBook &m_book;
    PracticeLog *m_practice;
    QLabel *m_count;
    QLabel *m_streak;
    QLabel *m_practiceLine;
    QLabel *m_notice;
    ReviewPlanRow *m_plan;
    QWidget *m_list = nullptr;
    QList<ReviewCard *> m_cards;
};

// The review view in a window of its own over the study page.
class ReviewDialog final : public QDialog {
    Q_OBJECT
public:
    ReviewDialog(ReviewBook &book, PracticeLog *practice, QWidget *parent = nullptr);

    [[nodiscard]] ReviewView *view() const { return m_view; }

private:
    ReviewView *m_view;
};
