/*
 * Puts TLS in front of a plain server on this machine by joining two sockets for each connection.
 * The constructor sets the certificate and key and passes connections with a finished handshake to
 * _relay, while listen binds the port through listenOnLoopback. _relay copies bytes both ways
 * until one side closes. The client socket is the parent of the server socket, so deleting the
 * client ends the pair.
 */
#include "tests/support/tls_relay.h"

#include "tests/support/test_paths.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QtDebug>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TlsRelay::TlsRelay(quint16 targetPort, QObject *parent)
    : QObject(parent)
    , m_target(targetPort)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(
        QSslCertificate(fileBytes(testPaths::tlsDirectory() + QStringLiteral("/server.pem"))));
    configuration.setPrivateKey(
        QSslKey(fileBytes(testPaths::tlsDirectory() + QStringLiteral("/server.key")), QSsl::Rsa));
    // Clients are not asked for a certificate of their own.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(configuration);
    // The server hands out a connection once its handshake is done.
    connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (m_server.hasPendingConnections())
            _relay(m_server.nextPendingConnection());
    });
}

bool listenOnLoopback(QTcpServer &server, quint16 port)
{
    // The port may still hold connections of a local service that just ended, in TIME_WAIT. That
    // service binds with SO_REUSEPORT, which QTcpServer::listen does not set, so the socket is made here.
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The steps run in order and stop at the first failure. Both options must be set before bind,
    // which is where they take effect.
    const bool bound = socket >= 0 && setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0
        && setsockopt(socket, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) == 0
        && bind(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
        && ::listen(socket, 16) == 0 && server.setSocketDescriptor(socket);
    // The server has taken over the descriptor and closes it itself.
    if (bound)
        return true;
    // The reason is read before close, which may change errno.
    qWarning() << "cannot listen on port" << port << ":" << strerror(errno);
    if (socket >= 0)
        close(socket);
    return false;
}

bool TlsRelay::listen(quint16 port)
{
    return listenOnLoopback(m_server, port);
}

void TlsRelay::_relay(QTcpSocket *client)
{
    auto *server = new QTcpSocket(client);
    // What the client sends before the server connection stands waits in the client's buffer.
    const auto toServer = [client, server] {
        if (server->state() == QAbstractSocket::ConnectedState)
            server->write(client->readAll());
    };
    // The readyRead for bytes that came before this connection stood is already over, so they are
    // sent on here.
    connect(server, &QAbstractSocket::connected, client, toServer);
    connect(client, &QIODevice::readyRead, server, toServer);
    connect(server, &QIODevice::readyRead, client, [client, server] { client->write(server->readAll()); });
    // The rest of the answer is passed on first; disconnectFromHost then closes after the pending
    // bytes are written.
    connect(server, &QAbstractSocket::disconnected, client, [client, server] {
        client->write(server->readAll());
        client->disconnectFromHost();
    });
    // The server's signals to the client are cut before abort, because abort emits disconnected
    // and would run the handler above on a closed client. deleteLater is needed as the client is
    // still emitting its own signal here.
    connect(client, &QAbstractSocket::disconnected, client, [client, server] {
        QObject::disconnect(server, nullptr, client, nullptr);
        server->abort();
        client->deleteLater();
    });
    server->connectToHost(QHostAddress::LocalHost, m_target);
}
