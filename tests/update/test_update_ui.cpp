/*
 * Clicks through the update widgets as a user would and reads back their texts, while a local
 * service started once in initTestCase supplies the package. _screen builds a new host and session
 * for a test, and the running version passed to it decides whether the published 1.0.0 counts as
 * new. The folders, the AppState and the two counters belong to the test object and carry over
 * between test functions, so downloadAndInstall needs both counters still at zero when it begins.
 */
#include "app/core/app_state.h"
#include "app/platform/updater_program.h"
#include "app/update/update_protocol.h"
#include "app/update/update_service.h"
#include "app/update/update_session.h"
#include "app/update/update_ui.h"
#include "tests/support/accessible_names.h"
#include "tests/support/file_bytes.h"
#include "tests/support/local_service.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

const QString unfinishedWork = QStringLiteral("请先完成教学任务、保存或清空问题和答案，再安装。");

// Searches all descendants by object name but not the root itself. A missing name gives null, as
// does a null root, so callers poll for widgets that appear later.
template<typename Widget = QWidget> Widget *findIn(const QWidget *root, const char *key)
{
    return root ? root->findChild<Widget *>(QString::fromLatin1(key)) : nullptr;
}

// The update dialog, once open: a top-level window of the application.
QDialog *openDialog()
{
    // A closed dialog can stay in this list until it is deleted, so only a visible one counts as
    // open.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QStringLiteral("update-dialog") && widget->isVisible())
            return qobject_cast<QDialog *>(widget);
    }
    return nullptr;
}

} // namespace

// The update button, the notice and the update dialog in a screen wrapped in an update
// host, against the local service serving a release on 127.0.0.1:443.
class TestUpdateUi final : public QObject {
    Q_OBJECT

    LocalService m_service;
    QTemporaryDir m_folders;
    AppState m_state;
    int m_starts = 0;
    int m_quits = 0;

    // A screen with the button and the notice in a host whose session checks only when asked.
    std::unique_ptr<QWidget> _screen(
        const QString &runningVersion, std::function<bool()> guard = [] { return true; })
    {
        UpdateTrust trust = UpdateTrust::fromBuild();
        trust.runningVersion = runningVersion;
        // The callbacks stay inside the test: the first completes at once, the second counts a
        // start and reports success because the raised counter is above zero, and the last counts
        // a quit instead of ending the test process.
        auto service = std::make_unique<UpdateService>(UpdateServiceParts { trust, UpdateLimits {},
            m_folders.filePath(QStringLiteral("root")), m_folders.filePath(QStringLiteral("install")),
            m_folders.filePath(QStringLiteral("data")), m_folders.filePath(QStringLiteral("install")), 4242,
            [](QString, qint64) -> QCoro::Task<> { co_return; },
            [this](const QString &, const QStringList &) { return ++m_starts > 0; }, [this] { ++m_quits; } });
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        // The notice must stand above the button, because the placement test reads the notice's
        // effect from the button's y. The stretch below takes the spare height, so it cannot shift
        // the button.
        column->addWidget(new UpdateNotice);
        column->addWidget(new UpdateButton);
        column->addStretch();
        auto screen = std::make_unique<UpdateHost>(content,
            std::make_unique<UpdateSession>(std::move(service), UpdateTimings { .first = 1h }),
            std::move(guard), m_state);
        screen->resize(600, 400);
        screen->show();
        return screen;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_service.start({ QStringLiteral("--port"), QStringLiteral("443") }));
        QTemporaryDir upload;
        const QString file = upload.filePath(QStringLiteral("setup-1.0.0.exe"));
        // One million bytes is what the dialog later shows as 1.0 MB, counting 1,000,000 bytes to
        // the megabyte.
        writeBytes(file, QByteArray(1000000, 'u'));
        const LocalService::CommandResult result = m_service.run(
            { QStringLiteral("publish-release"), QStringLiteral("--package"), LocalService::servicePath(file),
                QStringLiteral("--version"), QStringLiteral("1.0.0"), QStringLiteral("--notes"),
                QStringLiteral("修正朗读") },
            {});
        QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
        // The installed updater, which an installation copies into its attempt folder.
        writeBytes(m_folders.filePath(QStringLiteral("install/") + QString::fromLatin1(updaterFileName())),
            "updater");
    }

    void outsideAHostTheButtonDoesNothing()
    {
        UpdateButton button;
        button.show();
        QVERIFY(button.isEnabled());
        button.click();
        // Runs what the click may have queued, so that the missing dialog is not checked too
        // early.
        QCoreApplication::processEvents();
        QVERIFY(!openDialog());
    }

    void alreadyTheLatest()
    {
        const auto screen = _screen(QStringLiteral("1.0.0"));
        findIn<QToolButton>(screen.get(), "update-button")->click();
        QLabel *bar = nullptr;
        // The check runs asynchronously, so the lookup is repeated, assigning on each try, until
        // the bar exists.
        QTRY_VERIFY((bar = findIn<QLabel>(screen.get(), "message-bar")));
        QCOMPARE(bar->text(), QStringLiteral("已经是最新版本"));
        QVERIFY(!findIn(screen.get(), "update-notice")->isVisible());
    }

    // Without a release the notice takes no slot in its column, spacing included.
    void theNoticeTakesAPlaceOnlyWithARelease()
    {
        const auto screen = _screen(QStringLiteral("0.9.1"));
        auto *button = findIn<QToolButton>(screen.get(), "update-button");
        const int top = button->parentWidget()->layout()->contentsMargins().top();
        QTRY_COMPARE(button->y(), top);
        button->click();
        QTRY_VERIFY(openDialog());
        openDialog()->reject();
        // A shown notice moves the button down by its height plus the column's spacing, hence
        // strictly greater: with a margin of 9, a height of 30 and a spacing of 6, y is 45 and
        // exceeds 39.
        QTRY_VERIFY(button->y() > top + findIn(screen.get(), "update-notice")->height());
    }

    // The road inside the app: check, notice, dialog, download, the guards, installation.
    void downloadAndInstall()
    {
        // Declared before the screen, whose guard holds a reference to it, so it is destroyed
        // after the screen.
        bool allowed = true;
        const auto screen = _screen(QStringLiteral("0.9.1"), [&allowed] { return allowed; });
        findIn<QToolButton>(screen.get(), "update-button")->click();
        QDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = openDialog()), 20000);
        auto *notice = findIn<QPushButton>(screen.get(), "update-notice");
        QTRY_VERIFY(notice->isVisible());
        QCOMPARE(notice->text(), QStringLiteral("发现新版本 1.0.0 · 查看更新"));
        QStringList texts;
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            texts << label->text();
        QVERIFY2(texts.contains(QStringLiteral("0.9.1 → 1.0.0")), qPrintable(texts.join(u'|')));
        QVERIFY(texts.contains(QStringLiteral("下载 1.0 MB")));
        QVERIFY(texts.contains(QStringLiteral("修正朗读")));
        const accessibleNames::Walk walk = accessibleNames::walk(*dialog);
        // Requiring at least two controls keeps an empty walk from passing as fully named.
        QVERIFY2(walk.controls >= 2 && walk.unnamed.isEmpty(), qPrintable(walk.unnamed.join(u'\n')));

        auto *main = findIn<QPushButton>(dialog, "update-main");
        QCOMPARE(main->text(), QStringLiteral("下载更新"));
        main->click();
        QTRY_COMPARE_WITH_TIMEOUT(main->text(), QStringLiteral("安装并重启"), 20000);
        // Waited for separately from the text, since clicking a disabled button does nothing.
        QTRY_VERIFY(main->isEnabled());

        // Work in progress anywhere keeps the installation back.
        auto *error = findIn<QLabel>(dialog, "update-error-line");
        m_state.addUpdateBlocker();
        main->click();
        // Compared without waiting: the refusal must be written during the click itself.
        QCOMPARE(error->text(), unfinishedWork);
        m_state.removeUpdateBlocker();
        // With the blocker removed, the host's guard alone now refuses.
        allowed = false;
        main->click();
        QCOMPARE(error->text(), unfinishedWork);
        allowed = true;

        main->click();
        QMessageBox *confirm = nullptr;
        QTRY_VERIFY((confirm = findIn<QMessageBox>(dialog, "update-confirm")));
        QCOMPARE(confirm->windowTitle(), QStringLiteral("安装并重新启动？"));
        findIn<QPushButton>(confirm, "update-confirm-install")->click();
        QTRY_VERIFY2_WITH_TIMEOUT(m_quits == 1, qPrintable(error->text()), 20000);
        // Not polled: the updater must have been started, exactly once, by the time the quit is
        // counted.
        QCOMPARE(m_starts, 1);
        QVERIFY(m_state.updateInstalling());
        QCOMPARE(findIn<QPushButton>(dialog, "update-left")->text(), QStringLiteral("准备安装…"));
        // The counted quit leaves the process running with the flag set, and m_state outlives this
        // screen, so the flag is cleared by hand.
        m_state.setUpdateInstalling(false);
    }
};

QTEST_MAIN(TestUpdateUi)
#include "test_update_ui.moc"
