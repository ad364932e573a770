#pragma once

#include "app/core/app_export.h"
#include "app/data/models.h"

#include <QWidget>

#include <vector>

class QPushButton;

// "查看本次讲解依据": every evidence item of a lesson, collapsed at first. An entry
// carries the id the text's marks show, the book and page, and the excerpt's first line.
class APP_EXPORT EvidenceList final : public QWidget {
    Q_OBJECT
public:
    explicit EvidenceList(const std::vector<Evidence> &evidence, QWidget *parent = nullptr);

    [[nodiscard]] bool isExpanded() const;
    void setExpanded(bool expanded);

Q_SIGNALS:
    // The entry of the evidence item at `index` was tapped.
    void evidenceRequested(int index);

private:
    QPushButton *m_header;
    QWidget *m_entries;
};
