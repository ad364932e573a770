/*
 * Shows one replaceable home widget filling the window, with a version label drawn over its bottom
 * right corner. The home sits in the layout while the label stays outside it, so the label is
 * placed by hand on each resize and after each floating change.
 */
#include "app/entry/teaching_app.h"
#include "app/ui/theme.h"

#include "app/core/app_state.h"
#include "app/core/build_settings.h"

#include <QLabel>
#include <QVBoxLayout>

TeachingApp::TeachingApp(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_versionLabel(new QLabel(this))
{
    setObjectName(QStringLiteral("app-capture"));
    setWindowTitle(QStringLiteral("揉按学堂"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_versionLabel->setObjectName(QStringLiteral("app-version"));
    m_versionLabel->setText(QStringLiteral("v%1 · 云端教学").arg(buildSettings::appVersion()));
    theme::setSheet(*m_versionLabel,
        QStringLiteral("QLabel { color: white; background: #203E3A; padding: 3px 8px; font-size: 11pt; }"));
    // Lets clicks reach the screen underneath.
    m_versionLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_versionLabel->setVisible(!state.floatingVisible());
    connect(&state, &AppState::floatingVisibleChanged, m_versionLabel, [this](bool floating) {
        m_versionLabel->setVisible(!floating);
        placeVersionLabel();
    });
}

void TeachingApp::setHome(QWidget *home)
{
    // Deletion is deferred, so a home replaced from within its own event handler can finish first.
    if (m_home)
        m_home->deleteLater();
    m_home = home;
    if (home)
        layout()->addWidget(home);
    // A home added later would otherwise be stacked above the label.
    m_versionLabel->raise();
}

void TeachingApp::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeVersionLabel();
}

void TeachingApp::placeVersionLabel()
{
    // The size is settled first because the position depends on it: in an 800 by 600 window, a 120
    // by 30 label lands at 660, 563.
    m_versionLabel->adjustSize();
    m_versionLabel->move(width() - 20 - m_versionLabel->width(), height() - 7 - m_versionLabel->height());
    m_versionLabel->raise();
}
