#pragma once

#include "app/data/models.h"

#include <QWidget>

#include <optional>
#include <vector>

class HistoryModel;
class QLabel;
class QListView;

// "学习足迹": the turns newest first, drawn by one list view over a model so a
// long history opens at once, with the way to the reference books below.
class HistorySidebar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int sidebarWidth = 230;

    explicit HistorySidebar(QWidget *parent = nullptr);

    void setTurns(const std::vector<StudyTurn> &turns);
    void appendTurn(const StudyTurn &turn);
    // Highlights the turn at `turnIndex` (oldest-first) and scrolls it into view.
    void setSelectedTurn(std::optional<int> turnIndex);
    // While busy no turn can be chosen.
    void setBusy(bool busy);

    [[nodiscard]] HistoryModel *model() const { return m_model; }
    [[nodiscard]] QListView *list() const { return m_list; }

Q_SIGNALS:
    // An entry was tapped: show the turn at `turnIndex` of the oldest-first list.
    void turnSelected(int turnIndex);
    // "参考资料" was pressed.
    void referencesRequested();

private:
    void showEmptyText();

    HistoryModel *m_model;
    QListView *m_list;
    QLabel *m_empty;
};
