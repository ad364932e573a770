/*
 * Exercises the widgets that show answers, evidence and history, one widget at a time and without
 * a page around them. Most tests feed a widget sample data, act on it with mouse, keys or direct
 * calls, and compare its texts and the signals it sends. The Markdown tests go further and read
 * the text document behind the view, because pictures, links and spacing can be judged there. For
 * streamed answers the measure is the finished view: however the text arrives, the live view must
 * end with the same document. The helpers ahead of the test class find children and collect or
 * click the evidence marks.
 */
#include "app/teaching/study_page/citation_marks.h"
#include "app/teaching/study_page/evidence_dialog.h"
#include "app/teaching/study_page/history_model.h"
#include "app/teaching/study_page/history_sidebar.h"
#include "app/teaching/study_page/lesson_view.h"
#include "app/teaching/study_page/quick_view.h"
#include "app/teaching/study_page/quiz_card.h"
#include "app/teaching/study_page/references_dialog.h"
#include "app/teaching/study_page/section_card.h"
#include "app/teaching/study_page/welcome_view.h"
#include "app/ui/live_markdown_view.h"
#include "app/ui/markdown_view.h"
#include "app/ui/massage_icon.h"
#include "tests/support/focus_walk.h"
#include "tests/support/sample_history.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

#include <functional>
#include <memory>

namespace {

// The text that stands in for a picture in views made with Pictures::pageNote. Views made with
// Pictures::description must not contain it.
const QString pictureNote = QStringLiteral("插图请查看参考原页");

// Records every URL that anything tries to open through the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // In the order of the calls; the link test expects it to stay empty.
    QList<QUrl> opened;
public Q_SLOTS:
    // Has to be a slot, as QDesktopServices calls its handler by name through the meta-object.
    void open(const QUrl &url) { opened.append(url); }
};

// Finds a descendant by object name. When there is none it logs the name and returns null; many
// callers use the result directly, so that log line explains the crash that would follow.
template<typename T> T *child(const QObject &parent, const QString &name)
{
    T *found = parent.findChild<T *>(name);
    if (!found)
        qWarning() << "no child" << name;
    return found;
}

// Returns the first button whose text matches exactly, or null without a warning, since
// evidenceDialog also uses it to show that a button is absent.
QPushButton *buttonWithText(const QWidget &parent, const QString &text)
{
    for (QPushButton *button : parent.findChildren<QPushButton *>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// Walks the fragments of the document's blocks and counts those in an image format. The tests
// expect 0: a picture must become text, not an image that the view would try to load.
int imageFragments(const QTextDocument &document)
{
    int count = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            count += it.fragment().charFormat().isImageFormat() ? 1 : 0;
    return count;
}

// A section as the lesson's JSON holds it. Only the kind varies; the two evidence ids are what the
// marks after its body are compared with.
Json section(const QString &kind)
{
    return Json { { "heading", "要点" }, { "body", "揉法要**带动皮下组织**。" }, { "kind", toStd(kind) },
        { "evidence_ids", Json::array({ "e1", "e2" }) } };
}

// The links after a text as "text→target", each noted when it is not raised like a footnote's number.
QStringList endMarks(const QTextDocument &document)
{
    QStringList marks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            // Text that is not a link is skipped, so what remains are the marks in reading order,
            // such as "e1→evidence:e1".
            if (!format.isAnchor())
                continue;
            const bool raised = format.verticalAlignment() == QTextCharFormat::AlignSuperScript;
            marks.append(it.fragment().text() + QStringLiteral("→") + format.anchorHref()
                + (raised ? QString() : QStringLiteral(" (not raised)")));
        }
    }
    return marks;
}

// The expected result of endMarks for a list of ids. It has no "(not raised)" note, so a mark at
// normal height fails the comparison as well.
QStringList marksFor(const Json &ids)
{
    QStringList marks;
    for (const Json &id : ids)
        marks.append(toQString(id.get<std::string>()) + QStringLiteral("→evidence:")
            + toQString(id.get<std::string>()));
    return marks;
}

// Clicks the mark `text` after the text of `view`, where a learner would.
bool clickMark(MarkdownView &view, const QString &text)
{
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isAnchor() || fragment.text() != text)
                continue;
            QTextCursor middle(view.document());
            // One character into the mark, between the "e" and the "3" of "e3". The cursor's
            // rectangle there lies inside the link, whereas at the fragment's start it would sit
            // on the border with the text before it.
            middle.setPosition(fragment.position() + 1);
            const QPoint at = view.cursorRect(middle).center();
            QTest::mousePress(view.viewport(), Qt::LeftButton, {}, at);
            QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, at);
            return true;
        }
    }
    return false;
}

using MakeDialog = std::function<QDialog *()>;

} // namespace

// Lets a function travel through a test table as a QVariant. The macro specialises a Qt template
// and therefore has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(MakeDialog)

class AnswerViewsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void welcomeCards_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("prompt");
        // The title is also the end of the card's object name, "entry-" plus the title, by which
        // the test finds it.
        QTest::newRow("explain") << "知识讲解"
                                 << "讲解"
                                 << "揉法与摩法有什么区别？";
        QTest::newRow("technique") << "手法学习"
                                   << "讲解"
                                   << "请分步骤讲解揉法的动作要领和注意事项。";
        QTest::newRow("card") << "学习卡"
                              << "学习卡"
                              << "帮我整理揉法的学习卡，方便记忆要领。";
        QTest::newRow("review") << "复习练习"
                                << "复习"
                                << "请出一道推拿手法技术要求的复习题。";
    }

    void welcomeCards()
    {
        QFETCH(QString, title);
        QFETCH(QString, mode);
        QFETCH(QString, prompt);
        WelcomeView view;
        view.resize(900, 700);
        view.show();
        QSignalSpy chosen(&view, &WelcomeView::entryChosen);
        auto *card = child<QPushButton>(view, QStringLiteral("entry-") + title);
        QVERIFY(card);
        QCOMPARE(card->width(), 300);
        QTest::mouseClick(card, Qt::LeftButton);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.at(0), (QVariantList { mode, prompt }));

        // A busy view ignores the click: the count stays at the 1 from before.
        view.setBusy(true);
        QTest::mouseClick(card, Qt::LeftButton);
        QCOMPARE(chosen.size(), 1);
    }

    // Takes one view through its two states in the order a learner sees them: first live text,
    // with the check and read buttons hidden, then the finished turn, which brings both out.
    void quickViewLiveThenFinished()
    {
        QuickView view;
        view.resize(900, 700);
        view.show();
        auto *label = child<QLabel>(view, QStringLiteral("quick-label"));
        auto *check = buttonWithText(view, QStringLiteral("用思考核对"));
        QVERIFY(label && check);

        QString text;
        for (int i = 0; i < 50; ++i) {
            text += QStringLiteral("揉法第%1句。").arg(i);
            // Takes the whole text so far, not just the new sentence, so an update may be skipped
            // as long as a later one follows.
            view.setLiveText(text);
        }
        QVERIFY(view.isLive());
        QCOMPARE(label->text(), QStringLiteral("快问 · 正在回答（尚未完成）"));
        QVERIFY(!check->isVisible());
        QVERIFY(!view.readButtonSlot()->isVisible());
        // Deltas are coalesced, but the last one always shows.
        QTRY_COMPARE(view.liveView()->markdown(), text);

        // Replaces the live text with the finished answer. The stars of the bold text are gone
        // from the plain text, which shows that it was read as Markdown.
        view.showTurn(QStringLiteral("揉法要点？"), QStringLiteral("**带动**皮下组织。"));
        QCOMPARE(label->text(), QStringLiteral("快问 · AI直接讲解"));
        QCOMPARE(view.answerView()->toPlainText(), QStringLiteral("带动皮下组织。"));
        QVERIFY(check->isVisible());
        QVERIFY(view.readButtonSlot()->isVisible());
        QSignalSpy checkRequested(&view, &QuickView::checkWithThoughtRequested);
        QTest::mouseClick(check, Qt::LeftButton);
        QCOMPARE(checkRequested.size(), 1);
        view.setBusy(true);
        QVERIFY(!check->isEnabled());
    }

    void evidenceDialog_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QVariant>("fragmentPage");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("book");
        QTest::addColumn<int>("page");
        QTest::newRow("no book pattern")
            << "推拿讲义摘录.docx" << QVariant(3) << "来源：推拿讲义摘录.docx（页码尚未映射）" << QString()
            << QString() << 0;
        // The file name gives the book and the page its excerpt starts on; the fragment's page
        // counts from 1 within the excerpt. Page 3 of book35_p101-140 is therefore 101 + 3 - 1 =
        // 103.
        QTest::newRow("page known") << "book35_p101-140.pdf" << QVariant(3) << "原PDF第103页起"
                                    << "查看原页"
                                    << "35" << 103;
        // The book is known but the place in it is not, so the dialog says so and the button opens
        // the book at page 1. Where the name holds no book at all, as in the row before these,
        // there is no button.
        QTest::newRow("page unknown")
            << "book36_p1-50.pdf" << QVariant() << "来源：book36_p1-50.pdf（页码尚未映射）"
            << "打开参考资料"
            << "36" << 1;
    }

    void evidenceDialog()
    {
        QFETCH(QString, document);
        QFETCH(QVariant, fragmentPage);
        QFETCH(QString, where);
        QFETCH(QString, button);
        QFETCH(QString, book);
        QFETCH(int, page);
        // An invalid QVariant stands for an unknown page and becomes a JSON null.
        const Evidence evidence = Evidence::fromJson(
            Json { { "id", "e7" }, { "text", "揉法要带动皮下组织。" }, { "document", toStd(document) },
                { "fragmentPage", fragmentPage.isValid() ? Json(fragmentPage.toInt()) : Json() } });
        EvidenceDialog dialog(evidence);
        dialog.show();
        QCOMPARE(dialog.windowTitle(), evidence.bookTitle() + QStringLiteral(" · e7"));
        QCOMPARE(child<QLabel>(dialog, QStringLiteral("evidence-where"))->text(), where);
        auto *open = dialog.findChild<QPushButton *>(QStringLiteral("evidence-open-book"));
        QCOMPARE(open != nullptr, !button.isEmpty());
        // The label that promises the original page may appear only where that page is known.
        QVERIFY(!buttonWithText(dialog, QStringLiteral("查看原页")) || button == QStringLiteral("查看原页"));
        if (!open)
            return;
        QCOMPARE(open->text(), button);
        QSignalSpy readBook(&dialog, &EvidenceDialog::readBookRequested);
        QTest::mouseClick(open, Qt::LeftButton);
        QCOMPARE(readBook.size(), 1);
        // Only a known page gets the excerpt to highlight: the first page of a book does not carry it.
        const QString passage = fragmentPage.isValid() ? QStringLiteral("揉法要带动皮下组织。") : QString();
        QCOMPARE(readBook.at(0), (QVariantList { book, page, passage }));
        // Asking for the book also closes the dialog, so it does not stay in front of the page it
        // leads to.
        QVERIFY(!dialog.isVisible());
    }

    // Tab goes through a dialog as it reads, round to its start; Esc closes it unanswered.
    void dialogsByKeyboard_data()
    {
        // The table holds functions instead of dialogs, so each row's dialog is created inside its
        // own test run and owned there.
        QTest::addColumn<MakeDialog>("make");
        QTest::addColumn<QStringList>("tabs");
        QTest::newRow("evidence") << MakeDialog([] {
            return new EvidenceDialog(
                Evidence::fromJson(Json { { "id", "e7" }, { "text", "揉法要带动皮下组织。" },
                    { "document", "book35_p101-140.pdf" }, { "fragmentPage", 3 } }));
        }) << QStringList { "返回讲解", "evidence-open-book", "evidence-text" };
        QTest::newRow("references") << MakeDialog([] { return new ReferencesDialog; })
                                    << QStringList { "reference-36", "关闭", "reference-35" };
    }

    void dialogsByKeyboard()
    {
        QFETCH(MakeDialog, make);
        QFETCH(QStringList, tabs);
        std::unique_ptr<QDialog> dialog(make());
        QSignalSpy rejected(dialog.get(), &QDialog::rejected);
        dialog->show();
        dialog->activateWindow();
        // Keyboard focus exists only in the active window, so the walk must not begin before the
        // window has it.
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        QCOMPARE(focusWalk(int(tabs.size())), tabs);
        // Sent to the widget that holds the focus, as a real key press would be. A text field or
        // button that swallowed Esc would leave the dialog open.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(rejected.size(), 1);
    }

    void quizFeedback_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("request");
        // An empty request means that no signal may be sent. An answer made only of spaces, tabs
        // and line breaks counts as empty.
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("blank") << " \n\t  " << QString();
        // The blanks around the answer are trimmed before it is put into the request, together
        // with the question it belongs to.
        QTest::newRow("answered") << "  小鱼际掌背侧\n"
                                  << "复习问题：滚法的着力部位是什么？\n我的回答：小鱼际掌背侧\n"
                                     "请根据教材指出理解正确和需要修正的地方。";
    }

    void quizFeedback()
    {
        QFETCH(QString, answer);
        QFETCH(QString, request);
        QuizCard card(QStringLiteral("滚法的着力部位是什么？"), QStringLiteral("小鱼际掌背侧。"), {});
        card.show();
        QSignalSpy feedback(&card, &QuizCard::feedbackRequested);
        card.answerField()->setPlainText(answer);
        QTest::mouseClick(buttonWithText(card, QStringLiteral("请老师帮我看看")), Qt::LeftButton);
        // The number of signals is checked before the first one is read, since at(0) on an empty
        // spy would be out of range.
        QCOMPARE(feedback.size(), request.isEmpty() ? 0 : 1);
        if (!request.isEmpty())
            QCOMPARE(feedback.at(0).at(0).toString(), request);
    }

    void quizReferenceAnswerAndBusy()
    {
        QuizCard card(QStringLiteral("滚法的着力部位是什么？"), QStringLiteral("小鱼际掌背侧。"), {});
        card.show();
        QCOMPARE(card.answerField()->objectName(), QStringLiteral("quiz-answer"));
        QCOMPARE(card.answerField()->placeholderText(), QStringLiteral("用自己的话说一说…"));
        auto *reference = child<QLabel>(card, QStringLiteral("quiz-reference"));
        auto *toggle = child<QPushButton>(card, QStringLiteral("quiz-toggle"));
        QVERIFY(!reference->isVisible());
        QSignalSpy toggled(&card, &QuizCard::referenceToggled);
        // Being busy blocks only the request to the teacher. The reference answer needs no service
        // and can still be opened and closed.
        card.setBusy(true);
        QVERIFY(!buttonWithText(card, QStringLiteral("请老师帮我看看"))->isEnabled());
        QTest::mouseClick(toggle, Qt::LeftButton); // always enabled
        QVERIFY(reference->isVisible());
        QCOMPARE(toggle->text(), QStringLiteral("收起参考答案"));
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(toggle->text(), QStringLiteral("查看参考答案"));
        QCOMPARE(toggled.size(), 2);
        // The argument is the new state: true once the reference is shown, false once it is hidden
        // again.
        QCOMPARE(toggled.at(0).at(0).toBool(), true);
        QCOMPARE(toggled.at(1).at(0).toBool(), false);
    }

    // Splits the kinds in two: four that present the material itself, and two, analogy and
    // mnemonic, that are teaching aids and must be recognisable as not taken from the source.
    void sectionKinds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("teachingAid");
        for (const char *kind : { "fact", "comparison", "steps", "feedback" })
            QTest::newRow(kind) << QString::fromLatin1(kind) << false;
        for (const char *kind : { "analogy", "mnemonic" })
            QTest::newRow(kind) << QString::fromLatin1(kind) << true;
    }

    void sectionKinds()
    {
        QFETCH(QString, kind);
        QFETCH(bool, teachingAid);
        // The second argument is the section's position, which becomes part of the object name: 2
        // gives "section-2".
        SectionCard card(section(kind), 2);
        card.resize(600, card.sizeHint().height());
        card.show();
        QCOMPARE(card.objectName(), QStringLiteral("section-2"));
        QCOMPARE(card.property("kind").toString(), kind);
        const QImage picture = card.grab().toImage();
        const QColor expected = teachingAid ? QColor(0xFFE8F2EC) : QColor(Qt::white);
        // Samples a point 8 pixels from the left edge, halfway down, where the background is
        // expected rather than text. Teaching aids have a pale green one, other sections a white
        // one.
        QCOMPARE(picture.pixelColor(8, picture.height() / 2), expected);
        auto *tag = card.findChild<QLabel *>(QStringLiteral("aid-tag"));
        QCOMPARE(tag != nullptr, teachingAid);
        if (tag)
            QCOMPARE(tag->text(), QStringLiteral("教学助记 · 非原文"));
        auto *body = child<MarkdownView>(card, QStringLiteral("section-body"));
        QCOMPARE(endMarks(*body->document()), marksFor(section(kind).at("evidence_ids")));
        // The marks belong to the same document as the body, so they appear in its plain text as
        // well, set off by spaces.
        QVERIFY(body->toPlainText().startsWith(QStringLiteral("揉法要带动皮下组织。 e1 e2")));
    }

    void evidenceLines_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QVariant>("fragmentPage");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        // Two spaces follow the id. The page is again counted from the file name: 101 + 3 - 1 =
        // 103. With no page the book stands alone, and with no book the document's own name takes
        // its place.
        QTest::newRow("page known") << "book35_p101-140.pdf" << QVariant(3) << "揉法要带动皮下组织。"
                                    << "e7  《推拿学》第 103 页 — 揉法要带动皮下组织。";
        QTest::newRow("page unknown") << "book36_p1-40.pdf" << QVariant() << "滚法以小鱼际着力。"
                                      << "e7  《推拿手法学》 — 滚法以小鱼际着力。";
        QTest::newRow("no book") << "讲义.pdf" << QVariant(2) << "按法。"
                                 << "e7  来源文档：讲义.pdf — 按法。";
        // Blank lines before the text and spaces at its start are dropped. The ellipsis says that
        // more follows, here the second line.
        QTest::newRow("first of several lines")
            << "book35_p101-140.pdf" << QVariant(1) << "\n  第一行\n第二行"
            << "e7  《推拿学》第 101 页 — 第一行…";
        // The excerpt holds at most 30 UTF-16 units, and this rare character takes two. After the
        // first character, 14 of them make 1 + 28 = 29 units; the next would end at 31, and
        // cutting at 30 would leave half a character. The line therefore stops at 29.
        QTest::newRow("a long line cut whole characters")
            << "book35_p101-140.pdf" << QVariant(1)
            << QStringLiteral("揉") + QStringLiteral("𠀀").repeated(20)
            << QStringLiteral("e7  《推拿学》第 101 页 — 揉") + QStringLiteral("𠀀").repeated(14)
                + QStringLiteral("…");
    }

    void evidenceLines()
    {
        QFETCH(QString, document);
        QFETCH(QVariant, fragmentPage);
        QFETCH(QString, text);
        QFETCH(QString, line);
        const Json page = fragmentPage.isValid() ? Json(fragmentPage.toInt()) : Json(nullptr);
        const Evidence evidence = Evidence::fromJson(Json { { "id", "e7" }, { "text", toStd(text) },
            { "document", toStd(document) }, { "fragmentPage", page } });
        QCOMPARE(evidenceLine(evidence), line);
    }

    // Covers four ways to write a picture: a target with brackets in it, an HTML tag in capitals,
    // one in a table cell, and one whose address is defined elsewhere. Each must leave one note,
    // hence the count of 4.
    void markdownPicturesReplaced()
    {
        MarkdownView view(16, Pictures::pageNote);
        view.showMarkdown(
            QStringLiteral("前文\n\n![示意图](figure_(1).png)\n\n中间 <IMG src=\"x.png\"> 后文\n\n"
                           "| 手法 | 图 |\n|---|---|\n| 揉法<br>按法 | ![](t.png) |\n\n"
                           "见![图一]\n\n[图一]: a.png\n\n结尾"));
        const QString text = view.toPlainText();
        QCOMPARE(text.count(pictureNote), 4);
        QCOMPARE(imageFragments(*view.document()), 0);
        // Nothing around the pictures is lost, not even after an unclosed "<br>".
        for (const char *kept : { "前文", "后文", "按法", "结尾" })
            QVERIFY2(text.contains(QString::fromUtf8(kept)), kept);
        QVERIFY(!text.contains(QStringLiteral(".png")));
    }

    // A quick answer cites no textbook page: its pictures show what they describe,
    // and none is loaded, the live text as the finished one.
    void quickAnswerPicturesDescribed()
    {
        const QString answer
            = QStringLiteral("前文 ![揉法示意](https://example.com/a.png) 中间 "
                             "<img alt=\"按法\" src=\"file:///etc/passwd\"> <img src=b.png>\n\n"
                             "| 手法 | 图 |\n|---|---|\n| 揉法<br>按法 | ![摩法](t.png) |\n\n见![图一]\n\n"
                             "[图一]: c.png\n\n"
                             // A description that spells a picture shows as it reads.
                             "<img alt='<img src=d' src=e>> <img alt=\"!&#91;f&#93;(g)\">\n\n结尾");
        MarkdownView finished(16, Pictures::description);
        finished.showMarkdown(answer);
        LiveMarkdownView live(16);
        live.showMarkdown(answer);
        // The live view is a container; its text sits in a MarkdownView inside it, which is
        // checked like the finished one.
        const MarkdownView *open = live.findChild<MarkdownView *>();
        // The cast gives both entries the same pointer type, without which the braced list would
        // not compile.
        for (const MarkdownView *view : { static_cast<const MarkdownView *>(&finished), open }) {
            const QString text = view->toPlainText();
            QCOMPARE(imageFragments(*view->document()), 0);
            // The alt text "<img src=d" plus the ">" left over after its tag reads "<img src=d>".
            // It must stay text, as must the one spelled with character codes: a description put
            // in place of a picture may not be read as markup again.
            for (const char *shown : { "前文 揉法示意 中间 按法", "按法", "摩法", "见图一", "<img src=d>",
                     "!&#91;f&#93;(g)", "结尾" })
                QVERIFY2(text.contains(QString::fromUtf8(shown)), qPrintable(text));
            QVERIFY(!text.contains(pictureNote));
            QVERIFY(!text.contains(QStringLiteral(".png")));
        }
    }

    // Code shows pictures and HTML as written; the text around it is prepared as usual.
    void markdownCodeKeptAsWritten_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("shown");
        // The rows fall into two groups: in the first, the picture or tag stands inside code and
        // has to survive unchanged; in the later ones, backticks are near but form no code around
        // it, so it is replaced.
        QTest::newRow("code span") << QStringLiteral("写作 `![图](a.png)` 即可")
                                   << QStringLiteral("写作 ![图](a.png) 即可");
        QTest::newRow("HTML in a code span") << QStringLiteral("用 `<br>` 或 `<img src=\"a.png\">`")
                                             << QStringLiteral("用 <br> 或 <img src=\"a.png\">");
        // A code span ends only at a run of as many backticks as opened it, so the single one
        // inside is part of the code.
        QTest::newRow("longer backtick run around a backtick")
            << QStringLiteral("``a ` ![x](y.png)``") << QStringLiteral("a ` ![x](y.png)");
        QTest::newRow("backtick fence") << QStringLiteral("```html\n<br>\n![a](b.png)\n```\n\n后文")
                                        << QStringLiteral("<br>\n![a](b.png)\n后文");
        QTest::newRow("tilde fence in a list item")
            << QStringLiteral("- 例：\n\n  ~~~\n  ![a](b.png)\n  ~~~\n")
            << QStringLiteral("例：\n![a](b.png)");
        QTest::newRow("fence in a quote") << QStringLiteral("> ```\n> <br>\n> ```") << QStringLiteral("<br>");
        // A fence without an end takes in the rest of the text, including what comes after a blank
        // line.
        QTest::newRow("unclosed fence runs to the end")
            << QStringLiteral("```\n![a](b.png)\n\n<br>") << QStringLiteral("![a](b.png)\n\n<br>");
        QTest::newRow("picture and break beside a code span")
            << QStringLiteral("`码` ![a](b.png) 前<br>后") << QStringLiteral("码 %1 前\n后").arg(pictureNote);
        // Nothing closes the backtick, so it is an ordinary character and the picture after it is
        // replaced.
        QTest::newRow("lone backtick is text")
            << QStringLiteral("a ` b ![x](y.png)") << QStringLiteral("a ` b %1").arg(pictureNote);
        QTest::newRow("escaped backticks are text")
            << QStringLiteral("\\`![x](y.png)\\`") << QStringLiteral("`%1`").arg(pictureNote);
        // A span cannot reach over a blank line. Both backticks are text, and the picture between
        // them is not protected.
        QTest::newRow("no code span across paragraphs")
            << QStringLiteral("` a\n\n![x](y.png) `") << QStringLiteral("` a\n%1 `").arg(pictureNote);
    }

    void markdownCodeKeptAsWritten()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, shown);
        MarkdownView view(16, Pictures::pageNote);
        view.showMarkdown(markdown);
        QCOMPARE(view.toPlainText(), shown);
    }

    // Lines are 1.8 times the font size apart, list items read as one paragraph, and
    // the text has no margin of its own above or below.
    void markdownLineSpacing_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<int>("lines");
        QTest::newRow("one line") << QStringLiteral("揉法") << 1;
        QTest::newRow("tight list") << QStringLiteral("1. 选定\n2. 揉动\n3. 节律") << 3;
        QTest::newRow("loose list") << QStringLiteral("- 选定\n\n- 揉动\n\n- 节律") << 3;
    }

    void markdownLineSpacing()
    {
        QFETCH(QString, markdown);
        QFETCH(int, lines);
        MarkdownView view(16, Pictures::description);
        view.showMarkdown(markdown);
        // Wide enough that none of the samples wraps, so the number of lines is the one in the
        // table.
        view.document()->setTextWidth(600);
        // Uses the pixel size of the font that was really found, which can differ from the one
        // requested.
        const qreal line = MarkdownView::lineHeight * QFontInfo(view.font()).pixelSize();
        // Allows 2 pixels per line for rounding. A margin above or below, or a gap between the
        // items of the loose list, would add far more than that.
        QVERIFY2(qAbs(view.document()->size().height() - lines * line) <= lines * 2,
            qPrintable(QStringLiteral("%1 px for %2 lines of %3 px")
                           .arg(view.document()->size().height())
                           .arg(lines)
                           .arg(line)));
    }

    // Where streaming text may be cut into pieces that never change: the text after
    // the cut, or "" for no cut.
    void settledEnd_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("after");
        // The cut falls after the blank line, at offset 4, where the second paragraph starts. In a
        // longer text the last possible cut counts, as the next row shows.
        QTest::newRow("paragraphs") << QStringLiteral("段一\n\n段二\n") << QStringLiteral("段二\n");
        QTest::newRow("the last break")
            << QStringLiteral("段一\n\n段二\n\n## 段三\n") << QStringLiteral("## 段三\n");
        // Without its line break the last line can still grow into something else, so it does not
        // yet settle what stands before it.
        QTest::newRow("line still arriving") << QStringLiteral("段一\n\n段二") << QString();
        QTest::newRow("CRLF") << QStringLiteral("段一\r\n\r\n段二\r\n") << QStringLiteral("段二\r\n");
        // Another item after a blank line still belongs to the same list and even changes how the
        // earlier items are spaced, so the list cannot be cut. The unindented paragraph three rows
        // further on ends it.
        QTest::newRow("loose list") << QStringLiteral("- 一\n\n- 二\n") << QString();
        QTest::newRow("loose numbered list") << QStringLiteral("1. 一\n\n2. 二\n") << QString();
        QTest::newRow("list item goes on") << QStringLiteral("- 一\n\n  续\n") << QString();
        QTest::newRow("after a list") << QStringLiteral("- 一\n- 二\n\n段\n") << QStringLiteral("段\n");
        // Blank lines within a fence do not separate blocks. Only the one after the closing fence
        // allows a cut.
        QTest::newRow("inside a fence")
            << QStringLiteral("```\n码\n\n码\n```\n\n段\n") << QStringLiteral("段\n");
        QTest::newRow("fence still open") << QStringLiteral("~~~\n\n段\n") << QString();
        // A definition gives a meaning to "[一]" above it, so the text that uses the name must stay
        // in the same piece as the definition.
        QTest::newRow("a definition") << QStringLiteral("见[一]\n\n段\n\n[一]: a.html\n") << QString();
        QTest::newRow("an HTML block") << QStringLiteral("<pre>\n\n段\n") << QString();
        QTest::newRow("a processing instruction") << QStringLiteral("<?x\n\n段\n\n?>\n") << QString();
        QTest::newRow("a definition in a quote")
            << QStringLiteral("见[一]\n\n段\n\n> [一]: a.html\n") << QString();
        QTest::newRow("before a thematic break")
            << QStringLiteral("段一\n\n---\n\n段二\n") << QStringLiteral("段二\n");
        QTest::newRow("before an HTML line") << QStringLiteral("段一\n\n<div>\n") << QString();
        QTest::newRow("a fence in a list item")
            << QStringLiteral("1. 步骤\n   ```\n   码\n\n段\n   ```\n\n段二\n") << QString();
        // The opening line of a backtick fence may not contain another backtick. This line is
        // therefore a plain paragraph, and the blank line after it allows a cut.
        QTest::newRow("backticks in a fence's info")
            << QStringLiteral("``` a`b\n\n段\n") << QStringLiteral("段\n");
    }

    void settledEnd()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, after);
        // The leading colons reach the function under test, which the test method of the same name
        // would otherwise hide. The 0 is the position from which it reads.
        const qsizetype cut = ::settledEnd(markdown, 0);
        // A cut at 0 means none was found; mid(0) is then the whole text, which is what the empty
        // expectation is turned into.
        QCOMPARE(markdown.mid(cut), after.isEmpty() ? markdown : after);
    }

    // Streamed in deltas of any size, cut anywhere, the live view's document ends as
    // the whole text read once: the settled parts, the open end and the space between.
    void liveMarkdownEqualsReadOnce_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("step");
        QString sections;
        for (int part = 1; part <= 12; ++part) {
            // Twelve parts that repeat every kind of block make the text long enough to be settled
            // many times, and they put each kind next to others, where a wrong gap would show.
            sections += QStringLiteral(
                "## 第%1部分\n\n揉法要**吸定**，带动皮下组织，频率每分钟一百二十到一百六十次。\n\n"
                "1. 沉肩\n2. 垂肘\n\n- 轻\n\n- 缓\n\n> 口诀：吸定不移\n\n---\n\n")
                            .arg(part);
        }
        // The fences contain what looks like a heading, a shorter fence and blank lines, and one
        // is closed by a longer run than opened it. Each could mislead a cut.
        const QString fences
            = QStringLiteral("```cpp\nint a;\n\n## 不是标题\n```\n\n段\n\n~~~\n码\n\n~~~~\n\n"
                             "````\n```\n内\n````\n\n尾");
        // Tables follow a paragraph, another table and a list, as the space around a table has to
        // come out the same when a cut falls beside it.
        const QString tables
            = QStringLiteral("| 手法 | 要点 |\n|---|---|\n| 揉 | 吸定 |\n| 摩 | 轻缓 |\n\n段落\n\n"
                             "| 一 |\n|:-:|\n| 1 |\n\n| 二 | 三 |\n|---|--:|\n| 2<br>行 | ![图](a.png) |\n\n"
                             "1. 列表\n\n| 尾 |\n|---|\n| 表 |\n");
        const QString mixed = QStringLiteral("# 总述\n\n前文<br>续行 ![示意](b.png)\n\n### 小结\r\n\r\n"
                                             "* 一\n* 二\n\n    缩进码\n\n结尾 `码` 与 **重点**");
        // The step is the number of UTF-16 units per delta. With 1, the text also stops between
        // the two characters of a CRLF and within runs of stars or backticks; larger steps land
        // elsewhere and may bring several blocks at once.
        for (const int step : { 1, 3, 10, 37 }) {
            QTest::addRow("headings, lists and quotes by %d", step) << sections << step;
            QTest::addRow("code fences by %d", step) << fences << step;
            QTest::addRow("tables by %d", step) << tables << step;
            QTest::addRow("mixed blocks by %d", step) << mixed << step;
        }
        // A definition can change text above it: what was settled is read again.
        QTest::newRow("a definition read late")
            << QStringLiteral("见[一]。\n\n段一\n\n段二\n\n[一]: https://example.com\n\n后文") << 2;
    }

    void liveMarkdownEqualsReadOnce()
    {
        QFETCH(QString, answer);
        QFETCH(int, step);
        LiveMarkdownView live(16);
        live.resize(700, 100);
        // Shows ever longer beginnings of the answer. left() returns the whole text once end
        // passes its length, so the last round shows all of it: 25 characters by 10 are shown as
        // 10, 20 and 25.
        for (qsizetype end = step;; end += step) {
            live.showMarkdown(answer.left(end));
            if (end >= answer.size())
                break;
        }
        MarkdownView once(16, Pictures::description);
        once.resize(700, 100);
        once.showMarkdown(answer);
        // The HTML carries formats and block spacing as well as words, so a lost margin between
        // two pieces fails here. The height is compared too, because the live view must be as tall
        // as its text.
        QCOMPARE(live.view()->document()->toHtml(), once.document()->toHtml());
        QCOMPARE(live.view()->height(), once.height());

        // A text that does not continue the last one starts afresh; no settled piece of the old
        // answer may remain.
        live.showMarkdown(QStringLiteral("新的回答"));
        QCOMPARE(live.view()->toPlainText(), QStringLiteral("新的回答"));
    }

    // Deltas come faster than frames: the first shows at once, the rest together
    // soon after, the last one included even when nothing follows it.
    void liveMarkdownPaced()
    {
        LiveMarkdownView live(16);
        live.resize(700, 100);
        live.show();
        QString text;
        for (int i = 0; i < 100; ++i) {
            text += QStringLiteral("揉法第%1句。").arg(i);
            live.streamMarkdown(text);
        }
        // No event has been processed since the loop began, so only the first delta has been shown
        // and 99 are held back.
        QCOMPARE(live.markdown(), QStringLiteral("揉法第0句。"));
        QTRY_COMPARE(live.markdown(), text);
        text += QStringLiteral("\n\n末句");
        live.streamMarkdown(text);
        // The pace still holds after a pause in the text: a delta that comes right after a repaint
        // waits for its turn and then shows without another call.
        QVERIFY(live.markdown() != text);
        QTRY_COMPARE(live.markdown(), text);
        QVERIFY(live.view()->toPlainText().endsWith(QStringLiteral("\n末句")));
    }

    void markdownLinksNotOpened()
    {
        UrlCatcher catcher;
        // Catches the address where the desktop would open it, so that a wrong step here starts no
        // browser.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        MarkdownView view(16, Pictures::description);
        view.resize(500, 100);
        view.show();
        view.showMarkdown(QStringLiteral("请看[教材原文](https://example.com/book)。"));
        QSignalSpy clicked(&view, &QTextBrowser::anchorClicked);
        const QTextCursor link = view.document()->find(QStringLiteral("教材原文"));
        QVERIFY(!link.isNull());
        QTextCursor middle(view.document());
        // Two characters into the four of the link text, so the click falls in the middle of the
        // link.
        middle.setPosition(link.selectionStart() + 2);
        const QPoint at = view.cursorRect(middle).center();
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked.at(0).at(0).toUrl(), QUrl(QStringLiteral("https://example.com/book")));
        QVERIFY(catcher.opened.isEmpty());
        // An empty source shows that the view did not go to the address itself either; doing so
        // would have replaced the answer.
        QVERIFY(view.source().isEmpty());
        QCOMPARE(view.toPlainText(), QStringLiteral("请看教材原文。"));
        // The handler applies to the whole process and would otherwise stay in place for the tests
        // that follow.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }

    // Each section and the quiz mark the ids they cite, named as the evidence list's
    // entries; a mark and the list open the same evidence at the same page.
    void lessonCitesEvidenceWhereUsed()
    {
        // The lesson pointer belongs to the turn, so the turn is kept in a local for as long as
        // the lesson is used.
        const StudyTurn turn = sampleHistory::lessonTurn(1, 0);
        const Lesson &lesson = *turn.asLesson();
        LessonView view;
        view.resize(1000, 800);
        view.show();
        view.showTurn(turn);
        QCOMPARE(child<QLabel>(view, QStringLiteral("lesson-title"))->text(), lesson.title());
        QCOMPARE(child<QLabel>(view, QStringLiteral("thought-label"))->text(),
            QStringLiteral("思考 · 教材核对讲解"));
        QCOMPARE(view.findChildren<SectionCard *>().size(), 4);
        QVERIFY(view.quizAnswerField());

        auto *evidence = child<QWidget>(view, QStringLiteral("all-evidence"));
        QStringList rows;
        for (int index = 0; index < int(lesson.evidence().size()); ++index) {
            auto *entry = child<QPushButton>(*evidence, QStringLiteral("evidence-%1").arg(index));
            rows.append(child<QLabel>(*entry, QStringLiteral("evidence-line"))->text());
        }
        // Evidence is numbered from e1, so e3 stands at index 2. Its text is longer than 30
        // characters, and its line is cut there and ends in an ellipsis.
        const Evidence &e3 = lesson.evidence().at(2);
        QCOMPARE(rows.at(2),
            QStringLiteral("e3  《推拿学》第 %1 页 — ").arg(*e3.originalPage()) + e3.text.toString().left(30)
                + QStringLiteral("…"));
        // Kept as a value of its own, so the references taken in the loop stay valid.
        const Json sections = lesson.sections();
        for (int index = 0; index < 4; ++index) {
            const Json &section = sections.at(std::size_t(index));
            auto *card = child<SectionCard>(view, QStringLiteral("section-%1").arg(index));
            const QStringList marks
                = endMarks(*child<MarkdownView>(*card, QStringLiteral("section-body"))->document());
            QCOMPARE(marks, marksFor(section.at("evidence_ids")));
            for (const Json &id : section.at("evidence_ids")) // each named as its entry is
                QCOMPARE(rows.filter(QRegularExpression(
                                         QStringLiteral("^%1  《").arg(toQString(id.get<std::string>()))))
                             .size(),
                    1);
        }
        auto *quizQuestion = child<QLabel>(view, QStringLiteral("quiz-question"));
        // The question is a label, not a Markdown view, so its mark is a link in the label's rich
        // text.
        QCOMPARE(quizQuestion->text().count(QStringLiteral("href=\"evidence:")), 1);
        QVERIFY(quizQuestion->text().contains(QStringLiteral("href=\"evidence:e2\"")));

        QSignalSpy readBook(&view, &LessonView::readBookRequested);
        // Presses the button in the evidence dialog now open and then waits until the dialog is
        // gone. Without that wait the next search could find the old dialog instead of the new
        // one.
        const auto openBook = [&](const QString &title) {
            auto *dialog = view.findChild<EvidenceDialog *>();
            QVERIFY(dialog && dialog->isVisible());
            QCOMPARE(dialog->windowTitle(), title);
            QTest::mouseClick(
                child<QPushButton>(*dialog, QStringLiteral("evidence-open-book")), Qt::LeftButton);
            QTRY_VERIFY(!view.findChild<EvidenceDialog *>());
        };
        auto *firstCard = child<SectionCard>(view, QStringLiteral("section-0"));
        QVERIFY(clickMark(
            *child<MarkdownView>(*firstCard, QStringLiteral("section-body")), QStringLiteral("e3")));
        openBook(QStringLiteral("推拿学 · e3"));
        QCOMPARE(readBook.size(), 1);
        // Book, page and passage, the same three values the list entry must send below.
        QCOMPARE(readBook.at(0),
            (QVariantList { QStringLiteral("35"), int(*e3.originalPage()), e3.text.toString() }));

        auto *firstEntry = child<QPushButton>(*evidence, QStringLiteral("evidence-2"));
        // The list starts folded; its toggle has to be pressed before an entry can be seen.
        QVERIFY(!firstEntry->isVisible());
        child<QPushButton>(*evidence, QStringLiteral("all-evidence-toggle"))->click();
        QVERIFY(firstEntry->isVisible());
        firstEntry->click(); // below the visible part of the view, out of reach of a mouse click
        openBook(QStringLiteral("推拿学 · e3"));
        QCOMPARE(readBook.size(), 2);
        QCOMPARE(readBook.at(1), readBook.at(0));

        // Sends the label's own signal, as the place of a link within a QLabel cannot be asked
        // for. What is tested is the way from the link to the dialog and the book.
        Q_EMIT quizQuestion->linkActivated(QStringLiteral("evidence:e2"));
        openBook(QStringLiteral("推拿学 · e2"));
        QCOMPARE(readBook.size(), 3);
        QCOMPARE(readBook.at(2).at(1).toInt(), int(*lesson.evidence().at(1).originalPage()));
    }

    void sidebarNewestFirst()
    {
        HistorySidebar sidebar;
        sidebar.resize(HistorySidebar::sidebarWidth, 600);
        sidebar.show();
        auto *empty = child<QLabel>(sidebar, QStringLiteral("history-empty"));
        QVERIFY(empty->isVisible());
        QCOMPARE(empty->text(), QStringLiteral("完成一次讲解后，\n在这里继续复习。"));

        const std::vector<StudyTurn> turns = sampleHistory::history(1, 5, true); // the last is quick
        sidebar.setTurns(turns);
        QVERIFY(!empty->isVisible());
        const HistoryModel &model = *sidebar.model();
        QCOMPARE(model.rowCount(), 5);
        // Rows run from the newest turn to the oldest, so with 5 turns row r shows turn 4 - r: row
        // 0 is the quick answer, row 4 the first lesson.
        QCOMPARE(model.index(0).data().toString(), turns[4].asQuick()->title);
        QCOMPARE(model.index(0).data(HistoryModel::SubtitleRole).toString(), QStringLiteral("快问 · 讲解"));
        QCOMPARE(model.index(4).data().toString(), turns[0].asLesson()->title());
        QCOMPARE(model.index(4).data(HistoryModel::SubtitleRole).toString(), QStringLiteral("思考 · 讲解"));

        QSignalSpy selected(&sidebar, &HistorySidebar::turnSelected);
        QListView &list = *sidebar.list();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(model.index(1)).center());
        QCOMPARE(selected.size(), 1);
        // The signal carries the turn's index, not the row: row 1 is turn 3. setSelectedTurn takes
        // the same kind of number.
        QCOMPARE(selected.at(0).at(0).toInt(), 3);
        sidebar.setSelectedTurn(3);
        QVERIFY(model.index(1).data(HistoryModel::SelectedRole).toBool());

        sidebar.setBusy(true);
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(model.index(2)).center());
        QCOMPARE(selected.size(), 1);
    }

    // Whatever the title's length, the row has room for all of it and the whole subtitle:
    // drawn at its size hint, an entry looks as it does with room to spare.
    void sidebarEntryHoldsItsText_data()
    {
        QTest::addColumn<QString>("title");
        // The lengths cover a title on one line, one that wraps and one that has to be cut. The
        // last row needs fallback fonts, whose glyphs can be taller than those of the list's font.
        QTest::newRow("one line") << QStringLiteral("揉法");
        QTest::newRow("two lines") << QStringLiteral("揉法和摩法有什么区别，各自适合哪些部位和病症？");
        QTest::newRow("longer, elided") << QStringLiteral("揉法和摩法有什么区别？").repeated(6);
        QTest::newRow("emoji and rare characters")
            << QStringLiteral("😀 𠀀𪚥 是什么字？揉法和摩法有什么区别呢");
    }

    void sidebarEntryHoldsItsText()
    {
        QFETCH(QString, title);
        auto answer = std::make_shared<QuickAnswer>();
        answer->text = QStringLiteral("要点");
        StudyTurn turn;
        turn.question = title; // an untitled quick answer is named by its question
        turn.mode = QStringLiteral("讲解");
        turn.lesson = answer;
        HistorySidebar sidebar;
        sidebar.show();
        sidebar.setTurns({ turn });
        const QListView &list = *sidebar.list();
        const QModelIndex index = sidebar.model()->index(0);

        QStyleOptionViewItem option;
        // Builds by hand the option the list would pass to its delegate, so that sizeHint and
        // paint can be called outside the view. Font and width must be the list's own, as they
        // decide where the title wraps.
        option.initFrom(list.viewport());
        option.font = list.font();
        option.rect = QRect(0, 0, list.viewport()->width(), 0);
        const QSize hint = list.itemDelegate()->sizeHint(option, index);
        QCOMPARE(list.visualRect(index).height(), hint.height());
        const auto draw = [&](int height) {
            // The image starts transparent, so what the comparison sees is only what the delegate
            // painted.
            QImage image(hint.width(), height, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            option.rect = QRect(0, 0, hint.width(), height);
            list.itemDelegate()->paint(&painter, option, index);
            return image;
        };
        const QImage fitted = draw(hint.height());
        // Draws the entry again with 40 pixels to spare and compares the upper part. If the hint
        // were too small, text cut off or moved in the fitted picture would differ there.
        QCOMPARE(fitted, draw(hint.height() + 40).copy(0, 0, hint.width(), hint.height()));
    }

    void sidebarLongHistoryAppendsIncrementally()
    {
        HistorySidebar sidebar;
        sidebar.show();
        sidebar.setTurns(sampleHistory::history(2, 5000));
        sidebar.setSelectedTurn(4999);
        HistoryModel &model = *sidebar.model();
        QCOMPARE(model.rowCount(), 5000);
        // The spies start after the first fill, so they count only what the one appended turn
        // causes.
        QSignalSpy reset(&model, &HistoryModel::modelReset);
        QSignalSpy inserted(&model, &HistoryModel::rowsInserted);
        sidebar.appendTurn(sampleHistory::quickTurn(2, 5000));
        QCOMPARE(model.rowCount(), 5001);
        // A reset would make the list rebuild all 5001 rows and could lose its scroll position;
        // one inserted row avoids that.
        QCOMPARE(reset.size(), 0);
        QCOMPARE(inserted.size(), 1);
        // Arguments 1 and 2 of rowsInserted are the first and last new row. Both are 0, as the
        // newest turn goes on top.
        QCOMPARE(inserted.at(0).at(1).toInt(), 0);
        QCOMPARE(inserted.at(0).at(2).toInt(), 0);
        QCOMPARE(model.index(0).data(HistoryModel::TurnIndexRole).toInt(), 5000);
        // The selection stays on its turn, now one row further down.
        QVERIFY(model.index(1).data(HistoryModel::SelectedRole).toBool());
    }

    void massageIconRoundAndHighlighted()
    {
        MassageIcon icon;
        QCOMPARE(icon.accessibleName(), QStringLiteral("双手按肩按摩"));
        // The same picture with and without the highlight, drawn without showing the widget.
        const QImage plain = MassageIcon::render(QSize(96, 96), false);
        const QImage light = MassageIcon::render(QSize(96, 96), true);
        for (const QImage *picture : { &plain, &light }) {
            QCOMPARE(qAlpha(picture->pixel(0, 0)), 0); // outside the circle
            QCOMPARE(qAlpha(picture->pixel(95, 95)), 0);
            // The middle is fully opaque and the two corners fully clear, which together show the
            // round cut.
            QCOMPARE(qAlpha(picture->pixel(48, 48)), 255);
        }
        // White at 10 % over every opaque pixel.
        for (const QPoint point : { QPoint(48, 48), QPoint(48, 90), QPoint(20, 40) }) {
            const QColor before = plain.pixelColor(point);
            const QColor after = light.pixelColor(point);
            // A tenth of the way to white: a red of 55 becomes 55 + 200 / 10 = 75. Two levels
            // either way are allowed for rounding in the blend.
            QVERIFY(qAbs(after.red() - (before.red() + (255 - before.red()) / 10)) <= 2);
            QVERIFY(qAbs(after.green() - (before.green() + (255 - before.green()) / 10)) <= 2);
        }
    }
};

QTEST_MAIN(AnswerViewsTest)
#include "test_answer_views.moc"
