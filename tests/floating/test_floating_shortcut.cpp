#include "app/data/storage.h"
#include "app/floating/floating_shortcut.h"
#include "app/floating/floating_shortcut_dialog.h"
#include "app/platform/global_shortcut.h"
#include "app/teaching/study_page/appearance_menu.h"

#include <QAction>
#include <QFile>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include <memory>

namespace {

// A desktop where some keys are held by other programs and one is not offered at all.
class FakeShortcut final : public GlobalShortcut {
public:
    void bind(const QKeySequence &keys) override
    {
        asked.push_back(keys);
        if (keys == QKeySequence(QStringLiteral("Ctrl+Alt+T")))
            m_state
                = { ShortcutStatus::taken, QStringLiteral("“Ctrl+Alt+T”已被其他程序占用，请换一个快捷键。") };
        else
            m_state = { ShortcutStatus::registered, {} };
        Q_EMIT stateChanged();
    }
    [[nodiscard]] ShortcutState state() const override { return m_state; }
    void press() { Q_EMIT activated(); }

    std::vector<QKeySequence> asked;

private:
    ShortcutState m_state;
};

struct Fixture {
    explicit Fixture(std::shared_ptr<LocalStore> store)
    {
        auto fake = std::make_unique<FakeShortcut>();
        desktop = fake.get();
        shortcut = std::make_unique<FloatingShortcut>(std::move(store), std::move(fake));
    }
    FakeShortcut *desktop;
    std::unique_ptr<FloatingShortcut> shortcut;
};

void choose(FloatingShortcut &shortcut, const QKeySequence &keys)
{
    auto choosing = shortcut.choose(keys);
    QCoro::waitFor(choosing);
}

} // namespace

class TestFloatingShortcut final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The default is asked for when nothing was kept (or what was kept cannot be read); a
    // chosen key is asked for at once and is the one the next start asks for; the key press
    // comes through.
    void keptAndAskedFor_data()
    {
        QTest::addColumn<QByteArray>("kept");
        QTest::newRow("nothing kept") << QByteArray();
        QTest::newRow("unreadable") << QByteArray("{\"keys\": ");
        QTest::newRow("not a key") << QByteArray(R"({"keys": 7})");
    }
    void keptAndAskedFor()
    {
        QFETCH(QByteArray, kept);
        QTemporaryDir data;
        if (!kept.isEmpty()) {
            QFile file(data.filePath(floatingShortcutFile));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(kept);
        }
        auto store = std::make_shared<LocalStore>(data.path());
        Fixture first(store);
        QCoro::waitFor(first.shortcut->load());
        QCOMPARE(first.desktop->asked, std::vector { QKeySequence(QStringLiteral("Ctrl+Alt+Space")) });
        QCOMPARE(first.shortcut->stateText(), QStringLiteral("已注册：Ctrl+Alt+Space"));
        QSignalSpy pressed(first.shortcut.get(), &FloatingShortcut::activated);
        first.desktop->press();
        QCOMPARE(pressed.count(), 1);

        // Only the first chord of a sequence is a global key.
        choose(*first.shortcut, QKeySequence(QStringLiteral("Ctrl+Shift+F, Ctrl+K")));
        QCOMPARE(first.desktop->asked.back(), QKeySequence(QStringLiteral("Ctrl+Shift+F")));
        QCOMPARE(first.shortcut->stateText(), QStringLiteral("已注册：Ctrl+Shift+F"));

        Fixture next(store);
        QCoro::waitFor(next.shortcut->load());
        QCOMPARE(next.desktop->asked, std::vector { QKeySequence(QStringLiteral("Ctrl+Shift+F")) });
        QCOMPARE(next.shortcut->keys(), QKeySequence(QStringLiteral("Ctrl+Shift+F")));
    }

    // The dialog shows the key and whether the system gave it: a key another program holds
    // says so plainly, the default button asks for Ctrl+Alt+Space again, and a key that
    // cannot be kept is still asked for, the dialog saying it was not kept.
    void dialog_data()
    {
        QTest::addColumn<bool>("storeWritable");
        QTest::newRow("kept") << true;
        QTest::newRow("not kept") << false;
    }
    void dialog()
    {
        QFETCH(bool, storeWritable);
        QTemporaryDir data;
        // A file where the store's folder should be: nothing can be saved there.
        const QString folder = storeWritable ? data.path() : data.filePath(QStringLiteral("file"));
        if (!storeWritable) {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        Fixture f(std::make_shared<LocalStore>(folder));
        QCoro::waitFor(f.shortcut->load());
        FloatingShortcutDialog dialog(*f.shortcut);
        dialog.show();
        auto *keys = dialog.findChild<QKeySequenceEdit *>(QStringLiteral("floating-shortcut-keys"));
        auto *state = dialog.findChild<QLabel *>(QStringLiteral("floating-shortcut-state"));
        QVERIFY(keys && state);
        QCOMPARE(keys->keySequence(), QKeySequence(QStringLiteral("Ctrl+Alt+Space")));
        QCOMPARE(state->text(), QStringLiteral("已注册：Ctrl+Alt+Space"));

        keys->setFocus();
        QTest::keyClick(keys, Qt::Key_T, Qt::ControlModifier | Qt::AltModifier);
        QTRY_COMPARE(f.desktop->asked.back(), QKeySequence(QStringLiteral("Ctrl+Alt+T")));
        const QString taken = QStringLiteral("“Ctrl+Alt+T”已被其他程序占用，请换一个快捷键。");
        const QString notKept = QStringLiteral("未能保存快捷键，请稍后再试。");
        QTRY_COMPARE(state->text(), storeWritable ? taken : notKept);

        dialog.findChild<QPushButton *>(QStringLiteral("floating-shortcut-default"))->click();
        QTRY_COMPARE(f.desktop->asked.back(), QKeySequence(QStringLiteral("Ctrl+Alt+Space")));
        QTRY_COMPARE(state->text(), storeWritable ? QStringLiteral("已注册：Ctrl+Alt+Space") : notKept);
        QCOMPARE(keys->keySequence(), QKeySequence(QStringLiteral("Ctrl+Alt+Space")));
    }

    // The 外观 menu opens the dialog over the page's window.
    void openedFromTheAppearanceMenu()
    {
        QTemporaryDir data;
        auto store = std::make_shared<LocalStore>(data.path());
        Fixture f(store);
        QWidget window;
        auto *button = new AppearanceButton(
            store, [](auto answer) { answer(SystemScheme::light); }, {}, &window);
        button->showFloatingShortcut(*f.shortcut);
        window.show();
        auto *entry = button->menu()->findChild<QAction *>(QStringLiteral("appearance-floating-shortcut"));
        QVERIFY(entry);
        QCOMPARE(entry->text(), QStringLiteral("浮动助手快捷键…"));
        entry->trigger();
        QTRY_VERIFY(window.findChild<FloatingShortcutDialog *>());
        QVERIFY(window.findChild<FloatingShortcutDialog *>()->isVisible());
    }
};

QTEST_MAIN(TestFloatingShortcut)
#include "test_floating_shortcut.moc"
