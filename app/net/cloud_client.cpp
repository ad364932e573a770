/*
 * Sends JSON calls to the cloud service and keeps the sign-in token on disk. A call builds its
 * request, awaits the exchange and turns the answer into an object or an exception. The session
 * store does its file work on a worker thread and hands back the result. The two classes share no
 * state: a loaded token reaches the client only through setToken.
 */
#include "app/net/cloud_client.h"

#include "app/core/failures.h"
#include "app/core/file_reading.h"
#include "app/core/off_thread.h"
#include "app/core/secrets.h"
#include "app/data/storage.h"
#include "app/net/http_exchange.h"
#include "app/platform/durable_file.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>

#include <algorithm>
#include <filesystem>

namespace {

// Used both for network failures and for calls made after close(), so the two look the same to the
// user.
QString connectionMessage()
{
    return QStringLiteral("无法连接教学服务，请检查网络后重试");
}

HttpMessages cloudMessages()
{
    return { connectionMessage(), QStringLiteral("请求超时，请稍后再试") };
}

HttpRequest cloudRequest(
    const QString &url, const std::optional<QString> &token, const std::optional<Json> &body)
{
    if (!body)
        return { url, token, "application/json", std::nullopt };
    return { url, token, "application/json; charset=utf-8", dumpJson(*body) };
}

// Decodes the body before the status counts: a non-JSON error page fails here.
Json readAnswer(const HttpAnswer &reply)
{
    Json answer = parseJson(reply.body);
    requireObject(answer, "服务应答");
    // Other success codes, such as 201 or 204, do not count as success here.
    if (reply.status == 200)
        return answer;
    const std::optional<QString> error = optionalText(answer, "error");
    // The service's own "error" text wins over the general one, and the status travels along for
    // the caller.
    throw CloudFailure(error.value_or(QStringLiteral("服务暂时不可用")), reply.status);
}

const QString sessionFile = QStringLiteral("cloud-session.dpapi");

// Worker thread: the token of the session file, or none without touching the protection.
std::optional<QString> readSession(const QString &path)
{
    const std::optional<QByteArray> bytes = readFileIfPresent(path, QStringLiteral("无法读取登录状态文件"));
    if (!bytes)
        return std::nullopt;
    // Stateless makes a sequence cut off at the end of the file an error instead of input still
    // waited for. ConvertInitialBom keeps a leading byte order mark in the text instead of
    // dropping it.
    QStringDecoder decoder(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // The conversion to QString is what runs the decoder, so hasError() means something only after
    // this line.
    const QString text = decoder(*bytes);
    if (decoder.hasError())
        throw FormatFailure(QStringLiteral("登录状态文件格式不正确"));
    return unprotectSecret(text);
}

// Worker thread: the protected token, written durably through "<path>.tmp".
void writeSession(const QString &path, const QString &token)
{
    const QByteArray text = protectSecret(token).toUtf8();
    const auto error = writeFileDurably(std::filesystem::path(path.toStdU16String()),
        std::string_view(text.constData(), std::size_t(text.size())));
    if (error)
        throw FileSystemFailure(QStringLiteral("无法保存登录状态（错误代码 %1）").arg(error->code.value()));
}

// Worker thread.
void removeSession(const QString &path)
{
    QFile file(path);
    // A missing file counts as removed, so signing out twice does not fail.
    if (file.exists() && !file.remove())
        throw FileSystemFailure(QStringLiteral("无法删除登录状态文件"));
}

// Exactly 36 characters of 0-9, a-f and '-'; case matters.
bool isAccountIdentifier(const QString &identifier)
{
    return identifier.size() == 36 && std::all_of(identifier.begin(), identifier.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || c == u'-';
    });
}

} // namespace

// The manager gets no parent, so it is not deleted along with the client's children; close()
// decides when it goes.
CloudClient::CloudClient(QString baseUrl, std::chrono::milliseconds answerLimit, QObject *parent)
    : QObject(parent)
    , m_baseUrl(std::move(baseUrl))
    , m_answerLimit(answerLimit)
    , m_network(std::make_unique<QNetworkAccessManager>())
{
}

CloudClient::~CloudClient()
{
    close();
}

QCoro::Task<Json> CloudClient::call(QString path, std::optional<Json> body)
{
    // A null manager marks a closed client.
    if (!m_network)
        throw ConnectionFailure(connectionMessage());
    // The request is complete before the first suspension, so a setToken during the call affects
    // later calls only.
    auto calling = exchange(*m_network, cloudRequest(m_baseUrl + path, m_token, body),
        HttpLimits { .whole = m_answerLimit }, cloudMessages());
    // From here on `this` may be gone: only locals are used.
    const HttpAnswer answer = co_await calling;
    co_return readAnswer(answer);
}

void CloudClient::close()
{
    // Runs again from the destructor after an explicit close(), and then has nothing left to do.
    if (!m_network)
        return;
    // Aborted calls resume (queued) before the manager and its replies are deleted.
    QNetworkAccessManager *network = m_network.release();
    // m_network is already null here, so code that abort() sets off gets a connection failure from
    // call() and an immediate return from close().
    for (QNetworkReply *reply : network->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly))
        reply->abort();
    network->deleteLater();
}

CloudSessionStore::CloudSessionStore(std::shared_ptr<LocalStore> root)
    : m_root(std::move(root))
{
}

QString CloudSessionStore::session() const
{
    return m_root->path(sessionFile);
}

// Tasks are named before co_await (see offThread).
QCoro::Task<std::optional<QString>> CloudSessionStore::load()
{
    // session() runs on the calling thread and the worker receives just the path, so it does not
    // touch the store itself.
    auto reading = offThread([path = session()] { return readSession(path); });
    co_return co_await reading;
}

QCoro::Task<> CloudSessionStore::save(QString token)
{
    auto writing = offThread([path = session(), token = std::move(token)] { writeSession(path, token); });
    co_await writing;
}

QCoro::Task<> CloudSessionStore::clear()
{
    auto removing = offThread([path = session()] { removeSession(path); });
    co_await removing;
}

std::shared_ptr<LocalStore> CloudSessionStore::userStore(const QString &identifier) const
{
    // The identifier becomes part of a path. As neither separators nor dots pass the check, it can
    // only name a single folder directly under "accounts".
    if (!isAccountIdentifier(identifier))
        throw FormatFailure(QStringLiteral("账号标识不正确"));
    return std::make_shared<LocalStore>(m_root->directory() + QStringLiteral("/accounts/") + identifier);
}
