#include "app/teaching/study_page/history_model.h"

HistoryModel::HistoryModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

HistoryModel::Entry HistoryModel::entry(const StudyTurn &turn)
{
    if (const Lesson *lesson = turn.asLesson())
        return { lesson->title(), QStringLiteral("思考 · ") + turn.mode };
    const QString title = turn.asQuick()->title;
    // A quick answer may come without a title; its question names it instead.
    return { title.trimmed().isEmpty() ? turn.question : title, QStringLiteral("快问 · ") + turn.mode };
}

void HistoryModel::setTurns(const std::vector<StudyTurn> &turns)
{
    beginResetModel();
    m_entries.clear();
    m_entries.reserve(turns.size());
    for (const StudyTurn &turn : turns)
        m_entries.push_back(entry(turn));
    m_selected.reset();
    endResetModel();
}

void HistoryModel::appendTurn(const StudyTurn &turn)
{
    beginInsertRows(QModelIndex(), 0, 0);
    m_entries.push_back(entry(turn));
    endInsertRows();
}

void HistoryModel::setSelectedTurn(std::optional<int> turnIndex)
{
    const std::optional<int> previous = m_selected;
    m_selected = turnIndex;
    for (const std::optional<int> &changed : { previous, turnIndex }) {
        if (const QModelIndex index = changed ? indexOfTurn(*changed) : QModelIndex(); index.isValid())
            Q_EMIT dataChanged(index, index, { SelectedRole });
    }
}

QModelIndex HistoryModel::indexOfTurn(int turnIndex) const
{
    return index(int(m_entries.size()) - 1 - turnIndex);
}

int HistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant HistoryModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Entry &entry = m_entries[std::size_t(turnIndex(index.row()))];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return entry.title;
    case SubtitleRole:
        return entry.subtitle;
    case Qt::AccessibleTextRole:
        return entry.title + QStringLiteral("，") + entry.subtitle;
    case TurnIndexRole:
        return turnIndex(index.row());
    case SelectedRole:
        return m_selected == turnIndex(index.row());
    default:
        return {};
    }
}
