#include "app/update/update_service.h"

#include "app/core/failures.h"
#include "app/net/http_exchange.h"
#include "app/platform/updater_program.h"
#include "app/update/attempt_id.h"
#include "app/update/update_files.h"
#include "app/update/updater_start.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>

#include <sodium.h>

#include <filesystem>
#include <system_error>
#include <utility>

namespace {

// Room kept free beside a download, and beside an installation's backups.
constexpr qint64 downloadSpare = qint64(64) << 20;
constexpr qint64 installSpare = qint64(128) << 20;
// No overall limit on an update exchange; this is QTimer's longest interval, near 24 days.
constexpr std::chrono::milliseconds noWholeLimit { 2'000'000'000 };

// Set while any service of the process downloads.
bool downloading = false;

// These paths are handed to another process, the updater, so they are made absolute; a relative
// one would depend on the working directory it runs in.
QString native(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

Json planOf(const QString &id, const QString &sourceVersion, const UpdateRelease &release,
    const QString &package, qint64 processId)
{
    Json plan = Json::object();
    plan["id"] = toStd(id);
    plan["sourceVersion"] = toStd(sourceVersion);
    plan["targetVersion"] = toStd(release.version);
    plan["manifest"] = release.manifest;
    plan["package"] = toStd(native(package));
    plan["pid"] = processId;
    plan["state"] = "prepared";
    return plan;
}

Json activeOf(const QString &id)
{
    Json active = Json::object();
    active["id"] = toStd(id);
    return active;
}

// Removes the file if it is there; a file that stays is a file-system failure.
void removeIfPresent(const QString &file)
{
    if (QFileInfo::exists(file) && !QFile::remove(file))
        throw FileSystemFailure(QStringLiteral("无法删除文件：%1").arg(QDir::toNativeSeparators(file)));
}

void replaceWith(const QString &from, const QString &to)
{
    // This rename replaces an existing target, where QFile::rename would refuse, so a package
    // downloaded earlier for the same version gives way.
    std::error_code error;
    std::filesystem::rename(
        std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()), error);
    if (error)
        throw FileSystemFailure(QStringLiteral("无法保存安装包：%1").arg(QDir::toNativeSeparators(to)));
}

} // namespace

// The HTTPS client of one check or download, made for it and closed with it, and whether
// the learner cancelled it.
class UpdateRun final {
public:
    bool cancelled = false;

    // The reference stays valid only while the run lives and until the next open(), which replaces
    // the exchange.
    HttpExchange &open(const QString &url, const HttpLimits &limits, const QString &tooLarge)
    {
        const HttpRequest request { url, std::nullopt, {}, std::nullopt, false };
        const HttpMessages messages { QStringLiteral("无法连接更新服务器"),
            QStringLiteral("更新服务器响应超时"), tooLarge };
        m_exchange = std::make_unique<HttpExchange>(m_network, request, limits, messages);
        return *m_exchange;
    }

    // Ends the transfer at once; the step waiting on it goes on with a connection failure.
    void close()
    {
        if (m_exchange)
            m_exchange->close();
    }

private:
    // Declared before the exchange that uses it, so it is destroyed after it.
    QNetworkAccessManager m_network;
    std::unique_ptr<HttpExchange> m_exchange;
};

namespace {

QCoro::Task<std::optional<UpdateRelease>> fetchManifest(
    std::shared_ptr<UpdateRun> run, UpdateTrust trust, UpdateLimits limits)
{
    const QString url = QStringLiteral("https://%1%2").arg(trust.updateHost, QLatin1String(manifestPath));
    HttpExchange &call = run->open(url,
        { noWholeLimit, limits.connect, limits.head, limits.manifestSilence, manifestByteLimit },
        QStringLiteral("更新清单过大"));
    auto heading = call.head();
    co_await heading;
    if (call.status() != 200)
        throw CloudFailure(QStringLiteral("暂时无法检查更新"), call.status());
    QByteArray body;
    for (;;) {
        auto reading = call.next();
        std::optional<QByteArray> piece = co_await reading;
        if (!piece)
            break;
        call.progressed();
        body += *piece;
    }
    UpdateRelease release = UpdateRelease::verify(body, trust);
    if (compareVersions(release.version, trust.runningVersion) <= 0)
        co_return std::nullopt;
    co_return release;
}

// SHA-256 of the bytes added so far.
class RunningDigest final {
public:
    RunningDigest() { crypto_hash_sha256_init(&m_state); }
    void add(const QByteArray &bytes)
    {
        crypto_hash_sha256_update(
            &m_state, reinterpret_cast<const unsigned char *>(bytes.constData()), std::size_t(bytes.size()));
    }
    // Ends the hash, so it may be called only once, after the last add().
    [[nodiscard]] QString hex()
    {
        QByteArray digest(crypto_hash_sha256_BYTES, Qt::Uninitialized);
        crypto_hash_sha256_final(&m_state, reinterpret_cast<unsigned char *>(digest.data()));
        return QString::fromLatin1(digest.toHex());
    }

private:
    crypto_hash_sha256_state m_state;
};

// Writes the body into the part file while counting and hashing it, so the package is
// checked as it arrives and never read back.
QCoro::Task<> receivePackage(std::shared_ptr<UpdateRun> run, HttpExchange &call, UpdateRelease release,
    QString partFile, std::function<void(double)> progress)
{
    const QString writeFailed = QStringLiteral("无法写入安装包：%1").arg(QDir::toNativeSeparators(partFile));
    // An earlier part file goes, and the new one is made afresh: creating a new file never
    // follows a link that appeared at its place meanwhile.
    QFile::remove(partFile);
    QFile part(partFile);
    if (sodium_init() < 0 || !part.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw FileSystemFailure(writeFailed);
    RunningDigest digest;
    qint64 total = 0;
    for (;;) {
        auto reading = call.next();
        const std::optional<QByteArray> piece = co_await reading;
        if (!piece)
            break;
        if (run->cancelled)
            throw StateFailure(QStringLiteral("已取消下载"));
        call.progressed();
        total += piece->size();
        if (total > release.bytes)
            throw FormatFailure(QStringLiteral("下载超出声明大小"));
        digest.add(*piece);
        if (part.write(*piece) != piece->size())
            throw FileSystemFailure(writeFailed);
        if (progress)
            progress(double(total) / double(release.bytes));
    }
    if (!part.flush())
        throw FileSystemFailure(writeFailed);
    part.close();
    if (total != release.bytes || digest.hex() != release.digest)
        throw FormatFailure(QStringLiteral("安装包校验失败，请重新下载"));
}

QCoro::Task<QString> fetchPackage(std::shared_ptr<UpdateRun> run, UpdateServiceParts parts,
    UpdateRelease release, std::function<void(double)> progress)
{
    const QString folder = parts.root + QStringLiteral("/updates");
    const QString partFile = QStringLiteral("%1/%2.exe.part").arg(folder, release.version);
    const QString target = QStringLiteral("%1/%2.exe").arg(folder, release.version);

    auto spaceCheck = parts.requireSpace(folder, release.bytes + downloadSpare);
    co_await spaceCheck;
    auto linkCheck = rejectLinks(folder);
    co_await linkCheck;
    if (!QDir().mkpath(folder))
        throw FileSystemFailure(QStringLiteral("无法创建更新目录：%1").arg(QDir::toNativeSeparators(folder)));
    // A planted link would carry the package outside the update folder.
    auto partCheck = rejectLinks(partFile);
    co_await partCheck;
    auto targetCheck = rejectLinks(target);
    co_await targetCheck;
    if (run->cancelled)
        throw StateFailure(QStringLiteral("已取消下载"));

    HttpExchange &call = run->open(release.url.toString(),
        { noWholeLimit, parts.limits.connect, parts.limits.head, parts.limits.packageSilence }, {});
    auto heading = call.head();
    co_await heading;
    if (call.status() != 200)
        throw CloudFailure(QStringLiteral("安装包下载失败"), call.status());
    const QByteArray stated = call.header("Content-Length");
    if (!stated.isEmpty() && stated.toLongLong() != release.bytes)
        throw FormatFailure(QStringLiteral("安装包大小不一致"));

    auto receiving = receivePackage(run, call, release, partFile, std::move(progress));
    co_await receiving;
    replaceWith(partFile, target);
    co_return target;
}

// Everything up to the start of the updater; the parts are a copy, so the attempt is
// handed over whole even when the service goes meanwhile.
QCoro::Task<> prepareInstall(UpdateServiceParts parts, UpdateRelease release, QString package)
{
    if (normalizedPath(parts.executableFolder) != normalizedPath(parts.install))
        throw StateFailure(QStringLiteral("请先使用正式安装包安装到默认目录，再使用软件内更新"));
    auto verifying = release.verifyFile(package);
    co_await verifying;
    auto measuringInstall = treeSize(parts.install);
    const qint64 installSize = co_await measuringInstall;
    auto measuringData = treeSize(parts.data);
    const qint64 dataSize = co_await measuringData;
    auto spaceCheck
        = parts.requireSpace(parts.root, 3 * release.bytes + 2 * installSize + 2 * dataSize + installSpare);
    co_await spaceCheck;

    const QString id = newAttemptId();
    const QString attempt = QStringLiteral("%1/updates/%2").arg(parts.root, id);
    if (!QDir().mkpath(attempt))
        throw FileSystemFailure(
            QStringLiteral("无法创建更新目录：%1").arg(QDir::toNativeSeparators(attempt)));
    const QString updaterName = QString::fromLatin1(updaterFileName());
    const QString updater = attempt + u'/' + updaterName;
    auto updaterCheck = rejectLinks(updater);
    co_await updaterCheck;
    if (!QFile::copy(parts.install + u'/' + updaterName, updater))
        throw FileSystemFailure(
            QStringLiteral("无法复制更新程序：%1").arg(QDir::toNativeSeparators(updater)));

    const QString planFile = attempt + QStringLiteral("/plan.json");
    auto writingPlan
        = writeJson(planFile, planOf(id, parts.trust.runningVersion, release, package, parts.processId));
    co_await writingPlan;
    const QString activeFile = parts.root + QStringLiteral("/active.json");
    auto writingActive = writeJson(activeFile, activeOf(id));
    co_await writingActive;

    if (!parts.startDetached(native(updater), QStringList { native(planFile) })) {
        // Without a running updater, a pending installation would hand over at every start in vain.
        removeIfPresent(activeFile);
        throw StateFailure(QStringLiteral("无法启动更新程序"));
    }
    parts.quit();
}

} // namespace

UpdateServiceParts UpdateServiceParts::forThisProcess()
{
    // The "::" is needed: inside this member function plain requireSpace would find the struct's
    // own member of that name.
    return UpdateServiceParts { UpdateTrust::fromBuild(), UpdateLimits {}, updateRoot(), defaultInstall(),
        defaultData(), QCoreApplication::applicationDirPath(), QCoreApplication::applicationPid(),
        [](QString path, qint64 bytes) { return ::requireSpace(std::move(path), bytes); },
        startDetachedProgram, [] { QCoreApplication::exit(0); } };
}

UpdateService::UpdateService(UpdateServiceParts parts)
    : m_parts(std::move(parts))
{
}

UpdateService::~UpdateService()
{
    // The running step winds down on its own: a download gives up its part file and the
    // process-wide flag, and calls no progress any more.
    cancel();
}

void UpdateService::cancel()
{
    if (!m_run)
        return;
    // The flag goes first, so whatever close() sets going already finds it. An installation has no
    // run, so cancel() does nothing to it.
    m_run->cancelled = true;
    m_run->close();
}

QCoro::Task<std::optional<UpdateRelease>> UpdateService::check()
{
    if (m_busy)
        throw StateFailure(QStringLiteral("更新任务正在进行"));
    m_busy = true;
    m_run = std::make_shared<UpdateRun>();
    // Taken before the first co_await, since the service may be gone after it.
    const std::weak_ptr<bool> alive = m_alive;
    std::optional<UpdateRelease> found;
    std::exception_ptr failure;
    try {
        auto fetching = fetchManifest(m_run, m_parts.trust, m_parts.limits);
        found = co_await fetching;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive.expired()) {
        m_run.reset();
        m_busy = false;
        // A failed check keeps the release found earlier; a check that finds nothing newer clears
        // it, and download() then refuses.
        if (!failure)
            m_release = found;
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return found;
}

QCoro::Task<QString> UpdateService::download(std::function<void(double)> progress)
{
    if (m_busy || downloading || !m_release)
        throw StateFailure(QStringLiteral("请先检查更新或等待已有下载结束"));
    // No co_await lies between the test and these assignments, so two downloads started on one
    // thread cannot both pass and write the same part file.
    downloading = true;
    m_busy = true;
    const std::shared_ptr<UpdateRun> run = m_run = std::make_shared<UpdateRun>();
    const std::weak_ptr<bool> alive = m_alive;
    // Worked out now, as m_parts may not exist after the wait. It must match the name that
    // fetchPackage builds, or the part file would stay behind.
    const QString partFile = QStringLiteral("%1/updates/%2.exe.part").arg(m_parts.root, m_release->version);
    QString target;
    std::exception_ptr failure;
    try {
        auto fetching = fetchPackage(run, m_parts, *m_release, std::move(progress));
        target = co_await fetching;
    } catch (...) {
        // Closing the client ends the transfer with a connection failure; the learner reads why it really
        // ended.
        failure = run->cancelled ? std::make_exception_ptr(StateFailure(QStringLiteral("已取消下载")))
                                 : std::current_exception();
    }
    // Cleared outside the alive check: the flag belongs to the process, and left set it would
    // block every later download.
    downloading = false;
    if (!alive.expired()) {
        m_run.reset();
        m_busy = false;
        if (!failure)
            m_package = target;
    }
    // A part file never stays: only a verified package is kept, under its own name.
    removeIfPresent(partFile);
    if (failure)
        std::rethrow_exception(failure);
    co_return target;
}

QCoro::Task<> UpdateService::install()
{
    // After a successful installation m_busy stays set, so a second call ends here.
    if (m_busy || !m_release || !m_package)
        throw StateFailure(QStringLiteral("安装包尚未准备好"));
    m_busy = true;
    const std::weak_ptr<bool> alive = m_alive;
    std::exception_ptr failure;
    try {
        auto preparing = prepareInstall(m_parts, *m_release, *m_package);
        co_await preparing;
    } catch (...) {
        failure = std::current_exception();
    }
    // Once the updater runs the app is ending; only a failure gives the service back.
    if (failure) {
        if (!alive.expired())
            m_busy = false;
        std::rethrow_exception(failure);
    }
}
