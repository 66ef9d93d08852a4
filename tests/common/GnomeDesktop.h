#pragma once
// A headless GNOME Wayland desktop for tests: its own system and session bus, PipeWire with
// WirePlumber, and gnome-shell on a virtual monitor; the desktop portals start on demand on its
// session bus. Everything runs as an ordinary user (gnome-shell and the portals refuse root,
// and the portals refuse callers of another user): the calling user, or, when the tests run as
// root, the user named in CHALKON_TEST_DESKTOP_USER (default "nobody", as for the headless sway
// of SwayServer.h). Every process is started here and stopped by its pid; the services the
// buses start on demand share the desktop's process group and are stopped with it. A program
// that talks to the portals (a screen recorder, a screenshot) runs as that user: startAsUser.
//
//   GnomeDesktop desktop;
//   if (QString why; !desktop.start({}, &why)) GTEST_SKIP() << why.toStdString();
//   desktop.startAsUser(recorder, program, args); // a client of the desktop
//   desktop.click({960, 540});                    // input through mutter's RemoteDesktop
#include <QDBusConnection>
#include <QPointF>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <sys/types.h>
#include <vector>

namespace testsupport {

class GnomeDesktop {
public:
    struct Options {
        int width = 1920;
        int height = 1080;
        // The desktop's plain background (no picture): what a screen picture shows where no
        // window is.
        QString background = QStringLiteral("#2a7d4f");
    };

    // What is not installed for a GNOME desktop here, empty when everything is.
    static QStringList missingPrograms();

    GnomeDesktop() = default;
    ~GnomeDesktop();
    GnomeDesktop(const GnomeDesktop&) = delete;
    GnomeDesktop& operator=(const GnomeDesktop&) = delete;

    // Starts the desktop and waits until it takes input, outside the Activities overview. On
    // failure `why` says what is missing or what went wrong (a reason to skip when it is
    // something not installed: check missingPrograms() first for that).
    bool start(const Options& options, QString* why);
    void stop();
    bool running() const { return m_shell > 0; }
    // The compositor's and PipeWire's processes (for the benchmarks' CPU figures).
    pid_t shellPid() const { return m_shell; }
    pid_t pipewirePid() const { return m_pipewire; }

    // The desktop's folder: its user's home, runtime folder and logs; writable by that user.
    QString folder() const { return m_dir; }
    QString home() const { return m_dir + QStringLiteral("/home"); }
    // A new folder in the desktop's folder that its user owns; empty on failure.
    QString makeFolder(const QString& name) const;
    uid_t uid() const { return m_uid; }
    // The environment of a program on this desktop (a Wayland session of the desktop's user).
    QProcessEnvironment environment() const;
    // Starts a program as the desktop's user in that environment.
    void startAsUser(QProcess& process, const QString& program, const QStringList& args) const;

    // The desktop's session bus, for this process's own calls (mutter's and the shell's
    // interfaces answer any user; the portals do not).
    QDBusConnection bus() const;

    // Input through mutter's RemoteDesktop: absolute pointer moves and the left button.
    bool movePointer(QPointF at);
    bool click(QPointF at);

private:
    pid_t spawn(const QStringList& argv, const QString& logName);
    bool runToEnd(const QStringList& argv, int timeoutMs);
    bool startInput();
    QString m_dir;
    QString m_busName; // this process's connection name for bus()
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    QString m_userName;
    int m_width = 0, m_height = 0;
    pid_t m_group = -1; // the process group of everything started here
    pid_t m_systemBus = -1, m_sessionBus = -1, m_pipewire = -1, m_wireplumber = -1, m_shell = -1;
    QString m_inputSession; // mutter's RemoteDesktop session and its stream
    QString m_inputStream;
};

} // namespace testsupport
