#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for the tests of the update check: fixed answers per
// path, served from the test's own event loop (no outside program). An answer can stop after
// part of its body and wait until the test releases the rest, so that a download can be
// watched or cancelled half-way. With a certificate and key it speaks TLS instead.
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <memory>

class TLocalHttpServer {
public:
    struct Answer {
        int Status = 200;
        QByteArray Body;
        QByteArray Location;  // for a redirect
        qint64 HoldAfter = -1; // send only this much of the body until Release()
        // Without a length, the body again and again for as long as the client reads (an
        // endless download).
        bool Endless = false;
    };

    TLocalHttpServer() { listen(std::make_unique<QTcpServer>()); }
    // A TLS server with the given certificate and key (PEM files).
    TLocalHttpServer(const QString& certificatePem, const QString& keyPem) {
        auto server = std::make_unique<QSslServer>();
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        QFile cert(certificatePem), key(keyPem);
        if (cert.open(QIODevice::ReadOnly)) config.setLocalCertificate(QSslCertificate(cert.readAll()));
        if (key.open(QIODevice::ReadOnly)) config.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(config);
        m_tls = true;
        listen(std::move(server));
    }
    ~TLocalHttpServer() { Close(); }
    TLocalHttpServer(const TLocalHttpServer&) = delete;
    TLocalHttpServer& operator=(const TLocalHttpServer&) = delete;

    void Set(const QString& path, Answer answer) { m_answers[path] = std::move(answer); }
    QUrl Url(const QString& path) const {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(m_tls ? QLatin1String("https") : QLatin1String("http")).arg(m_port).arg(path));
    }
    quint16 Port() const { return m_port; }
    int Requests(const QString& path) const { return m_requests.value(path); }

    // Sends the held rest of every answer to `path` and ends those connections.
    void Release(const QString& path) {
        for (auto it = m_held.begin(); it != m_held.end();) {
            if (it->path == path && it->socket) {
                it->socket->write(m_answers.value(path).Body.mid(it->sent));
                it->socket->disconnectFromHost();
                it = m_held.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Stops listening and drops every connection: the address then refuses connections.
    void Close() {
        if (m_server) m_server->close();
        for (auto& h : m_held)
            if (h.socket) h.socket->abort();
        m_held.clear();
        m_server.reset();
    }

    // A port nothing listens on (a server that is down).
    static quint16 ClosedPort() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        return port;
    }

private:
    struct Held {
        QPointer<QTcpSocket> socket;
        QString path;
        qint64 sent = 0;
    };

    void listen(std::unique_ptr<QTcpServer> server) {
        m_server = std::move(server);
        m_server->listen(QHostAddress::LocalHost, 0);
        m_port = m_server->serverPort();
        // QSslServer hands out sockets once their handshake is done (pendingConnectionAvailable).
        QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, m_server.get(), [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection()) serve(socket);
        });
    }

    void serve(QTcpSocket* socket) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
            buffer->clear();
            const QString path = requestLine.size() >= 2 ? QString::fromLatin1(requestLine[1]) : QString();
            m_requests[path] += 1;
            const auto found = m_answers.constFind(path);
            Answer answer = found != m_answers.constEnd() ? *found : Answer{404, "not found", {}, -1};
            if (answer.Endless) {
                socket->write("HTTP/1.1 " + QByteArray::number(answer.Status) + " X\r\nConnection: close\r\n\r\n");
                // More whenever what was written has gone out, never more than 1 MB waiting.
                const QByteArray body = answer.Body.isEmpty() ? QByteArray(64 * 1024, 'e') : answer.Body;
                const auto more = [socket, body] {
                    while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < (1 << 20))
                        socket->write(body);
                };
                QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
                more();
                return;
            }
            QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.Status) + " X\r\n" +
                              "Content-Length: " + QByteArray::number(answer.Body.size()) + "\r\n" +
                              "Connection: close\r\n";
            if (!answer.Location.isEmpty()) head += "Location: " + answer.Location + "\r\n";
            socket->write(head + "\r\n");
            if (answer.HoldAfter >= 0 && answer.HoldAfter < answer.Body.size()) {
                socket->write(answer.Body.left(answer.HoldAfter));
                m_held.push_back({socket, path, answer.HoldAfter});
                return;
            }
            socket->write(answer.Body);
            socket->disconnectFromHost();
        });
    }

    std::unique_ptr<QTcpServer> m_server;
    quint16 m_port = 0;
    bool m_tls = false;
    QHash<QString, Answer> m_answers;
    QHash<QString, int> m_requests;
    QList<Held> m_held;
};
