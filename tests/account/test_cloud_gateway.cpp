/*
 * Drives sign-in, session restore, logout, the offer of old local records and the pages stacked
 * over the signed-in screen. Tests built on Flow call CloudGateway directly and wait on its tasks;
 * tests built on Screen create the widgets through AppServices, act on them by object name and
 * wait until the gateway is no longer busy. Answers come either from the one LocalService that
 * initTestCase starts, with its fixed accounts, or from a ScriptedRoutes that a test owns and can
 * change between steps. Each Flow or Screen has its own temporary data folder, so session files
 * and account folders never pass from one test to another.
 */
#include "app/account/account_page/account_page_view.h"
#include "app/account/book_viewer.h"
#include "app/account/cloud_gateway.h"
#include "app/account/cloud_gateway_view.h"
#include "app/account/login_form.h"
#include "app/core/app_state.h"
#include "app/core/json.h"
#include "app/data/storage.h"
#include "app/entry/app_services.h"
#include "app/net/cloud_client.h"
#include "app/teaching/study_page/study_page.h"
#include "app/teaching/study_page/study_page_view.h"
#include "app/ui/theme.h"
#include "tests/support/local_service.h"
#include "tests/support/sample_history.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/task_failure.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <map>
#include <memory>

namespace {

// Milliseconds, and an upper limit only: QTest::qWaitFor returns as soon as its condition holds.
constexpr int serviceWait = 20000; // sign-in hashes the password on the service

// Has the form that the gateway accepts as an account id: 36 characters, lower-case hex digits and
// hyphens. badIdentifierCannotEnter starts from this value to build ids that break one rule at a
// time.
const QString learnerId = QStringLiteral("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");

ScriptedAnswer jsonAnswer(int status, const Json &body)
{
    return ScriptedAnswer::body(status, dumpJson(body));
}

// The user sits one level down, as {"user": {"id", "username", "role"}}, because that is the shape
// the gateway reads from /api/me. Only the id and the role matter to the tests, so the user name
// is fixed.
Json userRecord(const QString &id, const char *role)
{
    Json user = Json::object();
    user["id"] = toStd(id);
    user["username"] = "learner";
    user["role"] = role;
    Json answer = Json::object();
    answer["user"] = user;
    return answer;
}

// The shape of a service failure. The text is expected to reach the user unchanged, as in the 500
// row of logout and in bookWithExpiredSessionShowsMessage.
Json errorBody(const char *text)
{
    Json body = Json::object();
    body["error"] = text;
    return body;
}

// A scripted service: one answer per path, changeable between steps; unknown paths get 404.
struct ScriptedRoutes {
    // The presets make a sign-in succeed: a token for the password, then a learner record for that
    // token. The handler captures this and searches the map anew for each request, so a test may
    // replace an answer while the server runs, but the object must stay where it was built.
    ScriptedRoutes()
    {
        Json token = Json::object();
        token["token"] = "scripted-token";
        answers["/api/auth/password"] = jsonAnswer(200, token);
        answers["/api/me"] = jsonAnswer(200, userRecord(learnerId, "user"));
        server.setHandler([this](const RecordedRequest &request) {
            const auto found = answers.find(request.target);
            return found == answers.end() ? jsonAnswer(404, errorBody("没有这个接口")) : found->second;
        });
    }

    // Counts the recorded requests for exactly this target, whatever answer they got, a 404 or
    // silence included. Tests use it to prove that a call was made once or not at all.
    [[nodiscard]] int count(const QByteArray &target) const
    {
        return int(std::count_if(server.requests().begin(), server.requests().end(),
            [&](const RecordedRequest &request) { return request.target == target; }));
    }

    ScriptedHttpServer server;
    std::map<QByteArray, ScriptedAnswer> answers;
};

// A data folder with old records of this computer to offer.
struct DataFolder {
    // Only prepares the bytes. The file appears when a test calls writeOldHistory, so all other
    // tests start with nothing to offer.
    DataFolder() { history = dumpJson(sampleHistory::historyJson(sampleHistory::history(3, 2))); }

    // The same path that CloudSessionStore::session() gives for this root. Whether the file exists
    // tells the tests if a session was kept.
    [[nodiscard]] QString sessionFile() const { return data.path() + QStringLiteral("/cloud-session.dpapi"); }

    // Call it before the sign-in, because the gateway looks for old records during the sign-in.
    // The file belongs in the root of the data folder, not in an account folder. A failed QVERIFY
    // here marks the test as failed but returns only from this helper.
    void writeOldHistory() const
    {
        QFile file(data.path() + QStringLiteral("/history.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(history);
    }

    QTemporaryDir data;
    QByteArray history;
};

// The sign-in flow alone, on its own client: no widget anywhere.
struct Flow : DataFolder {
    // Stands for a start of the app on the same data folder. The old gateway goes first because it
    // was built on the client that is replaced next. A second call therefore invalidates every
    // reference the first one returned, while the AppState carries on.
    CloudGateway &open(const QString &baseUrl)
    {
        gateway.reset();
        cloud = std::make_unique<CloudClient>(baseUrl);
        auto root = std::make_shared<LocalStore>(data.path());
        gateway = std::make_unique<CloudGateway>(*cloud, CloudSessionStore(root), root, state);
        return *gateway;
    }

    // Restored as the screen does when first shown; the restore never fails.
    CloudGateway &restored(const QString &baseUrl)
    {
        open(baseUrl);
        // A new gateway is busy until its restore ends, and a busy gateway refuses a login, so
        // tests that sign in need this step first.
        QCoro::waitFor(gateway->restore());
        return *gateway;
    }

    // The flow's own operations never fail: failures become the error text.
    void login(const QString &name, const QString &password) const
    {
        // Runs the event loop until the whole sign-in is over, so the result can be checked on the
        // next line. A test that must look into the middle of a sign-in calls gateway->login
        // itself and keeps the task.
        QCoro::waitFor(gateway->login(name, password));
    }

    // Members are destroyed in reverse order: the gateway first, then the client and the state it
    // works with, and last the data folder of the base.
    AppState state;
    std::unique_ptr<CloudClient> cloud;
    std::unique_ptr<CloudGateway> gateway;
};

// The gateway screen as the app builds it; it restores the session once shown.
struct Screen : DataFolder {
    // Builds the screen but does not show it, so a test can look at the form before the restore
    // begins.
    CloudGatewayView &create(const QString &baseUrl)
    {
        services
            = std::make_unique<AppServices>(state, std::make_shared<LocalStore>(data.path()), baseUrl, false);
        view.reset(services->gatewayView());
        view->resize(1100, 800);
        return *view;
    }

    // On return the restore may still be running. Tests wait for settled() before they type,
    // because a busy form takes no input.
    CloudGatewayView &open(const QString &baseUrl)
    {
        create(baseUrl).show();
        return *view;
    }

    [[nodiscard]] CloudGateway &gateway() const { return view->gateway(); }

    // Searches the whole tree below the screen by object name, dialogs that belong to it included.
    // The result is nullptr when no widget has both the name and the type, which lets a test poll
    // for a dialog that has yet to appear.
    template<typename Widget = QWidget> [[nodiscard]] Widget *find(const char *key) const
    {
        return view->findChild<Widget *>(QString::fromLatin1(key));
    }

    void type(const QString &name, const QString &password) const
    {
        find<QLineEdit>("login-username")->setText(name);
        find<QLineEdit>("login-password")->setText(password);
    }

    // Types the credentials and presses the login button; waits until the gateway settles.
    [[nodiscard]] bool login(const QString &name, const QString &password) const
    {
        // The result says only that the gateway settled, not that the sign-in succeeded, so
        // callers go on to check the error, the user or the page. The gateway must be idle
        // beforehand, since click() does nothing on a disabled button.
        type(name, password);
        find<QPushButton>("login-submit")->click();
        // The click makes the gateway busy at once, before control returns here. Otherwise
        // settled() could see the idle state from before the sign-in and return too early.
        return settled();
    }

    // Events keep running during the wait. An open question about old records counts as busy, so
    // this cannot succeed until that question is answered.
    [[nodiscard]] bool settled() const
    {
        return QTest::qWaitFor([&] { return !gateway().busy(); }, serviceWait);
    }

    // Gives nullptr while the login form or an administrator's account page is the content. The
    // search goes below content() because the study page sits inside an update host, and content()
    // stays the same while other pages are pushed on top.
    [[nodiscard]] StudyPageView *studyView() const
    {
        return view->content() ? view->content()->findChild<StudyPageView *>() : nullptr;
    }

    AppState state;
    std::unique_ptr<AppServices> services; // outlives the screen, as in the app
    std::unique_ptr<CloudGatewayView> view;
};

} // namespace

class TestCloudGateway final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    // The flow.
    void loginSavesSessionAndRestoreEntersIt();
    void restoreFailureKeepsSession();
    void wrongPasswordShowsServiceText();
    void badIdentifierCannotEnter_data();
    void badIdentifierCannotEnter();
    void logout_data();
    void logout();
    void loginRefusedWhileInstalling();
    void offerGoesWithTheGateway();
    void pagesCloseOneByOneOrAllAtOnce();

    // The screen.
    void startsWithoutSession();
    void formShowsRestoreFailure();
    void privacyNoteOpensAndCloses();
    void administratorGetsAccountPageAndNoOffer();
    void learnerIsOfferedOldRecords_data();
    void learnerIsOfferedOldRecords();
    void anotherUserGetsFreshPage();
    void accountPageIsPushedUntilClosed();
    void busyFormIgnoresEnterButNotEye();
    void bookTitleAndToken_data();
    void bookTitleAndToken();
    void bookWithExpiredSessionShowsMessage();

private:
    // One config folder serves the whole run, so a session sealed by one gateway can be opened by
    // the next one.
    QTemporaryDir m_config;
    LocalService m_service;
    // The ids that the service gave out. They are compared with the signed-in user and with the
    // name of the account folder.
    QString m_learner;
    QString m_otherLearner;
};

void TestCloudGateway::initTestCase()
{
    // The sealed key of the session file lives here, never in the real home.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    // When a check in initTestCase fails, Qt Test runs none of the test functions, so no test has
    // to cope with a missing service or account.
    QVERIFY(m_service.start());
    m_learner = m_service.addUser(
        QStringLiteral("xiaoming"), QStringLiteral("member"), QStringLiteral("tuina-2024"));
    m_otherLearner = m_service.addUser(
        QStringLiteral("xiaohong"), QStringLiteral("member"), QStringLiteral("tuina-2025"));
    QVERIFY(!m_learner.isEmpty() && !m_otherLearner.isEmpty());
    // The administrator's id is not kept, because no test compares it; an empty id would mean that
    // the account was not created.
    QVERIFY(
        !m_service.addUser(QStringLiteral("laoshi"), QStringLiteral("admin"), QStringLiteral("laoshi-2024"))
             .isEmpty());
}

void TestCloudGateway::loginSavesSessionAndRestoreEntersIt()
{
    Flow f;
    CloudGateway &gateway = f.restored(m_service.baseUrl().toString());
    // This signal tells the form that it may forget the password. The spy is attached before the
    // sign-in so that the one emission is counted.
    QSignalSpy accepted(&gateway, &CloudGateway::passwordAccepted);
    // Surrounding spaces of the user name do not count.
    f.login(QStringLiteral("  xiaoming "), QStringLiteral("tuina-2024"));
    QVERIFY2(gateway.error().isEmpty(), qPrintable(gateway.error()));
    QVERIFY(gateway.user());
    QCOMPARE(gateway.user()->id, m_learner);
    QVERIFY(!gateway.user()->admin);
    QCOMPARE(accepted.count(), 1);
    QVERIFY(QFile::exists(f.sessionFile()));

    // The next start enters the same account without the form.
    CloudGateway &restored = f.restored(m_service.baseUrl().toString());
    // The call above destroyed the first gateway, so from here on only the new reference may be
    // used, not the name gateway.
    QVERIFY(!restored.busy());
    QVERIFY(restored.error().isEmpty());
    QVERIFY(restored.user());
    QCOMPARE(restored.user()->id, m_learner);
    // Each account has a folder named after its id below accounts, and a restored session leads to
    // the same one as the sign-in did.
    QCOMPARE(restored.accountStore()->directory(), f.data.path() + QStringLiteral("/accounts/") + m_learner);
    QVERIFY(restored.cloud().token().has_value());
}

void TestCloudGateway::restoreFailureKeepsSession()
{
    Flow f;
    // Saves a session without any sign-in. It has to be one that can be unsealed, so that the
    // failure below comes from the network and not from the file.
    CloudSessionStore sessions(std::make_shared<LocalStore>(f.data.path()));
    QVERIFY(taskFailure::messageOf(sessions.save(QStringLiteral("saved-token"))).isEmpty());

    // A server that is gone: nothing listens on its port any more.
    QString downUrl;
    {
        ScriptedHttpServer gone;
        downUrl = gone.baseUrl();
    }
    CloudGateway &gateway = f.open(downUrl);
    QVERIFY(gateway.busy());
    // The task starts running when it is created and goes on to its first real wait. That is why
    // the blocker is already counted on the next line, before anything has waited for the task.
    auto restoring = gateway.restore();
    // The restore counts as an update blocker while it asks the service.
    QCOMPARE(f.state.updateBlockers(), 1);
    QCoro::waitFor(restoring);
    QVERIFY(!gateway.busy());
    QCOMPARE(f.state.updateBlockers(), 0);
    QCOMPARE(gateway.error(), QStringLiteral("暂时无法恢复登录，请检查网络或重新登录。"));
    // The token leaves the client but stays in the file: an unreachable service says nothing about
    // whether the session is still good, so a later start can try it again.
    QVERIFY(!gateway.cloud().token().has_value());
    QVERIFY(!gateway.user());
    QVERIFY(QFile::exists(f.sessionFile()));
}

void TestCloudGateway::wrongPasswordShowsServiceText()
{
    Flow f;
    CloudGateway &gateway = f.restored(m_service.baseUrl().toString());
    QSignalSpy accepted(&gateway, &CloudGateway::passwordAccepted);
    f.login(QStringLiteral("xiaoming"), QStringLiteral("not-the-password "));
    QCOMPARE(gateway.error(), QStringLiteral("用户名或密码不正确"));
    // The form keeps the password, so it can be corrected.
    QCOMPARE(accepted.count(), 0);
    QVERIFY(!gateway.user());
    QVERIFY(!gateway.busy());
    // A refused password leaves nothing behind, so the next start shows the form again.
    QVERIFY(!QFile::exists(f.sessionFile()));
}

void TestCloudGateway::badIdentifierCannotEnter_data()
{
    QTest::addColumn<QString>("id");
    // The characters of learnerId in upper case: the length is right, and only the letters break
    // the rule.
    QTest::newRow("upper case") << QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
    QTest::newRow("35 characters") << learnerId.left(35);
    // Eleven times "../" and "etc" make 33 + 3 = 36 characters. The length is right here too, so
    // only the check of each character can stop it.
    QTest::newRow("path characters") << QStringLiteral("../../../../../../../../../../../etc");
}

void TestCloudGateway::badIdentifierCannotEnter()
{
    QFETCH(QString, id);
    ScriptedRoutes routes;
    // The password itself is accepted and a token is handed out. The refusal can come only after
    // /api/me has named the id, and it must come before the id is used as a folder name.
    routes.answers["/api/me"] = jsonAnswer(200, userRecord(id, "user"));
    Flow f;
    CloudGateway &gateway = f.restored(routes.server.baseUrl());
    f.login(QStringLiteral("learner"), QStringLiteral("secret-words"));
    QCOMPARE(gateway.error(), QStringLiteral("账号标识不正确"));
    QVERIFY(!gateway.user());
    QVERIFY(!gateway.accountStore());
    QVERIFY(!QFile::exists(f.sessionFile()));
    // Not even the parent of the account folders may be created for an id that was refused.
    QVERIFY(!QFile::exists(f.data.path() + QStringLiteral("/accounts")));
}

void TestCloudGateway::logout_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("signedOut");
    QTest::newRow("ended") << 200 << QString() << true;
    // A 401 means that the service no longer knows the session, so there is nothing left to end
    // and the logout counts as done, without an error text. After a 500 the session may still be
    // alive, so the user stays signed in and can try again.
    QTest::newRow("session already invalid") << 401 << QString() << true;
    QTest::newRow("service fault") << 500 << QStringLiteral("服务维护中") << false;
}

void TestCloudGateway::logout()
{
    QFETCH(int, status);
    QFETCH(QString, failure);
    QFETCH(bool, signedOut);
    ScriptedRoutes routes;
    routes.answers["/api/auth/logout"] = jsonAnswer(
        status, status == 200 ? Json::object() : errorBody(status == 401 ? "登录已失效" : "服务维护中"));
    Flow f;
    CloudGateway &gateway = f.restored(routes.server.baseUrl());
    f.login(QStringLiteral("learner"), QStringLiteral("secret-words"));
    QVERIFY(gateway.user());
    QVERIFY(QFile::exists(f.sessionFile()));

    QCOMPARE(taskFailure::messageOf(gateway.logout()), failure);
    // This is the logout call only because the gateway asks nothing more after it.
    const RecordedRequest &call = routes.server.requests().back();
    QCOMPARE(call.method, QByteArray("POST"));
    QCOMPARE(call.body, QByteArray("{}"));
    // The token must still be in the client when the request goes out. It is dropped after the
    // answer, and only if that answer ends the session.
    QCOMPARE(call.header("Authorization").value_or(QByteArray()), QByteArray("Bearer scripted-token"));
    // The session file, the client's token and the user with the account store go together. If the
    // file stayed behind alone, the next start would try to enter an account the user had left.
    QCOMPARE(QFile::exists(f.sessionFile()), !signedOut);
    QCOMPARE(gateway.cloud().token().has_value(), !signedOut);
    QCOMPARE(!gateway.user() && !gateway.accountStore(), signedOut);
}

void TestCloudGateway::loginRefusedWhileInstalling()
{
    ScriptedRoutes routes;
    Flow f;
    CloudGateway &gateway = f.restored(routes.server.baseUrl());
    f.state.setUpdateInstalling(true);
    // The refusal is decided before the first wait, so the task has already ended when login()
    // returns and no event loop is needed to see the result.
    auto refused = gateway.login(QStringLiteral("learner"), QStringLiteral("secret-words"));
    // A sign-in that started would be busy and count as a blocker at once.
    QVERIFY(refused.isReady());
    QVERIFY(!gateway.busy());
    QCOMPARE(f.state.updateBlockers(), 0);
    // The refusal is silent: no error text appears and no request is sent.
    QVERIFY(gateway.error().isEmpty());
    QCOMPARE(routes.count("/api/auth/password"), 0);
}

// Closing the app while the learner decides: the sign-in ends with no import and gives its blocker back.
void TestCloudGateway::offerGoesWithTheGateway()
{
    Flow f;
    f.writeOldHistory();
    CloudGateway &gateway = f.restored(m_service.baseUrl().toString());
    // The task is kept instead of waited for, because it cannot end while the question is open and
    // nobody here answers it.
    auto signingIn = gateway.login(QStringLiteral("xiaoming"), QStringLiteral("tuina-2024"));
    QVERIFY(QTest::qWaitFor([&] { return gateway.question().has_value(); }, serviceWait));
    QCOMPARE(*gateway.question(), GatewayQuestion::legacyClaim);
    QVERIFY(gateway.busy());
    QCOMPARE(f.state.updateBlockers(), 1);
    // Destroys the gateway while its sign-in is suspended at the question. The task object lives
    // on in this test and must still come to an end.
    f.gateway.reset();
    QTRY_VERIFY(signingIn.isReady());
    QCOMPARE(f.state.updateBlockers(), 0);
    // The session is saved only after the question has been answered, so an abandoned sign-in
    // leaves no file and the next start asks for the password again.
    QVERIFY(!QFile::exists(f.sessionFile()));
    QVERIFY(!QFile::exists(f.data.path() + QStringLiteral("/legacy-claim.json")));
}

void TestCloudGateway::pagesCloseOneByOneOrAllAtOnce()
{
    ScriptedRoutes routes;
    Flow f;
    CloudGateway &gateway = f.restored(routes.server.baseUrl());
    f.login(QStringLiteral("learner"), QStringLiteral("secret-words"));
    QVERIFY(gateway.user());

    // The task of account() ends when its page is closed, so both tasks are kept and not waited
    // for. Calling it twice gives two separate pages.
    auto account = gateway.account();
    auto otherAccount = gateway.account();
    // Unlike account(), the task of book() ends once the page has been pushed, so waiting for it
    // here cannot hang. It asks /api/me first, which the presets answer.
    QCoro::waitFor(gateway.book(QStringLiteral("36"), 9));
    QCOMPARE(int(gateway.pages().size()), 3);
    // Refers to an element of pages(), so it is not used after close() has changed the list.
    const GatewayPage &book = gateway.pages().back();
    QCOMPARE(book.kind, GatewayPage::Kind::book);
    QCOMPARE(book.bookPage, 9);
    QVERIFY(book.token == QStringLiteral("scripted-token"));

    // Closes by id the page at the bottom of the stack, with two others above it. Only the task of
    // that page may end.
    gateway.close(gateway.pages().front().id);
    QTRY_VERIFY(account.isReady());
    QVERIFY(!otherAccount.isReady());
    // Removes the second account page and the book together. The signed-in screen below is not
    // part of pages(), so the list ends up empty.
    gateway.popToFirst();
    QVERIFY(gateway.pages().empty());
    QTRY_VERIFY(otherAccount.isReady());
}

void TestCloudGateway::startsWithoutSession()
{
    Screen s;
    CloudGatewayView &view = s.create(m_service.baseUrl().toString());
    // Busy from the first moment, before the restore has begun. (Without a session file the
    // restore may finish within show(), so its update blocker is watched in restoreFailureKeepsSession.)
    QVERIFY(s.gateway().busy());
    QCOMPARE(s.find<QPushButton>("login-submit")->text(), QStringLiteral("处理中…"));
    QVERIFY(!s.find<QLineEdit>("login-username")->isEnabled());

    view.show();
    // The restore begins with show(). Without a session file it has nothing to ask the service and
    // simply ends.
    QVERIFY(s.settled());
    QCOMPARE(s.state.updateBlockers(), 0);
    // QCOMPARE needs the same type on both sides, hence the cast to QWidget.
    QCOMPARE(view.content(), static_cast<QWidget *>(view.loginForm()));
    QCOMPARE(s.find<QPushButton>("login-submit")->text(), QStringLiteral("登录"));
    QVERIFY(s.find<QLineEdit>("login-username")->isEnabled());
    QVERIFY(s.find<QLineEdit>("login-password")->isEnabled());
    QVERIFY(s.gateway().error().isEmpty());
    // Children of a hidden window always count as not visible, so this check means something only
    // after show().
    QVERIFY(!s.find<QLabel>("login-error")->isVisible());
    QVERIFY(!QFile::exists(s.sessionFile()));
}

void TestCloudGateway::formShowsRestoreFailure()
{
    // Starts like restoreFailureKeepsSession, but checks that the gateway's error text reaches the
    // label and that the form can be used again.
    Screen s;
    CloudSessionStore sessions(std::make_shared<LocalStore>(s.data.path()));
    QVERIFY(taskFailure::messageOf(sessions.save(QStringLiteral("saved-token"))).isEmpty());
    QString downUrl;
    {
        ScriptedHttpServer gone;
        downUrl = gone.baseUrl();
    }
    CloudGatewayView &view = s.open(downUrl);
    QVERIFY(s.settled());
    auto *error = s.find<QLabel>("login-error");
    QCOMPARE(error->text(), QStringLiteral("暂时无法恢复登录，请检查网络或重新登录。"));
    QVERIFY(error->isVisible());
    QCOMPARE(error->palette().color(QPalette::WindowText), QColor(theme::error));
    QCOMPARE(view.content(), static_cast<QWidget *>(view.loginForm()));
    QVERIFY(s.find<QLineEdit>("login-username")->isEnabled());
}

void TestCloudGateway::privacyNoteOpensAndCloses()
{
    Screen s;
    s.open(m_service.baseUrl().toString());
    // Open even while the form is busy.
    s.find<QPushButton>("privacy-note")->click();
    // A QPointer becomes null when its object is deleted, so the later wait for !note proves that
    // the dialog is gone and not merely hidden.
    const QPointer<QDialog> note = s.find<QDialog>("privacy-dialog");
    QVERIFY(note);
    QCOMPARE(note->windowTitle(), QStringLiteral("使用与隐私说明"));
    QStringList lines;
    for (const QLabel *label : note->findChildren<QLabel *>())
        lines << label->text();
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.front(), QStringLiteral("运营方：青岚教学服务有限公司。"));
    QCOMPARE(lines.back(), QStringLiteral("公用电脑使用后请退出。资料和隐私相关请求，请联系软件提供方。"));
    note->findChild<QPushButton *>(QStringLiteral("privacy-close"))->click();
    QTRY_VERIFY(!note);
    // Lets the restore that began with show() finish before the screen is taken down.
    QVERIFY(s.settled());
}

void TestCloudGateway::administratorGetsAccountPageAndNoOffer()
{
    Screen s;
    s.writeOldHistory(); // old records would be offered to a learner
    CloudGatewayView &view = s.open(m_service.baseUrl().toString());
    QVERIFY(s.settled());
    bool asked = false;
    // Looks at the question after each change during the sign-in. A check at the end alone would
    // miss a question that was raised and then taken back.
    connect(&s.gateway(), &CloudGateway::changed, this, [&] { asked = asked || s.gateway().question(); });
    QVERIFY(s.login(QStringLiteral("laoshi"), QStringLiteral("laoshi-2024")));
    QVERIFY2(s.gateway().error().isEmpty(), qPrintable(s.gateway().error()));
    QVERIFY(!asked);
    QVERIFY(!s.find<QDialog>("legacy-claim-dialog"));
    auto *page = qobject_cast<AccountPageView *>(view.content());
    QVERIFY(page);
    QVERIFY(page->page().administrator());
    // For an administrator the account page is the content itself. A learner gets it pushed over
    // the study page, where it can be closed again.
    QVERIFY(!page->page().pushed());
    QVERIFY(QFile::exists(s.sessionFile()));
    QVERIFY(!QFile::exists(s.data.path() + QStringLiteral("/legacy-claim.json")));
}

void TestCloudGateway::learnerIsOfferedOldRecords_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("turns");
    // Two turns, because the old history was made with sampleHistory::history(3, 2). After a
    // refusal the page starts with none.
    QTest::newRow("import") << QStringLiteral("claim-import") << 2;
    QTest::newRow("decline") << QStringLiteral("claim-decline") << 0;
}

void TestCloudGateway::learnerIsOfferedOldRecords()
{
    QFETCH(QString, answer);
    QFETCH(int, turns);
    Screen s;
    s.writeOldHistory();
    CloudGatewayView &view = s.open(m_service.baseUrl().toString());
    QVERIFY(s.settled());
    s.type(QStringLiteral("xiaoming"), QStringLiteral("tuina-2024"));
    // Screen::login() would not do here: it waits for an idle gateway and would time out while the
    // question is open.
    s.find<QPushButton>("login-submit")->click();

    QDialog *offer = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] { return (offer = s.find<QDialog>("legacy-claim-dialog")) != nullptr; }, serviceWait));
    QCOMPARE(offer->windowTitle(), QStringLiteral("发现这台电脑上的旧学习记录"));
    // Nothing is saved while the learner decides.
    QVERIFY(s.gateway().busy());
    QVERIFY(!QFile::exists(s.sessionFile()));
    // The answer lets the suspended sign-in continue, and only then is the session file written.
    offer->findChild<QPushButton *>(answer)->click();

    QVERIFY(s.settled());
    QVERIFY2(s.gateway().error().isEmpty(), qPrintable(s.gateway().error()));
    QVERIFY(s.studyView());
    QCOMPARE(int(s.studyView()->page().turns().size()), turns);
    QVERIFY(QFile::exists(s.sessionFile()));
    // The form forgot the password; the user name stays.
    QCOMPARE(s.find<QLineEdit>("login-password")->text(), QString());
    QCOMPARE(s.find<QLineEdit>("login-username")->text(), QStringLiteral("xiaoming"));
    QVERIFY(view.content()->isAncestorOf(s.studyView())); // inside its update host
}

void TestCloudGateway::anotherUserGetsFreshPage()
{
    Screen s;
    CloudGatewayView &view = s.open(m_service.baseUrl().toString());
    QVERIFY(s.settled());
    // The first learner has history of their own.
    LocalStore first(s.data.path() + QStringLiteral("/accounts/") + m_learner);
    QVERIFY(taskFailure::messageOf(first.saveHistory(sampleHistory::history(5, 3))).isEmpty());

    QVERIFY(s.login(QStringLiteral("xiaoming"), QStringLiteral("tuina-2024")));
    const QPointer<StudyPageView> firstPage = s.studyView();
    QVERIFY(firstPage);
    QCOMPARE(firstPage->page().userId(), m_learner);
    QCOMPARE(int(firstPage->page().turns().size()), 3);

    QVERIFY(taskFailure::messageOf(s.gateway().logout()).isEmpty());
    QCOMPARE(view.content(), static_cast<QWidget *>(view.loginForm()));
    QVERIFY(s.login(QStringLiteral("xiaohong"), QStringLiteral("tuina-2025")));
    QVERIFY(s.studyView());
    QCOMPARE(s.studyView()->page().userId(), m_otherLearner);
    // The second account has its own empty folder. Any of the first learner's 3 turns here would
    // mean that a page or a store had been carried over.
    QVERIFY(s.studyView()->page().turns().empty());
    // The old page may be deleted in a later turn of the event loop, so this waits for it.
    QTRY_VERIFY(!firstPage);
}

void TestCloudGateway::accountPageIsPushedUntilClosed()
{
    ScriptedRoutes routes;
    Screen s;
    CloudGatewayView &view = s.open(routes.server.baseUrl());
    QVERIFY(s.settled());
    QVERIFY(s.login(QStringLiteral("learner"), QStringLiteral("secret-words")));
    // The same pointer is checked under the pushed page and again after it closes: the study page
    // is only covered, not built anew.
    StudyPageView *study = s.studyView();
    QVERIFY(study);

    bool closed = false;
    // The captures live in the lambda object and not in the coroutine, so the lambda needs a name
    // and must outlive the task it starts.
    auto opening = [&]() -> QCoro::Task<> {
        auto account = s.gateway().account();
        co_await account;
        closed = true;
    };
    // Runs at once as far as the wait for the account page, so that page is already on top in the
    // next line. The variable keeps the task until the page closes.
    auto waiting = opening();
    auto *page = qobject_cast<AccountPageView *>(view.topPage());
    QVERIFY(page);
    QVERIFY(page->page().pushed());
    QVERIFY(view.content()->isAncestorOf(study));
    QVERIFY(!closed);
    page->findChild<QToolButton *>(QStringLiteral("account-back"))->click();
    QTRY_VERIFY(closed);
    QVERIFY(view.topPage()->isAncestorOf(study));
    // The closed page's load still ends (and gives its blocker back) before the app-wide values go.
    QTRY_COMPARE(s.state.updateBlockers(), 0);
}

void TestCloudGateway::busyFormIgnoresEnterButNotEye()
{
    ScriptedRoutes routes;
    // The request is recorded but gets no answer, which keeps the sign-in busy for as long as the
    // test needs.
    routes.answers["/api/auth/password"] = ScriptedAnswer::silence();
    Screen s;
    s.open(routes.server.baseUrl());
    QVERIFY(s.settled());
    AppState &state = s.state;
    auto *eye = s.find<QToolButton>("login-eye");
    auto *password = s.find<QLineEdit>("login-password");
    QCOMPARE(eye->toolTip(), QStringLiteral("显示密码"));
    QCOMPARE(password->echoMode(), QLineEdit::Password);

    s.type(QStringLiteral("learner"), QStringLiteral("secret-words"));
    QTest::keyClick(password, Qt::Key_Return);
    QTRY_COMPARE(routes.count("/api/auth/password"), 1);
    QVERIFY(s.gateway().busy());
    QCOMPARE(state.updateBlockers(), 1);

    // A disabled field takes no keys, so the signal is emitted by hand to reach the form's own
    // handler.
    emit password->returnPressed(); // Enter while busy
    s.find<QPushButton>("login-submit")->click();
    // The gateway refuses on its own too.
    QCoro::waitFor(s.gateway().login(QStringLiteral("learner"), QStringLiteral("secret-words")));
    // The eye changes only how the password is displayed, not the sign-in, so it keeps working
    // while the form is busy.
    eye->click();
    QCOMPARE(eye->toolTip(), QStringLiteral("隐藏密码"));
    QCOMPARE(password->echoMode(), QLineEdit::Normal);
    // A second sign-in would have counted as a second blocker at once.
    QCOMPARE(state.updateBlockers(), 1);

    // Closing the app while the sign-in waits: nothing touches the gone gateway.
    s.view.reset();
    s.services.reset();
    // The blocker must be given back even though the service never answers. A count that stayed at
    // 1 would hold up updates for the rest of the run.
    QTRY_COMPARE(state.updateBlockers(), 0);
}

void TestCloudGateway::bookTitleAndToken_data()
{
    QTest::addColumn<QString>("book");
    QTest::addColumn<QString>("title");
    QTest::newRow("35") << QStringLiteral("35") << QStringLiteral("推拿学 · 教材原页");
    QTest::newRow("36") << QStringLiteral("36") << QStringLiteral("推拿手法学 · 教材原页");
    // Any number other than 35 gets the same title as 36.
    QTest::newRow("other") << QStringLiteral("7") << QStringLiteral("推拿手法学 · 教材原页");
}

void TestCloudGateway::bookTitleAndToken()
{
    QFETCH(QString, book);
    QFETCH(QString, title);
    ScriptedRoutes routes;
    Screen s;
    CloudGatewayView &view = s.open(routes.server.baseUrl());
    QVERIFY(s.settled());
    QVERIFY(s.login(QStringLiteral("learner"), QStringLiteral("secret-words")));
    // The sign-in has already asked /api/me, so the later check compares with this count. Opening
    // a book asks exactly once more, to learn whether the session still holds.
    const int checks = routes.count("/api/me");

    s.studyView()->page().readBook(book, 4);
    BookViewer *viewer = nullptr;
    // The viewer appears only after that check has been answered, hence the wait.
    QTRY_VERIFY((viewer = qobject_cast<BookViewer *>(view.topPage())) != nullptr);
    QCOMPARE(routes.count("/api/me"), checks + 1);
    QCOMPARE(viewer->findChild<QLabel *>(QStringLiteral("book-title"))->text(), title);
    const QByteArray target = "/api/books/" + book.toUtf8();
    // No answer is scripted for this path, so the viewer gets a 404; the test looks only at the
    // request. Waiting for it first makes sure that back() below is the book request and not the
    // session check.
    QTRY_COMPARE(routes.count(target), 1);
    QCOMPARE(routes.server.requests().back().header("Authorization").value_or(QByteArray()),
        QByteArray("Bearer scripted-token"));

    viewer->findChild<QAbstractButton *>(QStringLiteral("book-back"))->click();
    QVERIFY(view.topPage()->isAncestorOf(s.studyView()));
}

void TestCloudGateway::bookWithExpiredSessionShowsMessage()
{
    ScriptedRoutes routes;
    Screen s;
    CloudGatewayView &view = s.open(routes.server.baseUrl());
    QVERIFY(s.settled());
    QVERIFY(s.login(QStringLiteral("learner"), QStringLiteral("secret-words")));
    // Changed after the sign-in, so the session ends while the learner is on the study page.
    routes.answers["/api/me"] = jsonAnswer(401, errorBody("登录已过期，请重新登录"));

    // The task ends without a failure although the service refused. The gateway puts the service's
    // text into the message bar and leaves the study page on top.
    QVERIFY(taskFailure::messageOf(s.gateway().book(QStringLiteral("35"), 1)).isEmpty());
    auto *bar = view.findChild<QLabel *>(QStringLiteral("message-bar"));
    QVERIFY(bar);
    QCOMPARE(bar->text(), QStringLiteral("登录已过期，请重新登录"));
    QVERIFY(bar->isVisible());
    QVERIFY(view.topPage()->isAncestorOf(s.studyView()));
    QVERIFY(s.gateway().pages().empty());
    // The book itself is never requested, because the session check comes first and fails.
    QCOMPARE(routes.count("/api/books/35"), 0);
}

// The screen tests create widgets, so a full QApplication is needed.
QTEST_MAIN(TestCloudGateway)
#include "test_cloud_gateway.moc"
