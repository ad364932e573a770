/*
 * Answers whether the stored data can be read, by reading it piece after piece and leaving a small
 * JSON file as proof. The two arguments are tested first, then the reads run one at a time, and
 * the file is written after the last of them. A read that throws skips the write and turns into
 * the failure code.
 */
#include "app/entry/update_health.h"

#include "app/core/build_settings.h"
#include "app/core/json.h"
#include "app/data/storage.h"
#include "app/net/cloud_client.h"
#include "app/update/attempt_id.h"
#include "app/update/update_files.h"

#include <QDir>

namespace updateHealth {

namespace {

// Every folder under "accounts" of the data folder, each an account's store.
QCoro::Task<> readEveryAccount(QString dataFolder)
{
    const QDir accounts(dataFolder + QStringLiteral("/accounts"));
    if (!accounts.exists())
        co_return;
    // Hidden folders count as accounts too, while loose files are passed over.
    for (const QString &name : accounts.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        LocalStore store(accounts.filePath(name));
        auto reading = store.loadHistory();
        co_await reading;
    }
}

QCoro::Task<> readEverything(QString healthFile, std::shared_ptr<LocalStore> rootStore)
{
    auto history = rootStore->loadHistory();
    co_await history;
    auto config = rootStore->loadConfig();
    co_await config;
    CloudSessionStore sessions(rootStore);
    auto session = sessions.load();
    co_await session;
    auto links = rejectLinks(healthFile);
    co_await links;
    auto accounts = readEveryAccount(rootStore->directory());
    co_await accounts;
}

} // namespace

QCoro::Task<int> check(QString healthFile, QString updateId, std::shared_ptr<LocalStore> rootStore)
{
    // The ID becomes a folder name in the path below, so its form is tested before it is joined
    // in.
    if (!isAttemptId(updateId))
        co_return wrongArguments;
    const QString expected
        = updateRoot() + QStringLiteral("/updates/") + updateId + QStringLiteral("/health.json");
    // For an ID X the one accepted place is updates/X/health.json under the update root; both
    // sides are normalized, so another spelling of that path still matches.
    if (normalizedPath(healthFile) != normalizedPath(expected))
        co_return wrongArguments;
    try {
        auto reading = readEverything(healthFile, rootStore);
        co_await reading;
        Json health = Json::object();
        health["version"] = toStd(buildSettings::appVersion());
        health["nonce"] = toStd(updateId);
        auto writing = writeJson(healthFile, std::move(health));
        co_await writing;
    } catch (...) {
        co_return failed;
    }
    co_return healthy;
}

} // namespace updateHealth
