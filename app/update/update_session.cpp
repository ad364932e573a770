/*
 * Runs update checks from one single-shot timer and on request, and words their failures with a
 * prefix for the kind. start() arms the timer; when it fires, check(false) asks the service and
 * arms the next round. Whether a check may begin depends on disposal, a running check, an open
 * dialog and the service being busy.
 */
#include "app/update/update_session.h"

#include "app/core/failures.h"
#include "app/update/update_service.h"

#include <QPointer>

#include <optional>

// Needs a non-null pointer, since it is rethrown to pick the prefix by type; a type not listed
// gets the bare message.
QString updateFailureText(const std::exception_ptr &failure)
{
    const QString message = failureText(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const TimeoutFailure &) {
        return QStringLiteral("超时：") + message;
    } catch (const ConnectionFailure &) {
        return QStringLiteral("连接失败：") + message;
    } catch (const FileSystemFailure &) {
        return QStringLiteral("文件错误：") + message;
    } catch (const FormatFailure &) {
        return QStringLiteral("格式错误：") + message;
    } catch (const StateFailure &) {
        return QStringLiteral("状态错误：") + message;
    } catch (const CloudFailure &) {
        return QStringLiteral("服务器错误：") + message;
    } catch (...) {
        return message;
    }
}

UpdateSession::UpdateSession(std::unique_ptr<UpdateService> service, UpdateTimings timings, QObject *parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_timings(timings)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { check(false); });
}

UpdateSession::~UpdateSession()
{
    dispose();
}

void UpdateSession::setDialogOpen(bool open)
{
    if (open != m_dialogOpen) {
        m_dialogOpen = open;
        Q_EMIT changed();
    }
}

void UpdateSession::start()
{
    _schedule(m_timings.first);
}

void UpdateSession::_schedule(std::chrono::milliseconds delay)
{
    m_timer.stop();
    if (!m_disposed)
        m_timer.start(delay);
}

QCoro::Task<> UpdateSession::check(bool manual)
{
    // A skipped automatic check arms the retry, or the chain of timers would end here; a skipped
    // manual one leaves the pending timer alone.
    if (m_disposed || m_checking || m_dialogOpen || m_service->busy()) {
        if (!manual)
            _schedule(m_timings.retry);
        co_return;
    }
    m_checking = true;
    Q_EMIT changed();
    // The session may be destroyed during the wait, so no member is touched afterwards until this
    // has been tested.
    const QPointer<UpdateSession> guard(this);
    const std::optional<QString> before
        = m_service->release() ? std::optional(m_service->release()->version) : std::nullopt;
    std::exception_ptr failure;
    try {
        auto checking = m_service->check();
        co_await checking;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    const std::optional<QString> after
        = m_service->release() ? std::optional(m_service->release()->version) : std::nullopt;
    if (after != before)
        m_service->forgetPackage();
    // On failure the second call replaces this one: with the default timings, six hours become 60
    // seconds.
    _schedule(m_timings.afterCheck);
    if (failure) {
        qWarning().noquote() << QStringLiteral("Update check failed: ") + updateFailureText(failure);
        _schedule(m_timings.retry);
    }
    m_checking = false;
    if (!m_disposed)
        Q_EMIT changed();
    if (failure && manual)
        std::rethrow_exception(failure);
}

void UpdateSession::dispose()
{
    if (m_disposed)
        return;
    // Set before cancel(), so a check that resumes because of it arms no timer and emits nothing.
    m_disposed = true;
    m_timer.stop();
    m_service->cancel();
    disconnect(this, &UpdateSession::changed, nullptr, nullptr);
}
