#pragma once

#include "app/core/step_queue.h"
#include "app/data/models.h"
#include "app/data/practice_record.h"
#include "app/data/review_record.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class HistoryEncoder;

// One folder of JSON files: the learning history and the learner's preferences.
// Writes are crash-safe (whole .tmp file, synced, renamed over the target) and
// run off the UI thread; writes of one file are queued in call order.
// Not copyable: the queues and the readable flag belong to this one instance,
// which the study page and the floating assistant share. Writes and loads in
// flight finish safely when the store is destroyed before them.
class LocalStore final {
public:
    explicit LocalStore(QString directory); // no file access
    LocalStore(const LocalStore &) = delete;
    LocalStore &operator=(const LocalStore &) = delete;

    [[nodiscard]] const QString &directory() const { return m_directory; }
    // The folder joined with `name` by "/".
    [[nodiscard]] QString path(const QString &name) const;
    [[nodiscard]] bool historyReadable() const { return *m_historyReadable; }

    // The turns come with the times they were asked, kept in a file beside the history.
    // A history that does not load fails with a message naming its file and blocks
    // every later save; a times file that does not load is kept until one does.
    QCoro::Task<std::vector<StudyTurn>> loadHistory();
    // Takes the turns as they are now; the caller may change its list afterwards.
    QCoro::Task<> saveHistory(const std::vector<StudyTurn> &turns);
    QCoro::Task<QString> loadResponseMode();
    QCoro::Task<> saveResponseMode(const QString &mode);
    QCoro::Task<VoicePreferences> loadVoicePreferences();
    QCoro::Task<> saveVoicePreferences(const VoicePreferences &preferences);
    QCoro::Task<AppConfig> loadConfig();
    // Small preference files of their own, such as the answer text size or the look:
    // the JSON object saved as `name`, or an empty object when there is none.
    QCoro::Task<Json> loadPreferences(const QString &name);
    QCoro::Task<> savePreferences(const QString &name, const Json &preferences);

    // The review questions and the run of days reviewed. Like the history, a file that does not
    // load is never overwritten: later saves fail until a load succeeds.
    [[nodiscard]] bool reviewReadable() const { return *m_reviewReadable; }
    QCoro::Task<ReviewFile> loadReview();
    QCoro::Task<> saveReview(const ReviewFile &file);
    // The metronome's practice sessions, kept the same way.
    [[nodiscard]] bool practiceReadable() const { return *m_practiceReadable; }
    QCoro::Task<std::vector<PracticeRecord>> loadPractice();
    QCoro::Task<> savePractice(const std::vector<PracticeRecord> &records);

private:
    // Hands the JSON text of a value captured at the call to `write`, piece by
    // piece; runs on a worker thread.
    using Encoder = std::function<void(const std::function<void(std::string_view piece)> &write)>;

    QCoro::Task<> _write(StepQueue &queue, const QString &name, Encoder encode);

    QString m_directory;
    // Shared with loads in flight, which may end after the store is gone.
    std::shared_ptr<bool> m_historyReadable;
    // Used by the queued history writes only, one at a time.
    std::shared_ptr<HistoryEncoder> m_historyEncoder;
    StepQueue m_historyQueue;
    // False while the times file beside the history did not load at the last load.
    std::shared_ptr<bool> m_historyTimesReadable;
    StepQueue m_historyTimesQueue;
    StepQueue m_responseModeQueue;
    StepQueue m_voiceQueue;
    std::shared_ptr<bool> m_reviewReadable;
    StepQueue m_reviewQueue;
    std::shared_ptr<bool> m_practiceReadable;
    StepQueue m_practiceQueue;
    StepQueue m_preferenceQueue;
};
