#pragma once
// A private headless sway (wlroots) for tests of the program on a native Wayland session, and
// a virtual pointer on it through wayvnc. Both are started by the test and stopped by their
// pids. sway refuses to run as root: under root it runs as the unprivileged user "nobody" in
// a folder of its own, and the test (root) still reaches its sockets.
#include <QImage>
#include <QJsonObject>
#include <QPoint>
#include <QProcessEnvironment>
#include <QString>

#include <sys/types.h>

namespace testsupport {

class SwayServer {
public:
    // Whether sway, swaymsg, grim and wayvnc are installed; `why` names what is missing.
    static bool Available(QString* why);

    SwayServer(int width = 1920, int height = 1080);
    ~SwayServer();
    SwayServer(const SwayServer&) = delete;
    SwayServer& operator=(const SwayServer&) = delete;

    bool running() const { return m_sway > 0 && !m_display.isEmpty(); }
    QString error() const { return m_error; }
    // The compositor's socket, an absolute path (WAYLAND_DISPLAY accepts one).
    QString display() const { return m_display; }
    // A program's environment for this compositor: a Wayland session without X.
    QProcessEnvironment programEnv(const QString& root) const;

    // `swaymsg -t get_tree`, and the first window whose name contains `title`.
    QJsonObject tree() const;
    QJsonObject findWindow(const QString& title) const;
    // The whole output, through grim.
    QImage screenshot() const;

    // The virtual pointer (wayvnc's RFB server on a private socket).
    bool startPointer();
    bool movePointer(QPoint at);
    // `buttons`: 1 left, 2 middle, 4 right (RFB's mask); 0 releases all.
    bool setButtons(QPoint at, int buttons);
    bool click(QPoint at, int button);

private:
    pid_t spawn(const QStringList& argv, bool unprivileged);
    bool pointerEvent(QPoint at, int buttons);
    QString m_dir;
    QString m_display;
    QString m_swaySocket;
    QString m_error;
    pid_t m_sway = -1;
    pid_t m_vnc = -1;
    int m_rfb = -1;
};

} // namespace testsupport
