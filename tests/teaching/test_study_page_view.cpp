/*
 * Drives the study page's widgets as a learner would, by click, key and resize, and checks what
 * they show, what the page holds and what reaches the teaching service. Each test function builds
 * its own view, so no state passes from one to the next. The teaching service is a fake that
 * records requests; an answer comes only when the test calls onDelta or succeed, which lets a test
 * look at the page while it is busy. Results due at once are checked with QVERIFY or QCOMPARE, and
 * the QTRY forms run the event loop for those that come later.
 */
#include "app/net/cloud_client.h"
#include "app/teaching/study_page/composer.h"
#include "app/teaching/study_page/controller_voice.h"
#include "app/teaching/study_page/header_bar.h"
#include "app/teaching/study_page/history_model.h"
#include "app/teaching/study_page/history_sidebar.h"
#include "app/teaching/study_page/lesson_view.h"
#include "app/teaching/study_page/quick_view.h"
#include "app/ui/live_markdown_view.h"
#include "app/ui/markdown_view.h"
#include "app/ui/theme.h"
#include "app/voice/cloud_voice_api.h"
#include "app/voice/voice_service.h"
#include "tests/support/accessible_names.h"
#include "tests/support/app_like_study_view.h"
#include "tests/support/fake_teaching_service.h"
#include "tests/support/fake_voice_hardware.h"
#include "tests/support/focus_walk.h"
#include "tests/support/sample_history.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/study_view_fixture.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

namespace {

using ViewFixture = StudyViewFixture;

// A shown study page with a real voice controller over the fake adapter; the speech
// service prepares one part and answers it with a short WAV.
struct VoiceViewFixture {
    // Builds from the network up: the server gets its answers first, then the controller, the page
    // and the view. The view is shown at the end because a child widget reports isVisible() as
    // true only inside a shown window.
    VoiceViewFixture()
    {
        // Only the path's ending chooses the answer: a target ending in "/prepare" is told there
        // is one part, and any other request gets the audio. That one part is why the status later
        // reads 1/1.
        speech.setHandler([](const RecordedRequest &request) {
            if (request.target.endsWith("/prepare"))
                return ScriptedAnswer::body(200, "{\"parts\":1,\"sourceId\":\"s\"}");
            return ScriptedAnswer::body(200, "{\"audio\":\"UklGRg==\"}");
        });
        StudyPageInputs inputs;
        inputs.userId = QStringLiteral("learner-1");
        inputs.store = std::make_shared<LocalStore>(dir.path());
        // One finished turn gives readCurrent() an answer to read without the test asking a
        // question first.
        inputs.history = { sampleHistory::quickTurn(1, 0) };
        inputs.service = std::make_unique<FakeTeachingService>(std::make_shared<FakeTeaching>());
        auto controller = std::make_unique<VoiceController>(
            std::make_unique<CloudVoiceApi>(cloud), std::make_unique<FakeVoiceHardware>(hardware));
        // The plain pointer is taken before the controller is moved into the page's inputs. It
        // owns nothing and is good only while the view lives.
        voice = controller.get();
        inputs.voice = std::make_unique<ControllerVoice>(std::move(controller));
        view = std::make_unique<StudyPageView>(std::make_unique<StudyPage>(std::move(inputs), state));
        view->resize(1280, 850);
        view->show();
    }

    // The order of these members matters, since they are built from top to bottom and destroyed
    // from bottom to top. The cloud client needs the server's address, so the server stands above
    // it; the view comes last so that it goes first, while the client, state and directory it was
    // built with still exist.
    QTemporaryDir dir;
    ScriptedHttpServer speech;
    CloudClient cloud { speech.baseUrl() };
    // Shared with the fake adapter: the test reads the count of plays here and gives the signal
    // that ends a playback.
    std::shared_ptr<FakeVoiceHardware::Script> hardware = std::make_shared<FakeVoiceHardware::Script>();
    AppState state;
    VoiceController *voice = nullptr;
    std::unique_ptr<StudyPageView> view;
};

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test itself:
// it fills the table for the slot of the same name, which then runs once per row and reads its
// values with QFETCH.
class TestStudyPageView final : public QObject {
    Q_OBJECT

private slots:
    void sidebarNeedsWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("present");
        // The two rows stand on either side of the limit: at 899 the sidebar is hidden, at 900 it
        // is shown.
        QTest::newRow("899") << 899 << false;
        QTest::newRow("900") << 900 << true;
    }
    void sidebarNeedsWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, present);
        ViewFixture f({}, width);
        QCOMPARE(f.find<HistorySidebar>(QStringLiteral("history"))->isVisible(), present);
        // And it follows the window as it is resized across the limit.
        f.view->resize(present ? 899 : 900, 850);
        // Each row crosses the limit in its own direction: 899 starts hidden and must appear at
        // 900, 900 starts shown and must go at 899.
        QCOMPARE(f.find<HistorySidebar>(QStringLiteral("history"))->isVisible(), !present);
    }

    // Screen readers speak a Chinese name for every control the learner can reach.
    void everyControlIsNamed_data()
    {
        QTest::addColumn<int>("selected"); // -1: the welcome view
        QTest::addColumn<int>("width");
        QTest::newRow("welcome") << -1 << 1280;
        QTest::newRow("lesson") << 0 << 1280;
        // Index 4 is the last of the five turns, the one that is a quick answer; index 0 opens a
        // lesson.
        QTest::newRow("quick answer") << 4 << 1280;
        // One pixel under the sidebar's limit, so the walk covers the page without its history
        // list.
        QTest::newRow("narrow window") << 0 << 899;
    }
    void everyControlIsNamed()
    {
        QFETCH(int, selected);
        QFETCH(int, width);
        ViewFixture f(sampleHistory::history(1, 5, true), width);
        if (selected >= 0)
            f.page().select(selected);
        const accessibleNames::Walk walk = accessibleNames::walk(*f.view);
        // Without a lower bound, a walk that reached no controls would have an empty list of
        // unnamed ones and pass.
        QVERIFY2(walk.controls >= 8, qPrintable(QString::number(walk.controls)));
        QVERIFY2(walk.unnamed.isEmpty(), qPrintable(walk.unnamed.join(u'\n')));
    }

    // Screen readers hear that an answer has come (the description of the answer area, with
    // an alert where a screen reader listens); a stopped question announces nothing, though
    // what came of it is shown as a turn, marked as stopped.
    void announcesCompletedAnswers()
    {
        ViewFixture f;
        QWidget *area = f.find(QStringLiteral("answer-area"));
        QCOMPARE(area->accessibleName(), QStringLiteral("回答区域"));
        f.page().setQuestionInput(QStringLiteral("揉法的要领？"));
        f.page().send();
        // Some text has to arrive before the stop, so that there is a partial answer to keep as a
        // turn.
        f.teaching->requests.front()->onDelta(QStringLiteral("揉法要**吸定**"));
        f.page().cancel(); // ends the quick request with a failure, as the cloud does
        // The request ends after cancel() has returned, so the test waits for it before it checks
        // that nothing was announced.
        QTRY_VERIFY(f.teaching->requests.front()->ended);
        QVERIFY(area->accessibleDescription().isEmpty());
        auto *quick = f.find<QuickView>(QStringLiteral("quick-scroll"));
        QVERIFY(quick->isVisible());
        QVERIFY(!quick->isLive());
        // The plain text of the rendered answer: the asterisks of the bold word are gone, and the
        // stop mark stands on a line of its own.
        QCOMPARE(quick->answerView()->toPlainText(), QStringLiteral("揉法要吸定\n（已停止）"));

        f.page().setQuestionInput(QStringLiteral("揉法的要领？"));
        f.page().send();
        // Index 1 because the stopped request stays in the list at index 0.
        f.teaching->succeed(
            1, fakeAnswers::quick(QStringLiteral("揉法要带动皮下组织。"), QStringLiteral("揉法要领")));
        QTRY_VERIFY(!f.page().busy());
        // The announcement carries the answer's title, the second argument above, and not its
        // text.
        QCOMPARE(area->accessibleDescription(), QStringLiteral("回答已完成：揉法要领"));
    }

    void keyedControlsAreNamed()
    {
        ViewFixture f;
        for (const char *key : { "settings", "response-quick", "response-thought", "help-quick",
                 "help-thought", "question", "send", "error", "references" }) {
            QWidget *control = f.find(QString::fromLatin1(key));
            // Checked first, since the next line would go through a null pointer if no widget had
            // this key.
            QVERIFY2(control, key);
            QVERIFY2(!control->accessibleName().isEmpty(), key);
        }
        QCOMPARE(f.find<QToolButton>(QStringLiteral("settings"))->toolTip(), QStringLiteral("账号管理"));
        // The error line exists and has its name while still hidden, so it is already named when
        // an error comes.
        QVERIFY(!f.find(QStringLiteral("error"))->isVisible());
        QCOMPARE(f.find<QLabel>(QStringLiteral("version-badge"))->text(), QStringLiteral("v0.9.1"));
    }

    void busyTurnsSendIntoStop()
    {
        ViewFixture f;
        auto *send = f.find<QPushButton>(QStringLiteral("send"));
        auto *question = f.find<QPlainTextEdit>(QStringLiteral("question"));
        QCOMPARE(send->text(), QStringLiteral("开始学习"));
        QCOMPARE(send->height(), 54);
        question->setPlainText(QStringLiteral("揉法的要领？"));
        // The page has the text as soon as the field changes; sending is not what hands it over.
        QCOMPARE(f.page().questionInput(), QStringLiteral("揉法的要领？"));
        send->click();

        QCOMPARE(f.teaching->requests.size(), std::size_t(1));
        QCOMPARE(send->text(), QStringLiteral("停止"));
        QVERIFY(send->isEnabled());
        // While a request runs, whatever would change the question or how it is answered is
        // locked. The keys go through fromUtf8 here because "mode-讲解" is not Latin-1.
        for (const char *key : { "question", "settings", "response-quick", "response-thought", "mode-讲解" })
            QVERIFY2(!f.find(QString::fromUtf8(key))->isEnabled(), key);
        // Help changes nothing in the running request, so it stays open to the learner.
        for (const char *key : { "help-quick", "help-thought" })
            QVERIFY2(f.find(QString::fromLatin1(key))->isEnabled(), key);
        QCOMPARE(f.find<QLabel>(QStringLiteral("progress"))->text(), QStringLiteral("准备讲解…"));
        QVERIFY(f.find(QStringLiteral("progress"))->isVisible());

        send->click(); // stop
        // Checked without waiting: the click cancels and brings the page back to idle before it
        // returns. No delta had come before this stop, and the error line shows the outcome.
        QCOMPARE(f.teaching->cancels, 1);
        QCOMPARE(send->text(), QStringLiteral("开始学习"));
        QVERIFY(f.find(QStringLiteral("question"))->isEnabled());
        QVERIFY(!f.find(QStringLiteral("progress"))->isVisible());
        QVERIFY(f.find(QStringLiteral("error"))->isVisible());
        // The question stays for another try.
        QCOMPARE(question->toPlainText(), QStringLiteral("揉法的要领？"));
    }

    // "停止" takes the place of "开始学习": a double click asks and does not stop at once;
    // a click after the moment of a double click stops. Real mouse events through the window.
    void doubleClickDoesNotStop()
    {
        ViewFixture f;
        auto *send = f.find<QPushButton>(QStringLiteral("send"));
        f.page().setQuestionInput(QStringLiteral("揉法的要领？"));
        // Events given to the window are routed by position, as a real mouse's are, so the second
        // press lands on whatever the button has become by then. The view is the top-level widget,
        // so a point mapped to it is also a point in the window.
        QWindow *window = f.view->windowHandle();
        const QPoint centre = send->mapTo(f.view.get(), send->rect().center());
        QTest::mouseDClick(window, Qt::LeftButton, {}, centre);
        // One request and no cancel together show that the second press was dropped: it neither
        // asked again nor stopped.
        QCOMPARE(f.teaching->requests.size(), std::size_t(1));
        QVERIFY(f.page().busy());
        QCOMPARE(f.teaching->cancels, 0);
        QCOMPARE(send->text(), QStringLiteral("停止"));

        QTest::mouseClick(window, Qt::LeftButton, {}, centre); // later than a double click's interval
        QCOMPARE(f.teaching->cancels, 1);
        QVERIFY(!f.page().busy());
        QCOMPARE(send->text(), QStringLiteral("开始学习"));
    }

    // The controls between the answer and the question field stay where they are while the
    // read-aloud status comes, changes and goes.
    void readingAloudMovesNothing_data()
    {
        QTest::addColumn<bool>("voiceInput");
        QTest::newRow("typing") << false;
        QTest::newRow("dictation") << true;
    }
    void readingAloudMovesNothing()
    {
        QFETCH(bool, voiceInput);
        VoiceViewFixture f;
        StudyPage &page = f.view->page();
        // The preferences load asynchronously. Waiting here keeps their arrival from changing the
        // composer after the idle place has been measured.
        QTRY_VERIFY(page.voicePreferencesLoaded());
        if (voiceInput)
            QCoro::waitFor(page.chooseVoice());
        QWidget *composer = f.view->composer();
        // One button stands for its row: if the status pushed the controls up or down, this
        // button's position in the window would change.
        QWidget *chips = f.view->findChild<QWidget *>(QStringLiteral("response-quick"));
        // Where they are once every layout has taken in the last change.
        const auto place = [&] {
            // A layout that changes can post a further request for the one around it, so a single
            // pass may leave outer layouts unsettled. Sending the events directly also keeps the
            // measurement from depending on timing.
            for (int pass = 0; pass < 4; ++pass)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            return std::pair(composer->height(), chips->mapTo(f.view.get(), QPoint()));
        };
        QTRY_VERIFY(composer->isVisible());
        // Measured after the input mode is chosen, so the later comparisons see only what the
        // read-aloud status does.
        const auto idle = place();

        page.readCurrent();
        // Playback starts only after the prepare and audio requests have been answered over the
        // scripted server, hence the wait.
        QTRY_COMPARE(f.hardware->plays, 1);
        auto *status = f.view->findChild<QLabel *>(QStringLiteral("voice-status"));
        QTRY_VERIFY(status->isVisible());
        QCOMPARE(status->text(), QStringLiteral("正在朗读 1/1"));
        QCOMPARE(place(), idle);
        // The fake keeps playing until told otherwise, which holds the status still for the checks
        // above. After the end the controller is idle, but the status stays up with its closing
        // words until stopVoice() takes it away.
        f.hardware->playEnded.give();
        QTRY_COMPARE(f.voice->phase(), VoicePhase::idle);
        QCOMPARE(status->text(), QStringLiteral("朗读结束"));
        QCOMPARE(place(), idle);
        page.stopVoice();
        QTRY_VERIFY(!status->isVisible());
        QCOMPARE(place(), idle);
    }

    // A narrow window leaves parts of the header out: the title stays on one line, the
    // header as low as in a wide window, every button inside it.
    void headerFitsNarrowWindows_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("subtitle"); // shown, hidden, or -1: as the fonts allow
        QTest::newRow("574") << 574 << 0;
        QTest::newRow("700") << 700 << -1;
        QTest::newRow("830") << 830 << -1;
        QTest::newRow("1280") << 1280 << 1;
    }
    void headerFitsNarrowWindows()
    {
        QFETCH(int, width);
        QFETCH(int, subtitle);
        // The directory and the state are declared before the view, so they are destroyed after
        // it.
        QTemporaryDir data;
        AppState state;
        StudyPageInputs inputs;
        inputs.userId = QStringLiteral("learner-1");
        inputs.store = std::make_shared<LocalStore>(data.path());
        inputs.service = std::make_unique<FakeTeachingService>(std::make_shared<FakeTeaching>());
        const std::unique_ptr<StudyPageView> view
            = appLikeStudyView(std::move(inputs), state, std::make_shared<LocalStore>(data.path()));
        view->resize(width, 850);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        // A window cannot be made narrower than its minimum size. If it had come out wider than
        // asked, the checks below would be passing for another width.
        QCOMPARE(view->width(), width);
        QWidget *header = view->header();
        for (int pass = 0; pass < 4; ++pass)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

        auto *title = header->findChild<QLabel *>(QStringLiteral("header-title"));
        QCOMPARE(title->text(), QStringLiteral("揉按学堂"));
        // A title wrapped onto a second line would be at least two line spacings high. The limit
        // comes from the font's own metrics, so it holds for whatever font the machine has.
        QVERIFY2(title->height() < 2 * title->fontMetrics().lineSpacing(),
            qPrintable(QString::number(title->height())));
        QVERIFY(title->width() >= title->sizeHint().width()); // not cut either
        if (subtitle >= 0)
            QCOMPARE(
                header->findChild<QLabel *>(QStringLiteral("header-subtitle"))->isVisible(), subtitle == 1);
        QVERIFY2(header->height() <= 80, qPrintable(QString::number(header->height())));
        // Buttons the header leaves out at this width are hidden and have no place to check; each
        // visible one must lie wholly inside the header, measured in the header's coordinates.
        for (QToolButton *button : header->findChildren<QToolButton *>()) {
            if (button->isVisible())
                QVERIFY2(header->rect().contains(QRect(button->mapTo(header, QPoint()), button->size())),
                    qPrintable(button->objectName()));
        }
        // The layout must also be content with this width: with a larger minimum it would press
        // the window to grow or squeeze its items.
        QVERIFY(header->layout()->minimumSize().width() <= width);
    }

    // A lesson the learner comes back to opens as it did the first time.
    void lessonComesBackCollapsed()
    {
        ViewFixture f({ sampleHistory::lessonTurn(1, 0), sampleHistory::quickTurn(1, 1) });
        f.page().select(0);
        auto *toggle = f.find<QPushButton>(QStringLiteral("all-evidence-toggle"));
        QVERIFY(toggle && toggle->isVisible());
        toggle->click();
        QVERIFY(toggle->isChecked());
        f.page().select(0); // selecting it again keeps what is open
        QVERIFY(f.find<QPushButton>(QStringLiteral("all-evidence-toggle"))->isChecked());

        // The way through the quick answer is what makes this a return; selecting the open lesson
        // again, as above, keeps its state.
        f.page().select(1);
        f.page().select(0);
        // Looked up again, so the test does not rely on the lesson keeping the same button when it
        // is shown anew.
        toggle = f.find<QPushButton>(QStringLiteral("all-evidence-toggle"));
        QVERIFY(toggle->isVisible());
        QVERIFY(!toggle->isChecked());
    }

    // The words a history search found are marked in the list and in the answer opened,
    // also in one opened while it stands, and no longer once the search is cleared.
    void historySearchMarksTheWords()
    {
        ViewFixture f(sampleHistory::history(1, 5, true)); // the last turn is quick
        auto *sidebar = f.find<HistorySidebar>(QStringLiteral("history"));
        QListView &list = *sidebar->list();
        const QColor mark(theme::searchMatch.fill());
        const QString word = QStringLiteral("推拿");
        // Counts the pixels of exactly the mark's colour in a picture of the list. The number
        // itself depends on font and size, so the test only tells zero from more than zero.
        const auto markedInList = [&] {
            const QImage shown = list.viewport()->grab().toImage();
            int marked = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    marked += shown.pixelColor(x, y) == mark ? 1 : 0;
            return marked;
        };
        // The marks in the answer shown: how many, -1 when one marks other text or in another colour.
        const auto marksIn = [&](const MarkdownView &view) {
            for (const QTextEdit::ExtraSelection &selection : view.extraSelections()) {
                if (selection.cursor.selectedText() != word || selection.format.background().color() != mark)
                    return -1;
            }
            return int(view.extraSelections().size());
        };
        // Collected anew on each call, because selecting another turn changes which sections there
        // are.
        const auto sectionBodies = [&] {
            return f.find<LessonView>(QStringLiteral("lesson-scroll"))
                ->findChildren<MarkdownView *>(QStringLiteral("section-body"));
        };
        // A section with a wrong mark adds 1000 where its -1 could cancel out a good one. Sections
        // giving 2, -1 and 1 would add up to a harmless-looking 2; here they make 1003, which no
        // longer matches the count of words.
        const auto marksInLesson = [&] {
            int marks = 0;
            for (const MarkdownView *body : sectionBodies())
                marks += marksIn(*body) < 0 ? 1000 : marksIn(*body);
            return marks;
        };
        // The number of marks to expect: each place where the word stands in the text as shown,
        // counted without looking at the marks.
        const auto placesInLesson = [&] {
            int places = 0;
            for (const MarkdownView *body : sectionBodies())
                places += int(body->toPlainText().count(word));
            return places;
        };
        f.page().select(1);
        QCOMPARE(markedInList(), 0);

        sidebar->searchField()->setText(word);
        // All five turns are still listed with this word in the field.
        QCOMPARE(sidebar->model()->rowCount(), 5);
        QTRY_VERIFY(markedInList() > 0);
        // Keeps the next comparison from passing as 0 equals 0 in a lesson that lacks the word.
        QVERIFY(placesInLesson() > 0);
        QCOMPARE(marksInLesson(), placesInLesson());
        f.page().select(4);
        QuickView *quick = f.view->quickView();
        QTRY_VERIFY(quick->isVisible());
        QVERIFY(marksIn(*quick->answerView()) > 0);
        QCOMPARE(marksIn(*quick->answerView()), quick->answerView()->toPlainText().count(word));
        f.page().select(2);
        QVERIFY(placesInLesson() > 0);
        QCOMPARE(marksInLesson(), placesInLesson());

        sidebar->searchField()->clear();
        // A lesson is selected now, yet the quick answer opened earlier must lose its marks too,
        // and at once. The list is only repainted later, so its check waits.
        QCOMPARE(quick->answerView()->extraSelections().size(), 0);
        QTRY_COMPARE(markedInList(), 0);
        f.page().select(1);
        QCOMPARE(marksInLesson(), 0);
    }

    void enterSendsShiftEnterBreaksLine()
    {
        ViewFixture f;
        auto *question = f.find<QPlainTextEdit>(QStringLiteral("question"));
        question->setFocus();
        question->insertPlainText(QStringLiteral("揉法"));
        // Return with Shift goes in as a key event, so the field's own key handling decides
        // between a new line and sending.
        QTest::keyClick(question, Qt::Key_Return, Qt::ShiftModifier);
        question->insertPlainText(QStringLiteral("要领"));
        QCOMPARE(f.page().questionInput(), QStringLiteral("揉法\n要领"));
        QVERIFY(f.teaching->requests.empty());

        QTest::keyClick(question, Qt::Key_Return);
        QCOMPARE(f.teaching->requests.size(), std::size_t(1));
        // Sending does not empty the field: the question stays in it while the request runs.
        QCOMPARE(f.page().questionInput(), QStringLiteral("揉法\n要领"));
        QVERIFY(f.page().busy());
    }

    // Sending from the keyboard leaves no focus on the stop button, where a Space
    // (an input method's choice) would stop the answer; the field has it back after.
    void keyboardSendKeepsFocusOffStop()
    {
        ViewFixture f;
        QApplication::setActiveWindow(f.view.get());
        QVERIFY(QTest::qWaitForWindowActive(f.view.get()));
        auto *question = f.find<QPlainTextEdit>(QStringLiteral("question"));
        question->setFocus();
        QTRY_VERIFY(question->hasFocus());
        question->insertPlainText(QStringLiteral("揉法的要领"));
        QTest::keyClick(question, Qt::Key_Return);
        QVERIFY(f.page().busy());
        // The field is disabled while the page is busy, and Qt then moves the focus on from a
        // disabled widget. The send button is next in the Tab order and by now means stop, so the
        // focus must be led elsewhere.
        QVERIFY(!f.find(QStringLiteral("send"))->hasFocus());
        // The Space goes to whichever widget has the focus, as it would from a real keyboard; on
        // the stop button it would end the request.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(f.page().busy());

        f.teaching->succeed(0, fakeAnswers::lesson(QStringLiteral("揉法")));
        QTRY_VERIFY(!f.page().busy());
        QVERIFY(question->hasFocus());
    }

    // Many deltas in one go: the live view draws the first at once and the rest in one later frame.
    void liveAnswerDrawsOncePerFrame()
    {
        ViewFixture f;
        f.page().send(QStringLiteral("揉法"));
        const auto request = f.teaching->last();
        QString whole;
        // The loop never returns to the event loop, so no later frame can be drawn in between.
        // That is why the view still shows just the first piece, "揉0", right after it, while the
        // whole text runs from 揉0 to 揉199.
        for (int i = 0; i < 200; ++i) {
            const QString piece = QStringLiteral("揉%1").arg(i);
            whole += piece;
            request->onDelta(piece);
        }
        auto *quick = f.find<QuickView>(QStringLiteral("quick-scroll"));
        QVERIFY(quick->isVisible());
        QVERIFY(quick->isLive());
        QCOMPARE(f.find<QLabel>(QStringLiteral("quick-label"))->text(),
            QStringLiteral("快问 · 正在回答（尚未完成）"));
        QCOMPARE(quick->liveView()->markdown(), QStringLiteral("揉0"));
        QTRY_COMPARE(quick->liveView()->markdown(), whole);

        // The finished answer takes the place of the streamed text and is not added to it.
        f.teaching->succeed(0, fakeAnswers::quick(QStringLiteral("完整回答")));
        QTRY_VERIFY(!quick->isLive());
        QCOMPARE(f.find<QLabel>(QStringLiteral("quick-label"))->text(), QStringLiteral("快问 · AI直接讲解"));
        QCOMPARE(quick->answerView()->markdown(), QStringLiteral("完整回答"));
    }

    void blankQuizAnswerSendsNothing()
    {
        ViewFixture f(sampleHistory::history(5, 2));
        // Choosing a response mode is a coroutine; the test runs it to its end before it touches
        // the quiz.
        QCoro::waitFor(f.page().chooseResponse(QStringLiteral("thought")));
        auto *lesson = f.find<LessonView>(QStringLiteral("lesson-scroll"));
        QVERIFY(lesson->isVisible());
        auto *field = f.find<QTextEdit>(QStringLiteral("quiz-answer"));
        auto *feedback = f.find<QPushButton>(QStringLiteral("quiz-feedback"));
        // Spaces alone count as no answer, so the click must not start a request.
        field->setPlainText(QStringLiteral("   "));
        feedback->click();
        QVERIFY(f.teaching->requests.empty());

        field->setPlainText(QStringLiteral(" 小鱼际 "));
        // The page keeps the answer exactly as typed, with its spaces. They are trimmed only when
        // the question is put together, which is why it contains "我的回答：小鱼际" followed directly by a
        // line break.
        QCOMPARE(f.page().quizAnswerInput(), QStringLiteral(" 小鱼际 "));
        // No request is running at this point, yet the state already reports learning in progress.
        QVERIFY(f.state.learningActive());
        feedback->click();
        QCOMPARE(f.teaching->requests.size(), std::size_t(1));
        QCOMPARE(f.teaching->last()->mode, QStringLiteral("反馈"));
        QVERIFY(f.teaching->last()->question.contains(QStringLiteral("我的回答：小鱼际\n")));
        QVERIFY(!feedback->isEnabled());

        // The new lesson replaces the old one and its quiz answer starts empty.
        f.teaching->succeed(0, fakeAnswers::lesson(QStringLiteral("反馈讲解")));
        QTRY_VERIFY(!f.page().busy());
        QCOMPARE(f.find<QLabel>(QStringLiteral("lesson-title"))->text(), QStringLiteral("反馈讲解"));
        QCOMPARE(f.find<QTextEdit>(QStringLiteral("quiz-answer"))->toPlainText(), QString());
    }

    void welcomeUntilFirstAnswer()
    {
        ViewFixture f;
        QVERIFY(f.find(QStringLiteral("welcome"))->isVisible());
        // An entry on the welcome view sets the mode and writes a question for it, but leaves the
        // sending to the learner.
        f.find<QPushButton>(QStringLiteral("entry-学习卡"))->click();
        QCOMPARE(f.page().teachingMode(), QStringLiteral("学习卡"));
        QCOMPARE(f.find<QPlainTextEdit>(QStringLiteral("question"))->toPlainText(),
            QStringLiteral("帮我整理揉法的学习卡，方便记忆要领。"));
        QVERIFY(f.find<QPushButton>(QStringLiteral("mode-学习卡"))->isChecked());
        QVERIFY(f.teaching->requests.empty());
    }

    // The learner came to ask: the page opens in the question field. Going back with
    // Shift+Tab, each row of options is one stop, its chosen option, and the arrows
    // choose along the row.
    void keyboardFromTheStart()
    {
        ViewFixture f;
        f.view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.view.get()));
        QCOMPARE(QApplication::focusWidget(), f.find(QStringLiteral("question")));
        // focusWalk presses the key the given number of times, Tab unless told otherwise, and
        // returns the names of the widgets reached. Each walk starts where the one before ended,
        // so these lines must stay in order.
        QCOMPARE(focusWalk(1), QStringList({ "send" }));
        // Each help button follows its own option in the Tab order. With the quick option chosen,
        // going back passes both help buttons, and the thought option between them is skipped
        // because it is not chosen.
        QCOMPARE(focusWalk(5, Qt::Key_Backtab),
            QStringList({ "question", "mode-讲解", "help-thought", "help-quick", "response-quick" }));
        QCOMPARE(focusWalk(1, Qt::Key_Right), QStringList({ "response-thought" }));
        QCOMPARE(f.page().responseMode(), responseMode::thought);
        // With the thought option chosen, the walk forward starts behind help-quick, so
        // help-thought is the first stop. The way back below reaches response-thought straight
        // from help-thought for the same reason.
        QCOMPARE(focusWalk(3), QStringList({ "help-thought", "mode-讲解", "question" }));
        QCOMPARE(focusWalk(2, Qt::Key_Backtab), QStringList({ "mode-讲解", "help-thought" }));
        QCOMPARE(focusWalk(1, Qt::Key_Backtab), QStringList({ "response-thought" }));
    }

    void helpOpensDialog()
    {
        ViewFixture f;
        f.find<QToolButton>(QStringLiteral("help-thought"))->click();
        // click() has already returned while the dialog is open, so opening it must not block;
        // otherwise the test would never get here.
        auto *dialog = f.find<QMessageBox>(QStringLiteral("help-dialog"));
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("思考是什么？"));
        QCOMPARE(dialog->buttons().size(), 1);
        QCOMPARE(dialog->buttons().first()->text(), QStringLiteral("知道了"));
        // Esc closes it as the button does.
        const QPointer<QMessageBox> open(dialog);
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!open || !open->isVisible());
    }
};

// Supplies main() with the QApplication that widgets need. The moc output is included below
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestStudyPageView)
#include "test_study_page_view.moc"
