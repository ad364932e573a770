// Writes PNG pictures of the app's screens, built from the real widgets, so
// developers can look at them. The study page gets prepared data and no network;
// the account screens talk to the local service (screenshots_accounts.cpp).
// Usage: palmcraft-screenshots <output folder>

#include "app/account/login_form.h"
#include "app/core/app_state.h"
#include "app/core/failures.h"
#include "app/data/models.h"
#include "app/data/storage.h"
#include "app/teaching/study_page/evidence_dialog.h"
#include "app/teaching/study_page/evidence_list.h"
#include "app/teaching/study_page/lesson_view.h"
#include "app/teaching/study_page/references_dialog.h"
#include "app/teaching/study_page/study_page.h"
#include "app/teaching/study_page/study_page_view.h"
#include "app/teaching/teaching_service.h"
#include "app/ui/theme.h"
#include "tests/support/app_like_study_view.h"
#include "tools/demo_study_inputs.h"
#include "tools/screenshot_kit.h"
#include "tools/screenshots_comfort.h"
#include "tools/screenshots_history.h"
#include "tools/screenshots_microphone.h"
#include "tools/screenshots_practice.h"
#include "tools/screenshots_review.h"
#include "tools/screenshots_service.h"
#include "tools/screenshots_share.h"
#include "tools/screenshots_thread.h"
#include "tools/screenshots_voice.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorosignal.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The ids e1 to e4 are the ones lesson() cites; its sections and its quiz together use all four.
std::vector<Evidence> evidence()
{
    return {
        { QStringLiteral("e1"),
            QStringLiteral("揉法是用手掌大鱼际、掌根或手指螺纹面吸定于一定部位，做轻柔缓和的回旋揉动。"),
            QStringLiteral("book35_p101-140.pdf"), 3 },
        { QStringLiteral("e2"),
            QStringLiteral("操作时压力要轻柔，动作要协调而有节律，一般每分钟120～160次。"),
            QStringLiteral("book35_p101-140.pdf"), 4 },
        { QStringLiteral("e3"), QStringLiteral("揉法要带动皮下组织一起揉动，不可在体表摩擦。"),
            QStringLiteral("book36_p41-80.pdf"), 3 },
        { QStringLiteral("e4"), QStringLiteral("揉法具有宽胸理气、消积导滞、活血祛瘀、消肿止痛的作用。"),
            QStringLiteral("book36_p41-80.pdf"), 12 },
    };
}

Json section(const char *heading, const char *body, const char *kind, Json ids)
{
    return { { "heading", heading }, { "body", body }, { "kind", kind }, { "evidence_ids", std::move(ids) } };
}

// Goes through Lesson::parse as JSON instead of filling a Lesson directly. The four sections each
// have another kind (fact, analogy, steps, mnemonic), and their bodies include bold text and a
// numbered list, so the pictures cover these forms.
Lesson lesson()
{
    const Json data { { "title", "揉法的操作要领" },
        { "sections",
            Json::array(
                { section("什么是揉法", "用手掌大鱼际、掌根或指腹**吸定**于体表，做轻柔缓和的回旋揉动。",
                      "fact", Json::array({ "e1" })),
                    section("打个比方", "像用掌心揉面团：手和面团一起动，而不是在面上来回搓。", "analogy",
                        Json::array({ "e3" })),
                    section("操作步骤",
                        "1. 选定部位，手掌吸定\n2. 以腕关节带动回旋揉动\n3. 每分钟120～160次，保持节律",
                        "steps", Json::array({ "e1", "e2" })),
                    section("记忆口诀", "吸定不移，轻柔有律，带动皮下。", "mnemonic",
                        Json::array({ "e2", "e3" })) }) },
        { "quiz",
            { { "question", "揉法与摩法最大的区别是什么？" },
                { "answer", "揉法吸定带动皮下组织，摩法在体表摩擦。" },
                { "evidence_ids", Json::array({ "e3", "e4" }) } } } };
    // The same records go in as evidence, so each id cited above has its match.
    return Lesson::parse(data, evidence());
}

// Lessons come back at once; a quick answer streams one piece and then waits
// until cancelled, so the page stays busy for the picture.
class ScriptedService final : public TeachingService {
public:
    // The arguments are ignored: whatever is asked, the same lesson comes back without a
    // suspension.
    QCoro::Task<Lesson> teach(QString, QString, std::vector<StudyTurn>, TextCallback) override
    {
        co_return lesson();
    }

    // Reports progress, delivers one unfinished piece of text and suspends on a gate object. It
    // never returns a QuickAnswer: the only way on from the gate is the throw at the end.
    QCoro::Task<QuickAnswer> quick(
        QString, QString, std::vector<StudyTurn>, TextCallback onProgress, TextCallback onDelta) override
    {
        onProgress(QStringLiteral("正在查阅教材…"));
        onDelta(QStringLiteral("## 揉法要点\n\n揉法的关键是**吸定**：手掌贴住体表，带动皮下组织一起"));
        // A bare QObject serves as a one-time signal: deleting it emits destroyed(), which resumes
        // the coroutine. m_gate does not own it, cancel() deletes it.
        auto *gate = new QObject;
        m_gate = gate;
        co_await qCoro(gate, &QObject::destroyed);
        throw TeachingFailure(QStringLiteral("快问连接中断或超时，未保存半截回答。"));
    }

    // The QPointer turns null once the gate is deleted, so a second cancel, or one before any
    // quick answer, deletes a null pointer and does nothing.
    void cancel() override { delete m_gate.data(); }

private:
    QPointer<QObject> m_gate;
};

// One view goes through all the states in turn, so the order matters: each picture starts from
// what the steps before it left on the page.
void studyShots(Shooter &shooter, AppState &appState)
{
    StudyPageInputs inputs = demoStudyInputs(std::make_unique<ScriptedService>());
    StudyPageView view(std::make_unique<StudyPage>(std::move(inputs), appState));
    view.resize(1280, 850);
    shooter.shoot(view, "1-welcome");

    view.page().send(QStringLiteral("揉法的要点是什么？"), teachingMode::explain, responseMode::quick);
    shooter.shoot(view, "2-quick-streaming");
    // The quick answer is still suspended at its gate. It has to end before the next question is
    // sent, or the page would still be busy with it.
    view.page().cancel();

    view.page().send(QStringLiteral("揉法怎么操作？"), teachingMode::explain, responseMode::thought);
    // Turns of the event loop let the page take in the lesson before its evidence list is looked
    // up. If there is no list, the pictures are taken without expanding it.
    QTest::qWait(200);
    if (auto *list = view.lessonView()->findChild<EvidenceList *>())
        list->setExpanded(true);
    shooter.shoot(view, "3a-lesson-top");
    // The lesson is taller than the window: the middle holds the other cards,
    // the bottom the quiz and the evidence list.
    QScrollBar *scroll = view.lessonView()->verticalScrollBar();
    // The scroll range is read after the shot above, whose wait gave the expanded list time to be
    // laid out. Read earlier, the maximum could miss the list's height.
    scroll->setValue(scroll->maximum() / 2);
    shooter.shoot(view, "3b-lesson-middle");
    scroll->setValue(scroll->maximum());
    shooter.shoot(view, "3c-lesson-quiz-evidence");

    // shoot() uses show(), which does not block as exec() would, so the code goes on while the
    // dialog is open and closes it itself.
    EvidenceDialog evidenceDialog(evidence().front(), &view);
    shooter.shoot(evidenceDialog, "4-evidence-dialog");
    evidenceDialog.close();

    ReferencesDialog referencesDialog(&view);
    shooter.shoot(referencesDialog, "5-references-dialog");
    referencesDialog.close();

    // The largest width that is still below the sidebar's minimum.
    view.resize(StudyPageView::sidebarMinimumWidth - 1, 850);
    shooter.shoot(view, "6-narrow");
}

// A finished turn for the history, in explain mode. Only the answer's text is set; the rest of the
// QuickAnswer keeps its defaults.
StudyTurn quickTurn(const char *question, const char *answer)
{
    auto quick = std::make_shared<QuickAnswer>();
    quick->text = QString::fromUtf8(answer);
    return { QString::fromUtf8(question), teachingMode::explain, std::move(quick) };
}

// Entries whose titles wrap to two lines, and characters beyond the interface font:
// emoji and a rare character from the supplementary ideographic plane.
void historyShots(Shooter &shooter, AppState &appState)
{
    // The turns are handed in as history, so nothing is sent to the scripted service here.
    StudyPageInputs inputs = demoStudyInputs(std::make_unique<ScriptedService>(),
        {
            quickTurn("揉法和摩法有什么区别，各自适合哪些部位？", "揉法吸定带动皮下组织，摩法在体表摩擦。"),
            quickTurn("推拿后肩膀酸痛😣正常吗？要不要热敷？", "轻微酸胀常见，👍 可适当热敷；疼痛加重请就医。"),
            quickTurn("古书里的“𪚥”和“𠀀”这两个字怎么读？",
                "“𪚥”读作 zhé，意思是话多；生僻字的读音请以字典为准。😀"),
        });
    StudyPageView view(std::make_unique<StudyPage>(std::move(inputs), appState));
    view.resize(1280, 850);
    view.page().select(2);
    shooter.shoot(view, "8-history-rare-characters");
}

// The whole header as the app builds it, in windows narrower than the sidebar needs.
void narrowHeaderShots(Shooter &shooter, AppState &appState)
{
    // Declared before the view so that it is destroyed after it: the stores work in this folder as
    // long as the view lives.
    QTemporaryDir data;
    StudyPageInputs inputs;
    inputs.userId = QStringLiteral("demo");
    inputs.store = std::make_shared<LocalStore>(data.path());
    inputs.service = std::make_unique<ScriptedService>();
    inputs.history = { quickTurn("揉法和摩法有什么区别？", "揉法吸定带动皮下组织，摩法在体表摩擦。") };
    const std::unique_ptr<StudyPageView> view
        = appLikeStudyView(std::move(inputs), appState, std::make_shared<LocalStore>(data.path()));
    // The same view shrinks step by step, and the wait inside shoot() lets it lay out anew at each
    // width. A width of 700 in the dark look is saved as "6b-narrow-700-dark.png".
    for (const int width : { 830, 700, 574 }) {
        view->resize(width, 850);
        const std::string name = "6b-narrow-" + std::to_string(width);
        shooter.shoot(*view, name.c_str());
    }
}

} // namespace

// Exit codes: 2 for wrong arguments, 1 if the folder could not be created or any failure was
// reported to the shooter, 0 otherwise.
int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    // Each look is a run of its own, its screens built in it as at a start.
    const bool dark = argc == 3 && std::strcmp(argv[1], "--dark") == 0;
    if (argc != 2 && !dark) {
        std::fprintf(stderr, "usage: palmcraft-screenshots [--dark] <output folder>\n");
        return 2;
    }
    // The look is set before the first widget is built, so no screen has to change over later.
    theme::setMode(dark ? theme::Mode::dark : theme::Mode::light);
    theme::apply(application);
    // The folder comes last in both forms: argv[1] without the option, argv[2] after "--dark".
    const char *output = argv[argc - 1];
    QDir folder(QString::fromLocal8Bit(output));
    // Creates the folder with its missing parents, and also succeeds if it is already there.
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", output);
        return 1;
    }
    // The suffix lets both looks share a folder: "1-welcome.png" beside "1-welcome-dark.png".
    Shooter shooter(folder, dark ? QStringLiteral("-dark") : QString());
    // One state shared by all the screens of the run, so what one group changes in it is seen by
    // the groups after it.
    AppState appState;
    studyShots(shooter, appState);
    threadShots(shooter, appState);
    narrowHeaderShots(shooter, appState);

    historyShots(shooter, appState);
    shareShots(shooter, appState);
    historyToolShots(shooter, appState);
    comfortShots(shooter, appState);

    LoginForm login;
    login.resize(1280, 850);
    shooter.shoot(login, "7-login");
    // A keyboard user on the main button: its focus ring.
    login.activateWindow();
    // Without an active window the focus ring may be missing. The failure is only recorded: the
    // remaining pictures are still taken, and the exit code becomes 1.
    if (!QTest::qWaitForWindowActive(&login))
        shooter.fail(QStringLiteral("the sign-in window did not become active"));
    // Each Tab moves the focus, so the receiver is looked up again for every press; the form
    // itself takes the key while nothing has the focus.
    for (int press = 0; press < 3; ++press)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &login, Qt::Key_Tab);
    shooter.shoot(login, "7b-login-keyboard");
    // Off the screen: the floating window's cut shows what is behind it.
    login.hide();

    microphoneShots(shooter);
    voiceShots(shooter, appState);
    reviewShots(shooter, appState);
    practiceShots(shooter, appState);
    serviceShots(shooter, appState);
    // Covers failures from every group, including pictures that could not be written.
    return shooter.ok() ? 0 : 1;
}
