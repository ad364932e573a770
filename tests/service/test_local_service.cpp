// The local teaching service's accounts end to end: a real process on 127.0.0.1 over HTTPS,
// its add-user command and its SQLite file read beside it.
#include "app/core/json.h"
#include "tests/support/local_service.h"
#include "tests/support/service_client.h"
#include "tests/support/service_database.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <optional>

namespace {

// Both passwords are longer than the eight-character minimum and differ from each other, so each
// also serves as a well-formed but wrong password for the other's account.
const QString memberPassword = QStringLiteral("member-pass-1");
const QString adminPassword = QStringLiteral("admin-pass-22");
// One text covers an unknown name and a wrong password, so the answer doesn't tell which of the
// two was wrong.
const QString wrongCredentials = QStringLiteral("用户名或密码不正确");
const QString sessionExpired = QStringLiteral("登录已过期，请重新登录");
// The form of a version 4 UUID in lower case: the third group starts with 4 and the fourth with 8,
// 9, a or b. The anchors reject anything before or after it.
const QRegularExpression userIdForm(
    QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));

QByteArray bodyOf(const Json &object)
{
    return dumpJson(object);
}

} // namespace

// Qt Test runs initTestCase first and then the other slots in order, each _data slot filling the
// table for the test of the same name. They share one running service and its database, so an
// account added or disabled by one test stays so for the later ones. Tests that change an account
// therefore use a name of their own (carol, henry), and token expiry gets a separate service,
// which leaves alice and root1 usable throughout.
class TestLocalService final : public QObject {
    Q_OBJECT

private:
    LocalService m_service;
    std::unique_ptr<ServiceClient> m_client;
    QString m_memberId;
    QString m_adminId;

    // A body of std::nullopt means no body at all, which differs from an empty QByteArray. Without
    // a token argument the request goes out with an empty one.
    ServiceAnswer send(const QString &path, const std::optional<QByteArray> &body, const QString &token = {})
    {
        return m_client->send(path, body, token);
    }

    QString tokenFor(const QString &username, const QString &password)
    {
        return m_client->tokenFor(username, password);
    }

private slots:
    // QVERIFY returns from the slot on failure, and a failed initTestCase keeps the other tests
    // from running. Hence they can rely on both accounts being there.
    void initTestCase()
    {
        QVERIFY(m_service.start());
        m_client = std::make_unique<ServiceClient>(m_service.baseUrl());
        m_memberId = m_service.addUser(QStringLiteral("alice"), QStringLiteral("member"), memberPassword);
        m_adminId = m_service.addUser(QStringLiteral("root1"), QStringLiteral("admin"), adminPassword);
        QVERIFY(!m_memberId.isEmpty());
        QVERIFY(!m_adminId.isEmpty());
    }

    void signInReportsTheUserAndRole_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("role");
        QTest::newRow("member") << QStringLiteral("alice") << memberPassword << QStringLiteral("member");
        QTest::newRow("admin") << QStringLiteral("root1") << adminPassword << QStringLiteral("admin");
    }

    // Signs in, then asks /api/me with the new token. Both answers must name the same user, which
    // ties the token to the account and not just to a successful sign-in.
    void signInReportsTheUserAndRole()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(QString, role);
        const ServiceAnswer answer = m_client->signIn(username, password);
        QCOMPARE(answer.status, 200);
        const Json signedIn = answer.json();
        const QString token = requireText(signedIn, "token");
        QVERIFY(token.size() >= 43);
        const QString id = requireText(signedIn.at("user"), "id");
        QVERIFY2(userIdForm.match(id).hasMatch(), qPrintable(id));
        // The expected id is the one add-user gave when the account was made, so the command and
        // the running service must agree on it.
        QCOMPARE(id, role == QStringLiteral("admin") ? m_adminId : m_memberId);

        const ServiceAnswer me = send(QStringLiteral("/api/me"), std::nullopt, token);
        QCOMPARE(me.status, 200);
        const Json user = me.json().at("user");
        QCOMPARE(requireText(user, "id"), id);
        QCOMPARE(requireText(user, "username"), username);
        QCOMPARE(requireText(user, "role"), role);
        // Comparing with a JSON true also checks the type: the number 1 or the text "true" would
        // fail.
        QVERIFY(user.at("enabled") == Json(true));
        QCOMPARE(requireText(user, "quotaMode"), QStringLiteral("periodic"));
        // The limits must be present and null for a new account, since at() throws when a key is
        // left out.
        QVERIFY(user.at("dailyLimitFen").is_null());
        QVERIFY(user.at("monthlyLimitFen").is_null());
        // Only the type is checked here, so the test doesn't depend on what the account has
        // already used.
        QVERIFY(user.at("dayOccupiedMicros").is_number_integer());
        QVERIFY(user.at("monthOccupiedMicros").is_number_integer());
    }

    void refusedRequestsAnswerWithChineseErrors_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        const auto credentials = [](const char *name, const QString &password) {
            return bodyOf(Json { { "username", name }, { "password", toStd(password) } });
        };
        const QString signInPath = QStringLiteral("/api/auth/password");
        // The password is a real one, but it belongs to root1.
        QTest::newRow("wrong password")
            << signInPath << credentials("alice", adminPassword) << 401 << wrongCredentials;
        QTest::newRow("unknown user")
            << signInPath << credentials("nobody", memberPassword) << 401 << wrongCredentials;
        QTest::newRow("no password") << signInPath << QByteArray(R"({"username":"alice"})") << 400
                                     << QStringLiteral("请输入账号和密码");
        QTest::newRow("not JSON") << signInPath << QByteArray("username=alice") << 400
                                  << QStringLiteral("请求格式不正确");
        // An empty body is still sent as a body. It is refused as bad JSON, like plain text and
        // like an array, which parses but isn't an object.
        QTest::newRow("empty body") << signInPath << QByteArray() << 400 << QStringLiteral("请求格式不正确");
        QTest::newRow("array") << signInPath << QByteArray("[]") << 400 << QStringLiteral("请求格式不正确");
        // The JSON around the name is well formed. Only the bytes FF and FE are wrong, as neither
        // can occur in UTF-8.
        QTest::newRow("malformed UTF-8") << signInPath << QByteArray("{\"username\":\"\xff\xfe\"}") << 400
                                         << QStringLiteral("请求格式不正确");
        // 1024 * 1024 + 1 is 1048577 bytes, one above the limit. Spaces alone aren't JSON either,
        // so 413 instead of 400 shows that the size is judged first.
        QTest::newRow("above 1 MiB") << signInPath << QByteArray(1024 * 1024 + 1, ' ') << 413
                                     << QStringLiteral("请求内容过大");
        QTest::newRow("unknown path")
            << QStringLiteral("/api/nothing") << QByteArray("{}") << 404 << QStringLiteral("接口不存在");
    }

    void refusedRequestsAnswerWithChineseErrors()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, error);
        const ServiceAnswer answer = send(path, body);
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.error(), error);
    }

    // Follows one token from sign-in to logout. The second logout gets 401 because the first one
    // already ended the session.
    void tokensMustBeKnownAndCurrent()
    {
        QCOMPARE(m_client->meStatus({}), 401);
        const ServiceAnswer unknown
            = send(QStringLiteral("/api/me"), std::nullopt, QStringLiteral("not-a-token"));
        QCOMPARE(unknown.status, 401);
        QCOMPARE(unknown.error(), sessionExpired);

        const QString token = tokenFor(QStringLiteral("alice"), memberPassword);
        QCOMPARE(m_client->meStatus(token), 200);
        QCOMPARE(send(QStringLiteral("/api/auth/logout"), QByteArray("{}"), token).status, 200);
        QCOMPARE(m_client->meStatus(token), 401);
        QCOMPARE(send(QStringLiteral("/api/auth/logout"), QByteArray("{}"), token).status, 401);
    }

    void tokensExpire()
    {
        // A service of its own, because a short token lifetime on the shared one would sign the
        // other tests out. It has its own accounts too, so frank is added here.
        LocalService shortLived;
        QVERIFY(shortLived.start({ QStringLiteral("--token-ttl"), QStringLiteral("2") }));
        QVERIFY(
            !shortLived.addUser(QStringLiteral("frank"), QStringLiteral("member"), memberPassword).isEmpty());
        ServiceClient client(shortLived.baseUrl());
        const QString token = client.tokenFor(QStringLiteral("frank"), memberPassword);
        QVERIFY(!token.isEmpty());
        QCOMPARE(client.meStatus(token), 200);
        // Polls until the token is refused, for at most 15 seconds. Every poll uses the token, so
        // use must not extend its life, or the 401 would never come.
        QTRY_COMPARE_WITH_TIMEOUT(client.meStatus(token), 401, 15000);
        const ServiceAnswer expired = client.send(QStringLiteral("/api/me"), std::nullopt, token);
        QCOMPARE(expired.error(), sessionExpired);
    }

    // The token is issued before the account is disabled, so the test covers a session that is
    // already open as well as a new sign-in.
    void disabledAccountsAreRefused()
    {
        QVERIFY(
            !m_service.addUser(QStringLiteral("carol"), QStringLiteral("member"), memberPassword).isEmpty());
        const QString token = tokenFor(QStringLiteral("carol"), memberPassword);
        QVERIFY(!token.isEmpty());
        // Changes the row behind the running service's back. The next request must already see it,
        // so the service can't rely on what it knew about the user at sign-in.
        ServiceDatabase(m_service.databasePath())
            .run("UPDATE users SET enabled = 0 WHERE username = 'carol'");

        // 403 and not 401: the token is still known, but its account may not be used.
        const ServiceAnswer me = send(QStringLiteral("/api/me"), std::nullopt, token);
        QCOMPARE(me.status, 403);
        QCOMPARE(me.error(), QStringLiteral("账号已停用"));
        QCOMPARE(send(QStringLiteral("/api/teach"), QByteArray(R"({"question":"揉法","mode":"讲解"})"), token)
                     .status,
            403);
        const ServiceAnswer again = m_client->signIn(QStringLiteral("carol"), memberPassword);
        QCOMPARE(again.status, 403);
        QCOMPARE(again.error(), QStringLiteral("账号已停用"));
        // A wrong password still gets the one text that reveals nothing.
        QCOMPARE(m_client->signIn(QStringLiteral("carol"), adminPassword).error(), wrongCredentials);
        // Logout stays open to a disabled account, so its session can still be ended.
        QCOMPARE(send(QStringLiteral("/api/auth/logout"), QByteArray("{}"), token).status, 200);
    }

    // A second service on the port of a running one must not share its connections.
    void aPortInUseIsRefused()
    {
        // Takes the port the shared service really listens on, so the second one is certain to
        // meet it.
        const QString port = QString::number(m_service.baseUrl().port());
        const LocalService::CommandResult second
            = m_service.run({ QStringLiteral("serve"), QStringLiteral("--port"), port }, {});
        QCOMPARE(second.exitCode, 1);
        QVERIFY2(second.errors.contains(QStringLiteral("cannot listen on 127.0.0.1:") + port),
            qPrintable(second.errors));
    }

    // Checks the stored forms through SQL first, then searches the raw files and the log for the
    // secrets themselves. The search also finds copies that no query on the two hash columns would
    // show.
    void secretsAreStoredOnlyAsHashes()
    {
        const QString token = tokenFor(QStringLiteral("alice"), memberPassword);
        QVERIFY(!token.isEmpty());
        ServiceDatabase database(m_service.databasePath());
        const QString hash
            = database.run("SELECT password_hash FROM users WHERE username = 'alice'").toString();
        QVERIFY2(hash.startsWith(QStringLiteral("$argon2id$")), qPrintable(hash));
        // The token is looked up by the lower-case hex of its SHA-256. Exactly one row must match,
        // however many other sessions alice has from earlier tests.
        const QString tokenHash = QString::fromLatin1(
            QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
        QCOMPARE(
            database.run("SELECT COUNT(*) FROM sessions WHERE token_hash = ?1", { tokenHash }).toLongLong(),
            1);

        // With write-ahead logging, recent changes may still be only in the -wal file, so both
        // files are read as raw bytes. A file that can't be opened is skipped, and the check for
        // emptiness below keeps the search from passing on nothing.
        QByteArray stored;
        for (const QString &suffix : { QString(), QStringLiteral("-wal") }) {
            QFile file(m_service.databasePath() + suffix);
            if (file.open(QIODevice::ReadOnly))
                stored += file.readAll();
        }
        QVERIFY(!stored.isEmpty());
        for (const QString &secret : { memberPassword, adminPassword, token }) {
            QVERIFY2(!stored.contains(secret.toUtf8()), qPrintable(secret));
            QVERIFY2(!m_service.log().contains(secret.toUtf8()), qPrintable(secret));
        }
        // Shows that sign-ins do reach the log, so the search above wasn't made in an empty one.
        QVERIFY(m_service.log().contains("POST /api/auth/password 200 "));
    }

    void addUserRefusesBadInput_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("error");
        const auto addUser = [](const char *name, const char *role) {
            return QStringList { QStringLiteral("add-user"), QString::fromUtf8(name),
                QStringLiteral("--role"), QString::fromUtf8(role) };
        };
        // Seven Chinese characters take 21 bytes in UTF-8, and the newline would make an eighth
        // character. The refusal shows that characters are counted, not bytes, and that the line
        // end isn't part of the password.
        QTest::newRow("7 characters") << addUser("gina", "member") << QByteArray("密码短了一点点\n")
                                      << QStringLiteral("密码至少需要8个字符");
        QTest::newRow("no password") << addUser("gina", "member") << QByteArray()
                                     << QStringLiteral("没有读到密码");
        // Two letters, one below the minimum of three.
        QTest::newRow("short name") << addUser("ab", "member") << QByteArray("long-enough\n")
                                    << QStringLiteral("会员账号需为3至32位英文字母或数字");
        QTest::newRow("name with a hyphen") << addUser("gi-na", "member") << QByteArray("long-enough\n")
                                            << QStringLiteral("会员账号需为3至32位英文字母或数字");
        QTest::newRow("name in use") << addUser("alice", "member") << QByteArray("long-enough\n")
                                     << QStringLiteral("该账号已存在");
        QTest::newRow("unknown role") << addUser("gina", "owner") << QByteArray("long-enough\n")
                                      << QStringLiteral("--role member or --role admin");
    }

    // A refusal must leave the output empty and put its reason among the errors. The exact exit
    // code is left open as long as it is above zero.
    void addUserRefusesBadInput()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(QString, error);
        const LocalService::CommandResult result = m_service.run(arguments, input);
        QVERIFY(result.exitCode > 0);
        QVERIFY(result.output.isEmpty());
        QVERIFY2(result.errors.contains(error), qPrintable(result.errors));
    }

    // The other side of the limit: eight characters pass where seven were refused. Signing in
    // afterwards shows that a Chinese password reads the same from the command's input and from a
    // JSON request.
    void addUserAcceptsEightCharacters()
    {
        const QString id = m_service.addUser(
            QStringLiteral("henry"), QStringLiteral("member"), QStringLiteral("密码八个字符正好"));
        QVERIFY(userIdForm.match(id).hasMatch());
        QVERIFY(!tokenFor(QStringLiteral("henry"), QStringLiteral("密码八个字符正好")).isEmpty());
    }
};

QTEST_MAIN(TestLocalService)
#include "test_local_service.moc"
