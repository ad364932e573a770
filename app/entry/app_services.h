#pragma once

#include "app/account/cloud_gateway_view.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class AppState;
class BookCache;
class CloudClient;
class FloatingHost;
class FloatingShortcut;
class LocalStore;
class QWidget;
class StudyPageView;
class VoiceController;
class WindowManager;
class WindowShapeChannel;

// The window floating mode turns into the ball, and the host's channel that shapes it.
struct FloatingWindowing final {
    QWidget &window;
    WindowShapeChannel &channel;
};

// The normal app's composition root: builds the cloud client, the saved session,
// the textbook cache and the page factories once and hands them, with the app-wide
// values, to the screens. It outlives every screen it builds.
class AppServices final : public QObject {
    Q_OBJECT
public:
    // `rootStore` is the data folder root's store; `startFloating` passes on to the study page.
    // Without `windowing` (tools and tests), study pages never float and no global key is held.
    AppServices(AppState &state, std::shared_ptr<LocalStore> rootStore, QString cloudBaseUrl,
        bool startFloating, std::optional<FloatingWindowing> windowing = std::nullopt,
        QObject *parent = nullptr);
    // Closes the cloud client: calls still on their way fail.
    ~AppServices() override;

    [[nodiscard]] CloudClient &cloud() const { return *m_cloud; }

    // The home screen: the login gateway over the root store.
    [[nodiscard]] CloudGatewayView *gatewayView(QWidget *parent = nullptr);

private:
    [[nodiscard]] QWidget *studyPage(LearnerEntry entry);
    // On the cloud client, with a fresh audio adapter.
    [[nodiscard]] std::unique_ptr<VoiceController> voiceController() const;
    // The global key: the signed-in study page in view goes into floating mode, or back.
    void toggleFloating();

    AppState &m_state;
    std::shared_ptr<LocalStore> m_rootStore;
    bool m_startFloating;
    std::unique_ptr<CloudClient> m_cloud;
    std::shared_ptr<BookCache> m_books;
    std::unique_ptr<WindowManager> m_windows; // none without windowing
    std::unique_ptr<FloatingHost> m_floatingHost;
    std::unique_ptr<FloatingShortcut> m_floatingShortcut; // none without windowing
    QPointer<StudyPageView> m_studyView; // the signed-in learner's page; gone on signing out
};
