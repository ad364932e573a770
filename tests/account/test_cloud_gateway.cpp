#include "app/core/app_state.h"
#include "app/net/cloud_client.h"
#include "app/account/account_page/account_page_view.h"
#include "app/account/book_viewer.h"
#include "app/account/cloud_gateway.h"
#include "app/account/login_form.h"
#include "app/core/json.h"
#include "app/data/storage.h"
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
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <map>
#include <memory>

namespace {

constexpr int serviceWait = 20000; // sign-in hashes the password on the service

const QString learnerId = QStringLiteral("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");

ScriptedAnswer jsonAnswer(int status, const Json &body)
{
    return ScriptedAnswer::body(status, dumpJson(body));
}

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

Json errorBody(const char *text)
{
    Json body = Json::object();
    body["error"] = text;
    return body;
}

// A scripted service: one answer per path, changeable between steps; unknown paths get 404.
struct ScriptedRoutes {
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

    [[nodiscard]] int count(const QByteArray &target) const
    {
        return int(std::count_if(server.requests().begin(), server.requests().end(),
            [&](const RecordedRequest &request) { return request.target == target; }));
    }

    ScriptedHttpServer server;
    std::map<QByteArray, ScriptedAnswer> answers;
};

// A data folder and the app-wide values, with gateways opened on them.
struct Fixture {
    Fixture() { history = dumpJson(sampleHistory::historyJson(sampleHistory::history(3, 2))); }

    // The gateway as the app builds it; it restores the session once shown.
    CloudGateway &create(const QString &baseUrl)
    {
        gateway = std::make_unique<CloudGateway>(
            std::make_shared<LocalStore>(data.path()), false, state, baseUrl);
        gateway->resize(1100, 800);
        return *gateway;
    }

    CloudGateway &open(const QString &baseUrl)
    {
        create(baseUrl).show();
        return *gateway;
    }

    template<typename Widget = QWidget> [[nodiscard]] Widget *find(const char *key) const
    {
        return gateway->findChild<Widget *>(QString::fromLatin1(key));
    }

    void type(const QString &name, const QString &password) const
    {
        find<QLineEdit>("login-username")->setText(name);
        find<QLineEdit>("login-password")->setText(password);
    }

    // Types the credentials and presses the login button; waits until the gateway settles.
    [[nodiscard]] bool login(const QString &name, const QString &password) const
    {
        type(name, password);
        find<QPushButton>("login-submit")->click();
        return QTest::qWaitFor([&] { return !gateway->busy(); }, serviceWait);
    }

    [[nodiscard]] bool settled() const
    {
        return QTest::qWaitFor([&] { return !gateway->busy(); }, serviceWait);
    }

    [[nodiscard]] QString sessionFile() const { return data.path() + QStringLiteral("/cloud-session.dpapi"); }
    [[nodiscard]] StudyPageView *studyView() const
    {
        return qobject_cast<StudyPageView *>(gateway->content());
    }

    void writeOldHistory() const
    {
        QFile file(data.path() + QStringLiteral("/history.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(history);
    }

    QTemporaryDir data;
    AppState state;
    QByteArray history;
    std::unique_ptr<CloudGateway> gateway;
};

} // namespace

class TestCloudGateway final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void startsWithoutSession();
    void privacyNoteOpensAndCloses();
    void loginSavesSessionAndRestoreEntersIt();
    void restoreFailureKeepsSession();
    void wrongPasswordShowsServiceText();
    void badIdentifierCannotEnter_data();
    void badIdentifierCannotEnter();
    void administratorGetsAccountPageAndNoOffer();
    void learnerIsOfferedOldRecords_data();
    void learnerIsOfferedOldRecords();
    void anotherUserGetsFreshPage();
    void logout_data();
    void logout();
    void accountPageIsPushedUntilClosed();
    void busyFormIgnoresEnterButNotEye();
    void loginRefusedWhileInstalling();
    void bookTitleAndToken_data();
    void bookTitleAndToken();
    void bookWithExpiredSessionShowsMessage();

private:
    QTemporaryDir m_config;
    LocalService m_service;
    QString m_learner;
    QString m_otherLearner;
};

void TestCloudGateway::initTestCase()
{
    // The sealed key of the session file lives here, never in the real home.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    QVERIFY(m_service.start());
    m_learner = m_service.addUser(
        QStringLiteral("xiaoming"), QStringLiteral("member"), QStringLiteral("tuina-2024"));
    m_otherLearner = m_service.addUser(
        QStringLiteral("xiaohong"), QStringLiteral("member"), QStringLiteral("tuina-2025"));
    QVERIFY(!m_learner.isEmpty() && !m_otherLearner.isEmpty());
    QVERIFY(
        !m_service.addUser(QStringLiteral("laoshi"), QStringLiteral("admin"), QStringLiteral("laoshi-2024"))
             .isEmpty());
}

void TestCloudGateway::startsWithoutSession()
{
    Fixture f;
    CloudGateway &gateway = f.create(m_service.baseUrl().toString());
    // Busy from the first moment, before the restore has begun. (Without a session file the
    // restore may finish within show(), so its update blocker is watched in restoreFailureKeepsSession.)
    QVERIFY(gateway.busy());
    QCOMPARE(f.find<QPushButton>("login-submit")->text(), QStringLiteral("处理中…"));
    QVERIFY(!f.find<QLineEdit>("login-username")->isEnabled());

    gateway.show();
    QVERIFY(f.settled());
    QCOMPARE(f.state.updateBlockers(), 0);
    QCOMPARE(gateway.content(), static_cast<QWidget *>(gateway.loginForm()));
    QCOMPARE(f.find<QPushButton>("login-submit")->text(), QStringLiteral("登录"));
    QVERIFY(f.find<QLineEdit>("login-username")->isEnabled());
    QVERIFY(f.find<QLineEdit>("login-password")->isEnabled());
    QVERIFY(gateway.error().isEmpty());
    QVERIFY(!f.find<QLabel>("login-error")->isVisible());
    QVERIFY(!QFile::exists(f.sessionFile()));
}

void TestCloudGateway::privacyNoteOpensAndCloses()
{
    Fixture f;
    f.open(m_service.baseUrl().toString());
    // Open even while the form is busy.
    f.find<QPushButton>("privacy-note")->click();
    const QPointer<QDialog> note = f.find<QDialog>("privacy-dialog");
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
    QVERIFY(f.settled());
}

void TestCloudGateway::loginSavesSessionAndRestoreEntersIt()
{
    Fixture f;
    f.open(m_service.baseUrl().toString());
    QVERIFY(f.settled());
    // Surrounding spaces of the user name do not count.
    QVERIFY(f.login(QStringLiteral("  xiaoming "), QStringLiteral("tuina-2024")));
    QVERIFY2(f.gateway->error().isEmpty(), qPrintable(f.gateway->error()));
    QVERIFY(f.studyView());
    QCOMPARE(f.studyView()->page().userId(), m_learner);
    QCOMPARE(f.find<QLineEdit>("login-password")->text(), QString());
    QCOMPARE(f.find<QLineEdit>("login-username")->text(), QStringLiteral("  xiaoming "));
    QVERIFY(QFile::exists(f.sessionFile()));

    // The next start enters the same account without the form.
    f.gateway.reset();
    CloudGateway &restored = f.open(m_service.baseUrl().toString());
    QVERIFY(f.settled());
    QVERIFY(restored.error().isEmpty());
    QVERIFY(f.studyView());
    QCOMPARE(f.studyView()->page().userId(), m_learner);
    QCOMPARE(restored.accountStore()->directory(), f.data.path() + QStringLiteral("/accounts/") + m_learner);
    QVERIFY(restored.cloud().token().has_value());
}

void TestCloudGateway::restoreFailureKeepsSession()
{
    Fixture f;
    CloudSessionStore sessions(std::make_shared<LocalStore>(f.data.path()));
    QVERIFY(taskFailure::messageOf(sessions.save(QStringLiteral("saved-token"))).isEmpty());

    // A server that is gone: nothing listens on its port any more.
    QString downUrl;
    {
        ScriptedHttpServer gone;
        downUrl = gone.baseUrl();
    }
    CloudGateway &gateway = f.open(downUrl);
    // The restore counts as an update blocker while it asks the service.
    QVERIFY(gateway.busy());
    QCOMPARE(f.state.updateBlockers(), 1);
    QVERIFY(f.settled());
    QCOMPARE(f.state.updateBlockers(), 0);
    QCOMPARE(gateway.error(), QStringLiteral("暂时无法恢复登录，请检查网络或重新登录。"));
    QCOMPARE(f.find<QLabel>("login-error")->text(), gateway.error());
    QVERIFY(f.find<QLabel>("login-error")->isVisible());
    QCOMPARE(f.find<QLabel>("login-error")->palette().color(QPalette::WindowText), QColor(theme::error));
    QVERIFY(!gateway.cloud().token().has_value());
    QCOMPARE(gateway.content(), static_cast<QWidget *>(gateway.loginForm()));
    QVERIFY(f.find<QLineEdit>("login-username")->isEnabled());
    QVERIFY(QFile::exists(f.sessionFile()));
}

void TestCloudGateway::wrongPasswordShowsServiceText()
{
    Fixture f;
    CloudGateway &gateway = f.open(m_service.baseUrl().toString());
    QVERIFY(f.settled());
    QVERIFY(f.login(QStringLiteral("xiaoming"), QStringLiteral("not-the-password ")));
    QCOMPARE(gateway.error(), QStringLiteral("用户名或密码不正确"));
    QCOMPARE(f.find<QLabel>("login-error")->text(), gateway.error());
    // The password stays exactly as typed, so it can be corrected.
    QCOMPARE(f.find<QLineEdit>("login-password")->text(), QStringLiteral("not-the-password "));
    QCOMPARE(gateway.content(), static_cast<QWidget *>(gateway.loginForm()));
    QVERIFY(f.find<QPushButton>("login-submit")->isEnabled());
    QVERIFY(!QFile::exists(f.sessionFile()));
}

void TestCloudGateway::badIdentifierCannotEnter_data()
{
    QTest::addColumn<QString>("id");
    QTest::newRow("upper case") << QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
    QTest::newRow("35 characters") << learnerId.left(35);
    QTest::newRow("path characters") << QStringLiteral("../../../../../../../../../../../etc");
}

void TestCloudGateway::badIdentifierCannotEnter()
{
    QFETCH(QString, id);
    ScriptedRoutes routes;
    routes.answers["/api/me"] = jsonAnswer(200, userRecord(id, "user"));
    Fixture f;
    CloudGateway &gateway = f.open(routes.server.baseUrl());
    QVERIFY(f.settled());
    QVERIFY(f.login(QStringLiteral("learner"), QStringLiteral("secret-words")));
    QCOMPARE(gateway.error(), QStringLiteral("账号标识不正确"));
    QCOMPARE(gateway.content(), static_cast<QWidget *>(gateway.loginForm()));
    QVERIFY(!gateway.user());
    QVERIFY(!QFile::exists(f.sessionFile()));
    QVERIFY(!QFile::exists(f.data.path() + QStringLiteral("/accounts")));
}

void TestCloudGateway::administratorGetsAccountPageAndNoOffer()
{
    Fixture f;
    f.writeOldHistory(); // old records would be offered to a learner
    CloudGateway &gateway = f.open(m_service.baseUrl().toString());
    QVERIFY(f.settled());
    QVERIFY(f.login(QStringLiteral("laoshi"), QStringLiteral("laoshi-2024")));
    QVERIFY2(gateway.error().isEmpty(), qPrintable(gateway.error()));
    QVERIFY(!f.find<QDialog>("legacy-claim-dialog"));
    auto *page = qobject_cast<AccountPageView *>(gateway.content());
    QVERIFY(page);
    QVERIFY(page->page().administrator());
    QVERIFY(!page->page().pushed());
    QVERIFY(QFile::exists(f.sessionFile()));
    QVERIFY(!QFile::exists(f.data.path() + QStringLiteral("/legacy-claim.json")));
}

void TestCloudGateway::learnerIsOfferedOldRecords_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("turns");
    QTest::newRow("import") << QStringLiteral("claim-import") << 2;
    QTest::newRow("decline") << QStringLiteral("claim-decline") << 0;
}

void TestCloudGateway::learnerIsOfferedOldRecords()
{
    QFETCH(QString, answer);
    QFETCH(int, turns);
    Fixture f;
    f.writeOldHistory();
    CloudGateway &gateway = f.open(m_service.baseUrl().toString());
    QVERIFY(f.settled());
    f.type(QStringLiteral("xiaoming"), QStringLiteral("tuina-2024"));
    f.find<QPushButton>("login-submit")->click();

    QDialog *offer = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] { return (offer = f.find<QDialog>("legacy-claim-dialog")) != nullptr; }, serviceWait));
    QCOMPARE(offer->windowTitle(), QStringLiteral("发现这台电脑上的旧学习记录"));
    // Nothing is saved while the learner decides.
    QVERIFY(gateway.busy());
    QVERIFY(!QFile::exists(f.sessionFile()));
    offer->findChild<QPushButton *>(answer)->click();

    QVERIFY(f.settled());
    QVERIFY2(gateway.error().isEmpty(), qPrintable(gateway.error()));
    QVERIFY(f.studyView());
    QCOMPARE(int(f.studyView()->page().turns().size()), turns);
    QVERIFY(QFile::exists(f.sessionFile()));
}

void TestCloudGateway::anotherUserGetsFreshPage()
{
    Fixture f;
    CloudGateway &gateway = f.open(m_service.baseUrl().toString());
    QVERIFY(f.settled());
    // The first learner has history of their own.
    LocalStore first(f.data.path() + QStringLiteral("/accounts/") + m_learner);
    QVERIFY(taskFailure::messageOf(first.saveHistory(sampleHistory::history(5, 3))).isEmpty());

    QVERIFY(f.login(QStringLiteral("xiaoming"), QStringLiteral("tuina-2024")));
    const QPointer<StudyPageView> firstPage = f.studyView();
    QVERIFY(firstPage);
    QCOMPARE(int(firstPage->page().turns().size()), 3);

    QVERIFY(taskFailure::messageOf(gateway.logout()).isEmpty());
    QCOMPARE(gateway.content(), static_cast<QWidget *>(gateway.loginForm()));
    QVERIFY(f.login(QStringLiteral("xiaohong"), QStringLiteral("tuina-2025")));
    QVERIFY(f.studyView());
    QCOMPARE(f.studyView()->page().userId(), m_otherLearner);
    QVERIFY(f.studyView()->page().turns().empty());
    QTRY_VERIFY(!firstPage);
}

void TestCloudGateway::logout_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("signedOut");
    QTest::newRow("ended") << 200 << QString() << true;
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
    Fixture f;
    CloudGateway &gateway = f.open(routes.server.baseUrl());
    QVERIFY(f.settled());
    QVERIFY(f.login(QStringLiteral("learner"), QStringLiteral("secret-words")));
    QVERIFY(f.studyView());
    QVERIFY(QFile::exists(f.sessionFile()));

    QCOMPARE(taskFailure::messageOf(gateway.logout()), failure);
    const RecordedRequest &call = routes.server.requests().back();
    QCOMPARE(call.method, QByteArray("POST"));
    QCOMPARE(call.body, QByteArray("{}"));
    QCOMPARE(call.header("Authorization").value_or(QByteArray()), QByteArray("Bearer scripted-token"));
    QCOMPARE(QFile::exists(f.sessionFile()), !signedOut);
    QCOMPARE(gateway.cloud().token().has_value(), !signedOut);
    QCOMPARE(gateway.content() == static_cast<QWidget *>(gateway.loginForm()), signedOut);
    // The user name stays in its field.
    QCOMPARE(f.find<QLineEdit>("login-username")->text(), QStringLiteral("learner"));
}

void TestCloudGateway::accountPageIsPushedUntilClosed()
{
    ScriptedRoutes routes;
    Fixture f;
    CloudGateway &gateway = f.open(routes.server.baseUrl());
    QVERIFY(f.settled());
    QVERIFY(f.login(QStringLiteral("learner"), QStringLiteral("secret-words")));
    StudyPageView *study = f.studyView();
    QVERIFY(study);

    bool closed = false;
    auto opening = [&]() -> QCoro::Task<> {
        auto account = gateway.account();
        co_await account;
        closed = true;
    };
    auto waiting = opening();
    auto *page = qobject_cast<AccountPageView *>(gateway.topPage());
    QVERIFY(page);
    QVERIFY(page->page().pushed());
    QCOMPARE(gateway.content(), static_cast<QWidget *>(study));
    QVERIFY(!closed);
    page->findChild<QToolButton *>(QStringLiteral("account-back"))->click();
    QTRY_VERIFY(closed);
    QCOMPARE(gateway.topPage(), static_cast<QWidget *>(study));
}

void TestCloudGateway::busyFormIgnoresEnterButNotEye()
{
    ScriptedRoutes routes;
    routes.answers["/api/auth/password"] = ScriptedAnswer::silence();
    Fixture f;
    CloudGateway &gateway = f.open(routes.server.baseUrl());
    QVERIFY(f.settled());
    auto *eye = f.find<QToolButton>("login-eye");
    auto *password = f.find<QLineEdit>("login-password");
    QCOMPARE(eye->toolTip(), QStringLiteral("显示密码"));
    QCOMPARE(password->echoMode(), QLineEdit::Password);

    f.type(QStringLiteral("learner"), QStringLiteral("secret-words"));
    QTest::keyClick(password, Qt::Key_Return);
    QTRY_COMPARE(routes.count("/api/auth/password"), 1);
    QVERIFY(gateway.busy());
    QCOMPARE(f.state.updateBlockers(), 1);

    emit password->returnPressed(); // Enter while busy
    f.find<QPushButton>("login-submit")->click();
    QCoro::waitFor(gateway.login()); // the gateway refuses on its own too
    eye->click();
    QCOMPARE(eye->toolTip(), QStringLiteral("隐藏密码"));
    QCOMPARE(password->echoMode(), QLineEdit::Normal);
    // A second sign-in would have counted as a second blocker at once.
    QCOMPARE(f.state.updateBlockers(), 1);

    // Closing the app while the sign-in waits: nothing touches the gone gateway.
    f.gateway.reset();
    QTRY_COMPARE(f.state.updateBlockers(), 0);
}

void TestCloudGateway::loginRefusedWhileInstalling()
{
    ScriptedRoutes routes;
    Fixture f;
    CloudGateway &gateway = f.open(routes.server.baseUrl());
    QVERIFY(f.settled());
    f.state.setUpdateInstalling(true);
    f.type(QStringLiteral("learner"), QStringLiteral("secret-words"));
    f.find<QPushButton>("login-submit")->click();
    // A sign-in that started would be busy and count as a blocker at once.
    QVERIFY(!gateway.busy());
    QCOMPARE(f.state.updateBlockers(), 0);
    QVERIFY(gateway.error().isEmpty());
}

void TestCloudGateway::bookTitleAndToken_data()
{
    QTest::addColumn<QString>("book");
    QTest::addColumn<QString>("title");
    QTest::newRow("35") << QStringLiteral("35") << QStringLiteral("推拿学 · 教材原页");
    QTest::newRow("36") << QStringLiteral("36") << QStringLiteral("推拿手法学 · 教材原页");
    QTest::newRow("other") << QStringLiteral("7") << QStringLiteral("推拿手法学 · 教材原页");
}

void TestCloudGateway::bookTitleAndToken()
{
    QFETCH(QString, book);
    QFETCH(QString, title);
    ScriptedRoutes routes;
    Fixture f;
    CloudGateway &gateway = f.open(routes.server.baseUrl());
    QVERIFY(f.settled());
    QVERIFY(f.login(QStringLiteral("learner"), QStringLiteral("secret-words")));
    const int checks = routes.count("/api/me");

    f.studyView()->page().readBook(book, 4);
    BookViewer *viewer = nullptr;
    QTRY_VERIFY((viewer = qobject_cast<BookViewer *>(gateway.topPage())) != nullptr);
    QCOMPARE(routes.count("/api/me"), checks + 1);
    QCOMPARE(viewer->findChild<QLabel *>(QStringLiteral("book-title"))->text(), title);
    const QByteArray target = "/api/books/" + book.toUtf8();
    QTRY_COMPARE(routes.count(target), 1);
    QCOMPARE(routes.server.requests().back().header("Authorization").value_or(QByteArray()),
        QByteArray("Bearer scripted-token"));

    viewer->findChild<QAbstractButton *>(QStringLiteral("book-back"))->click();
    QCOMPARE(gateway.topPage(), static_cast<QWidget *>(f.studyView()));
}

void TestCloudGateway::bookWithExpiredSessionShowsMessage()
{
    ScriptedRoutes routes;
    Fixture f;
    CloudGateway &gateway = f.open(routes.server.baseUrl());
    QVERIFY(f.settled());
    QVERIFY(f.login(QStringLiteral("learner"), QStringLiteral("secret-words")));
    routes.answers["/api/me"] = jsonAnswer(401, errorBody("登录已过期，请重新登录"));

    QVERIFY(taskFailure::messageOf(gateway.book(QStringLiteral("35"), 1)).isEmpty());
    auto *bar = gateway.findChild<QLabel *>(QStringLiteral("message-bar"));
    QVERIFY(bar);
    QCOMPARE(bar->text(), QStringLiteral("登录已过期，请重新登录"));
    QVERIFY(bar->isVisible());
    QCOMPARE(gateway.topPage(), static_cast<QWidget *>(f.studyView()));
    QCOMPARE(routes.count("/api/books/35"), 0);
}

QTEST_MAIN(TestCloudGateway)
#include "test_cloud_gateway.moc"
