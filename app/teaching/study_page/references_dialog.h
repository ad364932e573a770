#pragma once

#include "app/core/app_export.h"

#include <QDialog>

// The two textbooks; choosing one opens it at its first page.
class APP_EXPORT ReferencesDialog final : public QDialog {
    Q_OBJECT
public:
    explicit ReferencesDialog(QWidget *parent = nullptr);

Q_SIGNALS:
    // A book was chosen ("35" or "36"); the dialog has closed.
    void bookChosen(const QString &bookId, int page);
};
