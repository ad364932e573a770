#pragma once

#include <QObject>
#include <QSslServer>

// Listens on 127.0.0.1 at the port, also while connections of an earlier server there
// linger; false, with a warning, when the port cannot be had.
[[nodiscard]] bool listenOnLoopback(QTcpServer &server, quint16 port);

// TLS on 127.0.0.1 with the local service's certificate in front of a plain HTTP server on
// 127.0.0.1 (the scripted one): bytes pass both ways unchanged, and when the server closes
// a connection the relay closes the client's. For addresses that must be HTTPS on a fixed port.
class TlsRelay final : public QObject {
    Q_OBJECT
public:
    explicit TlsRelay(quint16 targetPort, QObject *parent = nullptr);

    // False, with a warning, when the port cannot be had.
    [[nodiscard]] bool listen(quint16 port);

private:
    void _relay(QTcpSocket *client);

    QSslServer m_server;
    quint16 m_target;
};
