/*
 * Flips a labelled switch twice, by mouse or by keyboard, in an active window with a text field
 * before it. Each row says whether the switch is enabled, which input is used and where a click
 * lands. The checked state is read after each step and the toggled signals are counted at the end,
 * so a double flip shows up as well.
 */
#include "app/ui/switch_button.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

// The switch as a user meets it: a click anywhere on it, or Space after tabbing to
// it, flips it once; switched off, it takes neither.
class TestSwitchButton final : public QObject {
    Q_OBJECT

private slots:
    void toggles_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("byKey");
        QTest::addColumn<bool>("onText"); // a click on the text instead of the track
        QTest::newRow("click on the track") << true << false << false;
        QTest::newRow("click on the text") << true << false << true;
        QTest::newRow("Tab, then Space") << true << true << false;
        QTest::newRow("disabled: click") << false << false << false;
        QTest::newRow("disabled: Tab, then Space") << false << true << false;
    }

    void toggles()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, byKey);
        QFETCH(bool, onText);
        QWidget window;
        auto *before = new QLineEdit;
        auto *button = new SwitchButton(QStringLiteral("自动朗读"));
        auto *row = new QHBoxLayout(&window);
        row->addWidget(before);
        row->addWidget(button);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        button->setEnabled(enabled);
        QSignalSpy toggled(button, &SwitchButton::toggled);

        // 20 pixels from the left edge falls on the track, 8 from the right edge on the text.
        const QPoint point(onText ? button->width() - 8 : 20, button->height() / 2);
        for (bool expected : { true, false }) {
            if (byKey) {
                // The round before left focus on the switch, so without this the second Tab would
                // move past it.
                before->setFocus();
                QTest::keyClick(&window, Qt::Key_Tab);
                // Space goes to whatever Tab reached: a disabled switch is skipped, so the key
                // lands elsewhere.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            } else {
                QTest::mouseClick(button, Qt::LeftButton, {}, point);
            }
            // Enabled, the state goes true, then false; disabled, it stays false in both rounds.
            QCOMPARE(button->isChecked(), enabled && expected);
        }
        QCOMPARE(toggled.count(), enabled ? 2 : 0);
    }
};

QTEST_MAIN(TestSwitchButton)
#include "test_switch_button.moc"
