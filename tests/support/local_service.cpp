#include "tests/support/local_service.h"

#include "tests/support/test_paths.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QtDebug>

namespace {

constexpr int startLimitMs = 20000;
constexpr int commandLimitMs = 30000;

} // namespace

LocalService::LocalService()
{
    m_process.setProgram(testPaths::serviceProgram());
}

LocalService::~LocalService()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool LocalService::start(const QStringList &extraArguments)
{
    // Lessons come at once: tests wait for answers, not for the pause a learner sees.
    m_process.setArguments(QStringList { QStringLiteral("serve"), QStringLiteral("--port"),
                               QStringLiteral("0"), QStringLiteral("--data-dir"), m_data.path(),
                               QStringLiteral("--lesson-delay"), QStringLiteral("off") }
        + extraArguments);
    m_process.start();
    static const QRegularExpression ready(QStringLiteral("^listening on (https://127\\.0\\.0\\.1:\\d+)$"));
    const QDeadlineTimer deadline(startLimitMs);
    QByteArray output;
    while (!deadline.hasExpired()) {
        output += m_process.readAllStandardOutput();
        const QRegularExpressionMatch match = ready.match(QString::fromUtf8(output).trimmed());
        if (match.hasMatch()) {
            m_baseUrl = QUrl(match.captured(1));
            return true;
        }
        if (m_process.state() == QProcess::NotRunning)
            break;
        m_process.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    }
    qWarning() << "the local service did not start:" << output << log();
    return false;
}

void LocalService::kill()
{
    m_process.kill();
    m_process.waitForFinished(5000);
    m_log += m_process.readAllStandardError();
}

QString LocalService::databasePath() const
{
    return m_data.filePath(QStringLiteral("service.sqlite3"));
}

QByteArray LocalService::log()
{
    m_log += m_process.readAllStandardError();
    return m_log;
}

LocalService::CommandResult LocalService::run(
    QStringList arguments, const QByteArray &input, const QProcessEnvironment &environment) const
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(testPaths::serviceProgram(), arguments << QStringLiteral("--data-dir") << m_data.path());
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(commandLimitMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return CommandResult { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
        QString::fromUtf8(process.readAllStandardError()).trimmed() };
}

QString LocalService::addUser(const QString &name, const QString &role, const QString &password) const
{
    const CommandResult result
        = run({ QStringLiteral("add-user"), name, QStringLiteral("--role"), role }, password.toUtf8() + '\n');
    if (result.exitCode != 0) {
        qWarning() << "add-user refused" << name << ":" << result.errors;
        return {};
    }
    return result.output;
}

QSslConfiguration LocalService::sslConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(
        QSslCertificate::fromPath(testPaths::tlsDirectory() + QStringLiteral("/ca.pem")));
    return configuration;
}
