#pragma once

#include "app/account/cloud_gateway_view.h"

#include <QObject>
#include <QString>

#include <memory>

class AppState;
class BookCache;
class CloudClient;
class LocalStore;

// The normal app's composition root: builds the cloud client, the saved session,
// the textbook cache and the page factories once and hands them, with the app-wide
// values, to the screens. It outlives every screen it builds.
class AppServices final : public QObject {
    Q_OBJECT
public:
    // `rootStore` is the data folder root's store; `startFloating` passes on to the study page.
    AppServices(AppState &state, std::shared_ptr<LocalStore> rootStore, QString cloudBaseUrl,
        bool startFloating, QObject *parent = nullptr);
    // Closes the cloud client: calls still on their way fail.
    ~AppServices() override;

    [[nodiscard]] CloudClient &cloud() const { return *m_cloud; }

    // The home screen: the login gateway over the root store.
    [[nodiscard]] CloudGatewayView *gatewayView(QWidget *parent = nullptr);

private:
    [[nodiscard]] QWidget *studyPage(LearnerEntry entry);

    AppState &m_state;
    std::shared_ptr<LocalStore> m_rootStore;
    bool m_startFloating;
    std::unique_ptr<CloudClient> m_cloud;
    std::shared_ptr<BookCache> m_books;
};
