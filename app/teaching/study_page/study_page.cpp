#include "app/teaching/study_page/study_page.h"

#include "app/core/app_state.h"
#include "app/core/failures.h"
#include "app/data/history_release.h"
#include "app/data/storage.h"
#include "app/teaching/study_page/study_floating.h"
#include "app/teaching/study_page/study_voice.h"
#include "app/teaching/teaching_service.h"
#include "app/voice/voice_service.h"

#include <QDateTime>
#include <QPointer>

#include <exception>
#include <utility>

namespace {

// Characters as the learner sees them: a surrogate pair (an emoji, a rare CJK
// character) counts as one.
qsizetype codePoints(const QString &text)
{
    // Starts from the UTF-16 length and takes one off for each complete pair. The letter "a"
    // followed by an emoji has size 3; at index 2 a low half follows a high half, so the result is
    // 2. An unpaired half still counts as one.
    qsizetype count = text.size();
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i].isLowSurrogate() && text[i - 1].isHighSurrogate())
            --count;
    }
    return count;
}

bool blank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// A spent or paused allowance refuses the same question until the day or month turns or
// an administrator raises it: asking again could only fail again.
bool worthAskingAgain(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CloudFailure &refused) {
        return refused.status() != 429;
    } catch (...) {
        return true;
    }
}

// A quick answer that the learner stopped: the text received so far, under a mark
// that says it stops there. It has no title of its own; its question names it.
AnswerPointer stoppedAnswer(const QString &received)
{
    auto answer = std::make_shared<QuickAnswer>();
    answer->text = received + QStringLiteral("\n\n（已停止）");
    return answer;
}

} // namespace

// A null voice or floating mode is replaced by an idle object here, so the other methods call both
// without a null check. The service gets no such replacement and must be given, since even the
// destructor calls it.
StudyPage::StudyPage(StudyPageInputs inputs, AppState &appState, QObject *parent)
    : QObject(parent)
    , m_appState(appState)
    , m_userId(std::move(inputs.userId))
    , m_startFloating(inputs.startFloating)
    , m_openAccount(std::move(inputs.openAccount))
    , m_openBook(std::move(inputs.openBook))
    , m_store(std::move(inputs.store))
    , m_service(std::move(inputs.service))
    , m_voice(inputs.voice ? std::move(inputs.voice) : std::make_unique<IdleVoice>())
    , m_floating(inputs.floating ? std::move(inputs.floating) : std::make_unique<NoFloating>())
    , m_openMicrophoneSetup(std::move(inputs.openMicrophoneSetup))
    , m_quotaNotice(std::move(inputs.quotaNotice))
    , m_turns(std::move(inputs.history))
    , m_config(std::move(inputs.config))
    , m_teachingMode(teachingMode::explain)
    , m_responseMode(responseMode::quick)
{
    // Opens on the newest saved turn; with an empty history the index stays unset, which current()
    // reports as null.
    if (!m_turns.empty())
        m_selectedIndex = int(m_turns.size()) - 1;
    connect(m_voice.get(), &StudyVoice::changed, this, [this] {
        updateGuard();
        Q_EMIT changed();
    });
    connect(m_floating.get(), &StudyFloating::changed, this, &StudyPage::changed);
    if (VoiceController *controller = m_voice->controller()) {
        // A recording that reaches its limit ends as if the learner had pressed the button.
        controller->setOnLimit([guard = QPointer<StudyPage>(this)] {
            if (guard)
                guard->finishVoice();
        });
    }
}

StudyPage::~StudyPage()
{
    disconnect(m_voice.get(), nullptr, this, nullptr);
    m_appState.setLearningActive(false);
    // Raised before the cancel: a stream that ends inside it must already be stale.
    ++m_sendTicket;
    m_service->cancel();
    releaseHistory(std::move(m_turns));
}

const StudyTurn *StudyPage::current() const
{
    // The pointer goes into m_turns, so it must not be kept across a send: appending a turn can
    // move the whole vector.
    return m_selectedIndex ? &m_turns[std::size_t(*m_selectedIndex)] : nullptr;
}

QCoro::Task<> StudyPage::start()
{
    if (m_started)
        co_return;
    // Set before the first wait, so a second call made while the settings are loading returns at
    // once.
    m_started = true;
    // Waited on through a copy: the page may be gone by then.
    OneShot<> voiceLoaded = m_voicePreferenceLoad;
    // The task begins running here and is not awaited yet, so the voice settings and the response
    // mode load side by side.
    auto voiceLoad = _loadVoicePreferences();
    co_await _loadResponseMode();
    co_await voiceLoaded;
}

QCoro::Task<> StudyPage::_loadResponseMode()
{
    if (!m_store)
        co_return;
    const QPointer<StudyPage> guard(this);
    // This copy keeps the store alive until the read ends, even if the page is destroyed
    // meanwhile.
    const std::shared_ptr<LocalStore> store = m_store;
    QString mode;
    bool failed = false;
    try {
        mode = co_await store->loadResponseMode();
    } catch (...) {
        failed = true;
    }
    if (!guard)
        co_return;
    if (failed) {
        _setNotice(QStringLiteral("回答方式偏好未能读取，本次仍可选择。"));
    } else if (!m_responseChosen && !m_busy) {
        // A choice made while the file was read wins over the saved one.
        m_responseMode = mode;
        Q_EMIT changed();
    }
}

QCoro::Task<> StudyPage::chooseResponse(QString mode)
{
    if (m_busy || (mode != responseMode::quick && mode != responseMode::thought))
        co_return;
    // Marks the mode as chosen before anything is saved, so a load still under way in
    // _loadResponseMode will not overwrite it.
    m_responseChosen = true;
    m_responseMode = mode;
    Q_EMIT changed();
    auto saving = _saveOrWarn([mode](LocalStore &store) { return store.saveResponseMode(mode); },
        QStringLiteral("回答方式已切换，但未能记住本次选择。"));
    co_await std::move(saving);
}

QCoro::Task<> StudyPage::send(std::optional<QString> text, std::optional<QString> mode,
    std::optional<QString> answerMode, bool fromVoice)
{
    const QString question = text.value_or(m_questionInput).trimmed();
    if (question.isEmpty() || m_busy || m_voice->capturing() || m_appState.updateInstalling())
        co_return;
    if (codePoints(question) > maxQuestionLength) {
        _refuse(QStringLiteral("问题较长，请控制在4000字以内。"), question, fromVoice);
        co_return;
    }
    if (!m_config.ready()) {
        _refuse(QStringLiteral("先连接本项目的百炼教材库，再开始学习。"), question, fromVoice);
        co_return;
    }
    const quint64 ticket = ++m_sendTicket;
    const QString turnMode = mode.value_or(m_teachingMode);
    const QString turnAnswerMode = answerMode.value_or(m_responseMode);
    m_responseChosen = true;
    m_busy = true;
    m_notice.clear();
    m_askAgain.reset();
    m_running = { question, turnMode, turnAnswerMode };
    m_progressText = QStringLiteral("准备讲解…");
    m_streamText.clear();
    updateGuard();
    Q_EMIT changed();
    Q_EMIT streamTextChanged();
    _warnQuota(ticket); // never waited for: the question goes out at once

    const QPointer<StudyPage> guard(this);
    AnswerPointer answer;
    std::exception_ptr failure;
    try {
        answer = co_await _answer(question, turnMode, turnAnswerMode, ticket);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    if (answer) {
        co_await _keep(answer, question, turnMode, fromVoice);
        if (!guard)
            co_return;
    } else if (failure && _current(ticket)) {
        _setNotice(failureText(failure));
        if (worthAskingAgain(failure))
            m_askAgain = m_running;
        if (fromVoice)
            appendVoiceDraft(question);
    }
    if (!_current(ticket))
        co_return;
    m_busy = false;
    m_streamText.clear();
    updateGuard();
    Q_EMIT changed();
    Q_EMIT streamTextChanged();
    // The reference answer stays hidden until the learner uncovers it.
    if (answer && m_autoRead && current() && current()->lesson == answer)
        m_voice->read(answer, false);
}

QCoro::Task<AnswerPointer> StudyPage::_answer(
    QString question, QString mode, QString answerMode, quint64 ticket)
{
    const QPointer<StudyPage> guard(this);
    co_await m_voice->stop();
    // The learner may have cancelled while the voice was stopping; the service is then not asked
    // at all.
    if (!guard || !_current(ticket))
        co_return AnswerPointer();

    // Progress and pieces of the answer belong to this request only.
    TextCallback onProgress = [guard, ticket](const QString &line) {
        if (guard && guard->_current(ticket)) {
            guard->m_progressText = line;
            Q_EMIT guard->changed();
        }
    };
    TextCallback onDelta = [guard, ticket](const QString &piece) {
        if (guard && guard->_current(ticket)) {
            guard->m_streamText += piece;
            Q_EMIT guard->streamTextChanged();
        }
    };
    std::vector<StudyTurn> history = _historyToSelected();
    AnswerPointer answer;
    if (answerMode == responseMode::quick) {
        answer = std::make_shared<const QuickAnswer>(co_await m_service->quick(std::move(question),
            std::move(mode), std::move(history), std::move(onProgress), std::move(onDelta)));
    } else {
        answer = std::make_shared<const Lesson>(co_await m_service->teach(
            std::move(question), std::move(mode), std::move(history), std::move(onProgress)));
    }
    // A result that arrives too late becomes an empty pointer instead of an exception, so send
    // neither keeps it nor shows a failure.
    if (!guard || !_current(ticket))
        co_return AnswerPointer();
    co_return answer;
}

QCoro::Task<> StudyPage::_keep(AnswerPointer answer, QString question, QString mode, bool fromVoice)
{
    if (!fromVoice)
        setQuestionInput(QString());
    auto appending = _append(StudyTurn { std::move(question), std::move(mode), std::move(answer) });
    co_await std::move(appending);
}

QCoro::Task<> StudyPage::_append(StudyTurn turn)
{
    const int topic = m_selectedIndex ? _topicOf(std::size_t(*m_selectedIndex)) : m_topics++;
    // Turns asked while floating went on in the newest topic.
    m_topicOf.resize(m_turns.size(), m_topicOf.empty() ? 0 : m_topicOf.back());
    m_topicOf.push_back(topic);
    m_turns.push_back(std::move(turn));
    m_turns.back().askedAt = QDateTime::currentMSecsSinceEpoch();
    _show(int(m_turns.size()) - 1);
    m_streamText.clear();
    Q_EMIT changed();
    Q_EMIT streamTextChanged();
    // The turn stays on screen either way; only the learner must know it is not kept.
    auto saving = _saveOrWarn([this](LocalStore &store) { return store.saveHistory(m_turns); },
        QStringLiteral("讲解已生成，但学习记录保存失败。"));
    co_await std::move(saving);
}

QCoro::Task<> StudyPage::_saveOrWarn(std::function<QCoro::Task<>(LocalStore &)> save, QString notice)
{
    if (!m_store)
        co_return;
    const QPointer<StudyPage> guard(this);
    // The store outlives the page while the write finishes.
    const std::shared_ptr<LocalStore> store = m_store;
    bool saved = true;
    // Catching everything here keeps a failed write from reaching send, which would otherwise end
    // with m_busy still set.
    try {
        QCoro::Task<> saving = save(*store);
        co_await std::move(saving);
    } catch (...) {
        saved = false;
    }
    if (guard && !saved)
        _setNotice(notice);
}

QCoro::Task<> StudyPage::_warnQuota(quint64 ticket)
{
    if (!m_quotaNotice)
        co_return;
    const QPointer<StudyPage> guard(this);
    QString notice;
    try {
        QCoro::Task<QString> asking = m_quotaNotice();
        notice = co_await std::move(asking);
    } catch (...) {
        // The answer's own failure, if any, says what matters.
        co_return;
    }
    // The warning gives way to any notice already showing, such as a failure that came in first,
    // and is dropped once the send is stale.
    if (guard && _current(ticket) && !notice.isEmpty() && m_notice.isEmpty())
        _setNotice(notice);
}

void StudyPage::cancel()
{
    // Raised first: the stream that the service closes now fails as a stale request.
    ++m_sendTicket;
    m_service->cancel();
    const bool running = m_busy;
    if (running)
        m_askAgain = m_running;
    else
        m_askAgain.reset();
    m_busy = false;
    m_progressText.clear();
    const QString received = std::exchange(m_streamText, QString());
    m_notice = QStringLiteral("已停止本轮回答，已有学习记录保留。");
    updateGuard();
    // What came of a quick answer is kept as a turn of its own, marked as stopped;
    // the question stays in its field to be asked again.
    if (running && !blank(received)) {
        _append(StudyTurn { m_running.question, m_running.mode, stoppedAnswer(received) });
        return;
    }
    Q_EMIT changed();
    Q_EMIT streamTextChanged();
}

void StudyPage::readBook(const QString &bookId, int page, const QString &passage)
{
    m_voice->stopNow();
    if (m_openBook)
        m_openBook(bookId, page, passage);
}

QCoro::Task<> StudyPage::settings()
{
    if (m_busy || m_voice->capturing() || !_fieldsBlank()) {
        _setNotice(QStringLiteral("请先完成或清空当前问题和答案，再打开账号管理。"));
        co_return;
    }
    const QPointer<StudyPage> guard(this);
    co_await m_voice->stop();
    if (!guard || !m_openAccount)
        co_return;
    co_await m_openAccount();
}

void StudyPage::updateGuard()
{
    // Unsent text in either field counts as learning too, which is why both setters call this
    // after a change.
    m_appState.setLearningActive(m_busy || !m_voice->idle() || !_fieldsBlank());
}

void StudyPage::select(int index)
{
    if (m_busy || index < 0 || index >= int(m_turns.size()))
        return;
    m_voice->stopNow();
    _show(index);
    Q_EMIT changed();
}

// The quiz answer belongs to the turn it was written for.
void StudyPage::_show(std::optional<int> index)
{
    m_selectedIndex = index;
    m_askingOver.reset();
    m_showAnswer = false;
    setQuizAnswerInput(QString());
}

void StudyPage::setTeachingMode(const QString &mode)
{
    if (m_busy || mode == m_teachingMode)
        return;
    m_teachingMode = mode;
    Q_EMIT changed();
}

void StudyPage::useSuggestion(const QString &mode, const QString &prompt)
{
    if (m_busy)
        return;
    setTeachingMode(mode);
    setQuestionInput(prompt);
}

void StudyPage::setQuestionInput(const QString &text)
{
    if (text == m_questionInput)
        return;
    m_questionInput = text;
    Q_EMIT questionInputChanged();
    updateGuard();
}

void StudyPage::setQuizAnswerInput(const QString &text)
{
    if (text == m_quizAnswerInput)
        return;
    m_quizAnswerInput = text;
    Q_EMIT quizAnswerInputChanged();
    updateGuard();
}

void StudyPage::appendVoiceDraft(const QString &text)
{
    QString draft = m_questionInput;
    // Trailing spaces and line breaks go first, so "abc" with two line breaks after it plus "def"
    // gives the two lines "abc" and "def" with no gap. An empty draft takes the text without a
    // leading line break.
    while (!draft.isEmpty() && draft.back().isSpace())
        draft.chop(1);
    setQuestionInput(draft.isEmpty() ? text : draft + u'\n' + text);
}

void StudyPage::setShowAnswer(bool shown)
{
    // Runs before the comparison, so the voice stops even when the visibility stays the same.
    m_voice->stopNow();
    if (shown == m_showAnswer)
        return;
    m_showAnswer = shown;
    Q_EMIT changed();
}

bool StudyPage::safeToInstall() const
{
    return !m_busy && m_floating->settled() && m_voice->idle() && _fieldsBlank();
}

void StudyPage::_refuse(const QString &notice, const QString &question, bool fromVoice)
{
    _setNotice(notice);
    // A dictated question is never lost: the learner can shorten it and send it again.
    if (fromVoice)
        appendVoiceDraft(question);
}

void StudyPage::_setNotice(const QString &notice)
{
    m_askAgain.reset(); // the offer belongs to the notice it came with
    m_notice = notice;
    Q_EMIT changed();
}

// The conversation the learner is looking at: the thread up to the selected turn.
std::vector<StudyTurn> StudyPage::_historyToSelected() const
{
    std::vector<StudyTurn> history;
    for (const int index : thread()) {
        if (index > *m_selectedIndex)
            break;
        if (index != m_askingOver)
            history.push_back(m_turns[std::size_t(index)]);
    }
    return history;
}

bool StudyPage::_fieldsBlank() const
{
    return blank(m_questionInput) && blank(m_quizAnswerInput);
}
