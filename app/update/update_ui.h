#pragma once

#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class AppState;
class QLabel;
class QPushButton;
class UpdateSession;

// Wraps a screen with an update session of its own, started when the host is made
// and disposed with it. Everything inside finds the session (and whether an
// installation may start now) through `UpdateHost::of`: the update button, the
// new-version notice and the update dialog.
class UpdateHost final : public QWidget {
    Q_OBJECT
public:
    // `installGuard` answers true when the screen allows an installation now.
    UpdateHost(QWidget *child, std::unique_ptr<UpdateSession> session, std::function<bool()> installGuard,
        AppState &appState, QWidget *parent = nullptr);
    ~UpdateHost() override;

    [[nodiscard]] UpdateSession &session() const { return *m_session; }
    [[nodiscard]] bool installAllowed() const { return m_installGuard(); }
    [[nodiscard]] AppState &appState() const { return m_appState; }

    // The nearest host above `widget`, or none.
    [[nodiscard]] static UpdateHost *of(const QWidget *widget);

private:
    std::unique_ptr<UpdateSession> m_session;
    std::function<bool()> m_installGuard;
    AppState &m_appState;
};

// What the update button and the notice do: checks when no release is known yet,
// then opens the update dialog; nothing outside a host, while a check or the dialog
// runs, or while an installation is handed over.
QCoro::Task<> openUpdate(QWidget *context);

// "检查更新" for title bars: a badge when a release is known, disabled while checking.
// Outside a host it is enabled and does nothing.
class UpdateButton final : public QToolButton {
    Q_OBJECT
public:
    explicit UpdateButton(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void render();

    QPointer<UpdateSession> m_session;
};

// "发现新版本 …· 查看更新" when the host's session knows a release; no space otherwise.
class UpdateNotice final : public QWidget {
    Q_OBJECT
public:
    explicit UpdateNotice(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void render();

    QPointer<UpdateSession> m_session;
    QPushButton *m_button;
};
