#pragma once

#include "app/core/app_export.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <memory>

class UpdateService;

// When the session checks by itself; tests shorten them.
struct UpdateTimings final {
    std::chrono::milliseconds first = std::chrono::seconds(15); // after the session starts
    std::chrono::milliseconds afterCheck = std::chrono::hours(6);
    std::chrono::milliseconds retry = std::chrono::seconds(60); // after a failure or a skipped check
};

// A failure of the update road as the learner reads it: what kind of failure, and its message.
[[nodiscard]] QString updateFailureText(const std::exception_ptr &failure);

// Decides when the update service checks: 15 seconds after the start, then every six
// hours, a minute after a failure or a check that had to wait. A check whose release
// differs from the one before forgets the package downloaded for that one.
class APP_EXPORT UpdateSession final : public QObject {
    Q_OBJECT
public:
    explicit UpdateSession(
        std::unique_ptr<UpdateService> service, UpdateTimings timings = {}, QObject *parent = nullptr);
    ~UpdateSession() override;

    [[nodiscard]] UpdateService &service() const { return *m_service; }
    [[nodiscard]] bool checking() const { return m_checking; }
    [[nodiscard]] bool dialogOpen() const { return m_dialogOpen; }
    void setDialogOpen(bool open);

    void start();
    // A manual check passes its failure on; an automatic one only writes a diagnostic line.
    QCoro::Task<> check(bool manual = true);
    // Never checks again; a running download is aborted.
    void dispose();

Q_SIGNALS:
    void changed();

private:
    void _schedule(std::chrono::milliseconds delay);

    std::unique_ptr<UpdateService> m_service;
    UpdateTimings m_timings;
    QTimer m_timer { this }; // a child, so that it can be watched
    bool m_disposed = false;
    bool m_checking = false;
    bool m_dialogOpen = false;
};
