#pragma once

#include "app/core/app_export.h"

#include <QFrame>

class QLabel;
class QPushButton;

// Under the revealed reference answer: the learner marks their own answer right
// or wrong, which keeps the question for review.
class APP_EXPORT QuizGrade final : public QFrame {
    Q_OBJECT
public:
    explicit QuizGrade(QWidget *parent = nullptr);

    // Marking needs an answer to keep.
    void setAnswerGiven(bool given);
    [[nodiscard]] bool graded() const { return m_graded; }

Q_SIGNALS:
    void gradedAs(bool right);

private:
    void grade(bool right);

    QLabel *m_prompt;
    QPushButton *m_right;
    QPushButton *m_wrong;
    QLabel *m_result;
    bool m_graded = false;
};
