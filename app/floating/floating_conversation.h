#pragma once

#include "app/core/app_export.h"
#include "app/data/models.h"
#include "app/voice/voice_hardware.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppState;
class LocalStore;
class TeachingService;
class VoiceController;

// The floating panel's hold-to-talk questions: press to record, release to have the
// recording recognised, shown for `sendDelay` and then asked as a quick question, cancel
// to abandon (the recognised text too, while it waits). Answers
// stream in, join the study page's own list of turns and are saved, and are read
// aloud when the learner wants that. It also keeps the voice settings floating mode
// uses. Every press, cancel and dispose raises the generation; a late result of an
// older one changes nothing.
class APP_EXPORT FloatingConversation final : public QObject {
    Q_OBJECT
public:
    // `turns` is the study page's list, which outlives the conversation; new turns go to its end.
    FloatingConversation(std::unique_ptr<TeachingService> service, std::shared_ptr<LocalStore> store,
        std::vector<StudyTurn> &turns, std::unique_ptr<VoiceController> voice, AppState &appState,
        std::chrono::milliseconds sendDelay = std::chrono::seconds(2), QObject *parent = nullptr);
    ~FloatingConversation() override;

    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] bool ready() const { return m_ready; }
    [[nodiscard]] bool holding() const { return m_holding; }
    [[nodiscard]] bool answerComplete() const { return m_answerComplete; }
    [[nodiscard]] const VoicePreferences &preferences() const { return m_preferences; }
    [[nodiscard]] const QString &question() const { return m_question; }
    // The recognised text waiting to be asked; empty when none waits.
    [[nodiscard]] const QString &pendingQuestion() const { return m_pendingQuestion; }
    [[nodiscard]] const QString &answer() const { return m_answer; }
    [[nodiscard]] const QString &status() const { return m_status; }
    [[nodiscard]] const QString &notice() const { return m_notice; }
    [[nodiscard]] VoiceController &voice() const { return *m_voice; }
    [[nodiscard]] const std::shared_ptr<LocalStore> &store() const { return m_store; }

    // Takes over the study page's voice settings; nothing can be pressed before.
    void loadPreferences(VoicePreferences preferences);
    QCoro::Task<> press();
    QCoro::Task<> release();
    QCoro::Task<> cancel();
    QCoro::Task<> setAutoRead(bool on);
    QCoro::Task<> selectMicrophone(std::optional<AudioInputDevice> device);
    QCoro::Task<> selectSpeaker(std::optional<AudioOutputDevice> device);
    // Shows a failure of the surface around it (a window that did not switch).
    void setNotice(const QString &notice);
    // Asked as each question goes out: a notice when little of the learner's spending
    // limit is left, or nothing. The question never waits for it.
    void setQuotaNotice(std::function<QCoro::Task<QString>()> quotaNotice);
    // Ends everything at once: no change and no notification afterwards.
    void dispose();

Q_SIGNALS:
    void changed();

private:
    void _changed();
    [[nodiscard]] bool _current(quint64 generation) const
    {
        return !m_disposed && m_generation == generation;
    }
    QCoro::Task<> _ask(QString question, quint64 generation);
    QCoro::Task<> _warnQuota(quint64 generation);
    QCoro::Task<> _savePreferences(QString failureNotice);

    std::unique_ptr<TeachingService> m_service;
    std::shared_ptr<LocalStore> m_store;
    std::vector<StudyTurn> &m_turns;
    std::unique_ptr<VoiceController> m_voice;
    AppState &m_appState;
    std::chrono::milliseconds m_sendDelay;
    std::function<QCoro::Task<QString>()> m_quotaNotice;

    bool m_busy = false;
    bool m_ready = false;
    bool m_holding = false;
    bool m_disposed = false;
    quint64 m_generation = 0;
    bool m_answerComplete = true;
    VoicePreferences m_preferences;
    QString m_question;
    QString m_pendingQuestion;
    QString m_answer;
    QString m_status = QStringLiteral("按住说话，松开提问");
    QString m_notice;
};
