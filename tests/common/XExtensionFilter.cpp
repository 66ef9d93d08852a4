/*
 * Relays X11 clients to a real X server and edits one kind of answer on the way, so that chosen
 * extensions look absent. start() claims a free display number, listens on it and launches a
 * thread; run() then opens one server connection per client and feeds what it reads through
 * passUp() and passDown(). passUp() numbers the requests and remembers those that ask for a hidden
 * name, and passDown() finds their replies by these numbers. The sockets and the pipe outlive the
 * thread: stop() wakes and joins it before closing them.
 */
#include "XExtensionFilter.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

namespace {

constexpr quint8 QueryExtension = 98;

// Returns a listening socket that the caller must close, or -1. The path has to fit into sun_path,
// as its length is not checked here.
int listenOn(const QByteArray& path, bool abstract) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    socklen_t len = 0;
    if (abstract) {
        // Linux's abstract name space: a leading NUL, no file.
        std::memcpy(addr.sun_path + 1, path.constData(), size_t(path.size()));
        // An abstract name is exactly the bytes counted here, so trailing zeros would make it
        // another name: "/tmp/.X11-unix/X300" gives 2 + 1 + 19 = 22.
        len = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(path.size()));
    } else {
        std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
        len = socklen_t(sizeof(addr));
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd, 16) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int connectTo(const QByteArray& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A stream socket may take only part of the data, so this goes on with the rest until all is
// written or the peer fails.
bool writeAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= n;
    }
    return true;
}

// One client's connection and the server connection made for it. Both byte streams are cut
// into whole protocol units before they are passed on, so that a reply can be changed.
struct TLink {
    // Closed by run(), as a link has no destructor.
    int client = -1, server = -1;
    QByteArray up, down; // bytes not yet passed on: client to server, server to client
    // Until its flag is set, a direction expects the connection setup, which is laid out
    // differently from what follows. The client's byte order holds for both directions.
    bool setupSent = false, setupAnswered = false, bigEndian = false;
    quint16 sequence = 0;
    std::set<quint16> hiddenQueries; // sequence numbers of QueryExtension for a hidden name

    // The caller makes sure that both bytes are there. The bytes 01 02 give 258 in big-endian
    // order and 513 in little-endian.
    quint32 u16(const QByteArray& b, int at) const {
        const auto* p = reinterpret_cast<const quint8*>(b.constData() + at);
        return bigEndian ? quint32(p[0] << 8 | p[1]) : quint32(p[1] << 8 | p[0]);
    }
    quint32 u32(const QByteArray& b, int at) const {
        const auto* p = reinterpret_cast<const quint8*>(b.constData() + at);
        return bigEndian ? quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]
                         : quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0];
    }

    // Whole requests from the client; false when the server is gone.
    bool passUp(const QStringList& hidden) {
        // Length of the whole units at the front of `up`. They leave in one write; an incomplete
        // unit stays for the next read.
        qsizetype done = 0;
        for (;;) {
            const qsizetype left = up.size() - done;
            const int at = int(done);
            qsizetype unit = 0;
            if (!setupSent) {
                if (left < 12) break;
                bigEndian = up[at] == 'B';
                // Rounds up to a multiple of 4. An authorization name of 18 bytes with 16 bytes of
                // data makes a setup of 12 + 20 + 16 = 48.
                const auto pad = [](quint32 n) { return qsizetype((n + 3) & ~3u); };
                unit = 12 + pad(u16(up, at + 6)) + pad(u16(up, at + 8));
                if (left < unit) break;
                setupSent = true;
            } else {
                if (left < 4) break;
                const quint32 words = u16(up, at + 2);
                if (words == 0) { // BIG-REQUESTS: the length follows in 32 bits
                    if (left < 8) break;
                    unit = qsizetype(u32(up, at + 4)) * 4;
                } else {
                    unit = qsizetype(words) * 4;
                }
                // Without the lower bound an extended length of 0 would leave `done` where it is
                // and the loop would never end.
                if (unit < 4 || left < unit) break;
                // Every request counts, also one without a reply, because the server numbers them
                // all. The first is 1, and the count wraps after 65535 as the 16-bit field in the
                // replies does.
                ++sequence;
                if (quint8(up[at]) == QueryExtension && words != 0 && unit >= 8) {
                    // The request is padded to 4 bytes: for "SHAPE" it is 16 long, and min(5, 8)
                    // drops the 3 padding bytes. The bound also keeps a wrong length inside this
                    // request.
                    const QByteArray name = up.mid(at + 8, qMin(qsizetype(u16(up, at + 4)), unit - 8));
                    if (hidden.contains(QString::fromLatin1(name))) hiddenQueries.insert(sequence);
                }
            }
            done += unit;
        }
        if (done == 0) return true;
        const bool ok = writeAll(server, up.constData(), done);
        up.remove(0, done);
        return ok;
    }

    // Whole replies, events and errors from the server; false when the client is gone.
    bool passDown() {
        qsizetype done = 0;
        for (;;) {
            qsizetype unit = 0;
            const qsizetype left = down.size() - done;
            if (!setupAnswered) {
                if (left < 8) break;
                // The answer to the setup has 8 fixed bytes, with the number of further 4-byte
                // words at offset 6.
                unit = 8 + qsizetype(u16(down, int(done) + 6)) * 4;
                if (left < unit) break;
                setupAnswered = true;
            } else {
                if (left < 32) break;
                // 1 is a reply, 0 an error, the rest are events. The top bit marks an event made
                // by SendEvent, hence the mask below. A reply with length 2 takes 32 + 8 = 40
                // bytes.
                const quint8 type = quint8(down[done]);
                // Replies and generic events carry a length; everything else is 32 bytes.
                unit = 32 + ((type == 1 || (type & 0x7f) == 35) ? qsizetype(u32(down, int(done) + 4)) * 4 : 0);
                if (left < unit) break;
                if (type == 1) {
                    const quint16 seq = quint16(u16(down, int(done) + 2));
                    // Erasing the number as it is found keeps it from matching an unrelated reply
                    // after the count has wrapped.
                    if (hiddenQueries.erase(seq)) {
                        // present, major opcode, first event, first error: all 0.
                        for (int i = 8; i < 12; ++i) down[done + i] = 0;
                    }
                }
            }
            done += unit;
        }
        if (done == 0) return true;
        const bool ok = writeAll(client, down.constData(), done);
        down.remove(0, done);
        return ok;
    }
};

} // namespace

// The thread must be joined before its member is destroyed, or the program would be terminated.
XExtensionFilter::~XExtensionFilter() { stop(); }

bool XExtensionFilter::start(const QString& serverDisplay, const QStringList& hidden) {
    stop();
    m_hidden = hidden;
    for (const char* always : {"MIT-SHM", "DRI3"})
        if (!m_hidden.contains(QLatin1String(always))) m_hidden << QString::fromLatin1(always);
    // ":99" becomes "/tmp/.X11-unix/X99".
    m_serverSocket = QStringLiteral("/tmp/.X11-unix/X") + serverDisplay.mid(1);

    // A display number nobody holds: no lock file, neither socket taken. The lock file is
    // made as an X server makes it, so that a server started meanwhile passes this number by.
    mkdir("/tmp/.X11-unix", 01777);
    // The process id spreads the starting points of test programs running side by side: 12345
    // starts at 300 + 345 = 645. The search ends at 999 without going back to 300.
    for (int n = 300 + int(getpid() % 400); n < 1000 && m_display.isEmpty(); ++n) {
        const QByteArray lock = "/tmp/.X" + QByteArray::number(n) + "-lock";
        const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(n);
        // O_EXCL checks and creates in one step, so two programs cannot both get the number.
        const int lockFd = open(lock.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
        if (lockFd < 0) continue;
        const QByteArray pid = QByteArray::number(getpid()).rightJustified(10, ' ') + '\n';
        const bool written = ::write(lockFd, pid.constData(), size_t(pid.size())) == pid.size();
        close(lockFd);
        const int abstractFd = written ? listenOn(path, true) : -1;
        // An existing socket file is left alone and the number is given up.
        const int pathFd = abstractFd >= 0 && access(path.constData(), F_OK) != 0 ? listenOn(path, false) : -1;
        if (pathFd < 0) {
            if (abstractFd >= 0) close(abstractFd);
            unlink(lock.constData());
            continue;
        }
        // From here on stop() releases the sockets and removes both files.
        m_listenAbstract = abstractFd;
        m_listenPath = pathFd;
        m_socketPath = QString::fromLatin1(path);
        m_lockPath = QString::fromLatin1(lock);
        m_display = QStringLiteral(":") + QString::number(n);
    }
    if (m_display.isEmpty() || pipe2(m_wake, O_CLOEXEC) != 0) {
        stop();
        return false;
    }
    // Started last, since the thread reads members without a lock; they stay unchanged until
    // stop() has joined it.
    m_thread = std::thread([this] { run(); });
    return true;
}

void XExtensionFilter::stop() {
    if (m_thread.joinable()) {
        const char c = 'q';
        (void)!::write(m_wake[1], &c, 1);
        m_thread.join();
    }
    for (int* fd : {&m_listenPath, &m_listenAbstract, &m_wake[0], &m_wake[1]})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    // The names are set only for files made by this object. The lock goes last, so the number
    // stays reserved until the socket is gone.
    if (!m_socketPath.isEmpty()) unlink(QFile::encodeName(m_socketPath).constData());
    if (!m_lockPath.isEmpty()) unlink(QFile::encodeName(m_lockPath).constData());
    m_socketPath.clear();
    m_lockPath.clear();
    m_display.clear();
}

void XExtensionFilter::run() {
    const QByteArray serverPath = m_serverSocket.toLocal8Bit();
    std::list<TLink> links;
    const auto drop = [](TLink& l) {
        close(l.client);
        close(l.server);
        l.client = l.server = -1;
    };
    for (;;) {
        // Rebuilt each round: three fixed entries, then a client and server pair per link, so link
        // i has 3 + 2i and 4 + 2i.
        std::vector<pollfd> fds = {{m_wake[0], POLLIN, 0}, {m_listenPath, POLLIN, 0}, {m_listenAbstract, POLLIN, 0}};
        for (const TLink& l : links) {
            fds.push_back({l.client, POLLIN, 0});
            fds.push_back({l.server, POLLIN, 0});
        }
        if (poll(fds.data(), nfds_t(fds.size()), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) break;
        for (int i = 1; i <= 2; ++i) {
            if (!(fds[size_t(i)].revents & POLLIN)) continue;
            const int client = accept4(fds[size_t(i)].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            // A client whose server cannot be reached just sees its connection closed.
            const int server = connectTo(serverPath);
            if (server < 0) {
                close(client);
                continue;
            }
            links.push_back(TLink{});
            links.back().client = client;
            links.back().server = server;
        }
        size_t at = 3;
        // Links accepted in this round have no entry yet, and the size check stops before them.
        // `at` also advances past an erased link, as the entries follow the list as it was before
        // polling.
        for (auto it = links.begin(); it != links.end() && at + 1 < fds.size(); at += 2) {
            TLink& l = *it;
            bool alive = true;
            char buffer[65536];
            if (fds[at].revents & (POLLIN | POLLHUP | POLLERR)) {
                // A hang-up is read too: remaining data comes first, then 0, which ends the link.
                const ssize_t n = ::read(l.client, buffer, sizeof buffer);
                alive = (n < 0 && errno == EINTR) || (n > 0 && (l.up.append(buffer, n), l.passUp(m_hidden)));
            }
            if (alive && fds[at + 1].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::read(l.server, buffer, sizeof buffer);
                alive = (n < 0 && errno == EINTR) || (n > 0 && (l.down.append(buffer, n), l.passDown()));
            }
            if (alive) {
                ++it;
            } else {
                drop(l);
                it = links.erase(it);
            }
        }
    }
    for (TLink& l : links) drop(l);
}

} // namespace testsupport
