#pragma once

#include "app/core/app_export.h"
#include "app/data/review_record.h"

#include <QFrame>

class QLabel;
class QPushButton;
class QTextEdit;

// One question due for review: the learner answers again, reveals the feedback
// kept with it (a made card's back) and its evidence, and marks the answer; then the
// card says when it comes back.
class APP_EXPORT ReviewCard final : public QFrame {
    Q_OBJECT
public:
    explicit ReviewCard(const ReviewItem &item, QWidget *parent = nullptr);

    // The item's ReviewItem::key.
    [[nodiscard]] const QString &key() const { return m_key; }
    // After the mark: the day the question is due again.
    void showNext(const QDate &due, const QDate &today);

Q_SIGNALS:
    void answered(const QString &key, const QString &answer, bool right);

private:
    void revealFeedback();
    void syncGrade();

    QString m_key;
    QTextEdit *m_field;
    QPushButton *m_reveal;
    QLabel *m_feedback;
    QLabel *m_sources = nullptr; // the evidence under the feedback, when it has any
    QWidget *m_grade;
    QPushButton *m_right;
    QPushButton *m_wrong;
    QLabel *m_result;
};
