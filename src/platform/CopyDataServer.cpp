#include "platform/CopyDataServer.h"

#include "platform/CopyDataWire.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <array>
#include <cerrno>
#include <cstring>
#include <list>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A real sender writes its whole message right after connecting. A connection that has not
// delivered it within this time is dropped, so idle peers cannot pile up open connections.
constexpr int kIdleConnectionMs = 2000;
// At most this many connections are read at once. A connection beyond it pushes out the
// oldest one: a flood of idle peers then costs a bounded number of descriptors, and a real
// sender arriving among them is still taken at once.
constexpr int kMaxConnections = 32;
// At most this many connections are taken per wake-up, so that a peer connecting without
// pause cannot keep the event loop from everything else.
constexpr int kAcceptsPerWakeUp = 64;
// When the process has no descriptor left, accepting rests this long instead of retrying at
// once (the listening socket stays readable, which would otherwise wake us without end).
constexpr int kAcceptRestMs = 200;

// One accepted connection. Its notifier and timer are deleted with deleteLater(): they may be
// the very objects whose signal is being handled when the connection ends.
struct TConnection {
    int fd = -1;
    std::array<unsigned char, kCopyDataMessageSize> buf{};
    std::size_t have = 0;
    QSocketNotifier* notifier = nullptr;
    QTimer* idle = nullptr;
};

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

} // namespace

struct TCopyDataServer::TPrivate {
    QString className;
    QString socketPath;
    QString error;
    int lockFd = -1;   // flock on "<class>.lock": held while this server owns the class
    int listenFd = -1;
    int spareFd = -1;  // kept in reserve: freed to refuse a connection when none is left
    std::unique_ptr<QSocketNotifier> acceptNotifier;
    std::unique_ptr<QTimer> acceptRest; // restarts accepting after a rest
    std::list<TConnection> connections;
};

namespace {

// Forgets a connection and hands back its descriptor (not closed).
int DetachConnection(TCopyDataServer::TPrivate& d, std::list<TConnection>::iterator it) {
    const int fd = it->fd;
    it->notifier->setEnabled(false);
    it->notifier->deleteLater();
    it->idle->stop();
    it->idle->deleteLater();
    d.connections.erase(it);
    return fd;
}

void ReadConnection(TCopyDataServer* server, TCopyDataServer::TPrivate& d,
                    std::list<TConnection>::iterator it) {
    // Read what is there, never more than one message.
    bool eof = false;
    while (it->have < it->buf.size()) {
        const ssize_t n = ::recv(it->fd, it->buf.data() + it->have, it->buf.size() - it->have, 0);
        if (n > 0) {
            it->have += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        eof = true; // closed or failed
        break;
    }
    const bool complete = it->have == it->buf.size();
    if (!complete && !eof) return; // wait for the rest

    // A message cut short is still taken when at least the code arrived: the receiver reads
    // whatever bytes came. A peer that closes without sending (a presence probe) is dropped.
    TCopyDataMessage msg;
    const bool decoded = DecodeCopyDataMessage(it->buf.data(), it->have, msg);
    // Out of the table before the handler runs: it may run a nested event loop, or delete
    // the server. Nothing below touches the server after the emission.
    const int fd = DetachConnection(d, it);
    if (decoded) emit server->copyDataReceived(msg.code, QString::fromUtf8(msg.path));
    if (complete) {
        const unsigned char answer = 1;
        (void)::send(fd, &answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        // Drain what a peer sent beyond the message, so that closing with unread data does
        // not reset the connection before the peer has read the answer.
        unsigned char sink[512];
        while (::recv(fd, sink, sizeof(sink), MSG_DONTWAIT) > 0) {
        }
    }
    ::close(fd);
}

int OpenSpareFd() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

// Out of descriptors (the process's or the system's): make room or rest, never spin.
// Returns true when accepting may be tried again at once.
bool MakeRoomToAccept(TCopyDataServer::TPrivate& d) {
    // The oldest connection has had its chance to deliver: its descriptor goes first.
    if (!d.connections.empty()) {
        ::close(DetachConnection(d, d.connections.begin()));
        return true;
    }
    // Nothing of ours to give back: refuse the waiting peer with the spare descriptor, so it
    // learns at once instead of waiting for its timeout, then rest before trying again.
    if (d.spareFd >= 0) {
        CloseFd(d.spareFd);
        const int c = ::accept4(d.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0) ::close(c);
        d.spareFd = OpenSpareFd();
    }
    if (d.acceptNotifier) d.acceptNotifier->setEnabled(false);
    if (d.acceptRest) d.acceptRest->start(kAcceptRestMs);
    return false;
}

void AcceptPending(TCopyDataServer* server, TCopyDataServer::TPrivate& d) {
    QPointer<TCopyDataServer> alive(server);
    for (int taken = 0; alive && d.listenFd >= 0 && taken < kAcceptsPerWakeUp;) {
        const int c = ::accept4(d.listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (c < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                if (MakeRoomToAccept(d)) continue;
            }
            return; // EAGAIN: all taken
        }
        ++taken;
        // Only the same user may talk to us; the folder's mode already keeps others out, this
        // also holds when someone can pass it (root, or a process with a copied descriptor).
        uid_t peer = static_cast<uid_t>(-1);
        if (!CopyDataPeerUid(c, peer) || !CopyDataPeerAllowed(peer, geteuid())) {
            ::close(c);
            emit server->peerRefused(static_cast<quint32>(peer));
            continue;
        }
        if (static_cast<int>(d.connections.size()) >= kMaxConnections)
            ::close(DetachConnection(d, d.connections.begin()));
        d.connections.emplace_back();
        const auto it = std::prev(d.connections.end());
        it->fd = c;
        it->notifier = new QSocketNotifier(c, QSocketNotifier::Read);
        it->idle = new QTimer;
        it->idle->setSingleShot(true);
        QObject::connect(it->idle, &QTimer::timeout, server,
                         [&d, it] { ::close(DetachConnection(d, it)); });
        QObject::connect(it->notifier, &QSocketNotifier::activated, server,
                         [server, &d, it] { ReadConnection(server, d, it); });
        it->idle->start(kIdleConnectionMs);
    }
}

} // namespace

TCopyDataServer::TCopyDataServer(const QString& className, QObject* parent)
    : QObject(parent), d(std::make_unique<TPrivate>()) {
    d->className = className;
}

TCopyDataServer::~TCopyDataServer() { close(); }

QString TCopyDataServer::className() const { return d->className; }
QString TCopyDataServer::socketPath() const { return d->socketPath; }
QString TCopyDataServer::errorString() const { return d->error; }
bool TCopyDataServer::isListening() const { return d->listenFd >= 0; }

bool TCopyDataServer::listen() {
    if (isListening()) return true;
    d->error.clear();
    std::string err;
    const std::string cls = d->className.toStdString();
    const std::string path = CopyDataSocketPath(cls, /*createDir=*/true, &err);
    if (path.empty()) {
        d->error = QString::fromStdString(err);
        return false;
    }
    d->socketPath = QString::fromStdString(path);

    // The class lock decides who owns the class. Whoever holds it has a live socket; when we
    // get it, any socket file still there was left by a process that died and is replaced.
    // Holding it across the check and the bind keeps two starting servers from removing
    // each other's sockets.
    const std::string lockPath = path.substr(0, path.size() - 5) + ".lock";
    d->lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (d->lockFd < 0) {
        d->error = QString::fromStdString(lockPath + ": " + std::strerror(errno));
        return false;
    }
    if (flock(d->lockFd, LOCK_EX | LOCK_NB) != 0) {
        d->error = QStringLiteral("A window of class %1 already exists").arg(d->className);
        CloseFd(d->lockFd);
        return false;
    }

    ::unlink(path.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
        d->error = QString::fromStdString(path + ": " + std::strerror(errno));
        CloseFd(fd);
        ::unlink(path.c_str());
        CloseFd(d->lockFd);
        return false;
    }
    d->listenFd = fd;

    d->acceptNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(d->acceptNotifier.get(), &QSocketNotifier::activated, this,
            [this] { AcceptPending(this, *d); });
    d->acceptRest = std::make_unique<QTimer>();
    d->acceptRest->setSingleShot(true);
    connect(d->acceptRest.get(), &QTimer::timeout, this, [this] {
        if (d->spareFd < 0) d->spareFd = OpenSpareFd();
        if (d->acceptNotifier) d->acceptNotifier->setEnabled(true);
    });
    d->spareFd = OpenSpareFd();
    return true;
}

void TCopyDataServer::close() {
    if (!d) return;
    while (!d->connections.empty()) ::close(DetachConnection(*d, d->connections.begin()));
    d->acceptNotifier.reset();
    d->acceptRest.reset();
    CloseFd(d->spareFd);
    if (d->listenFd >= 0) {
        CloseFd(d->listenFd);
        ::unlink(d->socketPath.toLocal8Bit().constData());
    }
    // The lock file itself stays: removing it could let two servers lock different files.
    CloseFd(d->lockFd);
}
