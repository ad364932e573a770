/*
 * Runs the teaching service as a long-lived child and its other commands as short ones, all on the
 * same data folder. start() must succeed before baseUrl() means anything, because the service
 * picks its own port and the address is read from its output. Standard error is gathered in m_log,
 * which carries over from one start to the next.
 */
#include "tests/support/local_service.h"

#include "tests/support/service_side.h"
#include "tests/support/test_paths.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QtDebug>

namespace {

constexpr int startLimitMs = 20000;
constexpr int commandLimitMs = 30000;

} // namespace

LocalService::LocalService() = default;

// Defined here, where ServiceSide is a complete type, as the unique_ptr needs that to delete it.
LocalService::~LocalService() = default;

bool LocalService::start(const QStringList &extraArguments)
{
    // Lessons come at once: tests wait for answers, not for the pause a learner sees.
    m_serving = std::make_unique<ServiceSide>(
        QStringList { QStringLiteral("serve"), QStringLiteral("--port"), QStringLiteral("0"),
            QStringLiteral("--data-dir"), ServiceSide::pathFor(m_data.path()),
            QStringLiteral("--lesson-delay"), QStringLiteral("off") }
        + extraArguments);
    static const QRegularExpression ready(QStringLiteral("^listening on (https://127\\.0\\.0\\.1:\\d+)$"));
    const QDeadlineTimer deadline(startLimitMs);
    QByteArray output;
    while (!deadline.hasExpired()) {
        // Output is gathered over the rounds, as the line may arrive in pieces.
        output += m_serving->readOutput();
        const QRegularExpressionMatch match = ready.match(QString::fromUtf8(output).trimmed());
        if (match.hasMatch()) {
            m_baseUrl = QUrl(match.captured(1));
            return true;
        }
        // Checked after the match, so a service that has ended stops the wait early instead of
        // using up the whole limit.
        if (!m_serving->running())
            break;
        // The time can run out after the loop's own check, so the wait is kept at 1 ms or more.
        m_serving->waitForOutput(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    }
    qWarning() << "the local service did not start:" << output << log();
    return false;
}

void LocalService::kill()
{
    // Needs an earlier start(), as m_serving is null until then.
    m_serving->kill();
    // Saved now, because the next start() replaces m_serving along with its unread errors.
    m_log += m_serving->readErrors();
}

QString LocalService::databasePath() const
{
    return m_data.filePath(QStringLiteral("service.sqlite3"));
}

QByteArray LocalService::log()
{
    if (m_serving)
        m_log += m_serving->readErrors();
    return m_log;
}

LocalService::CommandResult LocalService::run(
    QStringList arguments, const QByteArray &input, const QProcessEnvironment &environment) const
{
    ServiceSide once(
        arguments << QStringLiteral("--data-dir") << ServiceSide::pathFor(m_data.path()), input, environment);
    if (!once.waitForEnd(commandLimitMs)) {
        once.kill();
        // The default result has exit code -1, so a command that overran counts as failed.
        return {};
    }
    return CommandResult { once.exitCode(), QString::fromUtf8(once.readOutput()).trimmed(),
        QString::fromUtf8(once.readErrors()).trimmed() };
}

QString LocalService::addUser(const QString &name, const QString &role, const QString &password) const
{
    // The newline ends the password as a typed line would; standard input keeps it out of the
    // argument list.
    const CommandResult result
        = run({ QStringLiteral("add-user"), name, QStringLiteral("--role"), role }, password.toUtf8() + '\n');
    if (result.exitCode != 0) {
        qWarning() << "add-user refused" << name << ":" << result.errors;
        return {};
    }
    return result.output;
}

QString LocalService::servicePath(const QString &path)
{
    return ServiceSide::pathFor(path);
}

QSslConfiguration LocalService::sslConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Added to the default authorities, which stay trusted too.
    configuration.addCaCertificates(
        QSslCertificate::fromPath(testPaths::tlsDirectory() + QStringLiteral("/ca.pem")));
    return configuration;
}
