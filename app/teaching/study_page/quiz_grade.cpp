/*
 * Takes a single right-or-wrong mark from the learner, then replaces the prompt and buttons with a
 * result line. Both buttons end in grade(), which latches m_graded before it emits. Nothing here
 * clears the latch, so marking again takes a new object.
 */
#include "app/teaching/study_page/quiz_grade.h"

#include "app/ui/answer_buttons.h"
#include "app/ui/theme.h"
#include "app/ui/view_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

QuizGrade::QuizGrade(QWidget *parent)
    : QFrame(parent)
    , m_prompt(makeLabel(QStringLiteral("对照参考答案，这次我答得："), 12, false, QColor(theme::mutedText)))
    , m_right(outlinedButton(QStringLiteral("答对了")))
    , m_wrong(outlinedButton(QStringLiteral("没答对")))
    , m_result(makeLabel(QStringLiteral("已加入复习，明天再练一次。"), 12, false, QColor(theme::seed)))
{
    setObjectName(QStringLiteral("quiz-grade"));
    setAccessibleName(QStringLiteral("自我评定"));
    m_prompt->setWordWrap(false);
    m_right->setObjectName(QStringLiteral("quiz-right"));
    m_wrong->setObjectName(QStringLiteral("quiz-wrong"));
    m_result->setObjectName(QStringLiteral("quiz-grade-result"));
    m_result->setAccessibleName(m_result->text());
    // Hidden explicitly, so that showing the whole row later does not bring the result up with it.
    m_result->hide();
    connect(m_right, &QPushButton::clicked, this, [this] { grade(true); });
    connect(m_wrong, &QPushButton::clicked, this, [this] { grade(false); });

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(m_prompt);
    layout->addWidget(m_right);
    layout->addWidget(m_wrong);
    layout->addWidget(m_result);
    layout->addStretch(1);
    // No answer is known yet, so both buttons start disabled until the owner reports one.
    setAnswerGiven(false);
}

void QuizGrade::setAnswerGiven(bool given)
{
    m_right->setEnabled(given);
    m_wrong->setEnabled(given);
}

// Once per shown quiz: a second mark would move the question again.
void QuizGrade::grade(bool right)
{
    if (m_graded)
        return;
    // Set before the signal goes out, so a slot that leads back here cannot cause a second mark.
    m_graded = true;
    m_prompt->hide();
    m_right->hide();
    m_wrong->hide();
    m_result->show();
    Q_EMIT gradedAs(right);
}
