/*
 * Shows a found release and leads the user through downloading and then installing it. One main
 * button serves both steps: it downloads until the service holds a package, and installs from then
 * on. The busy, installing, progress and error members are the dialog's state, and render()
 * derives the buttons, the bar and the error line from them, so it has to run after each change.
 * Download and install are coroutines that give control back to the event loop while they wait.
 */
#include "app/update/update_dialog.h"

#include "app/core/app_state.h"
#include "app/core/build_settings.h"
#include "app/core/one_shot.h"
#include "app/ui/answer_buttons.h"
#include "app/ui/theme.h"
#include "app/ui/view_parts.h"
#include "app/update/update_files.h"
#include "app/update/update_service.h"
#include "app/update/update_session.h"
#include "app/update/update_ui.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

namespace {

const QString unfinishedWork = QStringLiteral("请先完成教学任务、保存或清空问题和答案，再安装。");
const QString workChanged = QStringLiteral("学习状态已变化，请完成后重试。");

// "安装并重新启动？": true only for "确认安装"; any other way out is no.
QCoro::Task<bool> confirmInstall(QWidget *parent)
{
    auto *ask = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("安装并重新启动？"),
        QStringLiteral("将先备份程序和学习记录，然后退出并安装。备份或验证失败会停止安装或恢复旧版本。"),
        QMessageBox::NoButton, parent);
    ask->setObjectName(QStringLiteral("update-confirm"));
    ask->addButton(QStringLiteral("稍后"), QMessageBox::RejectRole)
        ->setObjectName(QStringLiteral("update-confirm-later"));
    QPushButton *yes = ask->addButton(QStringLiteral("确认安装"), QMessageBox::AcceptRole);
    yes->setObjectName(QStringLiteral("update-confirm-install"));
    ask->setAttribute(Qt::WA_DeleteOnClose);
    // Closing the box gives an answer twice, first from finished and then from destroyed, because
    // the box deletes itself on close. A yes therefore survives only if OneShot keeps its first
    // value.
    OneShot<bool> answer;
    // Read while the box still exists: the button box closes it before a button's own slots run.
    QObject::connect(ask, &QDialog::finished, ask,
        [ask, yes, answer]() mutable { answer.give(ask->clickedButton() == yes); });
    // Covers a box that is deleted without finishing, for instance together with its parent; the
    // waiting coroutine would otherwise get no answer.
    QObject::connect(ask, &QObject::destroyed, [answer]() mutable { answer.give(false); });
    // open() returns at once, so the wait happens in the coroutine and not in a nested event loop.
    ask->open();
    co_return co_await answer;
}

} // namespace

UpdateDialog::UpdateDialog(UpdateHost &host, QWidget *parent)
    : QDialog(parent)
    , m_host(host)
    , m_service(host.session().service())
    , m_appState(host.appState())
    , m_errorLine(makeLabel(QString(), 11, false, QColor(theme::error)))
    , m_progressBar(new QProgressBar)
    , m_left(outlinedButton(QString()))
    , m_main(filledButton(QString()))
{
    setObjectName(QStringLiteral("update-dialog"));
    setWindowTitle(QStringLiteral("发现新版本"));
    setWindowModality(Qt::WindowModal);
    // The service must already have a release when the dialog is built, since it is dereferenced
    // here.
    const UpdateRelease &release = *m_service.release();

    auto *content = new QWidget;
    content->setFixedWidth(420);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(
        makeLabel(buildSettings::appVersion() + QStringLiteral(" → ") + release.version, 14, true));
    // A megabyte here is 1048576 bytes, so 52428800 bytes are shown as 50.0 MB.
    column->addWidget(
        makeLabel(QStringLiteral("下载 %1 MB").arg(double(release.bytes) / 1048576.0, 0, 'f', 1), 11, false,
            QColor(theme::mutedText)));
    QLabel *notes = makeLabel(release.notes, 11);
    notes->setObjectName(QStringLiteral("update-notes"));
    column->addWidget(notes);
    column->addWidget(makeLabel(
        QStringLiteral("下载时可取消；关闭提示后继续使用当前版本。"), 10, false, QColor(theme::mutedText)));
    m_progressBar->setObjectName(QStringLiteral("update-progress"));
    // The service reports progress as a fraction and render() multiplies it by 1000, so 0.25
    // becomes 250 on this scale.
    m_progressBar->setRange(0, 1000);
    column->addWidget(m_progressBar);
    m_errorLine->setObjectName(QStringLiteral("update-error-line"));
    column->addWidget(m_errorLine);
    QPushButton *folder = textButton(QStringLiteral("打开更新日志与备份目录"));
    folder->setObjectName(QStringLiteral("update-open-folder"));
    connect(folder, &QPushButton::clicked, this,
        [] { QDesktopServices::openUrl(QUrl::fromLocalFile(updateRoot())); });
    column->addWidget(folder, 0, Qt::AlignLeft);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    // The whole width of the content, and room for a vertical scroll bar beside it.
    scroll->setMinimumWidth(content->width() + scroll->verticalScrollBar()->sizeHint().width());

    m_left->setObjectName(QStringLiteral("update-left"));
    m_main->setObjectName(QStringLiteral("update-main"));
    // Cancelling leaves the dialog open; it becomes idle again when the awaited download ends.
    // During an installation a click does nothing.
    connect(m_left, &QPushButton::clicked, this, [this] {
        if (m_busy && !m_installing)
            m_service.cancel();
        else if (!m_busy)
            done(QDialog::Rejected);
    });
    // The test matches the one render() uses for the label, so the text and the action agree. The
    // returned task is dropped: a QCoro coroutine starts at once and runs on without its handle.
    connect(m_main, &QPushButton::clicked, this, [this] {
        if (m_service.package())
            install();
        else
            download();
    });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_left);
    buttons->addWidget(m_main);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 1);
    layout->addLayout(buttons);
    // The height is fixed at the start, so long release notes scroll instead of making the window
    // taller.
    resize(sizeHint().width(), 340);
    render();
}

// Esc and the window's close button both arrive here, so neither closes the dialog while a
// download or installation runs.
void UpdateDialog::reject()
{
    if (!m_busy)
        QDialog::reject();
}

void UpdateDialog::render()
{
    m_progressBar->setVisible(m_busy);
    m_progressBar->setValue(int(m_progress * 1000));
    m_errorLine->setText(m_error.value_or(QString()));
    m_errorLine->setVisible(m_error.has_value());
    // Installing is tested first because m_busy is also true then.
    if (m_installing) {
        m_left->setText(QStringLiteral("准备安装…"));
        m_main->setText(QStringLiteral("安装并重启"));
    } else if (m_busy) {
        m_left->setText(QStringLiteral("取消下载"));
        m_main->setText(QStringLiteral("下载更新"));
    } else {
        m_left->setText(QStringLiteral("稍后"));
        m_main->setText(m_service.package() ? QStringLiteral("安装并重启") : QStringLiteral("下载更新"));
    }
    // The left button stays enabled during a download, where it is the way to cancel.
    m_left->setEnabled(!m_installing);
    m_main->setEnabled(!m_busy);
}

QCoro::Task<> UpdateDialog::download()
{
    if (m_busy)
        co_return;
    m_busy = true;
    m_error.reset();
    render();
    // The dialog can be destroyed while the coroutine is suspended. This pointer lives in the
    // coroutine's frame and turns null then, so it can still be asked when the members are gone.
    const QPointer<UpdateDialog> guard(this);
    try {
        auto downloading = m_service.download([guard](double progress) {
            if (guard) {
                guard->m_progress = progress;
                guard->render();
            }
        });
        co_await downloading;
    } catch (...) {
        if (guard)
            m_error = updateFailureText(std::current_exception());
    }
    // Has to come before the members are used again after the wait.
    if (!guard)
        co_return;
    m_busy = false;
    render();
}

// One reason is enough to refuse. install() asks before the confirmation and again after it.
bool UpdateDialog::installRefused() const
{
    return m_appState.learningActive() || m_appState.updateBlockers() > 0 || !m_host.installAllowed();
}

QCoro::Task<> UpdateDialog::install()
{
    if (m_busy)
        co_return;
    if (installRefused()) {
        m_error = unfinishedWork;
        render();
        co_return;
    }
    const QPointer<UpdateDialog> guard(this);
    auto confirming = confirmInstall(this);
    const bool confirmed = co_await confirming;
    if (!confirmed || !guard)
        co_return;
    // Work may have begun while the question was open. Nothing is awaited between this check and
    // setUpdateInstalling(true), so the answer still holds when the flag is set.
    if (installRefused()) {
        m_error = workChanged;
        render();
        co_return;
    }
    // Cleared before the attempt because an empty error afterwards is what marks success.
    m_error.reset();
    m_appState.setUpdateInstalling(true);
    m_busy = true;
    m_installing = true;
    render();
    try {
        auto installing = m_service.install();
        co_await installing;
    } catch (...) {
        m_appState.setUpdateInstalling(false);
        if (guard)
            m_error = updateFailureText(std::current_exception());
    }
    // After a success the dialog stays busy, with both buttons disabled and closing refused, and
    // the app's installing flag stays set. Only a failure goes on to unlock the dialog and show
    // its error.
    if (!guard || !m_error)
        co_return;
    m_busy = false;
    m_installing = false;
    render();
}
