#pragma once

#include "app/core/app_export.h"
#include "app/data/models.h"
#include "app/teaching/review/card_source.h"

#include <QDialog>

#include <optional>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "加入复习" for one answer: the learner ticks the sentences to remember and writes
// the question that calls them up, or takes the lesson's quiz as it is. Accepted,
// `card` is what to give ReviewBook::add.
class APP_EXPORT CardDialog final : public QDialog {
    Q_OBJECT
public:
    // `quizHeld`: the book keeps the lesson's quiz already, so it is not offered again.
    CardDialog(const StudyTurn &turn, bool quizHeld, QWidget *parent = nullptr);

    [[nodiscard]] std::optional<ReviewItem> card() const;

private:
    [[nodiscard]] QWidget *sentenceList();
    [[nodiscard]] QWidget *quizBack(const ReviewItem &quiz);
    [[nodiscard]] bool quizChosen() const;
    [[nodiscard]] std::vector<SentencePick> picks() const;
    void sync();

    StudyTurn m_turn;
    std::vector<CardPassage> m_passages;
    std::optional<ReviewItem> m_quiz;
    std::vector<std::pair<SentencePick, QCheckBox *>> m_boxes;
    QButtonGroup *m_kind = nullptr;
    QLineEdit *m_front;
    QWidget *m_sentences = nullptr;
    QWidget *m_quizBack = nullptr;
    QLabel *m_chosen;
    QPushButton *m_save = nullptr;
};
