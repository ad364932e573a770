#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>

class QProcess;

// The app's side while the check window is open: a modal note that points the
// learner to that window, and the one way to give up on it. It closes itself when
// the check window's process ends, and ends that process whenever it goes away.
class SetupWait final : public QDialog {
    Q_OBJECT
public:
    // `closedByLearner` runs when the learner gives up with "关闭检测".
    SetupWait(QProcess &child, std::function<void()> closedByLearner, QWidget *parent);
    ~SetupWait() override;

protected:
    // Escape and the window's close button leave it open: only the process ending or
    // the learner's explicit choice closes it.
    void reject() override { }
    void closeEvent(QCloseEvent *event) override;

private:
    void killChild();

    QPointer<QProcess> m_child;
};
