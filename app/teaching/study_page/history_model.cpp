/*
 * Keeps display entries for the turns, oldest first, and maps rows onto them so that the newest is
 * row 0. Unfiltered, the mapping is plain arithmetic; while filtering it goes through m_shown.
 * setTurns and appendTurn feed m_entries and m_search in the same order, because the indexes the
 * search finds are used to look up entries. Times and headings are not stored but worked out in
 * data from m_now, so all rows are judged by the same moment until it is set anew.
 */
#include "app/teaching/study_page/history_model.h"

#include "app/teaching/study_page/history_dates.h"

#include <QDateTime>

HistoryModel::HistoryModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    m_now = m_clock();
}

HistoryModel::Entry HistoryModel::entry(const StudyTurn &turn)
{
    Entry made;
    if (const Lesson *lesson = turn.asLesson()) {
        made.title = lesson->title();
        made.subtitle = QStringLiteral("思考 · ") + turn.mode;
    } else {
        const QString title = turn.asQuick()->title;
        // A quick answer may come without a title; its question names it instead.
        made.title = title.trimmed().isEmpty() ? turn.question : title;
        made.subtitle = QStringLiteral("快问 · ") + turn.mode;
    }
    // The question is kept only when it adds something: a quick answer named by its question would
    // otherwise show the same text twice.
    if (turn.question.trimmed() != made.title.trimmed())
        made.question = turn.question.simplified();
    made.askedAt = turn.askedAt;
    return made;
}

void HistoryModel::setTurns(const std::vector<StudyTurn> &turns)
{
    beginResetModel();
    m_entries.clear();
    m_entries.reserve(turns.size());
    m_timed = false;
    for (const StudyTurn &turn : turns) {
        m_entries.push_back(entry(turn));
        m_timed = m_timed || turn.askedAt;
    }
    // A selection or filter from the old list would point at other turns, so both are dropped.
    m_selected.reset();
    m_search.setTurns(turns);
    m_filtering = false;
    m_shown.clear();
    m_now = m_clock();
    endResetModel();
}

void HistoryModel::appendTurn(const StudyTurn &turn)
{
    // Taken before the entry is added, this is the new turn's index: with three turns stored it is
    // 3.
    const int index = int(m_entries.size());
    const bool shown = m_search.append(turn);
    // The new row goes in at the top, and the entry is stored between the begin and end calls. A
    // turn the filter leaves out is stored too, but no row is announced for it.
    if (shown)
        beginInsertRows(QModelIndex(), 0, 0);
    m_entries.push_back(entry(turn));
    m_timed = m_timed || turn.askedAt;
    m_now = m_clock();
    if (shown && m_filtering)
        m_shown.insert(m_shown.begin(), index);
    if (shown)
        endInsertRows();
}

void HistoryModel::setSelectedTurn(std::optional<int> turnIndex)
{
    const std::optional<int> previous = m_selected;
    m_selected = turnIndex;
    for (const std::optional<int> &changed : { previous, turnIndex }) {
        // A turn that is filtered out has no row and so needs no signal.
        if (const QModelIndex index = changed ? indexOfTurn(*changed) : QModelIndex(); index.isValid())
            Q_EMIT dataChanged(index, index, { SelectedRole });
    }
}

void HistoryModel::setFilter(const QString &query)
{
    const bool filtering = !query.trimmed().isEmpty();
    // A blank query without a filter changes nothing, and a reset would make views lose their
    // place for no reason.
    if (!filtering && !m_filtering)
        return;
    beginResetModel();
    m_filtering = filtering;
    m_shown = filtering ? m_search.find(query) : std::vector<int>();
    m_terms.clear();
    for (const std::string &term : HistorySearch::terms(query))
        m_terms.append(QString::fromStdString(term));
    if (!filtering)
        (void)m_search.find(QString()); // later turns are shown whatever they hold
    m_now = m_clock();
    endResetModel();
}

void HistoryModel::setClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
    refreshTimes();
}

void HistoryModel::refreshTimes()
{
    // No row moves, but headings may come or go and change the rows' heights, so views are told to
    // lay out anew.
    Q_EMIT layoutAboutToBeChanged();
    m_now = m_clock();
    Q_EMIT layoutChanged();
}

QModelIndex HistoryModel::indexOfTurn(int turnIndex) const
{
    // The inverse of turnIndex: with five turns, turn 4 is row 0 and turn 0 is row 4.
    if (!m_filtering)
        return index(int(m_entries.size()) - 1 - turnIndex);
    const auto found = std::find(m_shown.begin(), m_shown.end(), turnIndex);
    return found == m_shown.end() ? QModelIndex() : index(int(found - m_shown.begin()));
}

int HistoryModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return m_filtering ? int(m_shown.size()) : int(m_entries.size());
}

QString HistoryModel::heading(int row) const
{
    if (!m_timed)
        return {};
    const HistoryGroup group = historyDates::group(m_entries[std::size_t(turnIndex(row))].askedAt, m_now);
    // The row above is the one shown above, so with a filter the heading moves to the first turn
    // left in its group. For today, today, yesterday, rows 0 and 2 carry headings.
    if (row > 0 && historyDates::group(m_entries[std::size_t(turnIndex(row - 1))].askedAt, m_now) == group)
        return {};
    return historyDates::heading(group);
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
    case QuestionRole:
        return entry.question;
    case TimeRole:
        return historyDates::timeText(entry.askedAt, m_now);
    case HeadingRole:
        return heading(index.row());
    // The flags add up: 3 with both heading and question, 0 with neither.
    case ShapeRole:
        return (heading(index.row()).isEmpty() ? 0 : withHeading)
            | (entry.question.isEmpty() ? 0 : withQuestion);
    case Qt::AccessibleTextRole: {
        QString text = entry.title + QStringLiteral("，") + entry.subtitle;
        if (entry.askedAt)
            text += QStringLiteral("，") + historyDates::timeText(entry.askedAt, m_now);
        if (!entry.question.isEmpty())
            text += QStringLiteral("，提问：") + entry.question;
        return text;
    }
    case TermsRole:
        return m_terms;
    case TurnIndexRole:
        return turnIndex(index.row());
    case SelectedRole:
        // Without a selection the empty optional equals no index, so this is false for each row.
        return m_selected == turnIndex(index.row());
    default:
        return {};
    }
}
