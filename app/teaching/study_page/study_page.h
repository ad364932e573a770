#pragma once

#include "app/core/app_export.h"
#include "app/core/one_shot.h"
#include "app/data/models.h"
#include "app/teaching/study_page/study_floating.h"
#include "app/teaching/study_page/study_voice.h"
#include "app/teaching/teaching_service.h"
#include "app/voice/voice_hardware.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppState;
class LocalStore;
class QWidget;

// Runs the microphone check window over a screen: the device chosen there, or none.
using MicrophoneSetupOpener = std::function<QCoro::Task<std::optional<AudioInputDevice>>(
    QWidget &screen, std::optional<QString> reportFile)>;

// What the gateway hands to a new study page.
struct StudyPageInputs final {
    QString userId; // another account always gets a fresh page
    bool startFloating = false;
    // Opens account management; completes when the learner comes back.
    std::function<QCoro::Task<>()> openAccount;
    // Opens textbook "35" or "36" at a page, with a cited passage to highlight (or none).
    std::function<void(const QString &bookId, int page, const QString &passage)> openBook;
    std::shared_ptr<LocalStore> store; // the account's store, or none
    AppConfig config = AppConfig::builtIn();
    std::vector<StudyTurn> history;
    std::unique_ptr<TeachingService> service;
    std::unique_ptr<StudyVoice> voice; // none: a page that is always voice-idle
    std::unique_ptr<StudyFloating> floating; // none: a page that never floats
    MicrophoneSetupOpener openMicrophoneSetup; // for the voice controls' microphone check
    // Asked as a question goes out, beside it: a warning that an allowance runs low, or
    // empty. None, or a failing one, warns of nothing.
    std::function<QCoro::Task<QString>()> quotaNotice;
};

// The study page's state and conversation: asking in either answer mode, progress,
// cancel, the history and the guard that keeps account management and updates
// from interrupting the learner. No widget code: the view renders from the
// signals and calls the operations.
class APP_EXPORT StudyPage final : public QObject {
    Q_OBJECT
public:
    static constexpr int maxQuestionLength = 4000; // code points

    StudyPage(StudyPageInputs inputs, AppState &appState, QObject *parent = nullptr);
    // Disposal: learning is no longer active, a running answer is dropped and its stream closed.
    ~StudyPage() override;

    [[nodiscard]] const QString &userId() const { return m_userId; }
    [[nodiscard]] bool startFloating() const { return m_startFloating; }
    [[nodiscard]] bool hasStore() const { return m_store != nullptr; }
    [[nodiscard]] StudyVoice &voice() const { return *m_voice; }
    [[nodiscard]] StudyFloating &floating() const { return *m_floating; }
    [[nodiscard]] const std::shared_ptr<LocalStore> &store() const { return m_store; }
    [[nodiscard]] const MicrophoneSetupOpener &microphoneSetup() const { return m_openMicrophoneSetup; }

    [[nodiscard]] const std::vector<StudyTurn> &turns() const { return m_turns; }
    [[nodiscard]] std::optional<int> selectedIndex() const { return m_selectedIndex; }
    // The selected turn, or none.
    [[nodiscard]] const StudyTurn *current() const;
    [[nodiscard]] const AppConfig &config() const { return m_config; }
    [[nodiscard]] const QString &teachingMode() const { return m_teachingMode; }
    [[nodiscard]] const QString &responseMode() const { return m_responseMode; }
    [[nodiscard]] const QString &progressText() const { return m_progressText; }
    [[nodiscard]] const QString &streamText() const { return m_streamText; }
    // Empty when there is no notice.
    [[nodiscard]] const QString &notice() const { return m_notice; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] bool responseChosen() const { return m_responseChosen; }
    [[nodiscard]] bool showAnswer() const { return m_showAnswer; }
    [[nodiscard]] quint64 sendTicket() const { return m_sendTicket; }
    [[nodiscard]] const QString &questionInput() const { return m_questionInput; }
    [[nodiscard]] const QString &quizAnswerInput() const { return m_quizAnswerInput; }

    // Once, when the page is first shown: loads the saved response mode. Completes
    // when the load has ended.
    QCoro::Task<> start();
    // Asks a question: `text` or the question field, `mode` or the teaching mode,
    // `answerMode` or the page's response mode. Completes when the answer is
    // shown and saved, refused, failed or dropped.
    QCoro::Task<> send(std::optional<QString> text = {}, std::optional<QString> mode = {},
        std::optional<QString> answerMode = {}, bool fromVoice = false);
    // Stops the running answer; a late result is dropped.
    void cancel();
    // Switches the response mode ("quick" or "thought") and remembers it.
    QCoro::Task<> chooseResponse(QString mode);
    void readBook(const QString &bookId, int page = 1, const QString &passage = {});
    // Opens account management unless that would lose a question, an answer or a recording.
    QCoro::Task<> settings();
    // Recomputes the app-wide learningActive.
    void updateGuard();
    // Shows another turn of the history; not while busy.
    void select(int index);
    // Shows the welcome with no turn selected, so the next question starts without
    // the earlier turns; not while busy.
    void newTopic();
    // After a stop or a failure, while its notice shows: the question can be asked again.
    [[nodiscard]] bool canAskAgain() const { return m_askAgain.has_value(); }
    // Sends the stopped or failed question again in the modes it was sent in.
    QCoro::Task<> askAgain();

    // The thread: indices of the selected turn's topic (a topic starts at 新话题), in
    // order; empty when no turn is selected.
    [[nodiscard]] std::vector<int> thread() const;
    // The thread's last turn can be asked over: edited and sent, or answered again.
    [[nodiscard]] bool canAskOver() const { return !m_busy && !thread().empty(); }
    // Puts the thread's last question and its mode label in the composer for editing; the
    // next send follows the conversation before that turn. The turn stays in the history.
    void editLast();
    // Asks the thread's last question again in its modes, as a new turn after it.
    QCoro::Task<> regenerate();

    // The mode label chips; not while busy.
    void setTeachingMode(const QString &mode);
    // A suggestion: its mode label and its prompt in place of the question; not while busy.
    void useSuggestion(const QString &mode, const QString &prompt);
    // The two text fields report every change here.
    void setQuestionInput(const QString &text);
    void setQuizAnswerInput(const QString &text);
    // Puts dictated text into the question field, on a new line after what is there.
    void appendVoiceDraft(const QString &text);
    // Reveals or hides the quiz reference answer; stops the voice.
    void setShowAnswer(bool shown);
    // Nothing would be lost by installing an update now.
    [[nodiscard]] bool safeToInstall() const;

    // Voice: dictation and reading aloud, with settings remembered per account. The
    // voice controls stay disabled until the saved settings have been read.
    [[nodiscard]] bool voiceInput() const { return m_voiceInput; }
    [[nodiscard]] bool autoRead() const { return m_autoRead; }
    [[nodiscard]] bool autoSend() const { return m_autoSend; }
    [[nodiscard]] bool voicePreferencesLoaded() const { return m_voicePreferencesLoaded; }
    [[nodiscard]] VoicePreferences currentVoicePreferences() const;
    // Completes once the saved voice settings have been read, or failed to be.
    QCoro::Task<> voicePreferenceLoad();
    QCoro::Task<> chooseTyping();
    QCoro::Task<> chooseVoice();
    QCoro::Task<> setAutoRead(bool on);
    QCoro::Task<> setAutoSend(bool on);
    // Completes once the choice is remembered; none is the system's default microphone.
    QCoro::Task<> selectMicrophone(std::optional<AudioInputDevice> device);
    QCoro::Task<> selectSpeaker(std::optional<AudioOutputDevice> device);
    void startRecording();
    // Ends the recording and puts its text in the question field, or sends it.
    QCoro::Task<> finishVoice();
    // Reads the shown answer aloud, or stops the reading.
    void readCurrent();
    // Stops reading aloud, or drops the recording.
    void stopVoice();

    // Floating mode: the window becomes the always-on-top ball and panel, and back.
    [[nodiscard]] bool enteringFloating() const { return m_enteringFloating; }
    // The floating button is shown: the page has a store and a window that can float.
    [[nodiscard]] bool canFloat() const { return m_store && m_floating->available(); }
    QCoro::Task<> enterFloating();
    // The floating assistant's way back; turns asked there are in the page's list.
    QCoro::Task<> returnFromFloating();
    // The floating assistant's global key: back the assistant's own way while floating,
    // else into floating mode where it can be entered now.
    void toggleFloating();

Q_SIGNALS:
    // Any state but the stream text and the two text fields.
    void changed();
    // The quick answer received so far grew or was cleared; may come once per delta.
    void streamTextChanged();
    void questionInputChanged();
    void quizAnswerInputChanged();

private:
    // A question as a send used it, for asking it again.
    struct SentQuestion {
        QString question;
        QString mode;
        QString answerMode;
    };

    QCoro::Task<> _loadResponseMode();
    // Steps 7 to 10 of a send: none when the answer was dropped.
    QCoro::Task<AnswerPointer> _answer(QString question, QString mode, QString answerMode, quint64 ticket);
    QCoro::Task<> _keep(AnswerPointer answer, QString question, QString mode, bool fromVoice);
    // Appends a turn, shows it and saves the history; the turn stays on screen when saving fails.
    QCoro::Task<> _append(StudyTurn turn);
    // Runs `save` on the store; when it fails, the page (if still there) shows `notice`.
    QCoro::Task<> _saveOrWarn(std::function<QCoro::Task<>(LocalStore &)> save, QString notice);
    void _refuse(const QString &notice, const QString &question, bool fromVoice);
    // Shows the quota warning unless the send is stale or already has a notice.
    QCoro::Task<> _warnQuota(quint64 ticket);
    void _setNotice(const QString &notice);
    // Selects a turn (or none) with its reference answer hidden and an empty quiz answer.
    void _show(std::optional<int> index);
    [[nodiscard]] bool _current(quint64 ticket) const { return m_sendTicket == ticket; }
    [[nodiscard]] std::vector<StudyTurn> _historyToSelected() const;
    [[nodiscard]] int _topicOf(std::size_t index) const;
    // Selects the thread's last turn, to be asked over; none when there is none.
    [[nodiscard]] const StudyTurn *_askOverLast();
    [[nodiscard]] bool _fieldsBlank() const;
    QCoro::Task<> _loadVoicePreferences();
    void _applyVoicePreferences(const VoicePreferences &preferences);
    QCoro::Task<> _saveVoicePreference();

    AppState &m_appState;
    QString m_userId;
    bool m_startFloating;
    std::function<QCoro::Task<>()> m_openAccount;
    std::function<void(const QString &, int, const QString &)> m_openBook;
    std::shared_ptr<LocalStore> m_store;
    std::unique_ptr<TeachingService> m_service;
    std::unique_ptr<StudyVoice> m_voice;
    std::unique_ptr<StudyFloating> m_floating;
    MicrophoneSetupOpener m_openMicrophoneSetup;
    std::function<QCoro::Task<QString>()> m_quotaNotice;

    std::vector<StudyTurn> m_turns;
    std::optional<int> m_selectedIndex;
    AppConfig m_config;
    QString m_teachingMode;
    QString m_responseMode;
    QString m_progressText;
    QString m_streamText;
    QString m_notice;
    bool m_busy = false;
    bool m_responseChosen = false;
    bool m_showAnswer = false;
    quint64 m_sendTicket = 0;
    QString m_questionInput;
    QString m_quizAnswerInput;
    bool m_started = false;

    bool m_voiceInput = false;
    bool m_autoRead = true;
    bool m_autoSend = false;
    bool m_voicePreferencesLoaded = false;
    bool m_voicePreferencesTouched = false; // a late load no longer applies
    OneShot<> m_voicePreferenceLoad;
    bool m_enteringFloating = false;
    SentQuestion m_running; // the last send's question
    std::optional<SentQuestion> m_askAgain; // offered with a stop's or failure's notice
    // The topic of each turn, for this session: the loaded history is one topic, a turn
    // asked with none selected starts one, and any other joins the selected turn's.
    std::vector<int> m_topicOf;
    int m_topics = 1;
    std::optional<int> m_askingOver; // the selected turn, left out of what the next send follows
};
