/*
 * Holds the app-wide values and signals their changes. The setters store the new value before
 * emitting, so a slot reading the state sees it.
 */
#include "app/core/app_state.h"

void AppState::setLearningActive(bool active)
{
    // Setting the same value again emits nothing.
    if (m_learningActive == active)
        return;
    m_learningActive = active;
    Q_EMIT learningActiveChanged(active);
}

void AppState::addUpdateBlocker()
{
    ++m_updateBlockers;
    Q_EMIT updateBlockersChanged(m_updateBlockers);
}

void AppState::removeUpdateBlocker()
{
    // Each removal must pair with an earlier add; Q_ASSERT checks this only in builds with
    // assertions enabled.
    Q_ASSERT(m_updateBlockers > 0);
    --m_updateBlockers;
    Q_EMIT updateBlockersChanged(m_updateBlockers);
}

void AppState::setUpdateInstalling(bool installing)
{
    if (m_updateInstalling == installing)
        return;
    m_updateInstalling = installing;
    Q_EMIT updateInstallingChanged(installing);
}

void AppState::setFloatingVisible(bool visible)
{
    if (m_floatingVisible == visible)
        return;
    m_floatingVisible = visible;
    Q_EMIT floatingVisibleChanged(visible);
}

// Keeps a reference, so the state must outlive the blocker.
UpdateBlocker::UpdateBlocker(AppState &state)
    : m_state(state)
{
    m_state.addUpdateBlocker();
}

UpdateBlocker::~UpdateBlocker() { m_state.removeUpdateBlocker(); }
