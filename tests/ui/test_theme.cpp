/*
 * Checks how the application picks its light or dark look, switches it while windows are open, and
 * keeps text readable in it. A saved choice decides first; when it follows the system, the
 * desktop's last known scheme sets the start and its later answer corrects it. FakeDesktop stands
 * in for the desktop, and temporary directories hold the stored choice. Colours are checked both
 * as set, in palettes and style sheets, and as drawn, by counting pixels in a rendering of the
 * window. The theme's mode is shared by the whole process, so cleanup() sets it back to light
 * after each test.
 */
#include "app/account/login_form.h"
#include "app/core/app_state.h"
#include "app/data/storage.h"
#include "app/teaching/study_page/appearance_menu.h"
#include "app/teaching/study_page/composer.h"
#include "app/teaching/study_page/header_bar.h"
#include "app/teaching/study_page/history_model.h"
#include "app/teaching/study_page/history_sidebar.h"
#include "app/teaching/study_page/lesson_view.h"
#include "app/teaching/study_page/quick_view.h"
#include "app/teaching/study_page/study_page.h"
#include "app/teaching/study_page/study_page_view.h"
#include "app/ui/dialog_parts.h"
#include "app/ui/markdown_view.h"
#include "app/ui/theme.h"
#include "app/ui/theme_choice.h"
#include "tests/support/fake_teaching_service.h"
#include "tests/support/sample_history.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>

#include <map>
#include <memory>

// The test tables carry their values through Qt's meta-type system, which has to know these enums
// for addColumn and QFETCH.
Q_DECLARE_METATYPE(SystemScheme)
Q_DECLARE_METATYPE(theme::Mode)

namespace {

// A desktop that answers with a fixed scheme and counts how often it was asked; `change`
// announces a new scheme to whoever watches.
struct FakeDesktop {
    SystemScheme scheme = SystemScheme::unknown;
    int asked = 0;
    // Empty until the function from watcher() has been called. Calling change() before that would
    // throw std::bad_function_call.
    std::function<void(SystemScheme)> watching {};

    SchemeReader reader()
    {
        // The reader holds a pointer to this object, so the desktop must still exist whenever it
        // is called. The answer is given inside the call, before the reader returns.
        return [this](std::function<void(SystemScheme)> answer) {
            ++asked;
            answer(scheme);
        };
    }
    SchemeWatcher watcher()
    {
        // Keeps one callback only: a second watcher replaces the first. The QObject passed in is
        // ignored, so its end does not stop the watching.
        return
            [this](QObject &, std::function<void(SystemScheme)> changed) { watching = std::move(changed); };
    }
    void change(SystemScheme to)
    {
        // Set before the announcement, so that a reader asked from within the callback already
        // gives the new scheme.
        scheme = to;
        watching(to);
    }
};

// The colour most of an icon's drawn pixels have.
QColor iconColour(const QIcon &icon)
{
    // ARGB32 stores colours not multiplied by alpha, so equal colours compare equal. Only fully
    // opaque pixels are counted below, which leaves out the blended edges of the lines.
    const QImage image = icon.pixmap(QSize(48, 48)).toImage().convertToFormat(QImage::Format_ARGB32);
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                ++counts[image.pixel(x, y)];
    // An icon without a single opaque pixel gives an invalid colour, which matches no theme
    // colour. It also keeps the search below from dereferencing the end of an empty map.
    if (counts.empty())
        return {};
    return QColor(std::max_element(counts.begin(), counts.end(), [](auto &a, auto &b) {
        return a.second < b.second;
    })->first);
}

// Relative luminance as WCAG defines it, from 0 for black to 1 for white. Each channel is made
// linear before it is weighted.
double luminance(QColor colour)
{
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF())
        + 0.0722 * channel(colour.blueF());
}

double contrast(QColor a, QColor b)
{
    // The lighter colour goes on top whatever the order of the arguments, so the result is at
    // least 1. Black against white gives 1.05 / 0.05 = 21.
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What shows of `area` of `widget` in its window's rendering: the most common colour
// there, and the contrast of the strongest text against it.
struct Shown {
    QColor background;
    // 1 is the contrast of a colour with itself, so an area of one plain colour keeps this value.
    double textContrast = 1;
};
Shown shown(QWidget &widget, QRect area = {})
{
    if (area.isNull())
        area = widget.rect();
    // The window is grabbed rather than the widget, so that whatever shows through a transparent
    // widget is included. The area is in the widget's coordinates and has to be moved into the
    // window's first.
    const QImage shot = widget.window()
                            ->grab(area.translated(widget.mapTo(widget.window(), QPoint())))
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, int> counts;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            ++counts[shot.pixel(x, y)];
    Shown result;
    result.background = QColor(std::max_element(counts.begin(), counts.end(), [](auto &a, auto &b) {
        return a.second < b.second;
    })->first);
    // The strongest pixel counts, not an average: the blended edges of letters lie between text
    // and background and would pull an average down. It also means that one stretch of strong text
    // is enough for a high value.
    for (const auto &[pixel, count] : counts)
        result.textContrast = std::max(result.textContrast, contrast(QColor(pixel), result.background));
    return result;
}
double textContrast(QWidget &widget)
{
    return shown(widget).textContrast;
}

// The colour of the first link in `view`'s text; none without one.
QColor linkColour(const MarkdownView &view)
{
    // A link's colour is kept in the character format of its piece of text, not in the widget's
    // palette, so the document has to be walked fragment by fragment.
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isAnchor())
                return it.fragment().charFormat().foreground().color();
        }
    }
    return {};
}

} // namespace

class TestTheme final : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test function and each table row, even a failed one, so a test that went
    // dark cannot colour the next.
    void cleanup()
    {
        theme::setMode(theme::Mode::light);
        theme::apply(*qApp);
    }

    // The saved choice in the root store against the desktop's scheme as last read; the
    // start never waits for the desktop, which is asked only when the choice follows it.
    void startsInTheChosenLook_data()
    {
        QTest::addColumn<QByteArray>("saved");
        QTest::addColumn<QByteArray>("lastRead");
        QTest::addColumn<theme::Mode>("expected");
        QTest::addColumn<bool>("asks");
        // A null array means that the file is not written at all, unlike the broken rows, which
        // write a file that cannot be parsed.
        const QByteArray none;
        const QByteArray follow = "{\"theme\":\"system\"}";
        const QByteArray light = "{\"theme\":\"light\"}";
        const QByteArray dark = "{\"theme\":\"dark\"}";
        const QByteArray lightDesktop = "{\"scheme\":\"light\"}";
        const QByteArray darkDesktop = "{\"scheme\":\"dark\"}";
        QTest::newRow("first start") << none << none << theme::Mode::light << true;
        QTest::newRow("nothing saved, dark desktop") << none << darkDesktop << theme::Mode::dark << true;
        QTest::newRow("follow, dark desktop") << follow << darkDesktop << theme::Mode::dark << true;
        QTest::newRow("follow, light desktop") << follow << lightDesktop << theme::Mode::light << true;
        QTest::newRow("light, dark desktop") << light << darkDesktop << theme::Mode::light << false;
        QTest::newRow("dark, light desktop") << dark << lightDesktop << theme::Mode::dark << false;
        QTest::newRow("dark, never read") << dark << none << theme::Mode::dark << false;
        // The last read scheme is dark on purpose. Falling back to following the system then gives
        // dark, which a plain fallback to light would not.
        QTest::newRow("unknown word follows")
            << QByteArray("{\"theme\":\"sepia\"}") << darkDesktop << theme::Mode::dark << true;
        QTest::newRow("broken file follows")
            << QByteArray("{\"theme\":") << darkDesktop << theme::Mode::dark << true;
        // Only the stored scheme is broken here. The choice still follows the system, so the
        // desktop is asked all the same.
        QTest::newRow("broken last read is light")
            << follow << QByteArray("{\"scheme\":") << theme::Mode::light << true;
    }
    void startsInTheChosenLook()
    {
        QFETCH(QByteArray, saved);
        QFETCH(QByteArray, lastRead);
        QFETCH(theme::Mode, expected);
        QFETCH(bool, asks);
        QTemporaryDir root;
        for (const auto &[name, bytes] :
            { std::pair { themeChoiceFile, saved }, { systemSchemeFile, lastRead } }) {
            if (bytes.isNull())
                continue;
            QFile file(root.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        // A desktop that never answers: the start is chosen without it.
        int asked = 0;
        // The callback is dropped, so a start that waited for the answer would never let waitFor
        // return.
        const SchemeReader silent = [&asked](std::function<void(SystemScheme)>) { ++asked; };
        const theme::Mode mode
            = QCoro::waitFor(chooseTheme(std::make_shared<LocalStore>(root.path()), silent));
        QCOMPARE(mode, expected);
        // Only whether the desktop was asked is compared, not how often.
        QCOMPARE(asked > 0, asks);
    }

    // The desktop's answer, read after the start has chosen, is the next start's look; an
    // unreadable desktop leaves the last answer as it was.
    void nextStartFollowsTheDesktop_data()
    {
        // Each answer stands for one start of the application, all with the same store, so what
        // one start keeps is there for the next.
        QTest::addColumn<QList<SystemScheme>>("answers");
        QTest::addColumn<theme::Mode>("next");
        QTest::newRow("dark desktop") << QList { SystemScheme::dark } << theme::Mode::dark;
        QTest::newRow("light again") << QList { SystemScheme::dark, SystemScheme::light }
                                     << theme::Mode::light;
        QTest::newRow("unreadable keeps dark")
            << QList { SystemScheme::dark, SystemScheme::unknown } << theme::Mode::dark;
    }
    void nextStartFollowsTheDesktop()
    {
        QFETCH(QList<SystemScheme>, answers);
        QFETCH(theme::Mode, next);
        QTemporaryDir root;
        auto store = std::make_shared<LocalStore>(root.path());
        for (const SystemScheme answer : answers) {
            // A new desktop for each start, so its count begins at 0 and must be exactly 1
            // afterwards.
            FakeDesktop desktop { answer };
            // The mode returned here is ignored: it rests on what earlier starts stored, not on
            // the answer just given.
            QCoro::waitFor(chooseTheme(store, desktop.reader()));
            QCOMPARE(desktop.asked, 1);
            // The answer is kept on its own, after the start.
            QTRY_COMPARE(
                QFile::exists(root.filePath(systemSchemeFile)), answers.front() != SystemScheme::unknown);
            // This reader never answers, so the mode can only come from the store. It is asked
            // repeatedly because the write may finish later. An unknown answer changes nothing
            // that could be waited for; the comparison after the loop covers it.
            if (answer != SystemScheme::unknown)
                QTRY_COMPARE(QCoro::waitFor(chooseTheme(store, [](auto) {})),
                    answer == SystemScheme::dark ? theme::Mode::dark : theme::Mode::light);
        }
        QCOMPARE(QCoro::waitFor(chooseTheme(store, [](auto) {})), next);
    }

    // The start paints the desktop's scheme as last read; the desktop's answer, asked once
    // the window is up, shows at once where it differs, unless a look was chosen.
    void theDesktopsAnswerShowsWhenItComes_data()
    {
        QTest::addColumn<ThemeChoice>("saved");
        QTest::addColumn<SystemScheme>("answer");
        QTest::addColumn<theme::Mode>("shown");
        QTest::newRow("following, dark answer")
            << ThemeChoice::system << SystemScheme::dark << theme::Mode::dark;
        QTest::newRow("following, light answer")
            << ThemeChoice::system << SystemScheme::light << theme::Mode::light;
        // The unreadable desktop must not change the look, so the light start remains.
        QTest::newRow("following, no answer")
            << ThemeChoice::system << SystemScheme::unknown << theme::Mode::light;
        QTest::newRow("light chosen") << ThemeChoice::light << SystemScheme::dark << theme::Mode::light;
    }
    void theDesktopsAnswerShowsWhenItComes()
    {
        QFETCH(ThemeChoice, saved);
        QFETCH(SystemScheme, answer);
        QFETCH(theme::Mode, shown);
        // Starting from light means that a dark result can only come from the desktop's answer.
        theme::switchMode(*qApp, theme::Mode::light);
        QTemporaryDir data;
        auto store = std::make_shared<LocalStore>(data.path());
        // Saved before the button exists, so the button finds this choice when it loads its own.
        QCoro::waitFor(store->savePreferences(themeChoiceFile, themeChoiceJson(saved)));
        FakeDesktop desktop { answer };
        AppearanceButton button(store, desktop.reader(), desktop.watcher());
        // The fake desktop answers at once: the look is final when it has been asked.
        if (saved == ThemeChoice::system)
            QTRY_COMPARE(desktop.asked, 1);
        else
            QTRY_COMPARE(button.choice(), saved);
        // In the row with light chosen the wait above is for the loaded choice instead, since no
        // question to the desktop is expected there.
        QCOMPARE(theme::mode(), shown);
        theme::switchMode(*qApp, theme::Mode::light);
    }

    // In dark, "color" takes a colour's text value and other properties its fill; white
    // text on a fill stays white. Light sheets are left as written.
    void sheetsFollowTheMode_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("dark");
        QTest::newRow("green text") << "QLabel { color: #28776B; }"
                                    << "QLabel { color: #6cc5b3; }";
        // Together with the row above this shows one colour with two dark values: #28776B becomes
        // #6cc5b3 as text but #2a8070 as a fill. White behaves likewise: it stays white as text
        // here and turns dark as a background in the next row.
        QTest::newRow("green fill, white text") << "QPushButton { color: white; background: #28776B; }"
                                                << "QPushButton { color: white; background: #2a8070; }";
        QTest::newRow("white card, outline") << "QFrame { background: white; border: 1px solid #B9C8C2; }"
                                             << "QFrame { background: #1e2523; border: 1px solid #4d5e58; }";
        QTest::newRow("a colour of no role") << "color: #123456;"
                                             << "color: #123456;";
    }
    void sheetsFollowTheMode()
    {
        QFETCH(QString, sheet);
        QFETCH(QString, dark);
        // The mode is light at this point, because cleanup() has undone the dark half of the row
        // before.
        QCOMPARE(theme::styled(sheet), sheet);
        theme::setMode(theme::Mode::dark);
        QCOMPARE(theme::styled(sheet), dark);
    }

    // The menu saves the choice in the root store, where the next start reads it.
    void appearanceMenuKeepsTheChoice()
    {
        QTemporaryDir root;
        auto store = std::make_shared<LocalStore>(root.path());
        FakeDesktop desktop { SystemScheme::light };
        QWidget window;
        window.resize(600, 400);
        // The empty watcher means that this button hears of no later change of the desktop's
        // scheme.
        auto *button = new AppearanceButton(store, desktop.reader(), {}, &window);
        window.show();
        QCOMPARE(button->accessibleName(), QStringLiteral("外观"));
        auto *dark = button->menu()->findChild<QAction *>(QStringLiteral("appearance-dark"));
        QVERIFY(dark);
        // Nothing has been saved yet, and without a choice the system is followed.
        QVERIFY(button->menu()->findChild<QAction *>(QStringLiteral("appearance-system"))->isChecked());
        QSignalSpy settled(button, &AppearanceButton::choiceSettled);
        dark->trigger();
        // wait() counts only signals that arrive while it runs, so it relies on the choice
        // settling after trigger() has returned.
        QVERIFY(settled.wait());
        auto *bar = window.findChild<QLabel *>(QStringLiteral("message-bar"));
        QVERIFY(bar);
        QCOMPARE(bar->text(), QStringLiteral("外观已设为“深色”。"));

        // This desktop is light, so a dark result can only come from the saved choice. The count
        // of 0 confirms that the desktop was not even asked.
        FakeDesktop lightDesktop { SystemScheme::light };
        QCOMPARE(QCoro::waitFor(chooseTheme(store, lightDesktop.reader())), theme::Mode::dark);
        QCOMPARE(lightDesktop.asked, 0);
        AppearanceButton again(store, desktop.reader(), {});
        // A new button loads the saved choice from the store in its own time, hence the repeated
        // comparison.
        QTRY_COMPARE(again.choice(), ThemeChoice::dark);
        QVERIFY(again.menu()->findChild<QAction *>(QStringLiteral("appearance-dark"))->isChecked());
    }

    // A choice in the menu recolours every open window at once, and back: the page's sheets,
    // the application's palette, colours labels keep in their own palettes, line icons, and
    // a dialog that is a window of its own.
    void choosingALookShowsItAtOnce()
    {
        // cleanup() runs only after a test, so a run that begins with this function has to apply
        // the theme itself.
        theme::apply(*qApp);
        AppState state;
        QTemporaryDir data;
        StudyPageInputs inputs;
        inputs.userId = QStringLiteral("learner");
        inputs.store = std::make_shared<LocalStore>(data.path());
        // The page needs a lesson on show: expectLook() reads the section text and the review
        // question from it.
        inputs.history = { sampleHistory::lessonTurn(1, 0) };
        inputs.service = std::make_unique<FakeTeachingService>(std::make_shared<FakeTeaching>());
        StudyPageView view(std::make_unique<StudyPage>(std::move(inputs), state));
        FakeDesktop desktop { SystemScheme::light };
        auto *button = new AppearanceButton(
            std::make_shared<LocalStore>(data.path()), desktop.reader(), desktop.watcher());
        view.header()->actionPlace()->addWidget(button);
        view.resize(1280, 850);
        view.show();
        // Has no parent, so it cannot take its colours from the study page's window; the switch
        // has to reach it separately.
        QDialog dialog;
        dialogParts::column(&dialog, QStringLiteral("look-dialog"), QStringLiteral("修改密码"))->addStretch();
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *header = view.header();
        auto *dialogTitle = dialog.findChild<QLabel *>();
        QLabel *statusText = nullptr;
        // Labels with other texts leave the pointer as it was, so it stays null if none matches
        // and the check below reports that.
        for (QLabel *label : header->findChild<QWidget *>(QStringLiteral("status"))->findChildren<QLabel *>())
            statusText = label->text() == QStringLiteral("云端教学") ? label : statusText;
        QVERIFY(statusText);
        // Done before the lookup, because the icon is searched for under its ready name.
        header->setReady(true);
        auto *statusIcon = header->findChild<QLabel *>(QStringLiteral("status-ready"));
        QVERIFY(statusIcon);

        // A failed check leaves only the lambda: each call is followed by a look at the test.
        const auto expectLook = [&](theme::Mode mode) {
            const bool dark = mode == theme::Mode::dark;
            // In light a colour has one value and forText makes no difference. In dark the same
            // colour is split into a value for text and one for fills.
            const auto value = [dark](const theme::Colour &colour, bool forText) {
                return QColor(dark ? (forText ? colour.darkText() : colour.darkFill()) : colour.light());
            };
            QCOMPARE(qApp->palette().color(QPalette::Window), value(theme::surface, false));
            QCOMPARE(view.palette().color(QPalette::Window), value(theme::surface, false));
            QCOMPARE(dialog.palette().color(QPalette::Window), value(theme::surface, false));
            QCOMPARE(dialogTitle->palette().color(QPalette::WindowText), value(theme::darkGreen, true));
            QCOMPARE(iconColour(button->icon()), value(theme::darkGreen, true));
            // Inside a chip with a sheet of its own, which polishes its labels again.
            QCOMPARE(
                statusText->palette().color(QPalette::WindowText), value(theme::onPrimaryContainer, true));
            QCOMPARE(iconColour(QIcon(statusIcon->pixmap())), value(theme::seed, true));
            // In dark the sheet must hold the card's dark value. In light it must not hold the
            // light value in its #rrggbb form, so the comparison with dark covers both directions.
            QCOMPARE(header->styleSheet().contains(value(theme::card, false).name()), dark);
            // As drawn, not only as set.
            QCOMPARE(shown(*header).background, value(theme::card, false));
            QCOMPARE(shown(*view.lessonView()).background, value(theme::surface, false));
            // 4.5 is the least contrast WCAG asks for in normal text at level AA.
            QVERIFY(textContrast(*view.lessonView()) >= 4.5);
            // The marks of cited evidence, after a section and after the review question.
            const auto *body = view.lessonView()->findChild<MarkdownView *>(QStringLiteral("section-body"));
            QCOMPARE(linkColour(*body), value(theme::seed, true));
            // This label carries its colour inside its rich text, so a new palette alone would not
            // change it; the text itself has to be written again.
            QVERIFY(view.lessonView()
                        ->findChild<QLabel *>(QStringLiteral("quiz-question"))
                        ->text()
                        .contains(QStringLiteral("color: ") + value(theme::seed, true).name()));
        };
        // Checked before anything is chosen, so that a wrong starting look is not mistaken for a
        // failed switch.
        expectLook(theme::Mode::light);
        if (QTest::currentTestFailed())
            return;
        QSignalSpy settled(button, &AppearanceButton::choiceSettled);
        button->menu()->findChild<QAction *>(QStringLiteral("appearance-dark"))->trigger();
        QVERIFY(settled.wait());
        expectLook(theme::Mode::dark);
        if (QTest::currentTestFailed())
            return;
        button->menu()->findChild<QAction *>(QStringLiteral("appearance-light"))->trigger();
        QVERIFY(settled.wait());
        expectLook(theme::Mode::light);
        if (QTest::currentTestFailed())
            return;

        // Following the system, the desktop's switch shows too; a chosen look stays.
        button->menu()->findChild<QAction *>(QStringLiteral("appearance-system"))->trigger();
        QVERIFY(settled.wait());
        // The callback runs inside this call and the look is checked directly afterwards, so the
        // windows must have been recoloured by the time it returns.
        desktop.change(SystemScheme::dark);
        expectLook(theme::Mode::dark);
        if (QTest::currentTestFailed())
            return;
        desktop.change(SystemScheme::light);
        expectLook(theme::Mode::light);
        if (QTest::currentTestFailed())
            return;
        // The look is already light, so nothing visible changes here. What changes is that the
        // system is no longer followed, which the desktop's next switch puts to the test.
        button->menu()->findChild<QAction *>(QStringLiteral("appearance-light"))->trigger();
        QVERIFY(settled.wait());
        desktop.change(SystemScheme::dark);
        expectLook(theme::Mode::light);
        if (QTest::currentTestFailed())
            return;
    }

    // In dark, the main text of the key screens stands out from what is behind it.
    void darkTextIsLegible()
    {
        // Set before any widget is built, so this covers widgets created in dark, where the test
        // above covers widgets recoloured later.
        theme::setMode(theme::Mode::dark);
        theme::apply(*qApp);
        AppState state;
        QTemporaryDir data;
        StudyPageInputs inputs;
        inputs.userId = QStringLiteral("learner");
        inputs.store = std::make_shared<LocalStore>(data.path());
        inputs.history = { sampleHistory::lessonTurn(1, 0), sampleHistory::quickTurn(1, 1) };
        inputs.service = std::make_unique<FakeTeachingService>(std::make_shared<FakeTeaching>());
        StudyPageView view(std::make_unique<StudyPage>(std::move(inputs), state));
        view.resize(1280, 850);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The quick answer is the turn expected on show at the start; the check of the selected
        // history entry further down relies on the same turn.
        QTRY_VERIFY(view.quickView()->isVisible());
        auto *question = view.findChild<QPlainTextEdit *>(QStringLiteral("question"));
        // Gives the field typed text, so the measured contrast is that of a question and not of an
        // empty field.
        question->setPlainText(QStringLiteral("揉法的要领是什么？"));

        QLabel *title = view.header()->findChild<QLabel *>();
        const std::vector<std::pair<const char *, QWidget *>> parts {
            { "header title", title },
            { "quick answer", view.quickView()->answerView() },
            { "question field", question },
            { "history", view.findChild<QWidget *>(QStringLiteral("history")) },
        };
        // The pointer is checked before it is used, so a part that cannot be found is reported by
        // its name instead of crashing the test.
        for (const auto &[name, widget] : parts) {
            QVERIFY2(widget, name);
            const double ratio = textContrast(*widget);
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(name)).arg(ratio)));
        }
        // The chosen history entry stands out from the panel, and its text from it.
        auto *history = view.findChild<HistorySidebar *>(QStringLiteral("history"));
        const QModelIndex chosen = history->model()->indexOfTurn(1);
        QVERIFY(chosen.data(HistoryModel::SelectedRole).toBool());
        // The rectangle covers the whole row; cutting 12 pixels at the sides and 8 above and below
        // leaves the inside of the card. A row of 240 by 60 becomes 216 by 44. It is in viewport
        // coordinates, so the viewport is the widget passed on.
        const QRect card = history->list()->visualRect(chosen).adjusted(12, 8, -12, -8);
        const Shown entry = shown(*history->list()->viewport(), card);
        // Measured over the whole sidebar, the chosen card included. The result is the panel's
        // colour as long as that covers more pixels than any other.
        const Shown panel = shown(*history);
        // A lower bound than for text: the card only has to be told apart from the panel, not read
        // against it.
        QVERIFY2(contrast(entry.background, panel.background) >= 1.3,
            qPrintable(entry.background.name() + u' ' + panel.background.name()));
        QVERIFY2(entry.textContrast >= 4.5, qPrintable(QString::number(entry.textContrast)));
        // The page behind is dark, not the light page with light text on it.
        QVERIFY(luminance(view.palette().color(QPalette::Window)) < 0.05);

        // The login form is a window of its own outside the study page, so it is shown and
        // measured separately. The ratio is that of the strongest text on the whole form.
        LoginForm login;
        login.resize(900, 700);
        login.show();
        QVERIFY(QTest::qWaitForWindowExposed(&login));
        const double ratio = textContrast(login);
        QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio)));
    }
};

// Widgets need a QApplication, which this macro creates before the tests run; qApp refers to it
// throughout.
QTEST_MAIN(TestTheme)
#include "test_theme.moc"
