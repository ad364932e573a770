/*
 * Continues a pending update by handing it to the separate updater program. The active record
 * names an attempt, the attempt's folder holds a plan, and the updater is started with that plan's
 * path as its one argument. Each step that fails throws and ends the chain, and handOff() turns
 * the exception into text for the error screen.
 */
#include "app/entry/installation_handoff.h"

#include "app/core/failures.h"
#include "app/core/file_reading.h"
#include "app/core/json.h"
#include "app/core/off_thread.h"
#include "app/platform/updater_program.h"
#include "app/update/attempt_id.h"
#include "app/update/update_files.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

#include <exception>

namespace installationHandoff {

namespace {

const QString wrongRecord = QStringLiteral("更新记录不正确");
const QString recoveryUnfinished = QStringLiteral("上次恢复未完成，请查看更新日志和备份，联系维护人员。");

QString activeFile()
{
    return updateRoot() + QStringLiteral("/active.json");
}

// The file's JSON object; a missing file, bad JSON or another value is a failure.
QCoro::Task<Json> readObject(QString path)
{
    // The path is held by value in the coroutine and again in the worker's lambda, because a
    // caller may pass a temporary that is gone before the task is awaited.
    auto reading = offThread([path] {
        const std::optional<QByteArray> bytes
            = readFileIfPresent(path, QStringLiteral("无法读取 %1").arg(QFileInfo(path).fileName()));
        if (!bytes)
            throw FileSystemFailure(QStringLiteral("找不到 %1").arg(QFileInfo(path).fileName()));
        Json value = parseJson(*bytes);
        if (!value.is_object())
            throw FormatFailure(QStringLiteral("%1 不是 JSON 对象").arg(QFileInfo(path).fileName()));
        return value;
    });
    co_return co_await reading;
}

QCoro::Task<> startUpdater(StartDetached start)
{
    auto readingActive = readObject(activeFile());
    const Json active = co_await readingActive;
    const Json &id = valueOrNull(active, "id");
    // The id becomes part of a path below, so it is checked first. The string test comes before
    // get(), which throws a different error for other JSON types.
    if (!id.is_string() || !isAttemptId(toQString(id.get<std::string>())))
        throw StateFailure(wrongRecord);
    const QString folder = updateRoot() + QStringLiteral("/updates/") + toQString(id.get<std::string>());
    // Folder, plan and updater are each checked just before they are used; keep this order when
    // adding a step.
    auto checkingLinks = rejectLinks(folder);
    co_await checkingLinks;
    const QString plan = folder + QStringLiteral("/plan.json");
    auto checkingPlan = rejectLinks(plan);
    co_await checkingPlan;
    auto readingPlan = readObject(plan);
    const Json planned = co_await readingPlan;
    const Json &state = valueOrNull(planned, "state");
    // Just these two states stop the hand-off. A plan with another state, or with none, goes on to
    // the updater.
    if (state == "recovery_failed" || state == "installation_timeout")
        throw StateFailure(recoveryUnfinished);
    const QString updater = folder + QStringLiteral("/") + QString::fromLatin1(updaterFileName());
    auto checkingUpdater = rejectLinks(updater);
    co_await checkingUpdater;
    if (!start(updater, { QDir::toNativeSeparators(plan) }))
        throw StateFailure(QStringLiteral("无法启动更新程序"));
}

} // namespace

bool pending()
{
    // Existence is enough: a malformed record still counts as pending, and handOff() then reports
    // what is wrong with it.
    return QFileInfo::exists(activeFile());
}

QCoro::Task<std::optional<QString>> handOff(StartDetached start)
{
    try {
        auto starting = startUpdater(std::move(start));
        co_await starting;
    } catch (...) {
        // Catches everything, so callers get failures as text and need no handler of their own.
        co_return failureText(std::current_exception());
    }
    co_return std::nullopt;
}

void showErrorScreen(QWidget &window, const QString &error)
{
    // Plain, as the platform draws it: the window came with the app's page colour.
    window.setPalette(QPalette());
    // The update root is shown under the message, and the text can be selected, so the learner can
    // copy the path.
    auto *text = new QLabel(
        QStringLiteral("更新需要处理：") + error + u'\n' + QDir::toNativeSeparators(updateRoot()));
    text->setObjectName(QStringLiteral("update-error"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The window must not have a layout yet, as Qt does not replace an existing one.
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(text);
}

} // namespace installationHandoff
