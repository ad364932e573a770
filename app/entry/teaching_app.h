#pragma once

#include <QPointer>
#include <QWidget>

class AppState;
class QLabel;

// The app root: the home screen with the version label over every screen.
class TeachingApp final : public QWidget {
    Q_OBJECT
public:
    explicit TeachingApp(AppState &state, QWidget *parent = nullptr);

    // Replaces the home screen; the app takes ownership.
    void setHome(QWidget *home);
    [[nodiscard]] QWidget *home() const { return m_home; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeVersionLabel();

    QPointer<QWidget> m_home;
    QLabel *m_versionLabel;
};
