/*
 * Checks the percentage by which answer text is scaled: how it steps, how it is saved and how it
 * reaches the text on screen. The table tests call the answerTextSize functions directly; the
 * others build an AccountPage, whose view runs over a LocalStore in a temporary folder, and work
 * on its AnswerTextSize. A change made there by call, key, wheel or menu shows up in the answer's
 * font and, later, in answer-text.json in that folder. Loading and saving finish after the call
 * that starts them, so a test waits for loaded() or for the expected value before it relies on the
 * size.
 */
#include "app/core/app_state.h"
#include "app/data/storage.h"
#include "app/teaching/study_page/answer_text_size.h"
#include "app/teaching/study_page/appearance_menu.h"
#include "app/teaching/study_page/header_bar.h"
#include "app/teaching/study_page/lesson_view.h"
#include "app/teaching/study_page/quick_view.h"
#include "app/teaching/study_page/study_page.h"
#include "app/teaching/study_page/study_page_view.h"
#include "app/ui/markdown_view.h"
#include "tests/support/fake_teaching_service.h"
#include "tests/support/sample_history.h"

#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest/qtestspontaneevent.h>
#include <QtTest>

#include <memory>

namespace {

// One account's page: a view over a real store in its own folder, showing a quick answer.
struct AccountPage {
    explicit AccountPage(const QString &folder, StudyTurn shown = sampleHistory::quickTurn(1, 0))
    {
        // The store is the part two pages can share: a second AccountPage on the same folder reads
        // what the first one saved there. The teaching service is a fake.
        StudyPageInputs inputs;
        inputs.userId = QStringLiteral("learner");
        inputs.store = std::make_shared<LocalStore>(folder);
        inputs.history = { std::move(shown) };
        inputs.service = std::make_unique<FakeTeachingService>(std::make_shared<FakeTeaching>());
        view = std::make_unique<StudyPageView>(std::make_unique<StudyPage>(std::move(inputs), state));
        view->resize(1280, 850);
        view->show();
    }

    // Looks the object up among the view's children and dereferences it unchecked, so a page
    // without an AnswerTextSize would crash here instead of failing a check.
    [[nodiscard]] AnswerTextSize &size() const { return *view->findChild<AnswerTextSize *>(); }
    [[nodiscard]] MarkdownView &answer() const { return *view->quickView()->answerView(); }

    // Declared before view, so it is constructed before the page that receives it and destroyed
    // after that page.
    AppState state;
    std::unique_ptr<StudyPageView> view;
};

// The size saved in an account's folder, or 0.
int savedPercent(const QString &folder)
{
    // Reads the file itself instead of asking a page, which proves that the write has reached the
    // disk. The 0 lets QTRY_COMPARE go on polling while the file does not exist yet.
    QFile file(folder + QStringLiteral("/answer-text.json"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // With exceptions turned off, a half-written file parses to a discarded value, which is not an
    // object and so also counts as 0.
    const Json saved = Json::parse(file.readAll().toStdString(), nullptr, false);
    return saved.is_object() && saved.contains("percent") ? saved["percent"].get<int>() : 0;
}

} // namespace

class TestAnswerTextSize final : public QObject {
    Q_OBJECT

private slots:
    void steps_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("larger");
        QTest::addColumn<int>("smaller");
        // Together the rows walk the scale 80, 90, 100, 110, 125, 150, 175, 200. A size between
        // two steps goes to the neighbour on the side asked for: 130 becomes 150 or 125. A size
        // outside the range goes to the nearest end in both directions, so 50 gives 80 even when
        // made smaller.
        QTest::newRow("normal") << 100 << 110 << 90;
        QTest::newRow("smallest holds") << 80 << 90 << 80;
        QTest::newRow("largest holds") << 200 << 200 << 175;
        QTest::newRow("between steps") << 130 << 150 << 125;
        QTest::newRow("below the range") << 50 << 80 << 80;
        QTest::newRow("above the range") << 300 << 200 << 200;
    }
    void steps()
    {
        QFETCH(int, from);
        QFETCH(int, larger);
        QFETCH(int, smaller);
        QCOMPARE(answerTextSize::larger(from), larger);
        QCOMPARE(answerTextSize::smaller(from), smaller);
    }

    // The size as the preference file holds it.
    void savedSizesComeBackOnTheSteps_data()
    {
        QTest::addColumn<QByteArray>("saved");
        QTest::addColumn<int>("shown");
        QTest::newRow("a step") << QByteArray(R"({"percent":175})") << 175;
        // A size inside the range moves to the nearest step: 128 is 3 away from 125 and 22 away
        // from 150. A size outside it is not clamped to an end but replaced by 100.
        QTest::newRow("near a step") << QByteArray(R"({"percent":128})") << 125;
        QTest::newRow("too small") << QByteArray(R"({"percent":10})") << 100;
        QTest::newRow("too large") << QByteArray(R"({"percent":1000})") << 100;
        // 4294967421 is 2^32 + 125. Cut down to 32 bits it would become the valid step 125, so the
        // range has to be checked before the number is narrowed.
        QTest::newRow("beyond an int, a step apart") << QByteArray(R"({"percent":4294967421})") << 100;
        // JSON keeps 125.0 as a floating-point number, and that is refused although its value lies
        // on a step.
        QTest::newRow("not a whole number") << QByteArray(R"({"percent":125.0})") << 100;
        QTest::newRow("missing") << QByteArray(R"({"theme":"dark"})") << 100;
    }
    void savedSizesComeBackOnTheSteps()
    {
        QFETCH(QByteArray, saved);
        QFETCH(int, shown);
        QCOMPARE(answerTextSize::percentIn(parseJson(saved)), shown);
        // The round trip: what preferencesOf writes, percentIn reads back unchanged.
        QCOMPARE(answerTextSize::percentIn(answerTextSize::preferencesOf(shown)), shown);
    }

    // Each account keeps its own size through sign-out and sign-in; a fresh one starts at 100 %.
    void eachAccountRemembersItsSize()
    {
        QTemporaryDir data;
        const QString first = data.filePath(QStringLiteral("first"));
        const QString second = data.filePath(QStringLiteral("second"));
        {
            // The block stands for one signed-in session, as its end destroys the page. Two steps
            // up from 100 give 110 and then 125.
            AccountPage a(first);
            QTRY_VERIFY(a.size().loaded());
            a.size().larger();
            a.size().larger();
            QCOMPARE(a.size().percent(), 125);
        }
        {
            AccountPage b(second);
            QTRY_VERIFY(b.size().loaded());
            // The first account's 125 must not show up here, although both pages live in the same
            // process.
            QCOMPARE(b.size().percent(), 100);
            b.size().smaller();
            QCOMPARE(b.size().percent(), 90);
        }
        // A sign-in takes longer than the last writes of the page before it: wait for them.
        QTRY_COMPARE(savedPercent(first), 125);
        QTRY_COMPARE(savedPercent(second), 90);
        AccountPage again(first);
        // Waits for the value itself, as the saved size arrives only after the page has been
        // built.
        QTRY_COMPARE(again.size().percent(), 125);
        QCOMPARE(again.answer().textPercent(), 125);
        AccountPage otherAgain(second);
        QTRY_COMPARE(otherAgain.size().percent(), 90);
    }

    // Keys and the wheel change the answer text only, and not the page around it.
    void keysAndWheelScaleAnswersOnly()
    {
        QTemporaryDir data;
        AccountPage page(data.path());
        QTRY_VERIFY(page.size().loaded());
        page.view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page.view.get()));
        // Reading the answer: the keys work wherever the focus is on the page.
        page.answer().setFocus();
        QTRY_VERIFY(page.answer().hasFocus());
        // Measured at 100 %, so the expected sizes below are plain multiples of it.
        const qreal answerSize = page.answer().font().pointSizeF();
        auto *title = page.view->header()->findChild<QLabel *>();
        const QFont titleFont = title->font();

        // Ctrl+= has to enlarge as Ctrl++ does, since on many keyboards the plus sign needs Shift.
        // The two presses go from 100 over 110 to 125.
        QTest::keyClick(page.view.get(), Qt::Key_Equal, Qt::ControlModifier);
        QTest::keyClick(page.view.get(), Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(page.size().percent(), 125);
        QCOMPARE(page.answer().font().pointSizeF(), answerSize * 1.25);
        QCOMPARE(title->font(), titleFont);
        QTest::keyClick(page.view.get(), Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(page.size().percent(), 110);
        QTest::keyClick(page.view.get(), Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(page.size().percent(), 100);
        QCOMPARE(page.answer().font().pointSizeF(), answerSize);

        // Over the answer, Ctrl+wheel sizes the text instead of scrolling the column; a plain wheel scrolls.
        QWidget *target = page.answer().viewport();
        const QPoint at(20, 10);
        // Sends one wheel event to the viewport, where real ones arrive. Qt counts the angle in
        // eighths of a degree, so 120 is one notch of a common wheel, and a positive value turns
        // it away from the user.
        const auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
            QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                modifiers, Qt::NoScrollPhase, false);
            QSpontaneKeyEvent::setSpontaneous(&event);
            QApplication::sendEvent(target, &event);
        };
        wheel(120, Qt::ControlModifier);
        QTRY_COMPARE(page.size().percent(), 110);
        QCOMPARE(page.answer().font().pointSizeF(), answerSize * 1.1);
        wheel(-120, Qt::ControlModifier);
        QTRY_COMPARE(page.size().percent(), 100);
        wheel(-120, Qt::NoModifier);
        // Lets pending events run first, so that a size change made late would still be caught by
        // the next check.
        QCoreApplication::processEvents();
        QCOMPARE(page.size().percent(), 100);
    }

    // Answer views made after a size is chosen (a new answer's pieces) take that size when shown.
    void laterAnswersTakeTheSize()
    {
        QTemporaryDir data;
        AccountPage page(data.path());
        QTRY_VERIFY(page.size().loaded());
        page.size().larger();
        auto *later = new MarkdownView(17, Pictures::description);
        // The layout gives the new view to the widget it manages, which then owns it; that is why
        // it is never deleted here.
        page.view->quickView()->answerView()->parentWidget()->layout()->addWidget(later);
        later->showMarkdown(QStringLiteral("推法要领"));
        QTRY_COMPARE(later->textPercent(), 110);
    }

    // A lesson's title, its question line, section headings and quiz question grow with the
    // body, in proportion, and the 外观 menu shows the size in use and steps it.
    void headingsFollowTheTextAndTheMenuShowsIt_data()
    {
        QTest::addColumn<int>("steps"); // up when positive, down when negative
        QTest::addColumn<int>("percent");
        // From 100, three steps up pass 110 and 125 to reach 150, and two down pass 90 to reach
        // 80. Of the nine steps up, five reach 200 and the other four must leave it there.
        QTest::newRow("up three") << 3 << 150;
        QTest::newRow("down two") << -2 << 80;
        QTest::newRow("to the top") << 9 << 200;
    }
    void headingsFollowTheTextAndTheMenuShowsIt()
    {
        QFETCH(int, steps);
        QFETCH(int, percent);
        QTemporaryDir data;
        AccountPage page(data.path(), sampleHistory::lessonTurn(1, 0));
        QTRY_VERIFY(page.size().loaded());
        AppearanceButton appearance(nullptr, [](auto answer) { answer(SystemScheme::light); }, {});
        // Connects the menu to this page's size: from here on its actions step that size and its
        // entry shows it.
        appearance.showTextSize(page.size());
        QAction *shown = appearance.menu()->findChild<QAction *>(QStringLiteral("appearance-text-size"));
        QVERIFY(shown);
        QCOMPARE(shown->text(), QStringLiteral("文字大小 100 %"));
        LessonView *lesson = page.view->lessonView();
        QTRY_VERIFY(lesson->isVisible());
        const QStringList keys { QStringLiteral("lesson-title"), QStringLiteral("lesson-question"),
            QStringLiteral("section-heading"), QStringLiteral("quiz-question") };
        // The font sizes at 100 %, by object name. They are read before the first step, as the
        // later checks multiply them by the new percentage.
        std::map<QString, qreal> normal;
        for (const QString &key : keys) {
            auto *label = lesson->findChild<QLabel *>(key);
            QVERIFY2(label, qPrintable(key));
            normal[key] = label->font().pointSizeF();
        }

        const QString step = steps > 0 ? QStringLiteral("appearance-text-larger")
                                       : QStringLiteral("appearance-text-smaller");
        // Goes through the menu's own actions, so their link to the size is tested along with the
        // scaling.
        for (int i = 0; i < std::abs(steps); ++i)
            appearance.menu()->findChild<QAction *>(step)->trigger();
        QCOMPARE(page.size().percent(), percent);
        QCOMPARE(shown->text(), QStringLiteral("文字大小 %1 %").arg(percent));
        for (const QString &key : keys)
            QCOMPARE(lesson->findChild<QLabel *>(key)->font().pointSizeF(), normal[key] * percent / 100);
        // A lesson shown afterwards is built at the size in use.
        lesson->showTurn(sampleHistory::lessonTurn(1, 1));
        // Looks the label up again, as showing another turn may replace the labels found before.
        QTRY_COMPARE(lesson->findChild<QLabel *>(QStringLiteral("lesson-title"))->font().pointSizeF(),
            normal[QStringLiteral("lesson-title")] * percent / 100);
        // One reset returns to 100 from whatever step was reached, and the lesson already on
        // screen follows it back.
        appearance.menu()->findChild<QAction *>(QStringLiteral("appearance-text-reset"))->trigger();
        QCOMPARE(shown->text(), QStringLiteral("文字大小 100 %"));
        QCOMPARE(lesson->findChild<QLabel *>(QStringLiteral("section-heading"))->font().pointSizeF(),
            normal[QStringLiteral("section-heading")]);
    }
};

QTEST_MAIN(TestAnswerTextSize)
#include "test_answer_text_size.moc"
