#include "app/microphone/microphone_setup_window.h"

#include "app/core/app_state.h"
#include "app/core/failures.h"
#include "app/core/off_thread.h"
#include "app/core/one_shot.h"
#include "app/core/step_queue.h"
#include "app/microphone/setup_protocol.h"
#include "app/microphone/setup_wait.h"
#include "app/platform/durable_file.h"
#include "app/ui/message_bar.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStringDecoder>

#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>

namespace {

using namespace std::chrono_literals;

// Far more bytes than the longest line the app reads: anything longer is dropped
// while it arrives instead of piling up.
constexpr qsizetype longestKeptLine = 4 * setupProtocol::longestReportLine;

// The check window's standard output, handled a line at a time and in order: a
// report is on disk before the next line is looked at. Malformed UTF-8 ends the
// reading; what was handled before it stands.
class SetupOutput final : public QObject {
public:
    SetupOutput(QProcess &child, std::optional<QString> reportFile)
        : m_child(child)
        , m_reportFile(std::move(reportFile))
    {
        child.setReadChannel(QProcess::StandardOutput);
        connect(&child, &QProcess::readyReadStandardOutput, this, [this] { _take(); });
    }

    [[nodiscard]] const std::optional<AudioInputDevice> &chosen() const { return m_chosen; }

    // Once the process has ended: the last bytes, then every line handled.
    QCoro::Task<> finish()
    {
        _take();
        if (!m_pending.isEmpty() && !m_skipping)
            _handle(std::exchange(m_pending, {}));
        QCoro::Task<> handled = m_lines.idle();
        co_await handled;
    }

private:
    void _take()
    {
        m_pending += m_child.readAllStandardOutput();
        qsizetype end = 0;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            QByteArray line = m_pending.left(end);
            m_pending.remove(0, end + 1);
            if (!std::exchange(m_skipping, false))
                _handle(std::move(line));
        }
        if (m_pending.size() > longestKeptLine) {
            m_pending.clear();
            m_skipping = true;
        }
    }

    void _handle(QByteArray bytes)
    {
        if (m_broken)
            return;
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString line = utf8.decode(bytes);
        if (utf8.hasError()) {
            m_broken = true;
            return;
        }
        const setupProtocol::ReadLine read = setupProtocol::readLine(line, m_reportFile.has_value());
        if (const auto *device = std::get_if<AudioInputDevice>(&read))
            m_chosen = *device;
        else if (const auto *report = std::get_if<Json>(&read))
            m_lines.run([file = *m_reportFile, text = dumpJson(*report)]() { return keep(file, text); });
    }

    // A report that cannot be kept is dropped: the last one stays.
    static QCoro::Task<> keep(QString file, QByteArray text)
    {
        auto write = [file, text] {
            return writeFileDurably(std::filesystem::path(file.toStdU16String()),
                std::string_view(text.constData(), std::size_t(text.size())));
        };
        QCoro::Task<std::optional<DurableWriteError>> writing = offThread(std::move(write));
        co_await writing;
    }

    QProcess &m_child;
    std::optional<QString> m_reportFile;
    std::optional<AudioInputDevice> m_chosen;
    QByteArray m_pending;
    bool m_skipping = false; // inside a line too long to keep
    bool m_broken = false;
    StepQueue m_lines;
};

QCoro::Task<std::optional<AudioInputDevice>> runChild(
    QProcess &child, SetupOutput &output, QPointer<QWidget> caller, OneShot<> exited)
{
    if (!caller)
        co_return std::nullopt;
    bool learnerClosed = false;
    OneShot<> waitEnded;
    QPointer<SetupWait> wait = new SetupWait(
        child, [&learnerClosed] { learnerClosed = true; }, caller);
    QObject::connect(wait, &QDialog::finished, wait, [waitEnded]() mutable { waitEnded.give(); });
    QObject::connect(wait, &QObject::destroyed, [waitEnded]() mutable { waitEnded.give(); });
    wait->open();
    co_await waitEnded;
    if (wait)
        wait->deleteLater(); // unless the screen took it along

    co_await exited;
    QCoro::Task<> reading = output.finish();
    co_await reading;
    const bool failed = child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0;
    if (failed && !learnerClosed && caller)
        showMessageBar(caller, QStringLiteral("检测窗口未能正常完成，请关闭其他检测窗口后重试。"), 4s);
    co_return output.chosen();
}

} // namespace

SetupCommand SetupCommand::ownExecutable()
{
    return { QCoreApplication::applicationFilePath(), { QStringLiteral("--microphone-setup") } };
}

QCoro::Task<std::optional<AudioInputDevice>> openMicrophoneSetup(
    QWidget &screen, AppState &state, std::optional<QString> reportFile, SetupCommand command)
{
    const UpdateBlocker blocker(state);
    QPointer<QWidget> caller(&screen);
    auto child = std::make_unique<QProcess>();
    child->setProgram(command.program);
    child->setArguments(command.arguments);
    child->setWorkingDirectory(QFileInfo(command.program).absolutePath());
    child->setStandardErrorFile(QProcess::nullDevice()); // read to its end and thrown away
    SetupOutput output(*child, std::move(reportFile));

    OneShot<bool> started;
    OneShot<> exited;
    QObject::connect(child.get(), &QProcess::started, [started]() mutable { started.give(true); });
    QObject::connect(child.get(), &QProcess::errorOccurred, [started](QProcess::ProcessError error) mutable {
        if (error == QProcess::FailedToStart)
            started.give(false);
    });
    QObject::connect(child.get(), &QProcess::finished, [exited]() mutable { exited.give(); });
    child->start();
    const bool running = co_await started;
    if (!running)
        throw StateFailure(QStringLiteral("检测窗口无法启动：") + child->errorString());

    std::optional<AudioInputDevice> chosen;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<AudioInputDevice>> checking = runChild(*child, output, caller, exited);
        chosen = co_await checking;
    } catch (...) {
        failure = std::current_exception();
    }
    // In every case: the process ends, and its input closes, before the app goes on.
    child->kill();
    child->closeWriteChannel();
    co_await exited;
    if (failure)
        std::rethrow_exception(failure);
    co_return chosen;
}
