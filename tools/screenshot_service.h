#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The local teaching service as a child process on a free port, with its data in
// a temporary folder; stopped when this object goes away. Failures are ShotFailures.
class ScreenshotService final {
public:
    explicit ScreenshotService(QString program);
    ~ScreenshotService();
    ScreenshotService(const ScreenshotService &) = delete;
    ScreenshotService &operator=(const ScreenshotService &) = delete;

    // Starts "serve --port 0" and waits for its "listening on" line.
    void start();
    // "https://127.0.0.1:<port>", valid after start().
    [[nodiscard]] const QString &baseUrl() const { return m_baseUrl; }
    // "add-user" with the password on standard input, as the service's keeper does it.
    void addUser(const QString &name, const QString &role, const QString &password) const;

private:
    QString m_program;
    QTemporaryDir m_data;
    QProcess m_process;
    QString m_baseUrl;
};
