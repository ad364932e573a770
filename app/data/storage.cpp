#include "app/data/storage.h"

#include "app/core/failures.h"
#include "app/core/off_thread.h"
#include "app/core/secrets.h"
#include "app/data/file_bytes.h"
#include "app/data/history_encoder.h"
#include "app/data/history_reader.h"
#include "app/data/history_times.h"
#include "app/platform/durable_file.h"

#include <QDir>
#include <QFile>

#include <filesystem>
#include <optional>
#include <type_traits>
#include <utility>

namespace {

const QString historyFile = QStringLiteral("history.json");
const QString historyTimesFile = QStringLiteral("history-times.json");
const QString responseModeFile = QStringLiteral("learning-preferences.json");
const QString voiceFile = QStringLiteral("voice-preferences.json");
const QString configFile = QStringLiteral("config.json");
const QString keyFile = QStringLiteral("bailian-key.dpapi");
const QString reviewFile = QStringLiteral("review.json");
const QString practiceFile = QStringLiteral("practice.json");

QString fileName(const QString &path)
{
    return path.section(u'/', -1);
}

QString stepText(DurableWriteStep step)
{
    switch (step) {
    case DurableWriteStep::CreateFolder:
        return QStringLiteral("无法创建数据文件夹");
    case DurableWriteStep::WriteTemporary:
        return QStringLiteral("无法写入临时文件");
    case DurableWriteStep::SyncTemporary:
    case DurableWriteStep::SyncFolder:
        return QStringLiteral("无法写入磁盘");
    case DurableWriteStep::ReplaceTarget:
        return QStringLiteral("无法替换原文件");
    }
    return {};
}

// Worker thread: the JSON text written durably over `path`.
void writeText(const QString &path, const ContentPieces &encode)
{
    const auto error = writeFileDurably(std::filesystem::path(path.toStdU16String()), encode);
    if (error) {
        throw FileSystemFailure(QStringLiteral("无法保存文件 %1：%2（错误代码 %3）")
                                    .arg(fileName(path), stepText(error->step))
                                    .arg(error->code.value()));
    }
}

// Worker thread: the file's bytes, or none when the file does not exist.
std::shared_ptr<const FileBytes> readIfPresent(const QString &path)
{
    if (!QFile::exists(path))
        return nullptr;
    if (std::shared_ptr<const FileBytes> bytes = FileBytes::of(path))
        return bytes;
    throw FileSystemFailure(QStringLiteral("无法读取文件 %1").arg(fileName(path)));
}

// `read` applied to the bytes of the file, or none when it does not exist.
template<typename Read>
std::optional<std::invoke_result_t<Read &, QByteArrayView>> readIfPresent(const QString &path, Read read)
{
    const std::shared_ptr<const FileBytes> bytes = readIfPresent(path);
    if (!bytes)
        return std::nullopt;
    return read(bytes->bytes());
}

// A history that does not load names its file: the learner who cannot enter
// learns which file to move aside or mend.
std::vector<StudyTurn> readHistory(const QString &path)
{
    try {
        const std::shared_ptr<const FileBytes> bytes = readIfPresent(path);
        return bytes ? readHistoryTurns(bytes) : std::vector<StudyTurn>();
    } catch (const Failure &failure) {
        const QString message
            = QStringLiteral("学习记录文件无法读取：%1（%2）。原文件已原样保留，移走或修复后即可重新打开。")
                  .arg(QDir::toNativeSeparators(path), failure.message());
        if (dynamic_cast<const FileSystemFailure *>(&failure))
            throw FileSystemFailure(message);
        throw FormatFailure(message);
    }
}

// The times are a convenience beside the history: a damaged or unreadable times
// file leaves the turns without times and never stops the history from loading.
// Whether the file loaded (or is absent): one that did not is kept as it is.
bool readHistoryTimes(const QString &path, std::vector<StudyTurn> &turns)
{
    try {
        const std::optional<Json> times = readIfPresent(path, parseJson);
        if (!times)
            return true;
        historyTimes::apply(*times, turns);
        return times->is_array();
    } catch (const Failure &) {
        return false;
    }
}

QString parseResponseMode(QByteArrayView bytes)
{
    const Json preferences = parseJson(bytes);
    const bool thought = isText(preferences, "responseMode")
        && preferences["responseMode"].get_ref<const std::string &>() == toStd(responseMode::thought);
    return thought ? responseMode::thought : responseMode::quick;
}

// Tolerant on purpose: only a JSON true turns a switch on, except that a missing
// autoRead keeps its default; a device that is not text is still refused.
VoicePreferences parseVoicePreferences(QByteArrayView bytes)
{
    const Json object = parseJson(bytes);
    requireObject(object, "语音设置");
    const auto isTrue = [&object](const char *key) {
        const auto found = object.find(key);
        return found != object.end() && found->is_boolean() && found->get<bool>();
    };
    VoicePreferences preferences;
    preferences.voiceInput = isTrue("voiceInput");
    preferences.autoRead = !object.contains("autoRead") || isTrue("autoRead");
    preferences.autoSend = isTrue("autoSend");
    preferences.inputDeviceId = optionalText(object, "inputDeviceId");
    preferences.inputDeviceLabel = optionalText(object, "inputDeviceLabel");
    preferences.outputDeviceId = optionalText(object, "outputDeviceId");
    preferences.outputDeviceLabel = optionalText(object, "outputDeviceLabel");
    return preferences;
}

AppConfig readConfig(const QString &configPath, const QString &keyPath)
{
    const Json object = readIfPresent(configPath, parseJson).value_or(Json::object());
    requireObject(object, "配置");
    const auto recoverKey = [](QByteArrayView bytes) { return unprotectSecret(QString::fromUtf8(bytes)); };
    return AppConfig::fromJson(object, readIfPresent(keyPath, recoverKey).value_or(QString()));
}

} // namespace

LocalStore::LocalStore(QString directory)
    : m_directory(std::move(directory))
    , m_historyReadable(std::make_shared<bool>(true))
    , m_historyEncoder(std::make_shared<HistoryEncoder>())
    , m_historyTimesReadable(std::make_shared<bool>(true))
    , m_reviewReadable(std::make_shared<bool>(true))
    , m_practiceReadable(std::make_shared<bool>(true))
{
}

QString LocalStore::path(const QString &name) const
{
    return m_directory + u'/' + name;
}

// After each co_await below the store may be gone: what the rest needs is copied
// first. Tasks are named before co_await (see off_thread.h).
QCoro::Task<std::vector<StudyTurn>> LocalStore::loadHistory()
{
    const std::shared_ptr<bool> readable = m_historyReadable;
    const std::shared_ptr<bool> timesReadable = m_historyTimesReadable;
    auto reading = offThread([file = path(historyFile), timesFile = path(historyTimesFile)] {
        std::vector<StudyTurn> turns = readHistory(file);
        const bool timesLoaded = readHistoryTimes(timesFile, turns);
        return std::pair(std::move(turns), timesLoaded);
    });
    try {
        auto [turns, timesLoaded] = co_await reading;
        *timesReadable = timesLoaded;
        co_return std::move(turns);
    } catch (...) {
        *readable = false;
        throw;
    }
}

QCoro::Task<> LocalStore::saveHistory(const std::vector<StudyTurn> &turns)
{
    if (!*m_historyReadable)
        throw StateFailure(QStringLiteral("原学习记录损坏，已阻止覆盖"));
    // Turns are immutable values: a copy taken now is the history as of this call.
    auto writing = _write(m_historyQueue, historyFile,
        [turns, encoder = m_historyEncoder](const auto &write) { encoder->encode(turns, write); });
    // A history whose turns have no times (all of it, before times were kept) leaves
    // no times file behind; a times file that did not load is not replaced.
    std::optional<QCoro::Task<>> timing;
    if (*m_historyTimesReadable && historyTimes::anyKnown(turns)) {
        timing = _write(m_historyTimesQueue, historyTimesFile,
            [turns](const auto &write) { write(historyTimes::toJson(turns).dump()); });
    }
    co_await writing;
    if (timing) {
        // The learning records are saved; a time that could not be kept costs only
        // the date shown beside the entry.
        try {
            co_await *timing;
        } catch (const Failure &) {
        }
    }
}

QCoro::Task<QString> LocalStore::loadResponseMode()
{
    auto reading = offThread([file = path(responseModeFile)] {
        return readIfPresent(file, parseResponseMode).value_or(responseMode::quick);
    });
    co_return co_await reading;
}

QCoro::Task<> LocalStore::saveResponseMode(const QString &mode)
{
    if (mode != responseMode::quick && mode != responseMode::thought)
        throw ArgumentFailure(QStringLiteral("回答模式不正确"));
    auto writing = _write(m_responseModeQueue, responseModeFile, [mode = toStd(mode)](const auto &write) {
        write(Json { { "responseMode", mode } }.dump());
    });
    co_await writing;
}

QCoro::Task<VoicePreferences> LocalStore::loadVoicePreferences()
{
    const QString file = path(voiceFile);
    // A load that follows a save reads the saved values.
    co_await m_voiceQueue.idle();
    auto reading = offThread(
        [file] { return readIfPresent(file, parseVoicePreferences).value_or(VoicePreferences()); });
    co_return co_await reading;
}

QCoro::Task<> LocalStore::saveVoicePreferences(const VoicePreferences &preferences)
{
    auto writing = _write(
        m_voiceQueue, voiceFile, [preferences](const auto &write) { write(preferences.toJson().dump()); });
    co_await writing;
}

QCoro::Task<AppConfig> LocalStore::loadConfig()
{
    auto reading
        = offThread([config = path(configFile), key = path(keyFile)] { return readConfig(config, key); });
    co_return co_await reading;
}

namespace {

// The review and practice files: a file that did not load blocks its saves until one does.
template<typename Value, typename Parse>
QCoro::Task<Value> loadBlocking(StepQueue &queue, QString file, std::shared_ptr<bool> readable, Parse parse)
{
    co_await queue.idle();
    auto reading = offThread([file, parse] { return readIfPresent(file, parse).value_or(Value()); });
    try {
        Value value = co_await reading;
        *readable = true;
        co_return value;
    } catch (...) {
        *readable = false;
        throw;
    }
}

} // namespace

QCoro::Task<ReviewFile> LocalStore::loadReview()
{
    return loadBlocking<ReviewFile>(m_reviewQueue, path(reviewFile), m_reviewReadable, parseReviewFile);
}

QCoro::Task<> LocalStore::saveReview(const ReviewFile &file)
{
    if (!*m_reviewReadable)
        throw StateFailure(QStringLiteral("原复习记录损坏，已阻止覆盖"));
    auto writing = _write(
        m_reviewQueue, reviewFile, [file](const auto &write) { write(reviewFileJson(file).dump()); });
    co_await writing;
}

QCoro::Task<std::vector<PracticeRecord>> LocalStore::loadPractice()
{
    return loadBlocking<std::vector<PracticeRecord>>(
        m_practiceQueue, path(practiceFile), m_practiceReadable, parsePracticeRecords);
}

QCoro::Task<> LocalStore::savePractice(const std::vector<PracticeRecord> &records)
{
    if (!*m_practiceReadable)
        throw StateFailure(QStringLiteral("原练习记录损坏，已阻止覆盖"));
    auto writing = _write(m_practiceQueue, practiceFile,
        [records](const auto &write) { write(practiceRecordsJson(records).dump()); });
    co_await writing;
}

QCoro::Task<Json> LocalStore::loadPreferences(const QString &name)
{
    const QString file = path(name);
    // A load that follows a save reads the saved values.
    co_await m_preferenceQueue.idle();
    auto reading = offThread([file] {
        Json preferences = readIfPresent(file, parseJson).value_or(Json::object());
        requireObject(preferences, "偏好设置");
        return preferences;
    });
    co_return co_await reading;
}

QCoro::Task<> LocalStore::savePreferences(const QString &name, const Json &preferences)
{
    requireObject(preferences, "偏好设置");
    auto writing
        = _write(m_preferenceQueue, name, [text = preferences.dump()](const auto &write) { write(text); });
    co_await writing;
}

// Not a coroutine: the step joins the queue within the call, in call order. The
// step refers to nothing of this store.
QCoro::Task<> LocalStore::_write(StepQueue &queue, const QString &name, Encoder encode)
{
    return queue.run([file = path(name), encode = std::move(encode)]() mutable {
        return offThread([file, encode = std::move(encode)] { writeText(file, encode); });
    });
}
