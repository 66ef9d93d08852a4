/*
 * Runs Xvfb and its optional helpers as child processes and ends them again. The constructor waits
 * for the display number, then starts the helpers on the server itself and last puts the filter in
 * front. Should the server or the filter fail, running() is false afterwards.
 */
#include "XvfbServer.h"
#include "XExtensionFilter.h"

#include <QByteArray>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

namespace {
// In a forked child: runs the program with its output silenced; never returns.
[[noreturn]] void execQuietly(const QStringList& argv) {
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 1);
    dup2(devnull, 2);
    std::vector<QByteArray> store;
    std::vector<char*> args;
    for (const QString& a : argv) store.push_back(a.toLocal8Bit());
    for (auto& s : store) args.push_back(s.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // _exit skips the exit handlers and buffered output copied from the parent.
    _exit(127);
}

// Allows 100 waits of 20 ms, about 2 seconds, before killing. The pid becomes -1, so a second call
// does nothing; the first check also matters because kill() with 0 or -1 addresses many processes.
void stopPid(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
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
} // namespace

XvfbServer::XvfbServer() : XvfbServer(Options{}) {}

XvfbServer::XvfbServer(const Options& options) {
    // Xvfb chooses a free display itself and writes its number to the pipe (-displayfd).
    int fds[2];
    // Plain pipe() leaves the write end open across exec, so the number passed to Xvfb stays valid
    // there.
    if (pipe(fds) != 0) return;
    const QStringList argv = {QStringLiteral("Xvfb"),
                              QStringLiteral("-displayfd"),
                              QString::number(fds[1]),
                              QStringLiteral("-screen"),
                              QStringLiteral("0"),
                              QStringLiteral("%1x%2x24").arg(options.width).arg(options.height),
                              QStringLiteral("-nolisten"),
                              QStringLiteral("tcp")};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        execQuietly(argv);
    }
    // With this copy closed, an Xvfb that dies early ends the read below at once instead of after
    // the timeout.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return;
    }
    m_xvfb = pid;
    QByteArray number;
    pollfd p{fds[0], POLLIN, 0};
    // Waits up to 10 seconds for each byte; "99" and a newline give display ":99".
    while (poll(&p, 1, 10000) > 0) {
        char c;
        ssize_t n = read(fds[0], &c, 1);
        if (n <= 0 || c == '\n') break;
        number.append(c);
    }
    close(fds[0]);
    if (number.isEmpty()) {
        stopPid(m_xvfb);
        return;
    }
    m_display = QStringLiteral(":") + QString::fromLatin1(number);
    if (options.compositor) m_compositor = spawn({QStringLiteral("xcompmgr")}, true);
    if (options.windowManager) m_wm = spawn({QStringLiteral("openbox")}, true);
    if (m_compositor > 0 || m_wm > 0) usleep(300000);
    if (!options.hiddenExtensions.isEmpty()) {
        m_filter = std::make_unique<XExtensionFilter>();
        // Without its filter the server would still offer the hidden extensions, so everything is
        // stopped.
        if (!m_filter->start(m_display, options.hiddenExtensions)) stop();
    }
}

XvfbServer::~XvfbServer() { stop(); }

QString XvfbServer::display() const { return m_filter ? m_filter->display() : m_display; }

// Clients go before the server they are connected to.
void XvfbServer::stop() {
    m_filter.reset();
    stopPid(m_wm);
    stopPid(m_compositor);
    stopPid(m_xvfb);
}

pid_t XvfbServer::spawn(const QStringList& argv, bool withDisplay) {
    // The server's own display, so helpers bypass the filter.
    const QByteArray display = m_display.toLocal8Bit();
    pid_t pid = fork();
    if (pid == 0) {
        if (withDisplay) setenv("DISPLAY", display.constData(), 1);
        execQuietly(argv);
    }
    // -1 if fork failed, which stopPid() ignores. A program that cannot be run still yields a pid
    // here.
    return pid;
}

} // namespace testsupport
