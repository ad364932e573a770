// Searching a year of study (10 000 turns, four lessons to each quick answer) as
// the learner types: every keystroke must fit in one frame (16 ms), both the
// search alone and the sidebar that filters, lays out and paints its list.
#include "app/teaching/study_page/history_model.h"
#include "app/teaching/study_page/history_search.h"
#include "app/teaching/study_page/history_sidebar.h"
#include "tests/support/sample_history.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int turnCount = 10000;
constexpr double frameMs = 16.0;

double milliseconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// What a learner types: a word found often, one found once, one found nowhere,
// Latin in another case, then erasing back to nothing.
QStringList keystrokes()
{
    QStringList typed;
    for (const QString &word : { QStringLiteral("着力部位"), QStringLiteral("（12345）"),
             QStringLiteral("拔罐疗法"), QStringLiteral("ROLL") }) {
        for (qsizetype length = 1; length <= word.size(); ++length)
            typed << word.left(length);
        for (qsizetype length = word.size() - 1; length >= 0; --length)
            typed << word.left(length);
    }
    return typed;
}

struct Timing {
    double worst = 0;
    double total = 0;
    int count = 0;

    void add(double ms)
    {
        worst = std::max(worst, ms);
        total += ms;
        ++count;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const std::vector<StudyTurn> turns = sampleHistory::history(6, turnCount, true);
    const QStringList typed = keystrokes();

    HistorySearch search;
    search.setTurns(turns);
    QElapsedTimer timer;
    // The sidebar folds 200 turns per idle moment after the history is set.
    Timing preparing;
    for (bool more = true; more;) {
        timer.restart();
        more = search.prepare(200);
        preparing.add(milliseconds(timer));
    }
    Timing alone;
    std::size_t found = 0;
    for (const QString &query : typed) {
        timer.restart();
        found += search.find(query).size();
        alone.add(milliseconds(timer));
    }

    HistorySidebar sidebar;
    sidebar.resize(HistorySidebar::sidebarWidth, 800);
    sidebar.setTurns(turns);
    sidebar.setSelectedTurn(turnCount - 1);
    sidebar.show();
    (void)sidebar.grab();
    while (sidebar.model()->prepareSearch(200)) { }
    timer.restart();
    sidebar.model()->setFilter(QStringLiteral("揉"));
    (void)sidebar.grab();
    const double firstFilter = milliseconds(timer);
    sidebar.model()->setFilter(QString());
    (void)sidebar.grab();
    Timing shown;
    for (const QString &query : typed) {
        timer.restart();
        sidebar.searchField()->setText(query);
        (void)sidebar.grab(); // laid out and painted: the frame the learner sees
        shown.add(milliseconds(timer));
    }

    std::printf("history search, %d turns, %lld keystrokes (%zu matches in all):\n", turnCount,
        qlonglong(typed.size()), found);
    std::printf("  folding every turn's text once, 200 turns per idle step: %d steps, %.1f ms in all, worst "
                "step %.2f ms; %.1f MiB kept\n",
        preparing.count, preparing.total, preparing.worst, double(search.foldedBytes()) / (1024 * 1024));
    std::printf("  search alone: mean %.2f ms, worst %.2f ms\n", alone.total / alone.count, alone.worst);
    std::printf("  sidebar filter, layout and paint: first %.1f ms; mean %.2f ms, worst %.2f ms\n",
        firstFilter, shown.total / shown.count, shown.worst);
    const bool fits = alone.worst < frameMs && shown.worst < frameMs && preparing.worst < frameMs;
    std::printf("  every keystroke within one frame (%.0f ms): %s\n", frameMs, fits ? "yes" : "NO");
    return fits ? 0 : 1;
}
