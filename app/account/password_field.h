#pragma once

#include "app/core/app_export.h"

#include <QLineEdit>

class QAction;

// A password input with an eye button at its end. The owner decides what the eye
// does, so that several fields can share one show-or-hide flag.
class APP_EXPORT PasswordField final : public QLineEdit {
    Q_OBJECT
public:
    // `key` names the field; its eye is `key` + "-eye". Starts masked.
    explicit PasswordField(const QString &key, QWidget *parent = nullptr);

    void setMasked(bool masked);

Q_SIGNALS:
    void eyeClicked();

private:
    QAction *m_eye;
};
