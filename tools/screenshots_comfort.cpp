/*
 * Poses one study page, its header's appearance menu and the shortcut dialog, and shoots each
 * pose. The page and the appearance button read from stores in a temporary folder, the teaching
 * service is a fake, and a fake desktop decides what the dialog says about the key. The shots
 * build on one another: the text size raised at the start is not set back, and the key's state
 * changes between two shots of the same open dialog.
 */
#include "tools/screenshots_comfort.h"

#include "app/data/storage.h"
#include "app/floating/floating_shortcut.h"
#include "app/floating/floating_shortcut_dialog.h"
#include "app/platform/global_shortcut.h"
#include "app/teaching/study_page/answer_text_size.h"
#include "app/teaching/study_page/appearance_menu.h"
#include "app/teaching/study_page/header_bar.h"
#include "app/teaching/study_page/study_page.h"
#include "app/teaching/study_page/study_page_view.h"
#include "app/ui/theme.h"
#include "tests/support/fake_teaching_service.h"
#include "tests/support/sample_history.h"
#include "tools/screenshot_kit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

// A desktop that gives the key, or one without global shortcuts, as the shot needs.
class ShownShortcut final : public GlobalShortcut {
public:
    // Takes no key from the machine: it only announces the state, and state() answers with
    // whatever `shown` holds at that moment.
    void bind(const QKeySequence &) override { Q_EMIT stateChanged(); }
    [[nodiscard]] ShortcutState state() const override { return shown; }
    ShortcutState shown { ShortcutStatus::registered, {} };
};

} // namespace

void comfortShots(Shooter &shooter, AppState &appState)
{
    // Declared before the stores and the view, so it is destroyed after them and the folder lasts
    // as long as they do.
    QTemporaryDir data;
    StudyPageInputs inputs;
    inputs.userId = QStringLiteral("demo");
    inputs.store = std::make_shared<LocalStore>(data.path());
    inputs.history = { sampleHistory::quickTurn(1, 0) };
    inputs.service = std::make_unique<FakeTeachingService>(std::make_shared<FakeTeaching>());
    StudyPageView view(std::make_unique<StudyPage>(std::move(inputs), appState));
    view.resize(1280, 850);
    // The root store of this run: the menu reads and writes its choice there.
    auto *appearance = new AppearanceButton(std::make_shared<LocalStore>(data.path()),
        [](std::function<void(SystemScheme)> answer) { answer(SystemScheme::unknown); }, {});
    appearance->showTextSize(view.textSize());
    auto desktop = std::make_unique<ShownShortcut>();
    // Taken before the move: `shortcut` owns the desktop from then on, and this pointer is good
    // only while `shortcut` lives.
    ShownShortcut *keyDesktop = desktop.get();
    FloatingShortcut shortcut(nullptr, std::move(desktop));
    shortcut.load();
    appearance->showFloatingShortcut(shortcut);
    view.header()->actionPlace()->addWidget(appearance);
    AnswerTextSize *size = &view.textSize();
    try {
        // The steps below count from the stored size, so the read has to end first.
        waitUntil([size] { return size->loaded(); }, 5s, "the answer text size was not read");
    } catch (const ShotFailure &failure) {
        shooter.fail(QString::fromUtf8(failure.what()));
        return;
    }
    // Four steps up from what an empty store gives; the shot's name counts on that being 150 %.
    for (int step = 0; step < 4; ++step)
        size->larger();
    shooter.shoot(view, "9-answer-text-150");

    QMenu *menu = appearance->menu();
    // popup() returns at once, where exec() would block until the menu closed and the shot would
    // not be reached.
    menu->popup(appearance->mapToGlobal(QPoint(0, appearance->height())));
    shooter.shoot(*menu, "9b-appearance-menu");
    menu->hide();

    FloatingShortcutDialog dialog(shortcut, &view);
    dialog.show();
    shooter.shoot(dialog, "9d-floating-shortcut");
    // Setting the field sends no signal, so the load that follows is what brings the new state to
    // the dialog.
    keyDesktop->shown = { ShortcutStatus::unavailable,
        QStringLiteral("此桌面不提供全局快捷键，可在系统设置中为揉按学堂添加快捷键。") };
    shortcut.load();
    shooter.shoot(dialog, "9e-floating-shortcut-unavailable");
    dialog.hide();

    // The other look, switched while the page is open, and back.
    const theme::Mode shown = theme::mode();
    // The look belongs to the whole application, so the mode saved above is put back for the shots
    // that come after.
    theme::switchMode(*qApp, shown == theme::Mode::light ? theme::Mode::dark : theme::Mode::light);
    shooter.shoot(view, "9c-other-look-switched-live");
    theme::switchMode(*qApp, shown);
}
