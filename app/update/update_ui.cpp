/*
 * Puts the update service on screen: a host widget owns the session, and a button and a notice
 * below it show whether a newer release is known. Both controls look up the host when they are
 * shown, redraw on the session's change signal, and pass a click to one coroutine. That coroutine
 * checks for a release if none is known yet, then shows the update dialog, a short message or a
 * failure box. It can outlive the widget and the session it began with, so both are watched
 * through guarded pointers across each wait.
 */
#include "app/update/update_ui.h"

#include "app/core/app_state.h"
#include "app/core/one_shot.h"
#include "app/ui/answer_buttons.h"
#include "app/ui/line_icon.h"
#include "app/ui/message_bar.h"
#include "app/ui/theme.h"
#include "app/update/update_dialog.h"
#include "app/update/update_service.h"
#include "app/update/update_session.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>
#include <exception>

namespace {

using namespace std::chrono_literals;

constexpr char updateShape[] = R"(<path d="M20 12a8 8 0 1 1-2.3-5.6"/><path d="M20 4v4.5h-4.5"/>)"
                               R"(<path d="M12 8v5l3 2"/>)";

// The update icon, with a small badge in its corner when a release is known.
QIcon updateIcon(bool badge)
{
    const QIcon plain = lineIcon(updateShape, QColor(theme::seed));
    if (!badge)
        return plain;
    // The badge is laid out for a 48 by 48 picture: x 32 to 46 and y 2 to 16, two units off the
    // top and right edges. At the button's icon size of 22 it comes out about 6 wide (14 * 22 /
    // 48).
    QPixmap pixmap = plain.pixmap(QSize(48, 48));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(theme::error.fill()));
    painter.drawEllipse(QRectF(32, 2, 14, 14));
    return QIcon(pixmap);
}

// Once shown, a control finds the session of the host above it and redraws on its changes.
template<typename Control>
void followHostSession(Control *control, QPointer<UpdateSession> &session, void (Control::*render)())
{
    // A control is shown many times, so it connects only when the host's session differs from the
    // remembered one; otherwise each show would add another redraw per change.
    if (UpdateHost *host = UpdateHost::of(control); host && session != &host->session()) {
        session = &host->session();
        QObject::connect(session, &UpdateSession::changed, control, render);
    }
    (control->*render)();
}

void showCheckFailure(QWidget *context, const QString &text)
{
    auto *box = new QMessageBox(
        QMessageBox::NoIcon, QStringLiteral("检查更新失败"), text, QMessageBox::NoButton, context);
    box->setObjectName(QStringLiteral("update-check-failed"));
    box->addButton(QStringLiteral("关闭"), QMessageBox::RejectRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Does not block: the box stays open after this function returns and deletes itself when
    // closed.
    box->open();
}

} // namespace

UpdateHost::UpdateHost(QWidget *child, std::unique_ptr<UpdateSession> session,
    std::function<bool()> installGuard, AppState &appState, QWidget *parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_installGuard(std::move(installGuard))
    , m_appState(appState)
{
    setObjectName(QStringLiteral("update-host"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    m_session->start();
}

UpdateHost::~UpdateHost()
{
    // The session member is destroyed before the child widgets, which QWidget deletes later, so
    // controls below must hold the session by QPointer.
    m_session->dispose();
}

UpdateHost *UpdateHost::of(const QWidget *widget)
{
    // The search starts at the parent, so a host passed in finds only a host above itself, and
    // null gives null.
    for (QWidget *above = widget ? widget->parentWidget() : nullptr; above; above = above->parentWidget()) {
        if (auto *host = qobject_cast<UpdateHost *>(above))
            return host;
    }
    return nullptr;
}

QCoro::Task<> openUpdate(QWidget *context)
{
    UpdateHost *host = UpdateHost::of(context);
    if (!host)
        co_return;
    UpdateSession &session = host->session();
    // Leaves before the flag reset at the end, so a second click cannot clear the dialog flag of
    // the call still running.
    if (session.checking() || session.dialogOpen() || session.service().busy()
        || host->appState().updateInstalling())
        co_return;
    const QPointer<QWidget> screen(context);
    const QPointer<UpdateSession> alive(&session);
    std::exception_ptr failure;
    try {
        if (!session.service().release()) {
            auto checking = session.check(true);
            co_await checking;
        }
        // Either may have been destroyed during the check; the plain `session` reference is valid
        // only while `alive` is set.
        if (screen && alive) {
            if (!session.service().release()) {
                showMessageBar(screen, QStringLiteral("已经是最新版本"), 4s);
            } else {
                session.setDialogOpen(true);
                // The screen takes the dialog with it when it goes.
                auto *dialog = new UpdateDialog(*host, screen);
                dialog->setAttribute(Qt::WA_DeleteOnClose);
                OneShot<> closed;
                QObject::connect(dialog, &QDialog::finished, [closed]() mutable { closed.give(); });
                // If the screen deletes the dialog, `finished` need not come; without this second
                // signal the coroutine would stay suspended.
                QObject::connect(dialog, &QObject::destroyed, [closed]() mutable { closed.give(); });
                dialog->open();
                co_await closed;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && screen)
        showCheckFailure(screen, updateFailureText(failure));
    if (alive)
        session.setDialogOpen(false);
}

UpdateButton::UpdateButton(QWidget *parent)
    : QToolButton(parent)
{
    setObjectName(QStringLiteral("update-button"));
    setToolTip(QStringLiteral("检查更新"));
    setAccessibleName(QStringLiteral("检查更新"));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(22, 22));
    // The returned task is dropped, but a QCoro coroutine starts at once and runs on without it.
    connect(this, &QToolButton::clicked, this, [this] { openUpdate(this); });
    render();
}

void UpdateButton::showEvent(QShowEvent *event)
{
    QToolButton::showEvent(event);
    followHostSession(this, m_session, &UpdateButton::render);
}

void UpdateButton::render()
{
    setIcon(updateIcon(m_session && m_session->service().release()));
    setEnabled(!m_session || !m_session->checking());
}

UpdateNotice::UpdateNotice(QWidget *parent)
    : QWidget(parent)
    , m_button(textButton(QString(), lineIcon(updateShape, QColor(theme::seed))))
{
    m_button->setObjectName(QStringLiteral("update-notice"));
    connect(m_button, &QPushButton::clicked, this, [this] { openUpdate(this); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button, 0, Qt::AlignLeft);
    render();
}

void UpdateNotice::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    followHostSession(this, m_session, &UpdateNotice::render);
}

void UpdateNotice::render()
{
    // The two branches differ in kind, so the result is a temporary copy of the release, kept
    // alive by the reference until the function ends.
    const std::optional<UpdateRelease> &release
        = m_session ? m_session->service().release() : std::optional<UpdateRelease>();
    m_button->setVisible(release.has_value());
    // Hidden, it takes no slot in its layout, not even the spacing beside it. Outside a
    // host it stays shown, so that it still finds a host it is put in later.
    if (m_session)
        setVisible(release.has_value());
    if (release)
        m_button->setText(QStringLiteral("发现新版本 ") + release->version + QStringLiteral(" · 查看更新"));
}
