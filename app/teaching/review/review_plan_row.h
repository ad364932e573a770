#pragma once

#include <QFrame>

#include <vector>

class QLabel;
class ReviewBook;

// The week ahead in the review view: one tile a day, "明天" to the seventh day,
// with the count of questions that come back on it. Follows the book.
class ReviewPlanRow final : public QFrame {
    Q_OBJECT
public:
    explicit ReviewPlanRow(const ReviewBook &book, QWidget *parent = nullptr);

    void render();

private:
    struct Tile {
        QWidget *frame;
        QLabel *count;
        QLabel *day;
    };

    const ReviewBook &m_book;
    std::vector<Tile> m_tiles;
};
