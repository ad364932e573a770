#pragma once

#include "app/data/models.h"

#include <QAbstractListModel>

#include <optional>
#include <vector>

// The turns of the history for the sidebar, newest first: row 0 is the last turn.
// Appending a turn inserts one row; nothing is reset.
class HistoryModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        SubtitleRole = Qt::UserRole + 1, // "快问 · " or "思考 · " + the mode label
        TurnIndexRole, // the turn's index in the oldest-first list
        SelectedRole,
    };

    explicit HistoryModel(QObject *parent = nullptr);

    void setTurns(const std::vector<StudyTurn> &turns);
    void appendTurn(const StudyTurn &turn);
    void setSelectedTurn(std::optional<int> turnIndex);
    [[nodiscard]] std::optional<int> selectedTurn() const { return m_selected; }

    [[nodiscard]] QModelIndex indexOfTurn(int turnIndex) const;
    [[nodiscard]] int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    struct Entry {
        QString title;
        QString subtitle;
    };
    [[nodiscard]] static Entry entry(const StudyTurn &turn);
    [[nodiscard]] int turnIndex(int row) const { return int(m_entries.size()) - 1 - row; }

    std::vector<Entry> m_entries; // oldest first, as the turns
    std::optional<int> m_selected;
};
