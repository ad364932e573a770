/*
 * Builds a visible study page whose store lies in a temporary folder and whose answers come from a
 * fake service. Tests script that service through `teaching`, find widgets by object name and send
 * keys to whichever widget has the focus. Key presses need activate() to succeed first, since they
 * go to the application's focus widget.
 */
#pragma once

#include "app/core/app_state.h"
#include "app/data/storage.h"
#include "app/teaching/study_page/study_page.h"
#include "app/teaching/study_page/study_page_view.h"
#include "tests/support/fake_teaching_service.h"

#include <QApplication>
#include <QFile>
#include <QKeySequence>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

// A shown study page view on a real store in a folder of its own, with the given
// history, answered by a scripted teaching service.
struct StudyViewFixture {
    explicit StudyViewFixture(std::vector<StudyTurn> history = {}, int width = 1280)
    {
        StudyPageInputs inputs;
        inputs.userId = QStringLiteral("learner-1");
        inputs.store = std::make_shared<LocalStore>(dir.path());
        inputs.history = std::move(history);
        // The service shares `teaching` with the fixture, so a test can still reach the script
        // after the page has taken the service.
        inputs.service = std::make_unique<FakeTeachingService>(teaching);
        view = std::make_unique<StudyPageView>(std::make_unique<StudyPage>(std::move(inputs), state));
        view->resize(width, 850);
        view->show();
    }

    // Keys go to the focused widget only in the active window.
    [[nodiscard]] bool activate() const
    {
        view->activateWindow();
        return QTest::qWaitForWindowActive(view.get());
    }

    template<typename Widget = QWidget> [[nodiscard]] Widget *find(const QString &key) const
    {
        return view->findChild<Widget *>(key);
    }
    [[nodiscard]] StudyPage &page() const { return view->page(); }
    [[nodiscard]] bool historySaved() const { return QFile::exists(dir.filePath(QStringLiteral("history.json"))); }

    void press(QKeySequence::StandardKey key) const
    {
        // A standard key can have several shortcuts on a platform; this takes the first
        // combination of the primary one.
        const QKeyCombination combination = QKeySequence(key)[0];
        QTest::keyClick(QApplication::focusWidget(), combination.key(), combination.keyboardModifiers());
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }

    // Members are destroyed from the last to the first: the view goes while the state and the
    // folder still exist.
    QTemporaryDir dir;
    std::shared_ptr<FakeTeaching> teaching = std::make_shared<FakeTeaching>();
    AppState state;
    std::unique_ptr<StudyPageView> view;
};
