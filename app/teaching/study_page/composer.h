#pragma once

#include "app/core/app_export.h"

#include <QFrame>
#include <QList>

#include <optional>

class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// The band at the bottom of the study page: the answer mode, the teaching mode,
// progress, the voice controls' place, the question field and the send button.
// It shows what the view tells it and reports what the learner does.
class APP_EXPORT Composer final : public QFrame {
    Q_OBJECT
public:
    explicit Composer(QWidget *parent = nullptr);

    void setResponseMode(const QString &mode);
    void setTeachingMode(const QString &mode);
    // While busy the choices and the field are disabled and send becomes stop.
    void setBusy(bool busy);
    // While the voice controller holds the microphone nothing can be sent.
    void setCapturing(bool capturing);
    // Shown only while busy.
    void setProgressText(const QString &text);
    // Replaces the field's text unless it already reads so; the cursor goes to the end.
    void setQuestion(const QString &text);

    // Puts the learner in the question field, at once or as soon as it is enabled.
    void focusQuestion();

    [[nodiscard]] QPlainTextEdit *questionField() const { return m_question; }
    // Between the mode chips and the question field: the voice controls go here.
    [[nodiscard]] QVBoxLayout *voicePlace() const { return m_voicePlace; }

Q_SIGNALS:
    void responseChosen(const QString &mode);
    void teachingModeChosen(const QString &mode);
    void questionEdited(const QString &text);
    void sendRequested();
    void stopRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *responseChoices();
    QWidget *modeChoices();
    void showHelp(const QString &label, const QString &help);
    void updateSendButton();
    void updateProgress();
    void fitQuestionField();
    [[nodiscard]] bool holdsBackStop(QEvent *event);

    QButtonGroup *m_responses;
    QButtonGroup *m_modes;
    QLabel *m_progress;
    QVBoxLayout *m_voicePlace;
    QPlainTextEdit *m_question;
    QPushButton *m_send;
    bool m_busy = false;
    bool m_capturing = false;
    bool m_focusHeld = false; // the question field's focus, kept while busy
    std::optional<quint64> m_lastRelease; // of a mouse button on the send button, event time
};
