// The real program in a real X server: it starts full screen and white, and a second start
// hands its argument to the first and ends.
#include "TestSupport.h"
#include "XvfbServer.h"
#include "platform/CopyDataWire.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QThread>

namespace {

QProcessEnvironment envFor(const testsupport::XvfbServer& x) {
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

QImage screenshot(const testsupport::XvfbServer& x) {
    QProcess grab;
    grab.setProcessEnvironment(envFor(x));
    grab.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                          QStringLiteral("png:-")});
    grab.waitForFinished(20000);
    return QImage::fromData(grab.readAllStandardOutput(), "PNG");
}

} // namespace

TEST(RunningProgram, StartsFullScreenWhiteAndForwardsASecondStart) {
    testsupport::XvfbServer x({1280, 800, false, false});
    ASSERT_TRUE(x.running());
    const QString program = testsupport::binDir() + QStringLiteral("/chalkon");

    QProcess first;
    first.setProcessEnvironment(envFor(x));
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted(5000));
    ASSERT_TRUE(waitFor([] { return FindReceiver("TfrmCanvas"); }, 20000))
        << "the first instance never opened its receiver";
    QThread::msleep(1500); // let the first show finish painting

    const QImage shot = screenshot(x);
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), QSize(1280, 800));
    for (const QPoint p : {QPoint(2, 2), QPoint(640, 400), QPoint(1277, 797)})
        EXPECT_EQ(shot.pixelColor(p), QColor(Qt::white)) << p.x() << "," << p.y();

    // Second starts: with a contents file, with a project file, with nothing. Each ends
    // promptly with exit code 0 and the first keeps running.
    for (const QStringList& args : {QStringList{QStringLiteral("/nowhere/lesson.kvt")},
                                    QStringList{QStringLiteral("/nowhere/p.kvp")}, QStringList{}}) {
        QProcess second;
        second.setProcessEnvironment(envFor(x));
        second.start(program, args);
        ASSERT_TRUE(second.waitForFinished(15000)) << args.join(' ').toStdString();
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_EQ(first.state(), QProcess::Running);
    }

    first.terminate();
    if (!first.waitForFinished(5000)) {
        first.kill();
        first.waitForFinished(5000);
    }
}
