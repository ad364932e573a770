#pragma once

#include <QWidget>

#include <memory>

class WindowShapeChannel;

// The program's one top-level window, which the app builds its screens into.
// It stays hidden until the app's first frame is ready, so the learner never
// sees an empty or half-laid-out window; closing it ends the process.
class AppViewWindow final : public QWidget {
    Q_OBJECT

public:
    AppViewWindow();
    ~AppViewWindow() override;

    // Builds the app into the hidden window and shows it once the work that
    // start-up queued has run and the window has something to paint.
    void start(const QStringList &arguments);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    // "palmcraft/floating": floating mode cuts this window into a ball or a panel.
    std::unique_ptr<WindowShapeChannel> m_floatingChannel;
};
