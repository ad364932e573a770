#pragma once

#include "app/practice/practice_panel.h"
#include "app/practice/practice_rate.h"

#include <QObject>
#include <QPointer>

#include <functional>

#include <optional>

class PracticeLog;
class QPushButton;

// "按此节律练习" beside an answer that states a rate for a technique, hidden beside any
// other; it opens the practice panel at that rate over its window. Belongs to its button.
class PracticeOffer final : public QObject {
    Q_OBJECT
public:
    // The id of the speaker the learner chose for read-aloud, asked as a panel opens; empty
    // for the system's default output.
    using ChosenSpeaker = std::function<QString()>;

    // The button's object name is `key` + "-practice".
    PracticeOffer(PracticeLog &log, const QString &key, ChosenSpeaker speaker);

    [[nodiscard]] QPushButton *button() const { return m_button; }
    [[nodiscard]] const std::optional<PracticeRate> &rate() const { return m_rate; }
    // The answer shown now, in Markdown; empty when none is.
    void setAnswer(const QString &markdown);
    // The panel at the answer's rate, on the chosen speaker; none without a rate.
    PracticePanel *open();
    // The panel open now, if any.
    [[nodiscard]] PracticePanel *panel() const { return m_panel; }

private:
    PracticeLog &m_log;
    ChosenSpeaker m_speaker;
    QPushButton *m_button;
    std::optional<PracticeRate> m_rate;
    QString m_answer;
    QPointer<PracticePanel> m_panel;
};
