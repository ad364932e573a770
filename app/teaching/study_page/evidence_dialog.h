#pragma once

#include "app/core/app_export.h"
#include "app/data/models.h"

#include <QDialog>

// One textbook excerpt with where it comes from; opens the book at its page when
// the excerpt belongs to one of the two textbooks.
class APP_EXPORT EvidenceDialog final : public QDialog {
    Q_OBJECT
public:
    explicit EvidenceDialog(const Evidence &evidence, QWidget *parent = nullptr);

Q_SIGNALS:
    // "查看原页" / "打开参考资料": the dialog has closed; open `bookId` at `page` with
    // the excerpt (`passage`) highlighted.
    void readBookRequested(const QString &bookId, int page, const QString &passage);
};
