#pragma once
// A display of its own in front of a running X server that tells its clients some extensions
// are not there. Xvfb cannot switch off every extension (SHAPE, for one, is built in), yet the
// program must be tried on servers that lack them. Everything else passes through unchanged;
// the answer to a QueryExtension for a hidden name says "not present".
//
// MIT-SHM and DRI3 are hidden as well: they hand file descriptors over the socket, which a
// byte relay does not carry, and every client falls back to plain requests without them.
#include <QString>
#include <QStringList>

#include <thread>

namespace testsupport {

class XExtensionFilter {
public:
    XExtensionFilter() = default;
    ~XExtensionFilter();
    XExtensionFilter(const XExtensionFilter&) = delete;
    XExtensionFilter& operator=(const XExtensionFilter&) = delete;

    // Serves a new display in front of `serverDisplay` (":N"); false when none could be made.
    bool start(const QString& serverDisplay, const QStringList& hidden);
    QString display() const { return m_display; } // ":M", empty when not running
    void stop();

private:
    void run();

    QStringList m_hidden;
    QString m_display, m_serverSocket, m_socketPath, m_lockPath;
    int m_listenPath = -1, m_listenAbstract = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
};

} // namespace testsupport
