/*
 * Shoots a lesson with its export buttons, each export menu open over the window, and the first
 * page of the PDF that the export writes. The menus are painted into a picture of the window, and
 * the PDF is written to a temporary folder, loaded again and rendered, so its shot shows the real
 * output. Composed pictures go through a plain label, because the shooter takes a widget. A
 * missing button or a PDF that does not load is reported and costs only its own shot.
 */
#include "tools/screenshots_share.h"

#include "app/account/book_document.h"
#include "app/data/models.h"
#include "app/teaching/answer_export.h"
#include "app/teaching/answer_markdown.h"
#include "app/teaching/study_page/study_page.h"
#include "app/teaching/study_page/study_page_view.h"
#include "tests/support/fake_teaching_service.h"
#include "tools/demo_study_inputs.h"
#include "tools/screenshot_kit.h"

#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// `ids` name entries of the evidence list that is parsed together with the lesson.
Json section(const char *heading, const char *body, const char *kind, Json ids)
{
    return { { "heading", heading }, { "body", body }, { "kind", kind }, { "evidence_ids", std::move(ids) } };
}

// The ids tie the two halves together: the sections and the quiz cite e1 to e3, and each of these
// is in the evidence list. A changed id has to change in both.
StudyTurn lessonTurn()
{
    const std::vector<Evidence> evidence {
        { QStringLiteral("e1"),
            QStringLiteral("揉法是用手掌大鱼际、掌根或手指螺纹面吸定于一定部位，做轻柔缓和的回旋揉动。"),
            QStringLiteral("book35_p101-140.pdf"), 3 },
        { QStringLiteral("e2"),
            QStringLiteral("操作时压力要轻柔，动作要协调而有节律，一般每分钟120～160次。"),
            QStringLiteral("book35_p101-140.pdf"), 4 },
        { QStringLiteral("e3"), QStringLiteral("揉法要带动皮下组织一起揉动，不可在体表摩擦。"),
            QStringLiteral("book36_p41-80.pdf"), 3 },
    };
    const Json data { { "title", "揉法的操作要领" },
        { "sections",
            Json::array(
                { section("什么是揉法", "用手掌大鱼际、掌根或指腹**吸定**于体表，做轻柔缓和的回旋揉动。",
                      "fact", Json::array({ "e1" })),
                    section("操作步骤",
                        "1. 选定部位，手掌吸定\n2. 以腕关节带动回旋揉动\n3. 每分钟120～160次，保持节律",
                        "steps", Json::array({ "e1", "e2" })),
                    section("记忆口诀", "吸定不移，轻柔有律，带动皮下。", "mnemonic",
                        Json::array({ "e2", "e3" })) }) },
        { "quiz",
            { { "question", "揉法与摩法最大的区别是什么？" },
                { "answer", "揉法吸定带动皮下组织，摩法在体表摩擦。" },
                { "evidence_ids", Json::array({ "e3" }) } } } };
    return { QStringLiteral("揉法怎么操作？"), teachingMode::explain,
        std::make_shared<Lesson>(Lesson::parse(data, evidence)) };
}

// The window with its open menu drawn where it pops up: a menu is a window of its own.
void shootWithMenu(Shooter &shooter, QWidget &window, QWidget &anchor, QMenu &menu, const char *name)
{
    // Opens under the anchor's lower left corner and returns at once, so the code below runs while
    // the menu is up.
    menu.popup(anchor.mapToGlobal(QPoint(0, anchor.height())));
    // Runs the event loop for a moment, so the menu is placed and drawn before it is grabbed.
    QTest::qWait(300);
    QPixmap picture = window.grab();
    {
        // The block ends the painter before the picture is handed to the label.
        QPainter painter(&picture);
        // The menu's position is on the screen, the picture's origin is the window's corner. With
        // the window at (100, 50) and the menu at (1000, 680), it is drawn at (900, 630). Reading
        // the position back also follows a menu that was shifted to fit the screen.
        painter.drawPixmap(window.mapFromGlobal(menu.pos()), menu.grab());
    }
    menu.hide();
    QLabel shot;
    shot.setPixmap(picture);
    // On a screen with a pixel ratio of 2, a picture of 2560 by 1700 pixels needs a label of 1280
    // by 850.
    shot.resize(picture.deviceIndependentSize().toSize());
    shooter.shoot(shot, name);
}

void pdfShot(Shooter &shooter, const StudyTurn &turn)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("lesson.pdf"));
    answerExport::writePdf(path, answerTitle(turn), answerMarkdown(turn));
    QFile file(path);
    // A file that cannot be opened and one that is no readable PDF both end as null, so one check
    // covers them.
    const std::unique_ptr<BookDocument> pdf
        = file.open(QIODevice::ReadOnly) ? BookDocument::open(file.readAll()) : nullptr;
    if (!pdf) {
        shooter.fail(QStringLiteral("the exported PDF does not load"));
        return;
    }
    const QImage page = pdf->render(0, 1.5); // 108 dpi
    QImage paper(page.size(), QImage::Format_RGB32);
    paper.fill(Qt::white); // the page is transparent where nothing is printed
    // The unnamed painter ends with this statement, so `paper` is finished when it is turned into
    // a pixmap.
    QPainter(&paper).drawImage(0, 0, page);
    QLabel shot;
    shot.setPixmap(QPixmap::fromImage(paper));
    shot.resize(paper.size());
    shooter.shoot(shot, "share-4-pdf-first-page");
}

} // namespace

void shareShots(Shooter &shooter, AppState &appState)
{
    StudyPageInputs inputs = demoStudyInputs(
        std::make_unique<FakeTeachingService>(std::make_shared<FakeTeaching>()), { lessonTurn() });
    StudyPageView view(std::make_unique<StudyPage>(std::move(inputs), appState));
    view.resize(1280, 850);
    view.move(0, 0);
    view.page().select(0);
    shooter.shoot(view, "share-1-answer-buttons");

    // Unlike a thrown failure, this report lets the header's menu and the PDF still be shot.
    if (auto *exporting = view.findChild<QPushButton *>(QStringLiteral("lesson-export")))
        shootWithMenu(shooter, view, *exporting, *exporting->menu(), "share-2-export-menu");
    else
        shooter.fail(QStringLiteral("no export button on the lesson"));
    if (auto *all = view.findChild<QToolButton *>(QStringLiteral("export-all")))
        shootWithMenu(shooter, view, *all, *all->menu(), "share-3-export-all-menu");
    else
        shooter.fail(QStringLiteral("no export-all button in the header"));
    view.close();

    // Built anew, as the page's inputs took the first turn; the content is the same.
    pdfShot(shooter, lessonTurn());
}
