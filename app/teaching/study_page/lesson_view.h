#pragma once

#include "app/core/app_export.h"
#include "app/data/models.h"
#include "app/ui/view_parts.h"

#include <QPointer>
#include <QStringList>

#include <vector>

class QLabel;
class QuizCard;
class QTextEdit;

// A lesson turn: the question, the title, one card per section, the review
// question and the evidence behind it all. Evidence opens in a dialog from the
// section chips and the evidence list. A quick turn is shown by QuickView instead.
class APP_EXPORT LessonView final : public CenteredScroll {
    Q_OBJECT
public:
    explicit LessonView(QWidget *parent = nullptr);

    // `turn` must hold a Lesson (else an ArgumentFailure). Replaces the shown turn: the quiz answer starts
    // empty and the reference answer hidden.
    void showTurn(const StudyTurn &turn);
    // While busy "请老师帮我看看" is disabled.
    void setBusy(bool busy);

    // An empty place under the label for the read-aloud button; kept across turns.
    [[nodiscard]] QWidget *readButtonSlot() const { return m_readSlot; }

    // The page's quiz answer field; none when the lesson has no quiz.
    [[nodiscard]] QTextEdit *quizAnswerField() const;
    [[nodiscard]] QString quizAnswer() const;
    void clearQuizAnswer();
    [[nodiscard]] bool referenceAnswerShown() const;
    void setReferenceAnswerShown(bool shown);

    // Opens the evidence dialog of the item at `index` of the shown lesson's evidence.
    void openEvidence(int index);
    // Marks where the sections' text holds `terms`, in this lesson and those shown later;
    // none for no terms.
    void markTerms(const QStringList &terms);

Q_SIGNALS:
    // "请老师帮我看看" with a non-blank answer: send `text` with the mode "反馈".
    void feedbackRequested(const QString &text);
    // "查看参考答案" / "收起参考答案" was pressed (stop the voice).
    void referenceAnswerToggled(bool shown);
    void quizAnswerChanged(const QString &text);
    // The learner marked their quiz answer right or wrong against the reference answer.
    void quizGraded(bool right);
    // The evidence dialog asked to open a textbook at a page, its excerpt highlighted.
    void readBookRequested(const QString &bookId, int page, const QString &passage);

private:
    void openEvidenceWithId(const QString &id);

    QWidget *m_readSlot;
    QWidget *m_content = nullptr;
    QPointer<QuizCard> m_quiz;
    std::vector<Evidence> m_evidence;
    QStringList m_terms;
    bool m_busy = false;
};
