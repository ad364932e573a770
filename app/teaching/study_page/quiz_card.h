#pragma once

#include "app/core/app_export.h"
#include "app/ui/markdown_view.h"

#include <QFrame>

#include <optional>

class QLabel;
class QPushButton;
class QTextEdit;
class QuizGrade;

// The request for feedback on the learner's own answer; none when the answer is blank.
[[nodiscard]] std::optional<QString> feedbackRequest(const QString &question, const QString &answer);

// The lesson's review question, the evidence it cites marked after it: the learner
// answers in their own words, asks for feedback, and can reveal the reference answer.
class APP_EXPORT QuizCard final : public QFrame {
    Q_OBJECT
public:
    QuizCard(
        const QString &question, const QString &answer, QList<EndMark> citations, QWidget *parent = nullptr);

    // The page's quiz answer field (key "quiz-answer").
    [[nodiscard]] QTextEdit *answerField() const { return m_field; }
    [[nodiscard]] QString answer() const;

    // While busy "请老师帮我看看" is disabled.
    void setBusy(bool busy);
    [[nodiscard]] bool referenceShown() const;
    void setReferenceShown(bool shown);

Q_SIGNALS:
    // "请老师帮我看看" with a non-blank answer: the text to send in mode "反馈".
    void feedbackRequested(const QString &text);
    // "查看参考答案" / "收起参考答案" was pressed; the reference answer is now shown or hidden.
    void referenceToggled(bool shown);
    void answerChanged(const QString &text);
    // The learner marked their answer against the reference answer.
    void graded(bool right);
    // The mark of a cited evidence id was tapped.
    void evidenceRequested(const QString &id);

protected:
    // The marks take the link colour of a look switched live.
    void changeEvent(QEvent *event) override;

private:
    void fitField();
    void showQuestion();

    QString m_question;
    QList<EndMark> m_citations;
    QLabel *m_questionLabel;
    QTextEdit *m_field;
    QPushButton *m_feedback;
    QPushButton *m_toggle;
    QLabel *m_reference;
    QuizGrade *m_grade;
};
