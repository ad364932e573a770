#pragma once

#include <QDialog>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class QLabel;
class QProgressBar;
class QPushButton;
class UpdateHost;
class UpdateService;

// "发现新版本": what the release is, its download with progress and cancel, and the
// installation, which starts only when nothing of the learner's is in progress and
// the learner confirms it once more.
class UpdateDialog final : public QDialog {
    Q_OBJECT
public:
    UpdateDialog(UpdateHost &host, QWidget *parent = nullptr);

    QCoro::Task<> download();
    QCoro::Task<> install();

protected:
    // Not while a download or the installation runs.
    void reject() override;

private:
    void render();
    [[nodiscard]] bool installRefused() const;

    UpdateHost &m_host;
    UpdateService &m_service;
    AppState &m_appState;
    bool m_busy = false;
    bool m_installing = false;
    double m_progress = 0;
    std::optional<QString> m_error;

    QLabel *m_errorLine;
    QProgressBar *m_progressBar;
    QPushButton *m_left;
    QPushButton *m_main;
};
