#pragma once

#include "app/core/app_export.h"
#include "app/data/models.h"

#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class HistoryModel;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QTimer;

// "学习足迹": the turns newest first under day headings, drawn by one list view
// over a model so a long history opens at once; a search over questions, titles
// and answers, "新话题", and the way to the reference books below.
class APP_EXPORT HistorySidebar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int sidebarWidth = 230;

    explicit HistorySidebar(QWidget *parent = nullptr);

    void setTurns(const std::vector<StudyTurn> &turns);
    void appendTurn(const StudyTurn &turn);
    // Highlights the turn at `turnIndex` (oldest-first) and scrolls it into view.
    void setSelectedTurn(std::optional<int> turnIndex);
    // While busy no turn can be chosen and no new topic started.
    void setBusy(bool busy);
    // Puts the cursor in the search field, its text selected.
    void focusSearch();

    [[nodiscard]] HistoryModel *model() const { return m_model; }
    [[nodiscard]] QListView *list() const { return m_list; }
    [[nodiscard]] QLineEdit *searchField() const { return m_search; }

Q_SIGNALS:
    // An entry was tapped: show the turn at `turnIndex` of the oldest-first list.
    void turnSelected(int turnIndex);
    // "参考资料" was pressed.
    void referencesRequested();
    // "新话题" was pressed.
    void newTopicRequested();
    // The search now looks for `terms` (none when cleared): the opened answer marks them too.
    void termsChanged(const QStringList &terms);

private:
    void showEmptyText();
    void search(const QString &query);

    HistoryModel *m_model;
    QListView *m_list;
    QLabel *m_empty;
    QLineEdit *m_search;
    QPushButton *m_newTopic;
    QLabel *m_noMatch;
    QTimer *m_clockTick; // notices a new day in Beijing
    qint64 m_shownDay = 0; // the day the headings were placed for
    QTimer *m_prepare; // folds the search texts while the event loop is idle
};
