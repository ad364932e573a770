#pragma once

#include "app/core/app_export.h"

#include <QWidget>

class QHBoxLayout;

// The white bar over a page: an optional "←" back button, the title, and room for
// actions at its end; a thin line under it. Its parts are keyed from one prefix:
// prefix + "-title-bar", "-back" and "-title". With a back button, Esc goes back too
// while the bar is on screen; Tab reaches the actions right after the back button.
class APP_EXPORT TitleBar final : public QWidget {
    Q_OBJECT
public:
    enum class Back { none, shown };

    TitleBar(const QString &prefix, const QString &title, Back back, QWidget *parent = nullptr);

    // At the end of the bar, right-aligned.
    [[nodiscard]] QHBoxLayout *actionPlace() const { return m_actions; }

Q_SIGNALS:
    // The back button or Esc: the page's opener closes the page.
    void backRequested();

protected:
    void childEvent(QChildEvent *event) override;

private:
    QHBoxLayout *m_actions;
    QWidget *m_back = nullptr;
};
