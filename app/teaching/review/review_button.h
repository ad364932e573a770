#pragma once

#include <QToolButton>

class QLabel;
class QTimer;
class ReviewBook;

// The header's way into review, with a badge counting the questions due now.
// The count follows the book and the passing days.
class ReviewButton final : public QToolButton {
    Q_OBJECT
public:
    explicit ReviewButton(ReviewBook &book, QWidget *parent = nullptr);

    void render();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    ReviewBook &m_book;
    QLabel *m_badge;
    QTimer *m_clockTick;
};
