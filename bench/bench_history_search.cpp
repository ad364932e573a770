// Searching a year of study (10 000 turns, four lessons to each quick answer) as
// the learner types: every keystroke must fit in one frame (16 ms), both the
// search alone and the sidebar that filters, lays out and paints its list. The
// verdict is on the thread's CPU time, which other programs on a busy machine do
// not stretch; wall time is printed beside it.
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
#include <ctime>

namespace {

constexpr int turnCount = 10000;
constexpr double frameMs = 16.0;

double milliseconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

double cpuMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Wall and CPU time of one step.
class Stopwatch final {
public:
    Stopwatch() { restart(); }
    void restart()
    {
        m_wall.restart();
        m_cpu = cpuMilliseconds();
    }
    [[nodiscard]] double wall() const { return milliseconds(m_wall); }
    [[nodiscard]] double cpu() const { return cpuMilliseconds() - m_cpu; }

private:
    QElapsedTimer m_wall;
    double m_cpu = 0;
};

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
    double worstWall = 0;
    double totalWall = 0;
    int count = 0;

    void add(const Stopwatch &watch)
    {
        worst = std::max(worst, watch.cpu());
        total += watch.cpu();
        worstWall = std::max(worstWall, watch.wall());
        totalWall += watch.wall();
        ++count;
    }
    void print(const char *what) const
    {
        std::printf("  %s: CPU mean %.2f ms, worst %.2f ms (wall mean %.2f ms, worst %.2f ms)\n", what,
            total / count, worst, totalWall / count, worstWall);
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
    Stopwatch timer;
    // The sidebar folds 50 turns per idle moment after the history is set.
    Timing preparing;
    for (bool more = true; more;) {
        timer.restart();
        more = search.prepare(50);
        preparing.add(timer);
    }
    Timing alone;
    std::size_t found = 0;
    for (const QString &query : typed) {
        timer.restart();
        found += search.find(query).size();
        alone.add(timer);
    }

    HistorySidebar sidebar;
    sidebar.resize(HistorySidebar::sidebarWidth, 800);
    sidebar.setTurns(turns);
    sidebar.setSelectedTurn(turnCount - 1);
    sidebar.show();
    (void)sidebar.grab();
    while (sidebar.model()->prepareSearch(50)) { }
    timer.restart();
    sidebar.model()->setFilter(QStringLiteral("揉"));
    (void)sidebar.grab();
    const double firstFilter = timer.cpu();
    sidebar.model()->setFilter(QString());
    (void)sidebar.grab();
    Timing shown;
    for (const QString &query : typed) {
        timer.restart();
        sidebar.searchField()->setText(query);
        (void)sidebar.grab(); // laid out and painted: the frame the learner sees
        shown.add(timer);
    }

    std::printf("history search, %d turns, %lld keystrokes (%zu matches in all):\n", turnCount,
        qlonglong(typed.size()), found);
    std::printf(
        "  folded texts and character index kept: %.1f MiB\n", double(search.foldedBytes()) / (1024 * 1024));
    preparing.print("folding ahead, 50 turns per idle step");
    alone.print("search alone, per keystroke");
    std::printf("  sidebar, first search after the history is set: CPU %.1f ms\n", firstFilter);
    shown.print("sidebar filter, layout and paint, per keystroke");
    const bool fits = alone.worst < frameMs && shown.worst < frameMs && preparing.worst < frameMs;
    std::printf("  every keystroke within one frame (%.0f ms): %s\n", frameMs, fits ? "yes" : "NO");
    return fits ? 0 : 1;
}
