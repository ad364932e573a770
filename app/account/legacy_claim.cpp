#include "app/account/legacy_claim.h"

#include "app/core/failures.h"
#include "app/core/file_reading.h"
#include "app/core/off_thread.h"
#include "app/data/storage.h"
#include "app/net/cloud_client.h"
#include "app/platform/durable_file.h"
#include "app/platform/file_lock.h"
#include "app/update/update_files.h"

#include <QFile>

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

const QString oldHistoryFile = QStringLiteral("history.json");
const QString markerFile = QStringLiteral("legacy-claim.json");
const QString lockFile = QStringLiteral("legacy-claim.lock");
const QString backupFolder = QStringLiteral("legacy-backup");
const QString pending = QStringLiteral("pending");
const QString complete = QStringLiteral("complete");

// A field that is not text names no account and no state.
struct Marker final {
    std::optional<QString> owner;
    std::optional<QString> state;
};

std::filesystem::path nativePath(const QString &path)
{
    return std::filesystem::path(path.toStdU16String());
}

QString fileName(const QString &path)
{
    return path.section(u'/', -1);
}

// Worker thread: the file's bytes, or none when it does not exist.
std::optional<QByteArray> readIfPresent(const QString &path)
{
    return readFileIfPresent(path, QStringLiteral("无法读取文件 %1").arg(fileName(path)));
}

QByteArray readBytes(const QString &path)
{
    std::optional<QByteArray> bytes = readIfPresent(path);
    if (!bytes)
        throw FileSystemFailure(QStringLiteral("无法读取文件 %1").arg(fileName(path)));
    return std::move(*bytes);
}

std::optional<QString> textField(const Json &marker, const char *key)
{
    return isText(marker, key) ? std::optional(requireText(marker, key)) : std::nullopt;
}

// Worker thread. Only text that is not JSON fails: a marker of any other shape is
// pending for no one, so it never stops an ordinary user's sign-in.
std::optional<Marker> readMarker(const QString &path)
{
    const std::optional<QByteArray> bytes = readIfPresent(path);
    if (!bytes)
        return std::nullopt;
    const Json marker = parseJson(*bytes);
    return Marker { textField(marker, "owner"), textField(marker, "state") };
}

QString lockMessage(const FileLockError &error)
{
    switch (error.step) {
    case FileLockStep::Open:
        return QStringLiteral("无法打开文件 %1（错误代码 %2）").arg(lockFile).arg(error.code.value());
    case FileLockStep::Busy:
        return QStringLiteral("无法锁定文件 %1：另一个程序正在认领旧记录").arg(lockFile);
    case FileLockStep::Lock:
        break;
    }
    return QStringLiteral("无法锁定文件 %1（错误代码 %2）").arg(lockFile).arg(error.code.value());
}

// Worker thread: the root folder made if missing, and the claim lock taken without waiting.
FileLock lockClaims(const QString &root)
{
    if (const std::error_code code = createPrivateFolders(nativePath(root)))
        throw FileSystemFailure(QStringLiteral("无法创建数据文件夹（错误代码 %1）").arg(code.value()));
    FileLock lock;
    if (const std::optional<FileLockError> error = lock.acquire(nativePath(root + u'/' + lockFile)))
        throw FileSystemFailure(lockMessage(*error));
    return lock;
}

// Worker thread: the old file copied once, then both compared. A backup left by an
// interrupted attempt is kept as it is, so an old file changed since is refused.
void backUp(const QString &old, const QString &copy)
{
    if (!QFile::exists(copy)) {
        const QByteArray bytes = readBytes(old);
        const auto error
            = writeFileDurably(nativePath(copy), std::string_view(bytes.constData(), bytes.size()));
        if (error)
            throw FileSystemFailure(QStringLiteral("无法备份旧记录（错误代码 %1）").arg(error->code.value()));
    }
    if (readBytes(old) != readBytes(copy))
        throw StateFailure(QStringLiteral("旧记录备份不一致，已停止导入"));
}

// Worker thread: the account's turns, then every old turn whose JSON text is not yet
// among them, so a repeated import adds nothing and duplicates inside the old file count once.
std::vector<StudyTurn> merge(std::vector<StudyTurn> turns, const std::vector<StudyTurn> &old)
{
    std::unordered_set<std::string> texts;
    for (const StudyTurn &turn : turns)
        texts.insert(turn.toJson().dump());
    for (const StudyTurn &turn : old) {
        if (texts.insert(turn.toJson().dump()).second)
            turns.push_back(turn);
    }
    return turns;
}

QCoro::Task<> writeMarker(const LocalStore &root, const QString &owner, const QString &state)
{
    auto writing
        = writeJson(root.path(markerFile), Json { { "owner", toStd(owner) }, { "state", toStd(state) } });
    co_await writing;
}

// The old records backed up, verified and marked as this account's claim in progress.
QCoro::Task<> begin(std::shared_ptr<LocalStore> root, QString owner)
{
    // Proves the old file readable; a damaged one fails here and blocks the root's history.
    auto reading = root->loadHistory();
    co_await reading;
    auto copying
        = offThread([old = root->path(oldHistoryFile),
                        copy = root->path(backupFolder + u'/' + oldHistoryFile)] { backUp(old, copy); });
    co_await copying;
    auto marking = writeMarker(*root, owner, pending);
    co_await marking;
}

QCoro::Task<> importBackup(std::shared_ptr<LocalStore> root, std::shared_ptr<LocalStore> account)
{
    LocalStore backup(root->path(backupFolder));
    auto readingOld = backup.loadHistory();
    std::vector<StudyTurn> old = co_await readingOld;
    auto readingCurrent = account->loadHistory();
    std::vector<StudyTurn> current = co_await readingCurrent;
    auto merging = offThread([current = std::move(current), old = std::move(old)]() mutable {
        return merge(std::move(current), old);
    });
    const std::vector<StudyTurn> turns = co_await merging;
    auto saving = account->saveHistory(turns);
    co_await saving;
}

} // namespace

LegacyClaim::LegacyClaim(std::shared_ptr<LocalStore> root)
    : m_root(std::move(root))
{
}

QString LegacyClaim::marker() const
{
    return m_root->path(markerFile);
}

QCoro::Task<bool> LegacyClaim::available(QString identifier)
{
    auto checking
        = offThread([marker = m_root->path(markerFile), old = m_root->path(oldHistoryFile), identifier] {
              if (const std::optional<Marker> found = readMarker(marker))
                  return found->state == pending && found->owner == identifier;
              return QFile::exists(old);
          });
    co_return co_await checking;
}

// Everything this needs is held here: the claim may outlive this object.
QCoro::Task<> LegacyClaim::claim(QString identifier)
{
    const std::shared_ptr<LocalStore> root = m_root;
    const std::shared_ptr<LocalStore> account = CloudSessionStore(root).userStore(identifier);

    auto locking = offThread([folder = root->directory()] { return lockClaims(folder); });
    // Released when this claim ends, also by a failure, before the failure goes on.
    const FileLock lock = co_await locking;

    auto reading = offThread([file = root->path(markerFile)] { return readMarker(file); });
    const std::optional<Marker> marker = co_await reading;
    if (marker && marker->owner != identifier)
        throw StateFailure(QStringLiteral("旧记录已由另一个账号认领"));
    if (marker && marker->state == complete)
        co_return;
    if (!marker) {
        auto beginning = begin(root, identifier);
        co_await beginning;
    }
    auto importing = importBackup(root, account);
    co_await importing;
    auto finishing = writeMarker(*root, identifier, complete);
    co_await finishing;
}
