/*
 * Runs the given program as a child process in two ways: one long-lived "serve" process, and a
 * short "add-user" process per account. Both are handed the same temporary folder, so they work on
 * the same data. The start gathers the server's output until its address appears and keeps that
 * address for callers.
 */
#include "tools/screenshot_service.h"

#include "tools/screenshot_kit.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

namespace {

constexpr int startLimitMs = 20000;
constexpr int commandLimitMs = 30000;
constexpr int stopLimitMs = 5000;

std::string text(const QByteArray &bytes)
{
    return bytes.trimmed().toStdString();
}

} // namespace

ScreenshotService::ScreenshotService(QString program)
    : m_program(std::move(program))
{
    if (!m_data.isValid())
        throw ShotFailure("cannot create a temporary folder for the service's data");
}

ScreenshotService::~ScreenshotService()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Ask first, kill after 5 s. The child has to be gone before the members are destroyed,
    // because m_data then removes the folder it works in.
    m_process.terminate();
    if (!m_process.waitForFinished(stopLimitMs)) {
        m_process.kill();
        m_process.waitForFinished(stopLimitMs);
    }
}

void ScreenshotService::start()
{
    m_process.start(m_program,
        { QStringLiteral("serve"), QStringLiteral("--port"), QStringLiteral("0"),
            QStringLiteral("--data-dir"), m_data.path() });
    static const QRegularExpression ready(QStringLiteral("^listening on (https://127\\.0\\.0\\.1:\\d+)$"));
    const QDeadlineTimer deadline(startLimitMs);
    QByteArray output;
    while (!deadline.hasExpired()) {
        // The line may arrive in pieces, so output accumulates. The pattern is anchored at both
        // ends, so it has to match the whole trimmed text.
        output += m_process.readAllStandardOutput();
        const QRegularExpressionMatch match = ready.match(QString::fromUtf8(output).trimmed());
        if (match.hasMatch()) {
            m_baseUrl = match.captured(1);
            return;
        }
        // A child that has ended prints nothing more, so there is no point in using up the 20 s.
        if (m_process.state() == QProcess::NotRunning)
            break;
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    throw ShotFailure("the local service did not start (" + m_program.toStdString()
        + "): " + m_process.errorString().toStdString() + "; " + text(output) + " "
        + text(m_process.readAllStandardError()));
}

void ScreenshotService::addUser(const QString &name, const QString &role, const QString &password) const
{
    QProcess process;
    process.start(m_program,
        { QStringLiteral("add-user"), name, QStringLiteral("--role"), role, QStringLiteral("--data-dir"),
            m_data.path() });
    process.write(password.toUtf8() + '\n');
    // Ends the child's input after the password line.
    process.closeWriteChannel();
    if (!process.waitForFinished(commandLimitMs)) {
        process.kill();
        process.waitForFinished(stopLimitMs);
        throw ShotFailure("add-user " + name.toStdString() + " did not finish");
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw ShotFailure(
            "add-user " + name.toStdString() + " refused: " + text(process.readAllStandardError()));
}
