/*
 * Prepares environments for programs that run on a test's X server, and offers the polling and
 * screen capture used to observe them. privateProgramEnv builds on displayEnv, and screenshot runs
 * its capture tool in that same environment.
 */
#include "RealProgram.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

namespace testsupport {

QProcessEnvironment displayEnv(const XvfbServer& x) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.display());
    // An inherited value such as offscreen would keep a Qt program from opening its windows on
    // this display.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

QProcessEnvironment privateProgramEnv(const XvfbServer& x, const QString& root) {
    QProcessEnvironment env = displayEnv(x);
    QDir().mkpath(root + QStringLiteral("/home/Documents"));
    for (const char* sub : {"home", "tmp", "run"}) {
        const QString folder = root + QLatin1Char('/') + QLatin1String(sub);
        QDir().mkpath(folder);
        // mkpath leaves the mode to the umask, so it is narrowed to the owner here.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    env.insert(QStringLiteral("TMPDIR"), root + QStringLiteral("/tmp"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/run"));
    env.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), root + QStringLiteral("/home/Documents"));
    return env;
}

bool waitFor(const std::function<bool()>& condition, int ms) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        // The condition is tested before the clock, so it runs at least once even when ms is 0.
        if (t.elapsed() > ms) return false;
        QThread::msleep(50);
    }
    return true;
}

QImage screenshot(const XvfbServer& x) {
    QProcess grab;
    grab.setProcessEnvironment(displayEnv(x));
    grab.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
    grab.waitForFinished(20000);
    // If the capture fails there is no PNG to decode, and the result is a null image.
    return QImage::fromData(grab.readAllStandardOutput(), "PNG");
}

} // namespace testsupport
