#pragma once

#include "app/models.h"
#include "app/write_queue.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <vector>

// One folder of JSON files: the learning history and the learner's preferences.
// Writes are crash-safe (whole .tmp file, synced, renamed over the target) and
// run off the UI thread; writes of one file are queued in call order.
// Not copyable: the queues and the readable flag belong to this one instance,
// which the study page and the floating assistant share.
class LocalStore final {
public:
    explicit LocalStore(QString directory); // no file access
    LocalStore(const LocalStore &) = delete;
    LocalStore &operator=(const LocalStore &) = delete;

    [[nodiscard]] const QString &directory() const { return m_directory; }
    // The folder joined with `name` by "/".
    [[nodiscard]] QString path(const QString &name) const;
    [[nodiscard]] bool historyReadable() const { return m_historyReadable; }

    QCoro::Task<std::vector<StudyTurn>> loadHistory();
    // Takes the JSON form of the turns now; the caller may change its list afterwards.
    QCoro::Task<> saveHistory(const std::vector<StudyTurn> &turns);
    QCoro::Task<QString> loadResponseMode();
    QCoro::Task<> saveResponseMode(const QString &mode);
    QCoro::Task<VoicePreferences> loadVoicePreferences();
    QCoro::Task<> saveVoicePreferences(const VoicePreferences &preferences);
    QCoro::Task<AppConfig> loadConfig();

private:
    QCoro::Task<> _write(WriteQueue &queue, const QString &name, Json value);

    QString m_directory;
    bool m_historyReadable = true;
    WriteQueue m_historyQueue;
    WriteQueue m_responseModeQueue;
    WriteQueue m_voiceQueue;
};
