#include "app/microphone/microphone_setup_window.h"

#include "app/core/build_settings.h"
#include "app/core/one_shot.h"
#include "app/microphone/microphone_diagnostics.h"
#include "app/microphone/microphone_setup_autopilot.h"
#include "app/microphone/microphone_wizard.h"
#include "app/microphone/setup_protocol.h"
#include "app/platform/stdin_watch.h"
#include "app/voice/system_voice_hardware.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr QSize windowSize(650, 680);
constexpr QSize smallestWindow(420, 480);
constexpr auto flushLimit = 2s;

// Writes the lines on a thread of their own: an app that stops reading its end of
// the pipe must not hold the window open. True once they are written and flushed.
QCoro::Task<bool> writeStandardOutput(QByteArray lines)
{
    OneShot<bool> written;
    std::thread([lines, written]() mutable {
        const bool complete = std::fwrite(lines.constData(), 1, std::size_t(lines.size()), stdout)
                == std::size_t(lines.size())
            && std::fflush(stdout) == 0;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [written, complete]() mutable { written.give(complete); },
            Qt::QueuedConnection);
    }).detach();
    QTimer::singleShot(
        flushLimit, QCoreApplication::instance(), [written]() mutable { written.give(false); });
    co_return co_await written;
}

// The check window's process: the wizard as its only screen, and one way out.
class SetupWindow final : public QObject {
public:
    explicit SetupWindow(QWidget &window)
        : QObject(&window)
        , m_window(window)
    {
        auto engine = std::make_unique<MicrophoneDiagnostics>([] { return systemVoiceHardware(); });
        m_engine = engine.get();
        auto *wizard = new MicrophoneWizard(
            std::move(engine), [this](AudioInputDevice device) { return close(std::move(device)); });
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(wizard);

        // The window's own closing would end the process without the lines.
        window.installEventFilter(this);
        prepare();
        watchStandardInputEnd(this, [this] { close(); });
        const QString autopilot = buildSettings::microphoneSetupAutopilot();
        if (!autopilot.isEmpty())
            driveMicrophoneSetup(window, autopilot);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &m_window && event->type() == QEvent::Close) {
            event->ignore();
            close();
            return true;
        }
        return false;
    }

private:
    void prepare()
    {
        m_window.setWindowFlag(Qt::WindowStaysOnTopHint);
        m_window.setWindowState(Qt::WindowNoState);
        m_window.resize(windowSize);
        const QRect area
            = (m_window.screen() ? m_window.screen() : QGuiApplication::primaryScreen())->availableGeometry();
        m_window.move(area.center() - QPoint(windowSize.width() / 2, windowSize.height() / 2));
        m_window.setMinimumSize(smallestWindow);
        m_window.setWindowTitle(QStringLiteral("麦克风检测与设置"));
        QTimer::singleShot(0, &m_window, [window = &m_window] {
            window->show();
            window->raise();
            window->activateWindow();
        });
    }

    // Runs once: later close requests and choices do nothing.
    QCoro::Task<> close(std::optional<AudioInputDevice> device = std::nullopt)
    {
        if (m_closing)
            co_return;
        m_closing = true;
        QByteArray lines;
        if (m_engine) {
            try {
                QCoro::Task<> closing = m_engine->close();
                co_await closing;
            } catch (...) {
                // A device that fails to let go still leaves the results to report.
            }
        }
        if (m_engine && !m_engine->results().isEmpty())
            lines += setupProtocol::reportLine(std::chrono::system_clock::now(), m_engine->results()) + '\n';
        if (device)
            lines += setupProtocol::resultLine(*device) + '\n';
        QCoro::Task<bool> writing = writeStandardOutput(lines);
        if (!co_await writing) {
            // The writer may still hold the stream, which a normal exit would flush again.
            std::_Exit(0);
        }
        QCoreApplication::exit(0);
    }

    QWidget &m_window;
    QPointer<MicrophoneDiagnostics> m_engine; // owned by the wizard
    bool m_closing = false;
};

} // namespace

void runMicrophoneSetupWindow(QWidget &window)
{
    new SetupWindow(window);
}
