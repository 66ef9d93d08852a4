#include "RealProgram.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

namespace testsupport {

QProcessEnvironment displayEnv(const XvfbServer& x) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.display());
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

bool waitFor(const std::function<bool()>& condition, int ms) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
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
    return QImage::fromData(grab.readAllStandardOutput(), "PNG");
}

} // namespace testsupport
