/*
 * Checks the ways an answer leaves the study page: as Markdown, as a file, through the clipboard
 * and on paper. Two sample turns, a lesson and a quick answer, are first given straight to the
 * Markdown and export functions; later tests open a page view, use its controls and look at the
 * dialog, file or message that follows. A slot ending in _data fills the rows for the test of the
 * same name, which fetches them by column name and type. The clipboard, the theme and HOME belong
 * to the whole process, so tests that change them clear them first or put them back.
 */
#include "app/core/failures.h"
#include "app/teaching/answer_export.h"
#include "app/teaching/answer_markdown.h"
#include "app/teaching/study_page/share_controls.h"
#include "app/teaching/study_page/study_page.h"
#include "app/ui/theme.h"
#include "tests/support/fake_teaching_service.h"
#include "tests/support/file_bytes.h"
#include "tests/support/pdf_reading.h"
#include "tests/support/sample_history.h"
#include "tests/support/study_view_fixture.h"

#include <QAction>
#include <QClipboard>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolButton>
#include <QtTest>

#include <qcoro/qcorotask.h>

namespace {

// One section in the JSON form that lessonTurn gives to Lesson::parse; `ids` name entries of the
// evidence list.
Json section(const char *heading, const char *body, const char *kind, Json ids)
{
    return Json { { "heading", heading }, { "body", body }, { "kind", kind },
        { "evidence_ids", std::move(ids) } };
}

// A lesson with what a reader must find again: a teaching aid, a quiz with
// choices, evidence with a book page and evidence without one.
StudyTurn lessonTurn()
{
    // The evidence ids used in the sections and the quiz must match the ids of the list below.
    const Json data { { "title", "揉法的操作要领" },
        { "sections",
            Json::array(
                { section("什么是揉法", "用手掌大鱼际、掌根或指腹**吸定**于体表，做轻柔缓和的回旋揉动。",
                      "fact", Json::array({ "e1" })),
                    section("操作步骤", "1. 选定部位，手掌吸定\n2. 以腕关节带动回旋揉动", "steps",
                        Json::array({ "e1", "e2" })),
                    section("记忆口诀", "吸定不移，轻柔有律。", "mnemonic", Json::array({ "e2" })) }) },
        { "quiz",
            { { "question", "揉法与摩法最大的区别是什么？" },
                { "options", Json::array({ "A. 是否带动皮下组织", "B. 操作的快慢" }) },
                { "answer", "揉法吸定带动皮下组织，摩法在体表摩擦。" },
                { "evidence_ids", Json::array({ "e2" }) } } } };
    // The first entry has a line break in its text and page 3 of a file that covers pages 101 to
    // 140, which historyNestsTurns expects as book page 101 + 3 - 1 = 103. The second has no page,
    // and asterisks in its file name that Markdown could take for emphasis.
    const std::vector<Evidence> evidence {
        { QStringLiteral("e1"),
            QStringLiteral("揉法是用手掌大鱼际、掌根吸定于一定部位，\n做轻柔缓和的回旋揉动。"),
            QStringLiteral("book35_p101-140.pdf"), 3 },
        { QStringLiteral("e2"), QStringLiteral("揉法要带动皮下组织一起揉动，不可在体表摩擦。"),
            QStringLiteral("讲义*补充*.pdf"), std::nullopt },
    };
    // The question has two lines, so the Markdown has to cope with a line break typed by the
    // learner.
    return { QStringLiteral("揉法怎么操作？\n要注意什么？"), teachingMode::explain,
        std::make_shared<Lesson>(Lesson::parse(data, evidence)) };
}

// The question holds Markdown and HTML marks. A quick answer has no title of its own, so its
// question becomes the heading, where historyNestsTurns expects these marks escaped.
StudyTurn quickTurn()
{
    auto quick = std::make_shared<QuickAnswer>();
    quick->text = QStringLiteral("## 要点\n\n揉法的关键是**吸定**。\n");
    return { QStringLiteral("揉法 *和* 摩法 <区别>？"), teachingMode::explain, std::move(quick) };
}

// Gives an empty path when the file is not found.
QString fixture(const char *name)
{
    return QFINDTESTDATA(QStringLiteral("teaching/share/") + QString::fromLatin1(name));
}

// Text read from a PDF is broken where the page's lines end, so searches compare both sides
// without any white space.
QString withoutSpace(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// The page view with the first turn of its history selected.
struct ViewFixture : StudyViewFixture {
    // An empty history, as in controlsAreNamed, has no turn 0 to select.
    explicit ViewFixture(std::vector<StudyTurn> history)
        : StudyViewFixture(std::move(history))
    {
        if (!page().turns().empty())
            page().select(0);
    }
};

} // namespace

// Test columns are stored by meta-type, so a type of our own must be declared before addColumn and
// QFETCH can use it.
Q_DECLARE_METATYPE(StudyTurn)
Q_DECLARE_METATYPE(ShareControls::Format)

class TestAnswerShare final : public QObject {
    Q_OBJECT

private slots:
    // Test mode moves the standard places for settings and data away from the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void markdownMatchesFixture_data()
    {
        QTest::addColumn<StudyTurn>("turn");
        QTest::addColumn<QString>("expected");
        QTest::newRow("lesson") << lessonTurn() << fixture("lesson.md");
        QTest::newRow("quick") << quickTurn() << fixture("quick.md");
    }
    void markdownMatchesFixture()
    {
        QFETCH(StudyTurn, turn);
        QFETCH(QString, expected);
        // A missing fixture is told apart here from a wrong text, which the comparison below would
        // otherwise report.
        QVERIFY2(!expected.isEmpty(), "fixture missing");
        // The whole text must agree, blank lines and the final line break included.
        QCOMPARE(answerMarkdown(turn), QString::fromUtf8(readBytes(expected)));
    }

    // The history's turns sit one level lower under the history's title, oldest first.
    void historyNestsTurns()
    {
        const QString markdown = historyMarkdown({ lessonTurn(), quickTurn() });
        QVERIFY(markdown.startsWith(QStringLiteral("# 揉按学堂学习记录\n")));
        // The line breaks at both ends make this match a whole line at exactly this level: "### "
        // would not fit "## " followed by the title.
        const qsizetype lesson = markdown.indexOf(QStringLiteral("\n## 揉法的操作要领\n"));
        const qsizetype quick = markdown.indexOf(QStringLiteral("\n## 揉法 \\*和\\* 摩法 \\<区别\\>？\n"));
        // indexOf gives -1 for a missing heading. Requiring a positive place for the lesson and a
        // later one for the quick answer checks that both are there and in order.
        QVERIFY(lesson > 0 && quick > lesson);
        // With the turn's title at level 2, the quiz stands at level 3 and the evidence entry at
        // level 4.
        QVERIFY(markdown.contains(QStringLiteral("\n### 小测验\n")));
        QVERIFY(markdown.contains(QStringLiteral("\n#### e1 · 《推拿学》 · 原书第103页\n")));
        // quickTurn writes this heading at level 2, the level of the turn's title here, so it has
        // to move down by one.
        QVERIFY(markdown.contains(QStringLiteral("\n### 要点\n"))); // the quick answer's own heading
        QCOMPARE(markdown.count(QStringLiteral("\n---\n")), 2);
    }

    // A quick answer's own headings sit below the turn's title, wherever it is.
    void quickHeadingsNest_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("expected");
        // The title takes level 1, so the highest heading of the answer must land on level 2: both
        // headings move down by one and keep their distance.
        QTest::newRow("top level") << QStringLiteral("# 总述\n\n## 细节") << 1
                                   << QStringLiteral("## 总述\n\n### 细节");
        // The title takes level 2, so the highest heading moves from 2 to 3 and the one below it
        // from 3 to 4.
        QTest::newRow("in a history")
            << QStringLiteral("## 总述\n\n### 细节") << 2 << QStringLiteral("### 总述\n\n#### 细节");
        // Level 3 is already below a title at level 1, so nothing moves, not even up to level 2.
        QTest::newRow("already below") << QStringLiteral("### 细节") << 1 << QStringLiteral("### 细节");
        // The first heading moves from 1 to 3. The same two steps would take the last from 6 to 8,
        // but Markdown has six levels, so it stays at 6.
        QTest::newRow("never past six")
            << QStringLiteral("# 总述\n\n###### 末级") << 2 << QStringLiteral("### 总述\n\n###### 末级");
        // A line starting with # inside a code block is no heading, and neither is # without a
        // space after it; both must stay as they are while the real heading moves.
        QTest::newRow("code and tags") << QStringLiteral("# 总述\n\n```\n# 注释\n```\n\n#标签") << 1
                                       << QStringLiteral("## 总述\n\n```\n# 注释\n```\n\n#标签");
    }
    void quickHeadingsNest()
    {
        QFETCH(QString, text);
        QFETCH(int, level);
        QFETCH(QString, expected);
        auto quick = std::make_shared<QuickAnswer>();
        quick->text = text;
        const StudyTurn turn { QStringLiteral("问"), teachingMode::explain, std::move(quick) };
        const QString markdown = answerMarkdown(turn, level);
        // The blank lines on both sides show that the answer is joined neither to the title above
        // it nor to the text after it.
        QVERIFY2(markdown.contains(QStringLiteral("\n\n") + expected + QStringLiteral("\n\n")),
            qPrintable(markdown));
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QStringLiteral("揉法的操作要领") << QStringLiteral("揉法的操作要领.md");
        // Either kind of slash would be read as a folder by some system.
        QTest::newRow("separators") << QStringLiteral("上肢/下肢\\腰背")
                                    << QStringLiteral("上肢_下肢_腰背.md");
        // These seven characters cannot stand in a Windows file name; each becomes one underscore.
        QTest::newRow("reserved") << QStringLiteral("a:b*c?d\"e<f>g|h")
                                  << QStringLiteral("a_b_c_d_e_f_g_h.md");
        // The control character becomes an underscore, but the line break counts as white space
        // and becomes a space.
        QTest::newRow("controls") << QStringLiteral("揉\x01法\n要领") << QStringLiteral("揉_法 要领.md");
        // Dots in front would hide the file on Unix, and Windows drops dots and spaces at the end.
        // Both ends are stripped, also where dots and spaces alternate.
        QTest::newRow("hidden") << QStringLiteral("..揉法. .") << QStringLiteral("揉法.md");
        // A title with nothing left after the stripping gets the general name, as does the one of
        // dots below.
        QTest::newRow("blank") << QStringLiteral(" \t ") << QStringLiteral("揉按学堂讲解.md");
        QTest::newRow("only dots") << QStringLiteral("...") << QStringLiteral("揉按学堂讲解.md");
        // The limit of 80 counts the title without its ending: 200 characters become 80, and the
        // whole name has 83.
        QTest::newRow("long") << QString(200, u'揉') << QString(80, u'揉') + QStringLiteral(".md");
        // The 80th character is the first half of an emoji: the whole emoji goes.
        QTest::newRow("pair at the limit")
            << QString(79, u'揉') + QStringLiteral("😀") << QString(79, u'揉') + QStringLiteral(".md");
    }
    void fileNames()
    {
        QFETCH(QString, title);
        QFETCH(QString, expected);
        QCOMPARE(answerExport::fileName(title, QStringLiteral("md")), expected);
    }

    void markdownFileHoldsTheMarkdown()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("揉法的操作要领.md"));
        // Older content is in place first, so the test also shows that the export replaces a file
        // and does not append to it.
        writeBytes(path, "old");
        answerExport::writeMarkdown(path, answerMarkdown(lessonTurn()));
        // Raw bytes are compared with the fixture of markdownMatchesFixture, so the encoding and
        // the line ends count as well.
        QCOMPARE(readBytes(path), readBytes(fixture("lesson.md")));
    }

    void pdfHoldsTheLesson()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("揉法的操作要领.pdf"));
        const StudyTurn turn = lessonTurn();
        answerExport::writePdf(path, answerTitle(turn), answerMarkdown(turn));

        const PdfReading pdf = readPdf(path);
        QCOMPARE(pdf.pages, 1);
        // A4 is 210 mm wide, and 210 / 25.4 * 72 is about 595.3 points.
        QCOMPARE(qRound(pdf.firstPageSize.width()), 595); // A4
        const QString text = withoutSpace(pdf.text);
        QVERIFY2(text.contains(QStringLiteral("揉法的操作要领")), qPrintable(text));
        QVERIFY2(
            text.contains(withoutSpace(turn.asLesson()->evidence().at(1).text.toString())), qPrintable(text));
        // Every font the text uses travels inside the file.
        QVERIFY(!pdf.fonts.isEmpty());
        // An empty font list would pass this check by itself, which is why the check above comes
        // first.
        QVERIFY2(pdf.unembeddedFonts.isEmpty(), qPrintable(pdf.unembeddedFonts.join(u' ')));
    }

    // Paper and the clipboard read an answer as the screen does: a line break in a
    // table keeps the text after it, pictures become the note and no file is opened;
    // headings stay dark green on white paper in the dark look too.
    void paperShowsWhatTheScreenShows()
    {
        QTemporaryDir dir;
        const QString picture = dir.filePath(QStringLiteral("a.png"));
        // The picture really exists, so a document that tried to open it would succeed and the
        // checks below would notice.
        QImage(4, 4, QImage::Format_RGB32).save(picture);
        // The picture is named twice, as a Markdown image with a file URL and as a raw HTML tag
        // with a plain path, since either could lead to a loaded file.
        const QString markdown
            = QStringLiteral("# 要点\n\n| 手法 | 要点 |\n|---|---|\n| 揉法<br>按法 | 轻柔 |\n\n"
                             "之后的文字\n\n![](%1)\n\n<img src=\"%2\">")
                  .arg(QUrl::fromLocalFile(picture).toString(), picture);
        const std::unique_ptr<QTextDocument> paper = answerExport::printDocument(markdown);
        QVERIFY2(
            paper->toPlainText().contains(QStringLiteral("之后的文字")), qPrintable(paper->toPlainText()));
        QVERIFY(!paper->toHtml().contains(QStringLiteral("<img")));
        // A plain QTextDocument would load a local file when asked for it as a resource, so an
        // invalid answer shows that this document refuses to.
        QVERIFY(!paper->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(picture)).isValid());

        // The dark look is on just while the HTML is made. Light is set again before the checks,
        // because a failed QVERIFY returns at once and would leave later tests in the dark look.
        theme::setMode(theme::Mode::dark);
        const QString html = answerExport::mimeData(markdown)->html();
        theme::setMode(theme::Mode::light);
        QVERIFY2(html.contains(QStringLiteral("之后的文字")), qPrintable(html));
        // The light look's green must be there although the dark look was on; the case of the hex
        // digits does not matter.
        QVERIFY2(
            html.contains(QColor(theme::darkGreen.light()).name(), Qt::CaseInsensitive), qPrintable(html));
    }

    // A quick answer's pictures are kept as their descriptions, in the file too, so that
    // no viewer fetches them; a lesson's become the note on paper.
    void quickPicturesKeptAsDescriptions()
    {
        auto quick = std::make_shared<QuickAnswer>();
        // The first picture is a real one and must shrink to its description. The second stands in
        // a code span, so it is text and must stay as written.
        quick->text = QStringLiteral("见 ![揉法示意](https://example.com/a.png) 图，`![码](b.png)` 照写");
        const StudyTurn turn { QStringLiteral("揉法"), teachingMode::explain, std::move(quick) };
        const QString markdown = answerMarkdown(turn);
        QVERIFY2(
            markdown.contains(QStringLiteral("见 揉法示意 图，`![码](b.png)` 照写")), qPrintable(markdown));
        // Nothing of the picture's address may be left that a viewer could fetch.
        QVERIFY(!markdown.contains(QStringLiteral("example.com")));
        // The picture added here comes after the quick answer's own treatment, so it reaches
        // printDocument as a picture.
        const QString paper
            = answerExport::printDocument(historyMarkdown({ turn }) + QStringLiteral("\n![图](c.png)\n"))
                  ->toPlainText();
        QVERIFY2(paper.contains(QStringLiteral("见 揉法示意 图")), qPrintable(paper));
        // One note, for the added picture: the described picture and the code span must give none.
        QCOMPARE(paper.count(QStringLiteral("插图请查看参考原页")), 1);
    }

    void longHistoryGoesOnManyPages()
    {
        std::vector<StudyTurn> turns;
        for (int index = 0; index < 12; ++index)
            turns.push_back(sampleHistory::lessonTurn(1, index));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("记录.pdf"));
        answerExport::writePdf(path, historyTitle(), historyMarkdown(turns));
        const PdfReading pdf = readPdf(path);
        // Twelve turns on more than twelve pages show that the text really flows from page to
        // page.
        QVERIFY2(pdf.pages > 12, qPrintable(QString::number(pdf.pages)));
        const QString text = withoutSpace(pdf.text);
        // The last turn's title must be there too, so the text was not cut off on the way.
        QVERIFY(text.contains(withoutSpace(answerTitle(turns.back()))));
    }

    // A folder that is not there: the learner reads why, and nothing is left behind.
    void failedWriteIsShown_data()
    {
        QTest::addColumn<ShareControls::Format>("format");
        QTest::newRow("markdown") << ShareControls::Format::markdown;
        QTest::newRow("pdf") << ShareControls::Format::pdf;
    }
    void failedWriteIsShown()
    {
        QFETCH(ShareControls::Format, format);
        ViewFixture f({ lessonTurn() });
        auto *controls = f.view->findChild<ShareControls *>();
        QVERIFY(controls);
        const QString path = f.dir.filePath(QStringLiteral("没有的文件夹/揉法.md"));
        // writeFile reports a failure through its result, so the wait ends normally and the
        // message can be looked at afterwards.
        QVERIFY(!QCoro::waitFor(
            controls->writeFile(format, path, QStringLiteral("揉法"), answerMarkdown(lessonTurn()))));
        auto *bar = f.view->findChild<QLabel *>(QStringLiteral("message-bar"));
        QVERIFY(bar);
        // The text goes on with details such as a path in a temporary folder, so the start is
        // compared and not the whole.
        QVERIFY2(bar->text().startsWith(QStringLiteral("导出失败：无法保存到")), qPrintable(bar->text()));
        QVERIFY(!QFileInfo::exists(path));
        // The export must not create the missing folder on its own.
        QVERIFY(!QFileInfo::exists(f.dir.filePath(QStringLiteral("没有的文件夹"))));
    }

    void copyPutsThreeFormats_data()
    {
        QTest::addColumn<StudyTurn>("turn");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("html");
        QTest::newRow("lesson") << lessonTurn() << QStringLiteral("lesson-copy")
                                << QStringLiteral("教材依据");
        QTest::newRow("quick") << quickTurn() << QStringLiteral("quick-copy") << QStringLiteral("要点");
    }
    void copyPutsThreeFormats()
    {
        QFETCH(StudyTurn, turn);
        QFETCH(QString, key);
        QFETCH(QString, html);
        // Without this, the formats left by the row before could make this one pass.
        QApplication::clipboard()->clear();
        ViewFixture f({ turn });
        auto *copy = f.find<QPushButton>(key);
        // The buttons for both kinds of answer are found even in an empty history, as
        // controlsAreNamed shows, so being visible is what proves that the turn has the right one.
        QVERIFY(copy && copy->isVisible());
        QCOMPARE(copy->accessibleName(), QStringLiteral("复制回答"));
        copy->click();
        const QMimeData *data = QApplication::clipboard()->mimeData();
        QVERIFY(data);
        QVERIFY2(
            data->formats().contains(QStringLiteral("text/html")), qPrintable(data->formats().join(u',')));
        QVERIFY(data->formats().contains(QStringLiteral("text/markdown")));
        QVERIFY(data->formats().contains(QStringLiteral("text/plain")));
        const QString markdown = answerMarkdown(turn);
        QCOMPARE(QString::fromUtf8(data->data(QStringLiteral("text/markdown"))), markdown);
        // Programs that take plain text get the Markdown source, the same as under text/markdown.
        QCOMPARE(data->text(), markdown);
        // Formatted: the headings are headings, not Markdown marks.
        QVERIFY(data->html().contains(QRegularExpression(QStringLiteral("<h\\d[^>]*>(<[^>]+>)*") + html)));
        // Deeper marks such as "### " contain this text as well, so they are ruled out with it.
        QVERIFY(!data->html().contains(QStringLiteral("## ")));
    }

    // The save dialog starts in the Documents folder with the title, or at home without that folder.
    void exportStartsFromTheTitle_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("documents");
        QTest::addColumn<QString>("expected");
        QTest::newRow("markdown") << QStringLiteral("lesson-markdown") << true
                                  << QStringLiteral("Documents/揉法的操作要领.md");
        QTest::newRow("pdf") << QStringLiteral("lesson-pdf") << true
                             << QStringLiteral("Documents/揉法的操作要领.pdf");
        // The export of all turns is named after the history and not after the selected lesson.
        QTest::newRow("all") << QStringLiteral("export-all-markdown") << true
                             << QStringLiteral("Documents/揉按学堂学习记录.md");
        QTest::newRow("no documents folder")
            << QStringLiteral("lesson-pdf") << false << QStringLiteral("揉法的操作要领.pdf");
    }
    void exportStartsFromTheTitle()
    {
        QFETCH(QString, action);
        QFETCH(bool, documents);
        QFETCH(QString, expected);
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        // HOME is changed before the view is built, so the search for the Documents folder ends in
        // the temporary one. The guard below puts it back even when a check fails and leaves the
        // test early.
        qputenv("HOME", QFile::encodeName(home.path()));
        const auto restore = qScopeGuard([&oldHome] { qputenv("HOME", oldHome); });
        if (documents)
            QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Documents")));
        ViewFixture f({ lessonTurn() });
        auto *trigger = f.view->findChild<QAction *>(action);
        QVERIFY(trigger);
        trigger->trigger();
        QFileDialog *dialog = nullptr;
        // The dialog may appear only after the event loop has run, so the search is repeated until
        // it succeeds or time runs out.
        QTRY_VERIFY((dialog = f.view->findChild<QFileDialog *>(QStringLiteral("export-dialog"))));
        // The full path is compared, which checks the starting folder and the proposed name
        // together.
        QCOMPARE(dialog->selectedFiles(), QStringList { QDir(home.path()).filePath(expected) });
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        // Choosing the file writes it, away from the UI thread, and says where it went.
        QMetaObject::invokeMethod(dialog, "accept");
        const QString written = QDir(home.path()).filePath(expected);
        QLabel *bar = nullptr;
        // The file is written in the background, so the test waits for the message of success
        // before it looks at the file. The full text is compared afterwards, which gives a clearer
        // failure.
        QTRY_VERIFY((bar = f.view->findChild<QLabel *>(QStringLiteral("message-bar")))
            && bar->text().startsWith(QStringLiteral("已导出到")));
        QCOMPARE(bar->text(), QStringLiteral("已导出到 ") + written);
        QVERIFY(QFileInfo(written).size() > 0);
    }

    // Printing goes through the print dialog, onto the printer chosen there.
    void printUsesTheDialogsPrinter_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("title");
        QTest::newRow("lesson") << QStringLiteral("lesson-print") << QStringLiteral("揉法的操作要领");
        QTest::newRow("all") << QStringLiteral("export-all-print") << QStringLiteral("揉按学堂学习记录");
    }
    void printUsesTheDialogsPrinter()
    {
        QFETCH(QString, action);
        QFETCH(QString, title);
        ViewFixture f({ lessonTurn() });
        f.view->findChild<QAction *>(action)->trigger();
        QPrintDialog *dialog = nullptr;
        // As with the save dialog, the search is repeated while the event loop runs.
        QTRY_VERIFY((dialog = f.view->findChild<QPrintDialog *>(QStringLiteral("print-dialog"))));
        QVERIFY(dialog->isVisible());
        // The settings made on this object below reach the output only if the page prints to the
        // dialog's own printer.
        QPrinter *printer = dialog->printer();
        QCOMPARE(printer->docName(), title);
        // As if the learner had chosen to print into a file.
        const QString path = f.dir.filePath(QStringLiteral("printed.pdf"));
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(path);
        // Emits the signal by name without running the dialog's own accept code, so the file
        // chosen above stays set.
        QMetaObject::invokeMethod(dialog, "accepted");
        // The file is read straight away, so printing has to be complete when the signal returns.
        const QString text = withoutSpace(readPdf(path).text);
        QVERIFY2(text.contains(title), qPrintable(text));
        // Emitting the signal does not close the dialog by itself.
        dialog->reject();
    }

    void controlsAreNamed()
    {
        // With no turn selected, the buttons must still exist and carry their names.
        ViewFixture f({});
        auto *all = f.find<QToolButton>(QStringLiteral("export-all"));
        QVERIFY(all && all->isVisible());
        QCOMPARE(all->accessibleName(), QStringLiteral("导出全部"));
        for (const QString &key : { QStringLiteral("lesson-export"), QStringLiteral("quick-export"),
                 QStringLiteral("lesson-copy"), QStringLiteral("quick-copy") }) {
            const bool copy = key.endsWith(QStringLiteral("copy"));
            auto *button = f.find<QPushButton>(key);
            QVERIFY2(button, qPrintable(key));
            // An export button opens a menu of formats, while a copy button acts at once and must
            // have none.
            QCOMPARE(button->menu() != nullptr, !copy);
            QVERIFY(
                button->accessibleName().startsWith(copy ? QStringLiteral("复制") : QStringLiteral("导出")));
        }
        // An empty history has nothing to export.
        QMenu *menu = all->menu();
        // The signal is emitted by hand, so that a state worked out on opening is current without
        // a popup on the screen.
        QMetaObject::invokeMethod(menu, "aboutToShow");
        // Separators are left out because their enabled state says nothing about an export.
        for (QAction *action : menu->actions())
            QVERIFY(action->isSeparator() || !action->isEnabled());
    }
};

// Makes the QApplication that the widgets and the clipboard need, then runs the private slots in
// the order of their declaration. The moc output is included below because the Q_OBJECT class is
// defined in a .cpp and not in a header.
QTEST_MAIN(TestAnswerShare)
#include "test_answer_share.moc"
