/*
 * Brings up a headless GNOME session in a temporary folder, under an ordinary user even when the
 * tests run as root, and gives tests a pointer in it. start() works in a fixed order because each
 * layer needs the one before: folders, the two buses, PipeWire, settings, the shell, then an input
 * session with mutter. spawn() forks the desktop's processes with the environment that
 * environment() builds, and startAsUser() gives a test's own program the same one. Success is
 * judged by polling with a time limit. A failed start runs stop(), which takes down whatever
 * exists so far.
 */
#include "GnomeDesktop.h"

#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

const QString kLibexec = QStringLiteral("/usr/libexec/");
// The shell is told to create its socket under this name and environment() hands the same name to
// clients, so both have to use this constant.
const QString kWaylandName = QStringLiteral("wayland-test");

// An absolute path is checked as it stands, a bare name is searched for in PATH. The helpers in
// the libexec folder need the first form because that folder is normally not in PATH. Empty means
// not installed.
QString Program(const QString& name) {
    if (name.startsWith(u'/')) return QFileInfo(name).isExecutable() ? name : QString();
    return QStandardPaths::findExecutable(name);
}

// A bus that lets every user of the machine in: the test process may be root while the
// desktop runs as an ordinary user.
QByteArray BusConfig(const char* type, const QString& socket, bool services) {
    // With `services` the bus may start installed session services on demand, which is how the
    // portals come up. The system bus is made without them, so a call to a system service finds
    // nobody rather than starting one. EXTERNAL identifies a client by the user id of its socket
    // connection.
    return QByteArray("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                      " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig>\n  <type>") +
           type + "</type>\n  <listen>unix:path=" + QFile::encodeName(socket) +
           "</listen>\n  <auth>EXTERNAL</auth>\n" + (services ? "  <standard_session_servicedirs/>\n" : "") +
           "  <policy context=\"default\">\n    <allow user=\"*\"/>\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n";
}

// Looks at the file type only, so it is true once the daemon has created the socket.
bool IsSocket(const QString& path) {
    struct stat st {};
    return stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Waits for `done` (checked every 50 ms) until the deadline; false when it never came.
template <typename F>
bool WaitFor(F done, int millis) {
    // The condition runs at least once and not again after it was true. Callers rely on this,
    // since some conditions act as well as test: one that calls waitpid also collects the process.
    QDeadlineTimer deadline(millis);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
    return true;
}

void StopPid(pid_t& pid) {
    // A pid of -1 or 0 must not reach kill(), which would read it as every reachable process or
    // the caller's own group. It also makes the call harmless for a process that was not started.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (!WaitFor([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, 3000)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // Written back through the reference, so the member no longer names a process that has been
    // collected.
    pid = -1;
}

} // namespace

// Reports bare file names, so "/usr/libexec/xdg-desktop-portal" appears as "xdg-desktop-portal".
// Empty when everything start() checks for is there.
QStringList GnomeDesktop::missingPrograms() {
    QStringList missing;
    for (const QString& p : {QStringLiteral("dbus-daemon"), QStringLiteral("pipewire"), QStringLiteral("wireplumber"),
                             QStringLiteral("gnome-shell"), QStringLiteral("gsettings"),
                             kLibexec + QStringLiteral("xdg-desktop-portal"),
                             kLibexec + QStringLiteral("xdg-desktop-portal-gnome")})
        if (Program(p).isEmpty()) missing << QFileInfo(p).fileName();
    return missing;
}

GnomeDesktop::~GnomeDesktop() { stop(); }

bool GnomeDesktop::start(const Options& options, QString* why) {
    // Used for each failure below. It can be called at any stage, because stop() skips what has
    // not been started yet.
    auto fail = [&](const QString& text) {
        if (why) *why = text;
        stop();
        return false;
    };
    if (const QStringList missing = missingPrograms(); !missing.isEmpty())
        return fail(QStringLiteral("not installed: ") + missing.join(QStringLiteral(", ")));
    m_width = options.width;
    m_height = options.height;

    // The desktop's user.
    m_uid = geteuid();
    m_gid = getegid();
    // As root another user has to be chosen: the one named in the variable, otherwise nobody. An
    // unknown name is refused, and so is one with the user id 0, since that would be root again.
    // An ordinary user runs the desktop as himself.
    if (m_uid == 0) {
        const QByteArray name = qEnvironmentVariableIsSet("CHALKON_TEST_DESKTOP_USER")
                                    ? qgetenv("CHALKON_TEST_DESKTOP_USER")
                                    : QByteArray("nobody");
        const passwd* pw = getpwnam(name.constData());
        if (!pw || pw->pw_uid == 0)
            return fail(QStringLiteral("the tests run as root and GNOME does not: no ordinary user \"%1\" to run the "
                                       "desktop as (name one in CHALKON_TEST_DESKTOP_USER)")
                            .arg(QString::fromLocal8Bit(name)));
        m_uid = pw->pw_uid;
        m_gid = pw->pw_gid;
        // The entry lies in storage that the next getpw call may overwrite, so the name is copied
        // at once.
        m_userName = QString::fromLocal8Bit(pw->pw_name);
    } else if (const passwd* pw = getpwuid(m_uid)) {
        m_userName = QString::fromLocal8Bit(pw->pw_name);
    }

    // Under /tmp itself: the test's own temporary folder may be closed to the desktop's user.
    QByteArray templ("/tmp/chalkon-gnome-XXXXXX");
    if (!mkdtemp(templ.data())) return fail(QStringLiteral("no temporary folder"));
    m_dir = QString::fromLocal8Bit(templ);
    // The empty name is the folder itself, and parents stand before their children. The result of
    // mkdir is not needed: the first folder already exists, and for one that could not be created
    // chown fails. chmod makes the mode independent of the umask; 0700 is also what the runtime
    // folder is expected to have.
    for (const QString& sub : {QString(), QStringLiteral("/run"), QStringLiteral("/home"), QStringLiteral("/home/.config"),
                               QStringLiteral("/log")}) {
        const QByteArray path = QFile::encodeName(m_dir + sub);
        mkdir(path.constData(), 0700);
        chmod(path.constData(), 0700);
        if (chown(path.constData(), m_uid, m_gid) != 0) return fail(QStringLiteral("cannot hand the desktop's folder over"));
    }
    const QString systemConf = m_dir + QStringLiteral("/system-bus.conf");
    const QString sessionConf = m_dir + QStringLiteral("/session-bus.conf");
    for (const auto& [file, text] :
         {std::pair{systemConf, BusConfig("system", m_dir + QStringLiteral("/system-bus"), false)},
          std::pair{sessionConf, BusConfig("session", m_dir + QStringLiteral("/session-bus"), true)}}) {
        // The file object ends with each pass, which closes and flushes the file before a bus
        // daemon is started to read it.
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) return fail(QStringLiteral("cannot write ") + file);
    }

    // --nofork keeps the daemon in the process that spawn() returns, so the stored pid is the one
    // to stop later.
    m_systemBus = spawn({Program(QStringLiteral("dbus-daemon")), QStringLiteral("--config-file=") + systemConf,
                         QStringLiteral("--nofork"), QStringLiteral("--nopidfile")},
                        QStringLiteral("system-bus"));
    m_sessionBus = spawn({Program(QStringLiteral("dbus-daemon")), QStringLiteral("--config-file=") + sessionConf,
                          QStringLiteral("--nofork"), QStringLiteral("--nopidfile")},
                         QStringLiteral("session-bus"));
    // Everything that follows connects to these sockets. A daemon that could not be started shows
    // up here too, as a socket that does not appear within 10 seconds.
    if (!WaitFor([&] { return IsSocket(m_dir + QStringLiteral("/system-bus")) && IsSocket(m_dir + QStringLiteral("/session-bus")); },
                 10000))
        return fail(QStringLiteral("the desktop's buses did not start"));
    // The shell's screen casts, which startInput() needs for the pointer, go through PipeWire;
    // WirePlumber is its session manager and connects to it as a client.
    m_pipewire = spawn({Program(QStringLiteral("pipewire"))}, QStringLiteral("pipewire"));
    m_wireplumber = spawn({Program(QStringLiteral("wireplumber"))}, QStringLiteral("wireplumber"));

    // Settings before the shell reads them: no banners over the screen, no animations to wait
    // for, and a plain background.
    const QString g = Program(QStringLiteral("gsettings"));
    const QStringList settings = {
        QStringLiteral("org.gnome.desktop.notifications show-banners false"),
        QStringLiteral("org.gnome.desktop.interface enable-animations false"),
        QStringLiteral("org.gnome.desktop.background picture-uri ''"),
        QStringLiteral("org.gnome.desktop.background picture-uri-dark ''"),
        QStringLiteral("org.gnome.desktop.background color-shading-type 'solid'"),
        QStringLiteral("org.gnome.desktop.background primary-color '%1'").arg(options.background)};
    // The commands are joined with &&, so the first one that fails ends the script with its code.
    // The closing "true" completes the last &&. One shell run under one time limit replaces six
    // separate ones.
    QString script;
    for (const QString& s : settings) script += g + QStringLiteral(" set ") + s + QStringLiteral(" && ");
    if (!runToEnd({QStringLiteral("/bin/sh"), QStringLiteral("-c"), script + QStringLiteral("true")}, 30000))
        return fail(QStringLiteral("the desktop's settings cannot be written (gsettings)"));

    // The virtual monitor gets its size as text: 1280 and 720 become "1280x720". startInput()
    // later uses the same two members to find the middle of the screen.
    m_shell = spawn({Program(QStringLiteral("gnome-shell")), QStringLiteral("--headless"), QStringLiteral("--wayland"),
                     QStringLiteral("--no-x11"), QStringLiteral("--virtual-monitor"),
                     QStringLiteral("%1x%2").arg(m_width).arg(m_height), QStringLiteral("--wayland-display"),
                     kWaylandName},
                    QStringLiteral("gnome-shell"));

    // Qt keeps connections by name and hands back an existing one for a name it knows. A fresh
    // name for each start keeps a second desktop in this process from getting the connection of
    // the first.
    m_busName = QStringLiteral("gnome-desktop-") + QUuid::createUuid().toString(QUuid::Id128);
    QDBusConnection session = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=") + m_dir + QStringLiteral("/session-bus"), m_busName);
    if (!session.isConnected()) return fail(QStringLiteral("cannot reach the desktop's session bus"));
    // The shell says when its start-up is over; only then does it stay out of the overview.
    const QString shellLog = m_dir + QStringLiteral("/log/gnome-shell");
    const bool started = WaitFor(
        [&] {
            // A shell that has ended also ends the wait, instead of using up the whole minute. The
            // pid set to -1 tells this case from a real start in the check below.
            if (waitpid(m_shell, nullptr, WNOHANG) == m_shell) {
                m_shell = -1;
                return true;
            }
            QFile log(shellLog);
            // The log starts out absent in the new folder, so the line can only come from this
            // shell.
            return log.open(QIODevice::ReadOnly) && log.readAll().contains("GNOME Shell started");
        },
        60000);
    if (!started || m_shell < 0) return fail(QStringLiteral("gnome-shell did not start (see %1)").arg(shellLog));

    QDBusInterface shell(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                         QStringLiteral("org.freedesktop.DBus.Properties"), session);
    // Only a valid reply saying that the overview is closed counts. Otherwise the overview is told
    // to close and the next pass asks again, so a request that came too early or was refused is
    // simply repeated.
    const bool desktopShown = WaitFor(
        [&] {
            const QDBusReply<QDBusVariant> overview =
                shell.call(QStringLiteral("Get"), QStringLiteral("org.gnome.Shell"), QStringLiteral("OverviewActive"));
            if (overview.isValid() && !overview.value().variant().toBool()) return true;
            shell.call(QStringLiteral("Set"), QStringLiteral("org.gnome.Shell"), QStringLiteral("OverviewActive"),
                       QVariant::fromValue(QDBusVariant(false)));
            return false;
        },
        20000);
    if (!desktopShown) return fail(QStringLiteral("gnome-shell stays in its overview"));
    if (!startInput()) return fail(QStringLiteral("mutter's RemoteDesktop gives no pointer"));
    return true;
}

// Sets up the pointer through several linked D-Bus objects: a remote desktop session, its id, a
// screen cast session tied to that id, and a stream of the monitor in it. The two paths kept as
// members are what movePointer() and click() need later. It returns false at the first call that
// fails; start() then cleans up.
bool GnomeDesktop::startInput() {
    QDBusConnection session = bus();
    QDBusInterface remote(QStringLiteral("org.gnome.Mutter.RemoteDesktop"), QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
                          QStringLiteral("org.gnome.Mutter.RemoteDesktop"), session);
    const QDBusReply<QDBusObjectPath> created = remote.call(QStringLiteral("CreateSession"));
    if (!created.isValid()) return false;
    m_inputSession = created.value().path();
    QDBusInterface props(QStringLiteral("org.gnome.Mutter.RemoteDesktop"), m_inputSession,
                         QStringLiteral("org.freedesktop.DBus.Properties"), session);
    const QDBusReply<QDBusVariant> id = props.call(QStringLiteral("Get"), QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"),
                                                   QStringLiteral("SessionId"));
    if (!id.isValid()) return false;
    // Absolute pointer positions are given on a stream of the monitor.
    QDBusInterface cast(QStringLiteral("org.gnome.Mutter.ScreenCast"), QStringLiteral("/org/gnome/Mutter/ScreenCast"),
                        QStringLiteral("org.gnome.Mutter.ScreenCast"), session);
    const QDBusReply<QDBusObjectPath> castSession =
        cast.call(QStringLiteral("CreateSession"),
                  QVariantMap{{QStringLiteral("remote-desktop-session-id"), id.value().variant().toString()}});
    if (!castSession.isValid()) return false;
    QDBusInterface castCalls(QStringLiteral("org.gnome.Mutter.ScreenCast"), castSession.value().path(),
                             QStringLiteral("org.gnome.Mutter.ScreenCast.Session"), session);
    const QDBusReply<QDBusObjectPath> stream = castCalls.call(QStringLiteral("RecordMonitor"), QString(), QVariantMap{});
    if (!stream.isValid()) return false;
    m_inputStream = stream.value().path();
    QDBusInterface input(QStringLiteral("org.gnome.Mutter.RemoteDesktop"), m_inputSession,
                         QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"), session);
    // Start goes to the remote desktop session once the stream has been added; the cast session
    // linked to it gets no start call of its own.
    if (!QDBusReply<void>(input.call(QStringLiteral("Start"))).isValid()) return false;
    // The stream takes positions once it runs.
    return WaitFor([&] { return movePointer(QPointF(m_width / 2.0, m_height / 2.0)); }, 10000);
}

// The position is in the coordinates of the monitor's stream, counted from its top left corner. A
// D-Bus error makes the reply invalid and the result false; true says that mutter took the call,
// not that a window has already reacted.
bool GnomeDesktop::movePointer(QPointF at) {
    if (m_inputSession.isEmpty()) return false;
    QDBusInterface input(QStringLiteral("org.gnome.Mutter.RemoteDesktop"), m_inputSession,
                         QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"), bus());
    return QDBusReply<void>(input.call(QStringLiteral("NotifyPointerMotionAbsolute"), m_inputStream, at.x(), at.y()))
        .isValid();
}

bool GnomeDesktop::click(QPointF at) {
    if (!movePointer(at)) return false;
    QDBusInterface input(QStringLiteral("org.gnome.Mutter.RemoteDesktop"), m_inputSession,
                         QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"), bus());
    constexpr int kLeftButton = 0x110; // BTN_LEFT
    // Press and release are two calls, and each waits for its reply, so they arrive in order. The
    // release is not sent when the press was refused.
    return QDBusReply<void>(input.call(QStringLiteral("NotifyPointerButton"), kLeftButton, true)).isValid() &&
           QDBusReply<void>(input.call(QStringLiteral("NotifyPointerButton"), kLeftButton, false)).isValid();
}

// Gives a test a folder that the desktop's user can write to, even when the test itself is root.
// An existing folder is accepted, so a repeated call returns the same path. One level is created,
// so the parent of a nested name must be there. Empty on failure.
QString GnomeDesktop::makeFolder(const QString& name) const {
    const QString path = m_dir + u'/' + name;
    const QByteArray local = QFile::encodeName(path);
    if (mkdir(local.constData(), 0700) != 0 && errno != EEXIST) return {};
    if (chown(local.constData(), m_uid, m_gid) != 0) return {};
    return path;
}

// Looks the connection up by its name, so this is a handle on the one opened in start(), not a new
// connection. It is of use between start() and stop().
QDBusConnection GnomeDesktop::bus() const { return QDBusConnection(m_busName); }

QProcessEnvironment GnomeDesktop::environment() const {
    // Begins empty rather than with the test's own environment, so variables such as
    // QT_QPA_PLATFORM or the real session's bus address do not leak into the desktop. PATH is the
    // one value taken over.
    QProcessEnvironment env;
    const QString home = this->home();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("USER"), m_userName);
    env.insert(QStringLiteral("LOGNAME"), m_userName);
    // The fallback applies when the test process itself has no PATH.
    env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH", QStringLiteral("/usr/local/bin:/usr/bin:/bin")));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir + QStringLiteral("/run"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    env.insert(QStringLiteral("XDG_SESSION_DESKTOP"), QStringLiteral("gnome"));
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), kWaylandName);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + m_dir + QStringLiteral("/session-bus"));
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=") + m_dir + QStringLiteral("/system-bus"));
    // No accessibility bus: nothing here reads it, and it costs a start-up.
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    env.insert(QStringLiteral("GTK_A11Y"), QStringLiteral("none"));
    return env;
}

void GnomeDesktop::startAsUser(QProcess& process, const QString& program, const QStringList& args) const {
    process.setProcessEnvironment(environment());
    process.setWorkingDirectory(home());
    // Copied into locals so that the modifier below holds plain values and does not refer to this
    // object.
    const uid_t uid = m_uid;
    const gid_t gid = m_gid;
    if (geteuid() == 0) {
        // Runs in the child between fork and exec, so it has to be set before start(). Exit code
        // 126 shows that the rights could not be given up; the program is then not run at all,
        // rather than run as root.
        process.setChildProcessModifier([uid, gid] {
            if (setgroups(1, &gid) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(126);
        });
    }
    process.start(program, args);
}

pid_t GnomeDesktop::spawn(const QStringList& argv, const QString& logName) {
    // Everything the child needs is made before fork.
    std::vector<QByteArray> argStore;
    // The strings are stored completely before pointers to them are taken. Both stores must live
    // until execve, which reads them in the child's copy of the memory.
    for (const QString& a : argv) argStore.push_back(QFile::encodeName(a));
    std::vector<char*> args;
    for (auto& a : argStore) args.push_back(a.data());
    // execve finds the end of both lists by a null pointer.
    args.push_back(nullptr);
    std::vector<QByteArray> envStore;
    const QProcessEnvironment env = environment();
    for (const QString& key : env.keys()) envStore.push_back(QFile::encodeName(key + u'=' + env.value(key)));
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    const QByteArray log = QFile::encodeName(m_dir + QStringLiteral("/log/") + logName);
    const QByteArray homePath = QFile::encodeName(home());
    // Changing to another user is possible only for root. For an ordinary user the desktop's ids
    // are already those of this process, so nothing is changed.
    const bool dropRights = geteuid() == 0;
    const uid_t uid = m_uid;
    const gid_t gid = m_gid;
    const pid_t group = m_group;

    const pid_t pid = fork();
    if (pid == 0) {
        if (group < 0)
            setsid();
        else
            setpgid(0, group);
        // Opened before the rights are dropped; the descriptor stays usable afterwards. Appending
        // keeps the output of several runs that share a log name.
        const int out = open(log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const int in = open("/dev/null", O_RDONLY);
        if (in >= 0) dup2(in, 0);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        // The order counts: after setuid the process is no longer root and could not change its
        // groups any more. setgroups drops root's additional groups, which setgid alone would
        // leave in place.
        if (dropRights && (setgroups(1, &gid) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) _exit(126);
        // Done as the desktop's user, so a home folder closed to that user is noticed here.
        if (chdir(homePath.constData()) != 0) _exit(126);
        // execve does not search PATH, so the first argument has to be a full path; callers get it
        // from Program() or write it out.
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    if (pid > 0) {
        if (group < 0) m_group = pid;
        else setpgid(pid, group);
    }
    return pid;
}

// For short commands that have to be over before the next step. True requires a normal end with
// code 0; a failed fork, a signal or a timeout gives false.
bool GnomeDesktop::runToEnd(const QStringList& argv, int timeoutMs) {
    pid_t pid = spawn(argv, QStringLiteral("setup"));
    if (pid <= 0) return false;
    int status = 0;
    // The same call that notices the end also collects the process and fills in the status, so
    // StopPid() is needed only after a timeout.
    const bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeoutMs);
    if (!ended) {
        StopPid(pid);
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Takes things down against the order of start(): the input session while the shell can still
// answer, then the connection, then the processes with the buses last, since the others talk over
// them. Each step clears its member, so the destructor may call this again after a failed start or
// an earlier stop().
void GnomeDesktop::stop() {
    if (!m_inputSession.isEmpty()) {
        QDBusInterface input(QStringLiteral("org.gnome.Mutter.RemoteDesktop"), m_inputSession,
                             QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"), bus());
        input.call(QStringLiteral("Stop"));
        m_inputSession.clear();
    }
    if (!m_busName.isEmpty()) {
        QDBusConnection::disconnectFromBus(m_busName);
        m_busName.clear();
    }
    StopPid(m_shell);
    StopPid(m_wireplumber);
    StopPid(m_pipewire);
    StopPid(m_sessionBus);
    StopPid(m_systemBus);
    if (m_group > 0) {
        // What the buses started on demand (the portals, the settings service) went into the
        // desktop's process group.
        kill(-m_group, SIGKILL);
        while (waitpid(-m_group, nullptr, WNOHANG) > 0) {
        }
        m_group = -1;
    }
    // Removed after the processes have been stopped, since their sockets, logs and settings lie in
    // it.
    if (!m_dir.isEmpty()) {
        QDir(m_dir).removeRecursively();
        m_dir.clear();
    }
}

} // namespace testsupport
