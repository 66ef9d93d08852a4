#pragma once
// The receiving end of the copy-data wire for one window class.
//
// A window that receives copy-data messages ("TfrmCanvas", "TfrmTiffImport") owns one
// TCopyDataServer for its class name for as long as it exists. Only one live server per class
// and user can exist at a time: listen() fails while another process (or another server in
// this one) holds the class. A socket file left behind by a process that died is replaced.
//
// Each connection carries one message. Connections from another user are closed before a
// byte is read. Peers that connect and send nothing cost little: a connection that has not
// delivered its message within a short time is dropped, only a few are read at once (a new
// one pushes out the oldest), and when the process runs out of descriptors the server makes
// room or rests instead of retrying at once, so it stays idle and keeps answering. copyDataReceived is emitted on the thread that owns the server, and the
// sender gets its one-byte answer only after every slot returned: connect the handler with
// Qt::DirectConnection so that it runs inside the emission, as a window message handler
// would. The handler may run a nested event loop (a question box); other messages can be
// delivered meanwhile, and the server may even be deleted from inside the handler.
#include <QObject>
#include <QString>

#include <memory>

class TCopyDataServer : public QObject {
    Q_OBJECT
public:
    explicit TCopyDataServer(const QString& className, QObject* parent = nullptr);
    ~TCopyDataServer() override;

    TCopyDataServer(const TCopyDataServer&) = delete;
    TCopyDataServer& operator=(const TCopyDataServer&) = delete;

    // Starts listening on the class's socket. False (see errorString()) when a live receiver
    // of the class already exists or the socket folder is unusable.
    bool listen();
    // Stops listening, removes the socket file and gives the class free.
    void close();

    bool isListening() const;
    QString className() const;
    QString socketPath() const;
    QString errorString() const;

signals:
    // One message arrived. path is decoded from UTF-8; code is passed on as sent.
    void copyDataReceived(quint32 code, const QString& path);
    // A connection of another user was closed unread (for diagnostics and tests).
    void peerRefused(quint32 uid);

public:
    struct TPrivate; // implementation detail, defined in the source file

private:
    std::unique_ptr<TPrivate> d;
};
