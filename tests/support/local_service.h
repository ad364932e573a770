#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

class ServiceSide;

// The local teaching service as a child process on a free port, with its data in a
// temporary folder. It is stopped when this object goes away.
class LocalService final {
public:
    LocalService();
    ~LocalService();
    LocalService(const LocalService &) = delete;
    LocalService &operator=(const LocalService &) = delete;

    // Starts "serve --port 0 --lesson-delay off" with the extra arguments (later ones win) and
    // waits for its "listening on" line.
    // False, with a warning that shows the service's output, when it does not come up.
    [[nodiscard]] bool start(const QStringList &extraArguments = {});
    // Ends the service at once with SIGKILL, as a crash or a power cut would; start() runs it again
    // on the same data.
    void kill();
    // "https://127.0.0.1:<port>", valid after start().
    [[nodiscard]] QUrl baseUrl() const { return m_baseUrl; }
    [[nodiscard]] QString dataDirectory() const { return m_data.path(); }
    [[nodiscard]] QString databasePath() const;
    // What the service wrote to standard error so far (its request log).
    [[nodiscard]] QByteArray log();

    struct CommandResult {
        int exitCode = -1;
        QString output;
        QString errors;
    };
    // Runs the service program once with these arguments (and "--data-dir" of this service),
    // the given standard input and environment. Files in the arguments go through servicePath().
    [[nodiscard]] CommandResult run(QStringList arguments, const QByteArray &input,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment()) const;
    // "add-user" with the password on standard input: the new user's id, or empty when refused.
    [[nodiscard]] QString addUser(const QString &name, const QString &role, const QString &password) const;

    // A file of this system as the service program names it.
    [[nodiscard]] static QString servicePath(const QString &path);

    // Trusts the certificate authority that this build made for the service.
    [[nodiscard]] static QSslConfiguration sslConfiguration();

private:
    QTemporaryDir m_data;
    std::unique_ptr<ServiceSide> m_serving;
    QUrl m_baseUrl;
    QByteArray m_log;
};
