/*
 * Ties a modal dialog to the child process: the button kills the process, and the dialog closes on
 * the process's finished signal, not on the click.
 */
#include "app/microphone/setup_wait.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

SetupWait::SetupWait(QProcess &child, std::function<void()> closedByLearner, QWidget *parent)
    : QDialog(parent)
    , m_child(&child)
{
    setObjectName(QStringLiteral("microphone-setup-wait"));
    setWindowTitle(QStringLiteral("检测窗口已打开"));
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(380);

    auto *text = new QLabel(QStringLiteral("请在“麦克风检测与设置”窗口中完成检测。"));
    text->setWordWrap(true);
    auto *buttons = new QDialogButtonBox;
    QPushButton *close = buttons->addButton(QStringLiteral("关闭检测"), QDialogButtonBox::DestructiveRole);
    close->setObjectName(QStringLiteral("microphone-setup-close"));
    // The callback comes before the kill, so runChild already knows that the learner gave up when
    // it looks at the exit status, and shows no failure message.
    connect(close, &QPushButton::clicked, this, [this, closedByLearner = std::move(closedByLearner)] {
        closedByLearner();
        killChild(); // the dialog closes once the process has ended
    });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(buttons);

    connect(&child, &QProcess::finished, this, [this] {
        if (isVisible())
            done(QDialog::Accepted);
    });
}

SetupWait::~SetupWait()
{
    killChild();
}

void SetupWait::closeEvent(QCloseEvent *event)
{
    event->ignore();
}

void SetupWait::killChild()
{
    // The pointer turns null if the process object is destroyed first, so the dialog's destructor
    // can still call this.
    if (m_child && m_child->state() != QProcess::NotRunning)
        m_child->kill();
}
