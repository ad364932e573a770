#pragma once

#include "app/core/app_export.h"

#include <QDialog>

#include <qcoro/qcorotask.h>

class FloatingShortcut;
class QKeySequenceEdit;
class QLabel;

// Settings of the floating assistant's global key: the key, picked by pressing it, the
// default again, and a line saying whether the system gave it.
class APP_EXPORT FloatingShortcutDialog final : public QDialog {
    Q_OBJECT
public:
    explicit FloatingShortcutDialog(FloatingShortcut &shortcut, QWidget *parent = nullptr);
    ~FloatingShortcutDialog() override;

private:
    QCoro::Task<> _choose(QKeySequence keys);
    void _show();

    FloatingShortcut &m_shortcut;
    QKeySequenceEdit *m_keys;
    QLabel *m_state;
    QString m_failure; // the last choice could not be kept
};
