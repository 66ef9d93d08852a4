#pragma once
// Starts a private Xvfb for tests that need real windows or several processes on one
// display, and stops it by its pid. Optionally starts a compositor and a window manager.
#include <QString>
#include <QStringList>

#include <memory>
#include <sys/types.h>

namespace testsupport {

class XExtensionFilter;

class XvfbServer {
public:
    struct Options {
        int width = 1920;
        int height = 1080;
        bool compositor = false;    // xcompmgr: translucent windows need it
        bool windowManager = false; // openbox
        // Extensions the program's display() does not offer (for example "SHAPE", which Xvfb
        // cannot switch off): its clients reach the server through an XExtensionFilter. The
        // window manager and the compositor use the server as it is.
        QStringList hiddenExtensions = {};
    };

    XvfbServer();
    explicit XvfbServer(const Options& options);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool running() const { return m_xvfb > 0; }
    QString display() const; // ":N", for the program and the tools that drive it
    pid_t pid() const { return m_xvfb; }
    void stop();

private:
    pid_t spawn(const QStringList& argv, bool withDisplay);
    QString m_display;
    std::unique_ptr<XExtensionFilter> m_filter;
    pid_t m_xvfb = -1;
    pid_t m_compositor = -1;
    pid_t m_wm = -1;
};

} // namespace testsupport
