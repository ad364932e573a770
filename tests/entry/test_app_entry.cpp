/*
 * Checks how the command line picks the start mode, and how the version label of the main window
 * gives way to the floating window. The first part is a table run through chooseStartMode. The
 * second shows a TeachingApp at a fixed size, so that the label can be checked to the pixel, and
 * switches it through the shared AppState.
 */
#include "app/core/app_state.h"
#include "app/entry/main.h"
#include "app/entry/teaching_app.h"

#include <QLabel>
#include <QTest>

class AppEntryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // --microphone-setup counts only when alone, and --update-health only in first place with
    // exactly two arguments after it; otherwise the kind is Normal. --floating is found at any
    // position but must match in case.
    void startMode_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("floating");
        using Kind = StartMode::Kind;
        QTest::newRow("none") << QStringList{} << int(Kind::Normal) << false;
        QTest::newRow("microphone alone") << QStringList{"--microphone-setup"} << int(Kind::MicrophoneSetup) << false;
        QTest::newRow("microphone with floating")
            << QStringList{"--microphone-setup", "--floating"} << int(Kind::Normal) << true;
        QTest::newRow("health") << QStringList{"--update-health", "h.json", "id"} << int(Kind::UpdateHealth) << false;
        QTest::newRow("health not first")
            << QStringList{"--floating", "--update-health", "x"} << int(Kind::Normal) << true;
        QTest::newRow("health with two") << QStringList{"--update-health", "h.json"} << int(Kind::Normal) << false;
        QTest::newRow("health with four")
            << QStringList{"--update-health", "h.json", "id", "x"} << int(Kind::Normal) << false;
        QTest::newRow("floating last") << QStringList{"a", "--floating"} << int(Kind::Normal) << true;
        QTest::newRow("floating spelled otherwise") << QStringList{"--Floating"} << int(Kind::Normal) << false;
    }

    void startMode()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, kind);
        QFETCH(bool, floating);
        const StartMode mode = chooseStartMode(arguments);
        QCOMPARE(int(mode.kind), kind);
        QCOMPARE(mode.startFloating, floating);
        if (mode.kind == StartMode::Kind::UpdateHealth) {
            QCOMPARE(mode.healthFile, arguments.at(1));
            QCOMPARE(mode.updateId, arguments.at(2));
        }
    }

    void versionLabelFollowsFloating()
    {
        AppState state;
        TeachingApp app(state);
        app.resize(1280, 850);
        app.show();
        auto *label = app.findChild<QLabel *>(QStringLiteral("app-version"));
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("v0.9.1 · 云端教学"));
        QVERIFY(label->isVisible());
        // QRect::right() is left + width - 1, hence the + 1. The label's right edge must lie at
        // 1260 and, by the same reckoning, its bottom edge at 843.
        QCOMPARE(label->geometry().right() + 1, 1280 - 20);
        QCOMPARE(label->geometry().bottom() + 1, 850 - 7);
        // Clicks on the label must reach whatever lies beneath it.
        QVERIFY(label->testAttribute(Qt::WA_TransparentForMouseEvents));
        state.setFloatingVisible(true);
        QVERIFY(!label->isVisible());
        state.setFloatingVisible(false);
        QVERIFY(label->isVisible());
    }
};

QTEST_MAIN(AppEntryTest)
#include "test_app_entry.moc"
