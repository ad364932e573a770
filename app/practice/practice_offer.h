#pragma once

#include "app/practice/practice_panel.h"
#include "app/practice/practice_rate.h"

#include <QObject>
#include <QPointer>

#include <optional>

class PracticeLog;
class QPushButton;

// "按此节律练习" beside an answer that states a rate for a technique, hidden beside any
// other; it opens the practice panel at that rate over its window. Belongs to its button.
class PracticeOffer final : public QObject {
    Q_OBJECT
public:
    // The button's object name is `key` + "-practice".
    PracticeOffer(PracticeLog &log, const QString &key);

    [[nodiscard]] QPushButton *button() const { return m_button; }
    [[nodiscard]] const std::optional<PracticeRate> &rate() const { return m_rate; }
    // The answer shown now, in Markdown; empty when none is.
    void setAnswer(const QString &markdown);
    // The panel at the answer's rate, on the system's default output; none without a rate.
    PracticePanel *open();
    // The panel open now, if any.
    [[nodiscard]] PracticePanel *panel() const { return m_panel; }

private:
    PracticeLog &m_log;
    QPushButton *m_button;
    std::optional<PracticeRate> m_rate;
    QString m_answer;
    QPointer<PracticePanel> m_panel;
};
