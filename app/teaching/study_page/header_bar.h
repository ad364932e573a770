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

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // What a narrow header leaves out, least needed first; each step keeps the earlier ones.
    enum class Fit { full, chipIconOnly, noSubtitle, noLogo, tightButtons, noChip };

    [[nodiscard]] int widthFor(Fit fit) const;
    void fitTo(int width);
    void apply(Fit fit);

    QLabel *m_logo;
    QLabel *m_subtitle;
    QLabel *m_title;
    QFrame *m_status;
    QLabel *m_statusText;
    QLabel *m_statusIcon;
    std::optional<bool> m_ready;
    QToolButton *m_references;
    QHBoxLayout *m_actionPlace;
    QToolButton *m_settings;
};
