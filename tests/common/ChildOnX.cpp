/*
 * Starts this test program a second time on an X server of its own, with a filter naming one test,
 * and passes the child's outcome on as the parent's. An environment variable set for the child
 * tells the two roles apart. The child can then press keys through xdotool and compare or keep
 * pictures of its screen.
 */
#include "ChildOnX.h"

#include "RealProgram.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QProcess>

namespace testsupport {

bool IsChildOnX() { return !qEnvironmentVariableIsEmpty("CHALKON_CHILD_ON_X"); }

// The assertions return from this function alone, so the calling test goes on after a failed run.
void RunChildOnX(const QString& filter, const XvfbServer::Options& options, int timeoutMs) {
    XvfbServer x(options);
    ASSERT_TRUE(x.running()) << "no X server";
    QProcess child;
    QProcessEnvironment env = displayEnv(x);
    env.insert(QStringLiteral("CHALKON_CHILD_ON_X"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    ASSERT_TRUE(child.waitForStarted(5000));
    if (!child.waitForFinished(timeoutMs)) {
        child.kill();
        child.waitForFinished(5000);
        FAIL() << filter.toStdString() << " did not finish";
    }
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << filter.toStdString() << " failed on the X server (its output is above)";
}

int Xdo(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished(5000);
        // Stands for an xdotool that could not be started as well as for one still running after
        // 20 seconds.
        return -1;
    }
    return p.exitCode();
}

QImage RootShot() {
    QProcess grab;
    grab.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
    grab.waitForFinished(20000);
    // Without a PNG from import the result is a null image.
    return QImage::fromData(grab.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
}

void KeepShot(const QImage& shot, const QString& name) {
    shot.save(QCoreApplication::applicationDirPath() + QLatin1Char('/') + name);
}

} // namespace testsupport
