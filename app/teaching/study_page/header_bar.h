#pragma once

#include "app/core/app_export.h"

#include <QFrame>

#include <optional>

class QHBoxLayout;
class QLabel;
class QToolButton;

// The white bar at the top of the study page: logo, title, the cloud status and
// the page-wide buttons.
class APP_EXPORT HeaderBar final : public QFrame {
    Q_OBJECT
public:
    explicit HeaderBar(QWidget *parent = nullptr);

    // The cloud icon shows a tick when the configuration is ready, a cross otherwise.
    void setReady(bool ready);
    // While busy account management is disabled.
    void setBusy(bool busy);
    // Between the references and the account button: the floating and update buttons go here.
    [[nodiscard]] QHBoxLayout *actionPlace() const { return m_actionPlace; }

Q_SIGNALS:
    void referencesRequested();
    void settingsRequested();

private:
    QLabel *m_statusIcon;
    std::optional<bool> m_ready;
    QHBoxLayout *m_actionPlace;
    QToolButton *m_settings;
};
