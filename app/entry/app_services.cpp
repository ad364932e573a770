/*
 * Wires the signed-in part of the app together around one cloud client and one root store. The
 * constructor sets up what every page shares; the gateway view later calls back with a learner
 * entry, whose parts are moved into a new study page. That page is wrapped in its view, joined by
 * review, practice and appearance controls, and returned inside an update host. The pages and
 * callbacks built here keep using the client, the app state and this object, so all three must
 * outlive them.
 */
#include "app/entry/app_services.h"

#include "app/account/book_source.h"
#include "app/account/cloud_gateway.h"
#include "app/account/own_quota.h"
#include "app/floating/floating_host.h"
#include "app/floating/floating_mode.h"
#include "app/floating/floating_shortcut.h"
#include "app/floating/qt_window_manager.h"
#include "app/microphone/microphone_setup_window.h"
#include "app/net/cloud_client.h"
#include "app/platform/global_shortcut.h"
#include "app/platform/system_appearance.h"
#include "app/practice/practice_log.h"
#include "app/teaching/review/review_schedule.h"
#include "app/teaching/review/study_review.h"
#include "app/teaching/study_page/appearance_menu.h"
#include "app/teaching/study_page/controller_voice.h"
#include "app/teaching/study_page/header_bar.h"
#include "app/teaching/study_page/study_page.h"
#include "app/teaching/study_page/study_page_view.h"
#include "app/teaching/study_page/study_practice.h"
#include "app/teaching/teaching_service.h"
#include "app/update/update_service.h"
#include "app/update/update_session.h"
#include "app/update/update_ui.h"
#include "app/voice/cloud_voice_api.h"
#include "app/voice/system_voice_hardware.h"
#include "app/voice/voice_service.h"

#include <QHBoxLayout>

AppServices::AppServices(AppState &state, std::shared_ptr<LocalStore> rootStore, QString cloudBaseUrl,
    bool startFloating, std::optional<FloatingWindowing> windowing, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_rootStore(std::move(rootStore))
    , m_startFloating(startFloating)
    , m_cloud(std::make_unique<CloudClient>(std::move(cloudBaseUrl)))
    , m_books(std::make_shared<BookCache>())
{
    // The window manager, host and shortcut are created together or not at all, so later null
    // checks on one of them speak for all three. The signal is connected before load(), so
    // whatever loading sets off already finds its receiver.
    if (windowing) {
        m_windows = std::make_unique<QtWindowManager>(windowing->window);
        m_floatingHost = std::make_unique<ChannelFloatingHost>(windowing->channel);
        m_floatingShortcut = std::make_unique<FloatingShortcut>(m_rootStore, systemGlobalShortcut());
        connect(m_floatingShortcut.get(), &FloatingShortcut::activated, this, &AppServices::toggleFloating);
        m_floatingShortcut->load();
    }
}

// Defined here because the header only forward-declares the types behind the unique_ptr members,
// and deleting them needs the full types. Members go in reverse order: the shortcut first, the
// cloud client after the window parts.
AppServices::~AppServices() = default;

std::unique_ptr<VoiceController> AppServices::voiceController() const
{
    return std::make_unique<VoiceController>(
        std::make_unique<CloudVoiceApi>(*m_cloud), systemVoiceHardware());
}

void AppServices::toggleFloating()
{
    // On the sign-in screen there is no page; behind another screen it is not in view.
    if (!m_studyView)
        return;
    // A page that is already floating passes whatever the view's visibility, so the key can also
    // bring it back; one that is not floating must be in view.
    StudyPage &page = m_studyView->page();
    if (page.floating().active() || m_studyView->isVisible())
        page.toggleFloating();
}

CloudGatewayView *AppServices::gatewayView(QWidget *parent)
{
    auto gateway
        = std::make_unique<CloudGateway>(*m_cloud, CloudSessionStore(m_rootStore), m_rootStore, m_state);
    // The callback captures this object and may run long after the call, once for each entry the
    // view hands over.
    return new CloudGatewayView(
        std::move(gateway), [this](LearnerEntry entry) { return studyPage(std::move(entry)); }, m_books,
        m_state, parent);
}

QWidget *AppServices::studyPage(LearnerEntry entry)
{
    // The entry is emptied field by field here, so the code below reads the store from `inputs`,
    // not from `entry`.
    StudyPageInputs inputs;
    inputs.userId = std::move(entry.userId);
    inputs.startFloating = m_startFloating;
    inputs.openAccount = std::move(entry.openAccount);
    inputs.openBook = std::move(entry.openBook);
    inputs.store = std::move(entry.store);
    inputs.config = AppConfig::builtIn();
    inputs.history = std::move(entry.history);
    inputs.service = std::make_unique<CloudTeachingService>(*m_cloud);
    inputs.voice = std::make_unique<ControllerVoice>(voiceController());
    inputs.quotaNotice = [cloud = m_cloud.get()] { return lowQuotaNotice(*cloud); };
    // Kept in `inputs` first and copied into the floating parts below, so the page and floating
    // mode open the setup the same way. The copies must be made before `inputs` is moved away.
    inputs.openMicrophoneSetup = [&state = m_state](QWidget &screen, std::optional<QString> reportFile) {
        return openMicrophoneSetup(screen, state, std::move(reportFile));
    };
    // Floating mode gets a teaching service and a voice controller of its own each time.
    FloatingParts parts;
    parts.service = [this]() -> std::unique_ptr<TeachingService> {
        return std::make_unique<CloudTeachingService>(*m_cloud);
    };
    parts.voice = [this] { return voiceController(); };
    parts.openMicrophoneSetup = inputs.openMicrophoneSetup;
    parts.quotaNotice = inputs.quotaNotice;
    // One log of the account's practice for the page and the floating assistant.
    PracticeLog *practice = nullptr;
    // Without a store there is no log: `practice` stays null, and the steps below check it or pass
    // the null on. The log gets the current UTC time for its day, so the computer's time zone
    // setting plays no part.
    if (inputs.store) {
        practice = new PracticeLog(
            inputs.store, [] { return reviewSchedule::beijingDay(QDateTime::currentDateTimeUtc()); });
        parts.practice = practice;
    }
    // The store is passed on without a move, because the page built next still needs it from
    // `inputs`.
    if (m_windows) {
        inputs.floating = std::make_unique<FloatingMode>(
            inputs.store, *m_windows, *m_floatingHost, m_state, std::move(parts));
    }
    // From here `inputs` and `parts` are moved-from; use `view` and `practice` instead.
    auto *view = new StudyPageView(std::make_unique<StudyPage>(std::move(inputs), m_state));
    // A guarded pointer: it becomes null when the view is deleted, and the global key then does
    // nothing.
    m_studyView = view;
    addReview(
        *view, [] { return QDateTime::currentDateTimeUtc(); }, practice);
    // Qt's base destructors delete children after the view class's own members are gone, which
    // gives the order described below.
    if (practice) {
        // A child of the view goes after the page and its floating mode, which use it.
        practice->setParent(view);
        addPractice(*view, *practice);
    }
    // Uses the root store rather than the learner's, since the theme is chosen from that store at
    // startup, before anyone has signed in.
    auto *appearance = new AppearanceButton(m_rootStore, readSystemScheme, watchSystemScheme);
    appearance->showTextSize(view->textSize());
    if (m_floatingShortcut)
        appearance->showFloatingShortcut(*m_floatingShortcut);
    view->header()->actionPlace()->addWidget(appearance);
    // Installs only when nothing of the learner's would be lost; the floating assistant
    // is inside the same host and shares its session.
    auto session = std::make_unique<UpdateSession>(
        std::make_unique<UpdateService>(UpdateServiceParts::forThisProcess()));
    // The callback holds a plain pointer to the page inside `view`, so it must not be called once
    // the view is gone.
    return new UpdateHost(
        view, std::move(session), [page = &view->page()] { return page->safeToInstall(); }, m_state);
}
