// How fast the study page's answer views are with realistic loads: a long
// history in the sidebar, and a long quick answer streaming into the live view.
#include "app/core/app_state.h"
#include "app/data/storage.h"
#include "app/teaching/study_page/history_sidebar.h"
#include "app/teaching/study_page/quick_view.h"
#include "app/teaching/study_page/study_page.h"
#include "app/teaching/study_page/study_page_view.h"
#include "app/teaching/study_page/thread/thread_view.h"
#include "app/ui/live_markdown_view.h"
#include "app/ui/markdown_view.h"
#include "tests/support/fake_teaching_service.h"
#include "tests/support/sample_history.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>

#include <cstdio>

namespace {

constexpr int answerLength = 20000;
constexpr int deltaLength = 10;

double milliseconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

void benchSidebar()
{
    const std::vector<StudyTurn> turns = sampleHistory::history(3, 5000, true);
    {
        // Fonts and styles load with the first widget; that is not the sidebar's cost.
        HistorySidebar warmUp;
        warmUp.setTurns(sampleHistory::history(4, 10));
        warmUp.show();
        (void)warmUp.grab();
    }
    QElapsedTimer timer;
    timer.start();
    HistorySidebar sidebar;
    sidebar.resize(HistorySidebar::sidebarWidth, 800);
    sidebar.setTurns(turns);
    sidebar.setSelectedTurn(int(turns.size()) - 1);
    const double fill = milliseconds(timer);
    sidebar.show();
    const QImage firstFrame = sidebar.grab().toImage();
    const double open = milliseconds(timer);

    timer.restart();
    for (int i = 0; i < 100; ++i)
        sidebar.appendTurn(sampleHistory::quickTurn(3, 5000 + i));
    const double append = milliseconds(timer) / 100;
    std::printf(
        "sidebar, 5000 turns: build and fill %.1f ms, with first paint (%dx%d) %.1f ms; append one turn "
        "%.3f ms\n",
        fill, firstFrame.width(), firstFrame.height(), open, append);
}

// The whole page as the gateway opens it for an account with a long history: the
// newest lesson shown, the sidebar filled, the first frame painted.
void benchPage()
{
    AppState state;
    StudyPageInputs inputs;
    inputs.userId = QStringLiteral("learner");
    inputs.history = sampleHistory::history(3, 5000, true);
    inputs.service = std::make_unique<FakeTeachingService>(std::make_shared<FakeTeaching>());
    QElapsedTimer timer;
    timer.start();
    StudyPageView view(std::make_unique<StudyPage>(std::move(inputs), state));
    view.resize(1280, 850);
    view.show();
    const QImage firstFrame = view.grab().toImage();
    std::printf("study page, 5000 turns: built and first painted (%dx%d) in %.1f ms\n", firstFrame.width(),
        firstFrame.height(), milliseconds(timer));
}

// A topic of 200 turns scrolled from the newest to the oldest a wheel step at a time,
// each step painted whole: the frame time while scrolling. Goal: every frame in 16 ms.
void benchThreadScroll()
{
    AppState state;
    StudyPageInputs inputs;
    inputs.userId = QStringLiteral("learner");
    inputs.history = sampleHistory::history(6, 200, true);
    inputs.service = std::make_unique<FakeTeachingService>(std::make_shared<FakeTeaching>());
    StudyPageView view(std::make_unique<StudyPage>(std::move(inputs), state));
    view.resize(1280, 850);
    view.show();
    (void)view.grab();
    ThreadView &thread = *view.thread();
    QScrollBar &bar = *thread.verticalScrollBar();
    constexpr int step = 120; // three lines of a wheel notch
    std::vector<double> frames;
    QElapsedTimer timer;
    for (int value = bar.value(); value > 0; value -= step) {
        timer.start();
        bar.setValue(value - step);
        (void)thread.viewport()->grab(); // the whole view painted, not only what scrolled in
        frames.push_back(milliseconds(timer));
    }
    std::sort(frames.begin(), frames.end());
    std::printf(
        "thread of 200 turns scrolled in %zu steps of %d px: frame %.2f ms median, %.2f ms at the 95th "
        "percentile, %.2f ms worst; goal 16\n",
        frames.size(), step, frames[frames.size() / 2], frames[frames.size() * 95 / 100], frames.back());
}

// A restored session with a long history: the history loaded from its file, the
// page built with it and its first frame painted; then the page closed with it.
// Goal: shown within 150 ms with 10,000 turns.
void benchRestoredPage()
{
    QTemporaryDir folder;
    {
        LocalStore store(folder.path());
        QCoro::waitFor(store.saveHistory(sampleHistory::history(5, 10000)));
    }
    std::vector<double> shown;
    std::vector<double> closed;
    for (int round = 0; round < 5; ++round) {
        AppState state;
        QElapsedTimer timer;
        timer.start();
        auto store = std::make_shared<LocalStore>(folder.path());
        StudyPageInputs inputs;
        inputs.userId = QStringLiteral("learner");
        inputs.store = store;
        inputs.history = QCoro::waitFor(store->loadHistory());
        inputs.service = std::make_unique<FakeTeachingService>(std::make_shared<FakeTeaching>());
        auto view = std::make_unique<StudyPageView>(std::make_unique<StudyPage>(std::move(inputs), state));
        view->resize(1280, 850);
        view->show();
        (void)view->grab();
        shown.push_back(milliseconds(timer));
        timer.restart();
        view.reset();
        closed.push_back(milliseconds(timer));
        // The history is freed on a worker meanwhile; not into the next round's time.
        QThreadPool::globalInstance()->waitForDone();
    }
    std::sort(shown.begin(), shown.end());
    std::sort(closed.begin(), closed.end());
    std::printf(
        "restored page, 10000 turns: loaded, built and first painted in %.1f ms (min %.1f, max %.1f), "
        "goal 150; closed in %.1f ms on the UI thread\n",
        shown[shown.size() / 2], shown.front(), shown.back(), closed[closed.size() / 2]);
}

// A long answer as the service writes one: headings, paragraphs, lists, emphasis.
QString longAnswer()
{
    QString text;
    for (int part = 0; text.size() < answerLength; ++part) {
        text += QStringLiteral("## 第%1部分：手法要领\n\n").arg(part + 1);
        text += QString::fromStdString(sampleHistory::passage(part, 3)) + QStringLiteral("\n\n");
        for (int item = 0; item < 3; ++item)
            text += QStringLiteral("- **要点%1**：").arg(item + 1)
                + QString::fromUtf8(sampleHistory::sentences[std::size_t(part + item) % 8])
                + QLatin1Char('\n');
        text += QLatin1Char('\n');
    }
    return text.left(answerLength);
}

struct Cost {
    double milliseconds = 0;
    int renders = 0;
};

// Renders the growing text once per `frameMs` frame (when new text came) with a
// delta every `deltaMs` of simulated time; a frame of 0 renders every delta.
template<typename View> Cost stream(View &view, const QString &answer, double deltaMs, double frameMs)
{
    Cost cost;
    QElapsedTimer timer;
    timer.start();
    const auto render = [&](const QString &text) {
        view.showMarkdown(text);
        ++cost.renders;
    };
    double due = -1; // the pending frame, if any
    for (int start = 0; start < answer.size(); start += deltaLength) {
        const double now = (start / deltaLength) * deltaMs;
        if (due >= 0 && due <= now) {
            render(answer.left(start));
            due = -1;
        }
        if (frameMs <= 0)
            render(answer.left(start + deltaLength));
        else if (due < 0)
            due = now + frameMs;
    }
    if (due >= 0)
        render(answer);
    cost.milliseconds = milliseconds(timer);
    return cost;
}

// The live view at its own pace on simulated time: a delta every `deltaMs`, frames
// every LivePace::frameMilliseconds, each drawing what has come when the pace says so.
Cost streamLive(LiveMarkdownView &live, const QString &answer, double deltaMs)
{
    Cost cost;
    QElapsedTimer timer;
    timer.start();
    qsizetype drawn = 0;
    double frameDue = -1; // the pending frame, if any
    double waitingSince = 0; // when the oldest text not drawn came
    const auto draw = [&](qsizetype end) {
        live.showMarkdown(answer.left(end));
        ++cost.renders;
        drawn = end;
        frameDue = -1;
    };
    for (qsizetype start = 0; start < answer.size(); start += deltaLength) {
        const double now = double(start / deltaLength) * deltaMs;
        while (frameDue >= 0 && frameDue <= now) {
            if (LivePace::due(start - drawn, qint64(frameDue - waitingSince)))
                draw(start);
            else
                frameDue += LivePace::frameMilliseconds;
        }
        if (drawn == 0) {
            draw(qMin(start + deltaLength, answer.size()));
            continue;
        }
        if (drawn == start)
            waitingSince = now;
        if (frameDue < 0)
            frameDue = now + LivePace::frameMilliseconds;
    }
    if (drawn < answer.size())
        draw(answer.size());
    cost.milliseconds = milliseconds(timer);
    return cost;
}

void benchStreaming()
{
    const QString answer = longAnswer();
    MarkdownView view(17, Pictures::description);
    view.resize(880, 100);
    LiveMarkdownView live(17);
    live.resize(880, 100);

    const Cost once = stream(view, answer, 0, 1e12);
    const Cost everyDelta = stream(view, answer, 1, 0);
    std::printf("streaming a %d-character answer in %d-character deltas (%d deltas):\n", int(answer.size()),
        deltaLength, int(answer.size()) / deltaLength);
    std::printf("  finished text rendered once:                   %9.1f ms (%d render)\n", once.milliseconds,
        once.renders);
    std::printf("  whole text re-rendered on every delta:         %9.1f ms (%d renders)\n",
        everyDelta.milliseconds, everyDelta.renders);
    const auto report = [&](const char *what, double deltaMs, const Cost &cost) {
        std::printf("  %s, a delta every %.2f ms: %9.1f ms (%d renders); every delta / this %.1fx, this / "
                    "once %.2fx\n",
            what, deltaMs, cost.milliseconds, cost.renders, everyDelta.milliseconds / cost.milliseconds,
            cost.milliseconds / once.milliseconds);
    };
    for (const double deltaMs : { 0.25, 1.0, 4.0 })
        report(
            "whole text once per frame", deltaMs, stream(view, answer, deltaMs, LivePace::frameMilliseconds));
    // The live view as the answer views use it: settled text laid down once, the open end at its pace.
    for (const double deltaMs : { 0.25, 1.0, 4.0 })
        report("live view at its pace", deltaMs, streamLive(live, answer, deltaMs));
    report("live view on every delta", 1.0, stream(live, answer, 1, 0));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchSidebar();
    benchPage();
    benchRestoredPage();
    benchThreadScroll();
    benchStreaming();
    return 0;
}
