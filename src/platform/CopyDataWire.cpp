#include "platform/CopyDataWire.h"

#include "platform/PrivateFolder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A folder is ours when it is a real directory, owned by us, that nobody else can enter.
bool CheckPrivateDir(const std::string& dir, std::string* error) { return IsPrivateFolder(dir, error); }

int RemainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(std::min<long long>(left, INT_MAX));
}

// Waits for events on fd until the deadline; false on timeout or error.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, RemainingMs(deadline));
        if (n > 0) return true;
        if (n == 0) return false;
        if (errno != EINTR) return false;
    }
}

// Connects to the receiver's socket without ever blocking past the deadline. -1 when no
// receiver listens there.
int ConnectReceiver(const std::string& className, int timeoutMs) {
    const std::string path = CopyDataSocketPath(className);
    if (path.empty()) return -1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof(addr.sun_path)) return -1;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);

    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0) return fd;
        if (errno == EINTR) continue;
        if (errno == EAGAIN) {
            // The receiver's backlog is full: it is alive but busy. Try again for a while.
            if (RemainingMs(deadline) == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (errno == EINPROGRESS) {
            int err = 0;
            socklen_t len = sizeof(err);
            if (WaitFor(fd, POLLOUT, deadline) &&
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
                return fd;
        }
        break; // ENOENT, ECONNREFUSED (stale socket file), EACCES ...
    }
    ::close(fd);
    return -1;
}

bool SendAll(int fd, const unsigned char* data, std::size_t size, Clock::time_point deadline) {
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN && WaitFor(fd, POLLOUT, deadline)) continue;
        return false;
    }
    return true;
}

} // namespace

std::string CopyDataSocketDir(bool create, std::string* error) {
    std::string dir;
    const std::string runtime = PrivateRuntimeFolder();
    if (!runtime.empty()) {
        dir = runtime + "/chalkon-4";
    } else {
        // No usable runtime folder: the user's private folder under /tmp, whose random name is
        // recorded in the user's home (never a name another user could make first). Always
        // /tmp, whatever TMPDIR says: the printer's backend starts the relays without it.
        const std::string temp = PrivateTempFolder("/tmp", create, error);
        if (temp.empty()) return {};
        dir = temp + "/chalkon-4";
    }

    if (create && mkdir(dir.c_str(), 0700) == 0) {
        // Made just now; the umask may have narrowed the mode but never widened it.
        chmod(dir.c_str(), 0700);
    }
    if (!CheckPrivateDir(dir, error)) return {};
    return dir;
}

std::string CopyDataSocketPath(const std::string& className, bool createDir, std::string* error) {
    if (className.empty() || className.find('/') != std::string::npos) {
        if (error) *error = "invalid window class name";
        return {};
    }
    const std::string dir = CopyDataSocketDir(createDir, error);
    if (dir.empty()) return {};
    std::string path = dir + "/" + className + ".sock";
    if (path.size() >= sizeof(sockaddr_un::sun_path)) {
        if (error) *error = path + ": socket path too long";
        return {};
    }
    return path;
}

std::string CutUtf8(const std::string& text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    std::size_t end = maxBytes;
    // Step back over continuation bytes (10xxxxxx) to the start of the cut character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::array<unsigned char, kCopyDataBufferSize> MakeCopyDataBuffer(const std::string& path) {
    std::array<unsigned char, kCopyDataBufferSize> buf{};
    // An embedded NUL would end the path early on the other side anyway; cut there first.
    const std::string plain = path.substr(0, path.find('\0'));
    const std::string cut = CutUtf8(plain, kCopyDataMaxPathBytes);
    std::memcpy(buf.data(), cut.data(), cut.size());
    return buf;
}

std::array<unsigned char, kCopyDataMessageSize> EncodeCopyDataMessage(std::uint32_t code,
                                                                     const std::string& path) {
    std::array<unsigned char, kCopyDataMessageSize> msg{};
    msg[0] = static_cast<unsigned char>(code & 0xFF);
    msg[1] = static_cast<unsigned char>((code >> 8) & 0xFF);
    msg[2] = static_cast<unsigned char>((code >> 16) & 0xFF);
    msg[3] = static_cast<unsigned char>((code >> 24) & 0xFF);
    const auto buf = MakeCopyDataBuffer(path);
    std::memcpy(msg.data() + 4, buf.data(), buf.size());
    return msg;
}

std::string DecodeCopyDataPath(const unsigned char* data, std::size_t size) {
    if (!data) return {};
    const std::size_t limit = std::min(size, kCopyDataMaxPathBytes);
    std::size_t len = 0;
    while (len < limit && data[len] != 0) ++len;
    return std::string(reinterpret_cast<const char*>(data), len);
}

bool DecodeCopyDataMessage(const unsigned char* data, std::size_t size, TCopyDataMessage& out) {
    if (!data || size < 4) return false;
    out.code = static_cast<std::uint32_t>(data[0]) | (static_cast<std::uint32_t>(data[1]) << 8) |
               (static_cast<std::uint32_t>(data[2]) << 16) |
               (static_cast<std::uint32_t>(data[3]) << 24);
    const std::size_t rest = std::min(size - 4, kCopyDataBufferSize);
    out.path = DecodeCopyDataPath(data + 4, rest);
    return true;
}

bool CopyDataPeerAllowed(uid_t peerUid, uid_t ownUid) { return peerUid == ownUid; }

bool CopyDataPeerUid(int fd, uid_t& uid) {
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred))
        return false;
    uid = cred.uid;
    return true;
}

CopyDataResult SendCopyData(const std::string& className, std::uint32_t code,
                            const std::string& path, int answerTimeoutMs) {
    const int fd = ConnectReceiver(className, kCopyDataConnectTimeoutMs);
    if (fd < 0) return CopyDataResult::NoReceiver;

    const auto msg = EncodeCopyDataMessage(code, path);
    auto deadline = Clock::now() + std::chrono::milliseconds(kCopyDataConnectTimeoutMs);
    CopyDataResult result = CopyDataResult::NoAnswer;
    if (SendAll(fd, msg.data(), msg.size(), deadline)) {
        deadline = Clock::now() + std::chrono::milliseconds(std::max(answerTimeoutMs, 0));
        for (;;) {
            unsigned char answer = 0;
            const ssize_t n = recv(fd, &answer, 1, 0);
            if (n == 1) {
                result = CopyDataResult::Answered;
                break;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN && WaitFor(fd, POLLIN, deadline)) continue;
            break; // closed without an answer (refused), error, or timed out
        }
    }
    ::close(fd);
    return result;
}

bool FindReceiver(const std::string& className) {
    const int fd = ConnectReceiver(className, kCopyDataConnectTimeoutMs);
    if (fd < 0) return false;
    ::close(fd); // the receiver drops a connection that closes without a message
    return true;
}

std::string AbsoluteArgumentPath(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    std::string cwd(PATH_MAX, '\0');
    if (!getcwd(cwd.data(), cwd.size())) return path;
    cwd.resize(std::strlen(cwd.c_str()));
    if (cwd.empty() || cwd.back() != '/') cwd += '/';
    return cwd + path;
}

std::string OwnExecutableFolder() {
    std::string buf(PATH_MAX, '\0');
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    buf.resize(static_cast<std::size_t>(n));
    const auto slash = buf.rfind('/');
    if (slash == std::string::npos) return {};
    return buf.substr(0, slash + 1);
}
