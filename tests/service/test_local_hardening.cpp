// The local teaching service under hostile clients: deep JSON, bodies past the cap sent in
// chunks, endless heads, connections that trickle their headers or take their answers slowly,
// and password guessing, one guess after another or all at once. Raw TLS sockets talk to the
// real service where an ordinary HTTP client would not misbehave on purpose.
#include "tests/support/local_service.h"
#include "tests/support/service_client.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

const QString memberPassword = QStringLiteral("member-pass-1");
const QString wrongPassword = QStringLiteral("not-the-password");
const QString badFormat = QStringLiteral("请求格式不正确");
const QString tooManyAttempts = QStringLiteral("登录尝试过多，请稍后再试");
constexpr std::size_t bodyCap = 1024 * 1024;
constexpr int answerLimitMs = 30000;

// One answer read off the wire.
struct RawAnswer {
    int status = 0; // 0 when none came
    QByteArray headers;
    QByteArray body;

    [[nodiscard]] QString error() const { return ServiceAnswer { status, body, {} }.error(); }
    [[nodiscard]] QByteArray header(const QByteArray &name) const
    {
        for (const QByteArray &line : headers.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
};

std::unique_ptr<QSslSocket> connectTo(const QUrl &service)
{
    auto socket = std::make_unique<QSslSocket>();
    socket->setSslConfiguration(LocalService::sslConfiguration());
    socket->connectToHostEncrypted(service.host(), static_cast<quint16>(service.port()));
    return socket;
}

// Sends the bytes as they are and reads the one answer, which closes the connection.
RawAnswer exchange(const QUrl &service, const QByteArray &request)
{
    const std::unique_ptr<QSslSocket> socket = connectTo(service);
    if (!socket->waitForEncrypted(answerLimitMs))
        return {};
    socket->write(request);
    QByteArray received;
    while (socket->state() == QAbstractSocket::ConnectedState && socket->waitForReadyRead(answerLimitMs))
        received += socket->readAll();
    received += socket->readAll();
    const qsizetype headEnd = received.indexOf("\r\n\r\n");
    if (!received.startsWith("HTTP/1.1 ") || headEnd < 0)
        return {};
    return RawAnswer { received.mid(9, 3).toInt(), received.left(headEnd), received.mid(headEnd + 4) };
}

QByteArray postHead(const QByteArray &path, const QByteArray &framing)
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
        + "Connection: close\r\n" + framing + "\r\n";
}

QByteArray post(const QByteArray &path, const QByteArray &body)
{
    return postHead(path, "Content-Length: " + QByteArray::number(body.size()) + "\r\n") + body;
}

// The body in chunks of 64 KiB, then the last chunk.
QByteArray postChunked(const QByteArray &path, const QByteArray &body)
{
    QByteArray request = postHead(path, "Transfer-Encoding: chunked\r\n");
    for (qsizetype at = 0; at < body.size(); at += 65536) {
        const QByteArray chunk = body.mid(at, 65536);
        request += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    }
    return request + "0\r\n\r\n";
}

QByteArray credentials(const QString &username, const QString &password, qsizetype paddedTo = 0)
{
    QByteArray body = R"({"username":")" + username.toUtf8() + R"(","password":")" + password.toUtf8() + "\"";
    return body + QByteArray(qMax<qsizetype>(0, paddedTo - body.size() - 1), ' ') + '}';
}

// A sign-in whose user name is `levels` arrays inside one another: `levels` + 1 deep with the body.
QByteArray nestedUsername(int levels)
{
    return R"({"username":)" + QByteArray(levels, '[') + QByteArray(levels, ']') + R"(,"password":"x"})";
}

QByteArray nestedObjects(int levels)
{
    QByteArray body = R"({"username":"alice","password":"x","extra":)";
    for (int i = 0; i < levels; ++i)
        body += R"({"a":)";
    return body + "1" + QByteArray(levels, '}') + '}';
}

// A connection that sends one byte of a request head every 50 ms and never finishes it.
class Trickle final {
public:
    explicit Trickle(const QUrl &service)
        : m_socket(connectTo(service))
    {
        QObject::connect(&m_timer, &QTimer::timeout, m_socket.get(), [this] {
            if (m_socket->isEncrypted())
                m_socket->write(m_sent++ == 0 ? QByteArray("G") : QByteArray("E"));
        });
        m_timer.start(50);
    }
    [[nodiscard]] bool closedByService() const
    {
        return m_socket->state() == QAbstractSocket::UnconnectedState;
    }

private:
    std::unique_ptr<QSslSocket> m_socket;
    QTimer m_timer;
    int m_sent = 0;
};

const QByteArray getMe = "GET /api/me HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";

QByteArray headerLine(int number, int length)
{
    return "X-Pad-" + QByteArray::number(number) + ": " + QByteArray(length - 11, 'p') + "\r\n";
}

// A GET whose head carries `lines` headers of `length` bytes each.
QByteArray getWithHeaders(int lines, int length)
{
    QByteArray request = getMe;
    for (int i = 0; i < lines; ++i)
        request += headerLine(i, length);
    return request + "\r\n";
}

// A connection that sends 8 KB header lines as fast as the service reads them, without end.
class EndlessHead final {
public:
    explicit EndlessHead(const QUrl &service)
        : m_socket(connectTo(service))
    {
        QObject::connect(m_socket.get(), &QSslSocket::encrypted, m_socket.get(), [this] {
            m_socket->write(getMe);
            m_timer.start(5);
        });
        QObject::connect(&m_timer, &QTimer::timeout, m_socket.get(), [this] {
            while (m_socket->bytesToWrite() < 65536)
                m_socket->write(headerLine(m_lines++, 8000));
        });
        QObject::connect(m_socket.get(), &QSslSocket::readyRead, m_socket.get(),
            [this] { m_received += m_socket->readAll(); });
    }
    [[nodiscard]] QByteArray received() const { return m_received; }

private:
    std::unique_ptr<QSslSocket> m_socket;
    QTimer m_timer;
    int m_lines = 0;
    QByteArray m_received;
};

// Statuses of `count` POSTs sent at once, each on a connection of its own.
std::vector<int> postTogether(const QUrl &service, const QString &path, const QByteArray &body, int count)
{
    std::vector<std::unique_ptr<QNetworkAccessManager>> clients;
    std::vector<std::unique_ptr<QNetworkReply>> replies;
    for (int i = 0; i < count; ++i) {
        clients.push_back(std::make_unique<QNetworkAccessManager>());
        QNetworkRequest request(QUrl(service.toString() + path));
        request.setSslConfiguration(LocalService::sslConfiguration());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setTransferTimeout(answerLimitMs);
        replies.emplace_back(clients.back()->post(request, body));
    }
    std::vector<int> statuses;
    for (const auto &reply : replies) {
        if (!reply->isFinished())
            QSignalSpy(reply.get(), &QNetworkReply::finished).wait(answerLimitMs);
        statuses.push_back(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
    }
    return statuses;
}

// A download that takes `bytesPerTick` of its answer every 250 ms, and nothing more: the socket
// keeps only a small buffer, so the service's writes wait for it.
class SlowReader final {
public:
    SlowReader(const QUrl &service, const QByteArray &path, qint64 bytesPerTick)
        : m_socket(connectTo(service))
    {
        m_socket->setReadBufferSize(bytesPerTick);
        QObject::connect(m_socket.get(), &QSslSocket::encrypted, m_socket.get(),
            [this, path] { m_socket->write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"); });
        QObject::connect(&m_timer, &QTimer::timeout, m_socket.get(), [this, bytesPerTick] {
            const QByteArray got = m_socket->read(bytesPerTick);
            if (m_head.size() < 12)
                m_head += got.left(12);
        });
        m_timer.start(250);
    }
    // The answer's status once its first bytes were taken, else 0.
    [[nodiscard]] int status() const { return m_head.size() >= 12 ? m_head.mid(9, 3).toInt() : 0; }
    [[nodiscard]] bool closedByService() const
    {
        return m_socket->state() == QAbstractSocket::UnconnectedState;
    }

private:
    std::unique_ptr<QSslSocket> m_socket;
    QTimer m_timer;
    QByteArray m_head;
};

constexpr qint64 packageBytes = 24 * 1024 * 1024; // more than the sockets on both ends buffer
const QByteArray packagePath = "/orbitine/updates/windows/apps/palm-craft/1.0.0/windows-x64/setup-1.0.0.exe";

bool publishPackage(const LocalService &service)
{
    QTemporaryDir upload;
    QFile file(upload.filePath(QStringLiteral("setup-1.0.0.exe")));
    if (!file.open(QIODevice::WriteOnly) || !file.resize(packageBytes))
        return false;
    file.close();
    return service
               .run({ QStringLiteral("publish-release"), QStringLiteral("--package"), file.fileName(),
                        QStringLiteral("--version"), QStringLiteral("1.0.0") },
                   {})
               .exitCode
        == 0;
}

} // namespace

class TestLocalHardening final : public QObject {
    Q_OBJECT

private:
    LocalService m_service;

    QUrl url() const { return m_service.baseUrl(); }

    RawAnswer signIn(const QUrl &service, const QString &username, const QString &password)
    {
        return exchange(service, post("/api/auth/password", credentials(username, password)));
    }

    // Signs in until the name is no longer locked, each attempt once (QTRY checks its condition
    // again after it holds): the status of the attempt that went through.
    void signInOnceUnlocked(
        const QUrl &service, const QString &username, const QString &password, int &status)
    {
        status = 429;
        const auto through = [&] {
            if (status == 429)
                status = signIn(service, username, password).status;
            return status != 429;
        };
        QTRY_VERIFY_WITH_TIMEOUT(through(), answerLimitMs);
    }

private slots:
    void initTestCase()
    {
        // Far beyond how long a test waits for an answer: a head cut by its caps is answered at
        // once, not when the whole request's time is up.
        QVERIFY(m_service.start({ QStringLiteral("--read-limit"), QStringLiteral("60") }));
        QVERIFY(
            !m_service.addUser(QStringLiteral("alice"), QStringLiteral("member"), memberPassword).isEmpty());
    }

    void deepJsonIsRefusedWhileParsing_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        const QString missingCredentials = QStringLiteral("请输入账号和密码");
        QTest::newRow("256 levels") << nestedUsername(255) << missingCredentials;
        QTest::newRow("257 levels") << nestedUsername(256) << badFormat;
        QTest::newRow("100 000 arrays") << nestedUsername(100000) << badFormat;
        QTest::newRow("100 000 objects") << nestedObjects(100000) << badFormat;
    }

    void deepJsonIsRefusedWhileParsing()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        const RawAnswer answer = exchange(url(), post("/api/auth/password", body));
        QCOMPARE(answer.status, 400);
        QCOMPARE(answer.error(), error);
        QCOMPARE(signIn(url(), QStringLiteral("alice"), memberPassword).status, 200);
    }

    void bodiesAreCappedChunkedOrNot_data()
    {
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<int>("status");
        QTest::newRow("chunked, at the cap") << true << qsizetype(bodyCap) << 200;
        QTest::newRow("chunked, one byte over") << true << qsizetype(bodyCap + 1) << 413;
        QTest::newRow("chunked, 8 MiB") << true << qsizetype(8 * bodyCap) << 413;
        QTest::newRow("with a length, one byte over") << false << qsizetype(bodyCap + 1) << 413;
    }

    void bodiesAreCappedChunkedOrNot()
    {
        QFETCH(bool, chunked);
        QFETCH(qsizetype, size);
        QFETCH(int, status);
        const QByteArray body = credentials(QStringLiteral("alice"), memberPassword, size);
        QCOMPARE(body.size(), size);
        const QByteArray path = "/api/auth/password";
        const RawAnswer answer = exchange(url(), chunked ? postChunked(path, body) : post(path, body));
        QCOMPARE(answer.status, status);
        if (status == 413)
            QCOMPARE(answer.error(), QStringLiteral("请求内容过大"));
        QCOMPARE(signIn(url(), QStringLiteral("alice"), memberPassword).status, 200);
    }

    void headsAreCappedInSizeAndLines_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::newRow("90 lines, 27 KB") << getWithHeaders(90, 300) << 401;
        QTest::newRow("200 short lines") << getWithHeaders(200, 20) << 400;
        QTest::newRow("5 lines of 8 KB") << getWithHeaders(5, 8000) << 400;
    }

    void headsAreCappedInSizeAndLines()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QCOMPARE(exchange(url(), request).status, status);
        QCOMPARE(signIn(url(), QStringLiteral("alice"), memberPassword).status, 200);
    }

    // The service answers while the head still comes, long before the time for a request is up.
    void anEndlessHeadIsRefusedAtTheCap()
    {
        const EndlessHead head(url());
        QTRY_VERIFY_WITH_TIMEOUT(head.received().startsWith("HTTP/1.1 400 "), answerLimitMs);
        QCOMPARE(signIn(url(), QStringLiteral("alice"), memberPassword).status, 200);
    }

    // Four workers, so that without a guard the trickling connections would hold them all.
    void slowClientsDoNotBlockOthers()
    {
        LocalService service;
        QVERIFY(service.start({ QStringLiteral("--workers"), QStringLiteral("4") }));
        std::vector<std::unique_ptr<Trickle>> trickles;
        for (int i = 0; i < 8; ++i)
            trickles.push_back(std::make_unique<Trickle>(service.baseUrl()));

        // Inside the 10 s a client has for a request: only slow connections making room lets this through.
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(service.baseUrl().toString() + QStringLiteral("/api/me")));
        request.setSslConfiguration(LocalService::sslConfiguration());
        request.setTransferTimeout(8000);
        const std::unique_ptr<QNetworkReply> reply(network.get(request));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(answerLimitMs));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
        QVERIFY(std::any_of(
            trickles.begin(), trickles.end(), [](const auto &t) { return t->closedByService(); }));
    }

    void aTrickledRequestIsCutAtTheReadLimit()
    {
        LocalService service;
        QVERIFY(service.start({ QStringLiteral("--read-limit"), QStringLiteral("1") }));
        const Trickle trickle(service.baseUrl());
        QTRY_VERIFY_WITH_TIMEOUT(trickle.closedByService(), answerLimitMs);
        QVERIFY(service.log().contains("sent no whole request in time"));
    }

    void failedSignInsLockTheNameForGrowingTimes()
    {
        LocalService service;
        QVERIFY(service.start());
        const QUrl at = service.baseUrl();
        for (const char *name : { "ivan", "judy" })
            QVERIFY(!service.addUser(QString::fromLatin1(name), QStringLiteral("member"), memberPassword)
                         .isEmpty());

        // Five failures are free; the sixth locks the name for a second.
        for (int attempt = 1; attempt <= 6; ++attempt)
            QCOMPARE(signIn(at, QStringLiteral("ivan"), wrongPassword).status, 401);
        const RawAnswer locked = signIn(at, QStringLiteral("IVAN"), memberPassword);
        QCOMPARE(locked.status, 429);
        QCOMPARE(locked.error(), tooManyAttempts);
        QCOMPARE(locked.header("Retry-After"), QByteArray("1"));
        QCOMPARE(signIn(at, QStringLiteral("judy"), memberPassword).status, 200);

        // Each further failure doubles the lock; attempts while locked do not count.
        int status = 0;
        signInOnceUnlocked(at, QStringLiteral("ivan"), wrongPassword, status);
        QCOMPARE(status, 401);
        QCOMPARE(signIn(at, QStringLiteral("ivan"), memberPassword).header("Retry-After"), QByteArray("2"));

        // Success clears the name's count: the next mistake is free again.
        signInOnceUnlocked(at, QStringLiteral("ivan"), memberPassword, status);
        QCOMPARE(status, 200);
        QCOMPARE(signIn(at, QStringLiteral("ivan"), wrongPassword).status, 401);
        QCOMPARE(signIn(at, QStringLiteral("ivan"), memberPassword).status, 200);
    }

    // Every guess is counted before its password is checked, so guesses sent together meet the
    // lock as one after another would.
    void guessesSentTogetherMeetTheLock()
    {
        LocalService service;
        QVERIFY(service.start());
        QVERIFY(
            !service.addUser(QStringLiteral("mallory"), QStringLiteral("member"), memberPassword).isEmpty());
        const std::vector<int> statuses = postTogether(service.baseUrl(),
            QStringLiteral("/api/auth/password"), credentials(QStringLiteral("mallory"), wrongPassword), 40);
        const auto checked = std::count(statuses.begin(), statuses.end(), 401);
        const auto locked = std::count(statuses.begin(), statuses.end(), 429);
        // Five free failures and the one that locks; one more only if the lock ran out before
        // the last guess arrived.
        QVERIFY2(checked >= 6 && checked <= 7, qPrintable(QString::number(checked)));
        QCOMPARE(checked + locked, 40);
    }

    // A stolen session must not guess the password faster than signing in does.
    void wrongCurrentPasswordsMeetTheSameLock()
    {
        LocalService service;
        QVERIFY(service.start());
        QVERIFY(
            !service.addUser(QStringLiteral("oscar"), QStringLiteral("member"), memberPassword).isEmpty());
        ServiceClient client(service.baseUrl());
        const QString token = client.tokenFor(QStringLiteral("oscar"), memberPassword);
        QVERIFY(!token.isEmpty());
        const auto change = [&](const QString &current) {
            return client.send(QStringLiteral("/api/account/password"),
                dumpJson(Json { { "current", current.toStdString() }, { "password", "a-new-password-1" } }),
                token);
        };
        for (int attempt = 1; attempt <= 6; ++attempt)
            QCOMPARE(change(wrongPassword).status, 403);
        const ServiceAnswer locked = change(memberPassword);
        QCOMPARE(locked.status, 429);
        QCOMPARE(locked.error(), tooManyAttempts);
        QCOMPARE(signIn(service.baseUrl(), QStringLiteral("oscar"), memberPassword).status, 429);
    }

    void failedSignInsUnderManyNamesLockTheAddress()
    {
        LocalService service;
        QVERIFY(service.start());
        QVERIFY(!service.addUser(QStringLiteral("kate"), QStringLiteral("member"), memberPassword).isEmpty());
        // Attempts beyond what could lock wait for those before them to be decided: thirty
        // sign-ins at once from one machine, more than its free failures, all go through.
        const std::vector<int> together = postTogether(service.baseUrl(),
            QStringLiteral("/api/auth/password"), credentials(QStringLiteral("kate"), memberPassword), 30);
        QCOMPARE(std::count(together.begin(), together.end(), 200), 30);
        // Twenty failures from one address are free, four names at five each.
        for (int failure = 0; failure < 21; ++failure) {
            const QString name = QStringLiteral("guess%1").arg(failure / 5);
            QCOMPARE(signIn(service.baseUrl(), name, wrongPassword).status, 401);
        }
        const RawAnswer locked = signIn(service.baseUrl(), QStringLiteral("kate"), memberPassword);
        QCOMPARE(locked.status, 429);
        QCOMPARE(locked.error(), tooManyAttempts);
        int status = 0;
        signInOnceUnlocked(service.baseUrl(), QStringLiteral("kate"), memberPassword, status);
        QCOMPARE(status, 200);
    }

    // A package taken at 32 KiB/s needs two seconds for each 64 KiB piece: past the write limit.
    void aSlowReaderIsCutAtTheWriteLimit()
    {
        LocalService service;
        QVERIFY(service.start({ QStringLiteral("--write-limit"), QStringLiteral("1") }));
        QVERIFY(publishPackage(service));
        const SlowReader reader(service.baseUrl(), packagePath, 8 * 1024);
        QTRY_COMPARE_WITH_TIMEOUT(reader.status(), 200, answerLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(reader.closedByService(), answerLimitMs);
    }

    // Eight workers leave two for downloads; the third waits for no worker, and others are served.
    void downloadsLeaveWorkersForOthers()
    {
        LocalService service;
        QVERIFY(service.start({ QStringLiteral("--workers"), QStringLiteral("8") }));
        QVERIFY(publishPackage(service));
        std::vector<std::unique_ptr<SlowReader>> readers;
        for (int i = 0; i < 2; ++i) {
            readers.push_back(std::make_unique<SlowReader>(service.baseUrl(), packagePath, 1024));
            QTRY_COMPARE_WITH_TIMEOUT(readers.back()->status(), 200, answerLimitMs);
        }
        const RawAnswer busy = exchange(service.baseUrl(),
            "GET " + packagePath + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        QCOMPARE(busy.status, 503);
        QCOMPARE(busy.error(), QStringLiteral("下载的人较多，请稍后再试"));
        QCOMPARE(busy.header("Retry-After"), QByteArray("10"));
        QCOMPARE(ServiceClient(service.baseUrl()).meStatus({}), 401);
    }
};

QTEST_MAIN(TestLocalHardening)
#include "test_local_hardening.moc"
