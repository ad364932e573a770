#pragma once

#include "app/data/models.h"
#include "app/teaching/study_page/history_search.h"

#include <QAbstractListModel>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// The turns of the history for the sidebar, newest first: row 0 is the last turn.
// Appending a turn inserts one row; nothing is reset. A filter shows only the
// turns that hold a search's terms.
class HistoryModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        SubtitleRole = Qt::UserRole + 1, // "快问 · " or "思考 · " + the mode label
        TurnIndexRole, // the turn's index in the oldest-first list
        SelectedRole,
        QuestionRole, // the learner's question where it differs from the title, else empty
        TimeRole, // when it was asked, short ("14:05"); empty without a time
        HeadingRole, // "今天", "昨天", "本周" or "更早" on the first row of each; empty elsewhere
        ShapeRole, // what the row holds besides title and subtitle: Shape flags, for its height
        TermsRole, // the filter's terms, to be marked where the row shows them; empty without one
    };
    enum Shape { withHeading = 1, withQuestion = 2 };

    explicit HistoryModel(QObject *parent = nullptr);

    void setTurns(const std::vector<StudyTurn> &turns);
    void appendTurn(const StudyTurn &turn);
    void setSelectedTurn(std::optional<int> turnIndex);
    [[nodiscard]] std::optional<int> selectedTurn() const { return m_selected; }
    // Shows only the turns holding every term of `query`; a blank query shows all.
    void setFilter(const QString &query);
    [[nodiscard]] bool filtering() const { return m_filtering; }
    // The terms the filter looks for, as searched (case-folded); empty without a filter.
    [[nodiscard]] const QStringList &terms() const { return m_terms; }
    // The turns in the history, shown or not.
    [[nodiscard]] int turnCount() const { return int(m_entries.size()); }
    // Gets the search ready a few turns at a time; false once it is.
    bool prepareSearch(std::size_t count) { return m_search.prepare(count); }
    [[nodiscard]] const HistorySearch &search() const { return m_search; }
    // The clock that places the headings; tests set their own.
    void setClock(std::function<qint64()> clock);
    // Places headings and times anew, as after midnight.
    void refreshTimes();

    // Invalid when the turn is filtered out.
    [[nodiscard]] QModelIndex indexOfTurn(int turnIndex) const;
    [[nodiscard]] int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    struct Entry {
        QString title;
        QString subtitle;
        QString question;
        std::optional<qint64> askedAt;
    };
    [[nodiscard]] static Entry entry(const StudyTurn &turn);
    [[nodiscard]] int turnIndex(int row) const
    {
        return m_filtering ? m_shown[std::size_t(row)] : int(m_entries.size()) - 1 - row;
    }
    [[nodiscard]] QString heading(int row) const;

    std::vector<Entry> m_entries; // oldest first, as the turns
    std::optional<int> m_selected;
    HistorySearch m_search;
    bool m_filtering = false;
    std::vector<int> m_shown; // while filtering: the turns shown, newest first
    QStringList m_terms;
    bool m_timed = false; // some turn has a time: the rows get headings
    std::function<qint64()> m_clock;
    qint64 m_now = 0;
};
