/*
 * Runs a headless sway in a temporary folder and lets a test look at its windows and drive its
 * pointer. The constructor writes the configuration, starts sway and waits for its sockets; the
 * window tree, screenshots and program environments then depend on the socket paths found there.
 * The pointer comes up on first use: wayvnc is started as a client of sway, and pointer events
 * travel over one RFB connection that stays open. The destructor takes these down in reverse and
 * removes the folder.
 */
#include "SwayServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

namespace {

// Serves as both the user id and the group id.
constexpr uid_t kNobody = 65534;

// Asks politely first: SIGTERM, then up to 150 checks 20 ms apart, about 3 seconds, then SIGKILL.
// waitpid also reaps the child, so no zombie remains. The pid is reset to -1, which makes a second
// call do nothing.
void stopPid(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 150; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        usleep(20000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

bool waitUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QThread::msleep(50);
    }
    return true;
}

// write may accept only part of the data, so this loops until the rest is out. A call interrupted
// by a signal is repeated.
bool writeAll(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Returns true only when exactly `size` bytes have arrived. A closed connection (read gives 0)
// counts as failure, so a truncated message is not taken for a whole one.
bool readAll(int fd, unsigned char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::read(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Hands a folder and its contents, hidden entries included, to another user. It gives up on a
// folder at the first entry that can't be changed.
void chownTree(const QString& dir, uid_t uid, gid_t gid) {
    if (::chown(QFile::encodeName(dir).constData(), uid, gid) != 0) return;
    for (const QFileInfo& fi : QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (fi.isDir()) chownTree(fi.absoluteFilePath(), uid, gid);
        else if (::chown(QFile::encodeName(fi.absoluteFilePath()).constData(), uid, gid) != 0) return;
    }
}

} // namespace

bool SwayServer::Available(QString* why) {
    for (const char* tool : {"sway", "swaymsg", "grim", "wayvnc"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            if (why) *why = QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool));
            return false;
        }
    }
    return true;
}

// Starts a program in a clean environment, with its output in a log named after it in the private
// folder (sway.log for sway). The parent gets the pid, or -1 when fork fails. The child does not
// return from here: it either becomes the program or leaves through _exit, which skips the exit
// handlers copied from the test process.
pid_t SwayServer::spawn(const QStringList& argv, bool unprivileged) {
    std::vector<QByteArray> store;
    for (const QString& a : argv) store.push_back(a.toLocal8Bit());
    const QByteArray log = QFile::encodeName(m_dir + QStringLiteral("/") + QFileInfo(argv.first()).fileName() + ".log");
    const QByteArray runtime = QFile::encodeName(m_dir + QStringLiteral("/run"));
    pid_t pid = fork();
    if (pid != 0) return pid;
    const int out = ::open(log.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
    }
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups. If a step fails the child exits rather than carry on as root.
    if (unprivileged && geteuid() == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(126);
    }
    // Nothing of the test's session gets through, so sway can't attach itself to a desktop that is
    // already running.
    clearenv();
    setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    setenv("HOME", QFile::encodeName(m_dir).constData(), 1);
    setenv("PATH", "/usr/local/bin:/usr/bin:/bin", 1);
    setenv("WLR_BACKENDS", "headless", 1);
    setenv("WLR_LIBINPUT_NO_DEVICES", "1", 1);
    setenv("WLR_RENDERER", "pixman", 1);
    // Still empty while sway itself is started; programs spawned later, such as wayvnc, find the
    // compositor through it.
    if (!m_display.isEmpty()) setenv("WAYLAND_DISPLAY", QFile::encodeName(m_display).constData(), 1);
    std::vector<char*> args;
    for (auto& s : store) args.push_back(s.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

SwayServer::SwayServer(int width, int height) {
    QByteArray pattern = "/tmp/chalkon-sway-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    m_dir = QString::fromLocal8Bit(pattern);
    QDir().mkpath(m_dir + QStringLiteral("/run"));
    QFile config(m_dir + QStringLiteral("/sway.cfg"));
    if (config.open(QIODevice::WriteOnly)) {
        config.write(QStringLiteral("output HEADLESS-1 resolution %1x%2\n"
                                    "default_border none\n"
                                    "default_floating_border none\n"
                                    "focus_follows_mouse no\n")
                         .arg(width)
                         .arg(height)
                         .toUtf8());
        config.close();
    }
    ::chmod(QFile::encodeName(m_dir + QStringLiteral("/run")).constData(), 0700);
    // mkdtemp makes the folder accessible to its owner only, and sway must read its configuration
    // and create sockets in there. Ownership therefore has to change before sway is started as the
    // other user.
    if (geteuid() == 0) chownTree(m_dir, kNobody, kNobody);
    m_sway = spawn({QStringLiteral("sway"), QStringLiteral("-c"), m_dir + QStringLiteral("/sway.cfg")}, true);
    const QString run = m_dir + QStringLiteral("/run");
    // Both sockets are needed, one for Wayland clients and one for swaymsg. Part of the IPC
    // socket's name varies, hence the pattern, and QDir lists sockets only with the System filter.
    const bool up = waitUntil(
        [&] {
            const QStringList ipc = QDir(run).entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
            return QFileInfo::exists(run + QStringLiteral("/wayland-1")) && !ipc.isEmpty();
        },
        15000);
    if (!up) {
        QFile log(m_dir + QStringLiteral("/sway.log"));
        log.open(QIODevice::ReadOnly);
        m_error = QStringLiteral("sway did not start: ") + QString::fromLocal8Bit(log.readAll().right(600));
        stopPid(m_sway);
        return;
    }
    // Set only after both sockets exist; until then running() stays false even though sway has a
    // pid.
    m_display = run + QStringLiteral("/wayland-1");
    m_swaySocket = run + QLatin1Char('/') + QDir(run).entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System).first();
}

SwayServer::~SwayServer() {
    // Clients go before the server: first our RFB connection, then wayvnc, then sway. The folder
    // is last because it holds their sockets and logs.
    if (m_rfb >= 0) ::close(m_rfb);
    stopPid(m_vnc);
    stopPid(m_sway);
    if (!m_dir.isEmpty()) QDir(m_dir).removeRecursively();
}

QProcessEnvironment SwayServer::programEnv(const QString& root) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // WAYLAND_SOCKET would take precedence over WAYLAND_DISPLAY in libwayland, and DISPLAY would
    // leave a way to an X server.
    for (const char* gone : {"DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_SOCKET"}) env.remove(QString::fromLatin1(gone));
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), m_display);
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    QDir().mkpath(root + QStringLiteral("/home/Documents"));
    for (const char* sub : {"home", "tmp", "run"}) {
        const QString folder = root + QLatin1Char('/') + QLatin1String(sub);
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    env.insert(QStringLiteral("TMPDIR"), root + QStringLiteral("/tmp"));
    // The program's runtime folder can differ from sway's because WAYLAND_DISPLAY holds an
    // absolute path, which is not looked up in XDG_RUNTIME_DIR.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/run"));
    env.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), root + QStringLiteral("/home/Documents"));
    return env;
}

QJsonObject SwayServer::tree() const {
    QProcess msg;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SWAYSOCK"), m_swaySocket);
    msg.setProcessEnvironment(env);
    msg.start(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")});
    msg.waitForFinished(10000);
    // When swaymsg gives no valid JSON this is an empty object, and findWindow then finds nothing.
    return QJsonDocument::fromJson(msg.readAllStandardOutput()).object();
}

QJsonObject SwayServer::findWindow(const QString& title) const {
    // Searches depth first, a node before its children and tiled children before floating ones.
    // Outputs and workspaces have names too; requiring a pid limits matches to real windows. An
    // empty object means no match.
    std::function<QJsonObject(const QJsonObject&)> walk = [&](const QJsonObject& node) -> QJsonObject {
        if (node.value(QStringLiteral("name")).toString().contains(title) &&
            node.value(QStringLiteral("pid")).toInt() > 0)
            return node;
        for (const char* key : {"nodes", "floating_nodes"})
            for (const QJsonValue& child : node.value(QLatin1String(key)).toArray()) {
                const QJsonObject found = walk(child.toObject());
                if (!found.isEmpty()) return found;
            }
        return {};
    };
    return walk(tree());
}

QImage SwayServer::screenshot() const {
    QProcess grim;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), m_display);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir + QStringLiteral("/run"));
    grim.setProcessEnvironment(env);
    grim.start(QStringLiteral("grim"), {QStringLiteral("-t"), QStringLiteral("png"), QStringLiteral("-")});
    grim.waitForFinished(20000);
    return QImage::fromData(grim.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
}

// Starts wayvnc, connects to its socket and completes the RFB handshake. Later calls return at
// once while the connection is open.
bool SwayServer::startPointer() {
    if (m_rfb >= 0) return true;
    const QString socket = m_dir + QStringLiteral("/vnc.sock");
    m_vnc = spawn({QStringLiteral("wayvnc"), QStringLiteral("-u"), socket}, false);
    int fd = -1;
    // The socket file can appear before wayvnc accepts connections, so a refused connect is
    // retried with a new socket. fd is -1 after each failed attempt, which is how the check below
    // recognises a timeout.
    waitUntil(
        [&] {
            if (!QFileInfo::exists(socket)) return false;
            fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::strncpy(addr.sun_path, QFile::encodeName(socket).constData(), sizeof(addr.sun_path) - 1);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) return true;
            ::close(fd);
            fd = -1;
            return false;
        },
        10000);
    if (fd < 0) {
        m_error = QStringLiteral("wayvnc did not start");
        return false;
    }
    // RFB 3.8 without authentication, shared session; the server's init is read and dropped.
    unsigned char version[12];
    if (!readAll(fd, version, 12) || !writeAll(fd, reinterpret_cast<const unsigned char*>("RFB 003.008\n"), 12)) {
        ::close(fd);
        return false;
    }
    unsigned char count = 0;
    // The server lists its security types after a count; a count of 0 means it refuses the
    // connection.
    if (!readAll(fd, &count, 1) || count == 0) {
        ::close(fd);
        return false;
    }
    std::vector<unsigned char> types(count);
    const unsigned char none = 1;
    unsigned char result[4];
    unsigned char shared = 1;
    unsigned char init[24];
    // Each step waits for the one before: read the offered types, choose type 1 (None), read the
    // 4-byte result, ask for a shared session, read the fixed 24 bytes of the server's init.
    if (!readAll(fd, types.data(), count) || !writeAll(fd, &none, 1) || !readAll(fd, result, 4) ||
        result[3] != 0 || !writeAll(fd, &shared, 1) || !readAll(fd, init, 24)) {
        ::close(fd);
        m_error = QStringLiteral("wayvnc refused the session");
        return false;
    }
    // The last four bytes hold the length of the desktop name, high byte first: 0, 0, 1, 4 means
    // 260 bytes that still follow.
    const uint32_t nameLength = uint32_t(init[20]) << 24 | uint32_t(init[21]) << 16 | uint32_t(init[22]) << 8 | init[23];
    std::vector<unsigned char> name(nameLength);
    if (nameLength > 0 && !readAll(fd, name.data(), nameLength)) {
        ::close(fd);
        return false;
    }
    // Kept only after the whole handshake, so a non-negative m_rfb means events can be sent.
    m_rfb = fd;
    return true;
}

bool SwayServer::pointerEvent(QPoint at, int buttons) {
    if (m_rfb < 0 && !startPointer()) return false;
    // An RFB PointerEvent is type 5, the button mask, then x and y with the high byte first: x =
    // 1000 becomes 3 and 232. The mask is the full state, so a button stays down until an event
    // without its bit.
    const unsigned char event[6] = {5, static_cast<unsigned char>(buttons), static_cast<unsigned char>(at.x() >> 8),
                                    static_cast<unsigned char>(at.x()), static_cast<unsigned char>(at.y() >> 8),
                                    static_cast<unsigned char>(at.y())};
    return writeAll(m_rfb, event, sizeof(event));
}

bool SwayServer::movePointer(QPoint at) { return pointerEvent(at, 0); }

bool SwayServer::setButtons(QPoint at, int buttons) { return pointerEvent(at, buttons); }

// Moves to the spot with no button down, presses, then releases, with pauses that keep the three
// events apart. `button` is a mask value, so 4 is the right button.
bool SwayServer::click(QPoint at, int button) {
    if (!pointerEvent(at, 0)) return false;
    QThread::msleep(30);
    if (!pointerEvent(at, button)) return false;
    QThread::msleep(60);
    return pointerEvent(at, 0);
}

} // namespace testsupport
