#pragma once

#include "app/core/app_export.h"

#include <QObject>

// The four app-wide values that connect the subsystems. One instance, created
// by the app entry and passed to whoever reads or sets them.
class APP_EXPORT AppState final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Work in progress on the study page or in floating mode.
    [[nodiscard]] bool learningActive() const { return m_learningActive; }
    void setLearningActive(bool active);

    // Account operations and check windows in progress; an update installs only at 0.
    [[nodiscard]] int updateBlockers() const { return m_updateBlockers; }
    void addUpdateBlocker();
    void removeUpdateBlocker();

    // An installation is being handed over: no sign-in, account action, question or floating mode.
    [[nodiscard]] bool updateInstalling() const { return m_updateInstalling; }
    void setUpdateInstalling(bool installing);

    [[nodiscard]] bool floatingVisible() const { return m_floatingVisible; }
    void setFloatingVisible(bool visible);

Q_SIGNALS:
    void learningActiveChanged(bool active);
    void updateBlockersChanged(int count);
    void updateInstallingChanged(bool installing);
    void floatingVisibleChanged(bool visible);

private:
    bool m_learningActive = false;
    int m_updateBlockers = 0;
    bool m_updateInstalling = false;
    bool m_floatingVisible = false;
};

// Holds one update blocker for its lifetime, so every path out of an account
// operation gives it back.
class UpdateBlocker final {
public:
    explicit UpdateBlocker(AppState &state);
    ~UpdateBlocker();
    UpdateBlocker(const UpdateBlocker &) = delete;
    UpdateBlocker &operator=(const UpdateBlocker &) = delete;

private:
    AppState &m_state;
};
