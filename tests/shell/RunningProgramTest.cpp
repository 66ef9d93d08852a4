// The real program in a real X server: it starts full screen and white, and a second start
// hands its argument to the first and ends; the floating ring stays above the full-screen page
// with and without a window manager, whatever raises the page.
#include "TestSupport.h"
#include "RealProgram.h"
#include "XvfbServer.h"
#include "platform/CopyDataWire.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QThread>

#include <functional>

#include <sys/stat.h>

using testsupport::screenshot;
using testsupport::waitFor;

namespace {


// Runs a small program on the server's display and waits for it.
int runOn(const testsupport::XvfbServer& x, const QString& program, const QStringList& args,
          const QProcessEnvironment& env) {
    QProcess p;
    QProcessEnvironment e = env;
    e.insert(QStringLiteral("DISPLAY"), x.display());
    p.setProcessEnvironment(e);
    p.start(program, args);
    if (!p.waitForFinished(15000)) {
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Pixels of the ring's accent blue (the lit segment and the centre picture's ring) inside `box`;
// the white page has none.
int accentPixels(const QImage& shot, const QRect& box) {
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb c = shot.pixel(x, y);
            if (qBlue(c) > 180 && qRed(c) < 110 && qGreen(c) < 150) ++n;
        }
    return n;
}

// Pure red pixels (the red swatch of the colour palette) inside `box`.
int redPixels(const QImage& shot, const QRect& box) {
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb c = shot.pixel(x, y);
            if (qRed(c) > 200 && qGreen(c) < 70 && qBlue(c) < 70) ++n;
        }
    return n;
}

// A program environment of its own: no settings from an earlier run, private sockets.
QProcessEnvironment freshProgramEnv(const testsupport::XvfbServer& x) {
    return testsupport::privateProgramEnv(x, testsupport::freshTempDir(QStringLiteral("ring")));
}

// Waits until the program started with `env` listens for copy-data messages.
bool waitForReceiver(const QProcessEnvironment& env) {
    const QByteArray ownRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", env.value(QStringLiteral("XDG_RUNTIME_DIR")).toLocal8Bit()); // FindReceiver looks there
    const bool up = waitFor([] { return FindReceiver("TfrmCanvas"); }, 20000);
    qputenv("XDG_RUNTIME_DIR", ownRuntime);
    return up;
}

// Screenshots until `good` holds for one (at most `ms`); returns the last one taken. A busy
// machine may need a moment to show what the program has asked for.
QImage shotWhen(const testsupport::XvfbServer& x, const std::function<bool(const QImage&)>& good, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    QImage shot;
    do {
        shot = screenshot(x);
        if (!shot.isNull() && good(shot)) break;
        QThread::msleep(200);
    } while (t.elapsed() < ms);
    return shot;
}

// Clicks at a point of the screen with the real pointer.
int clickAt(const testsupport::XvfbServer& x, QPoint at, const QProcessEnvironment& env) {
    return runOn(x, QStringLiteral("xdotool"),
                 {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                  QStringLiteral("click"), QStringLiteral("1")},
                 env);
}

} // namespace

// The ring starts at its default place (screen width - 239, 27) above the full-screen page, and
// stays there after a second start (copy-data code 1) and a print-job notice (code 3); a click
// on its colour segment reaches it and opens the colour palette. Under openbox with a
// compositor, and on a bare server where nothing restacks windows.
TEST(RunningProgram, FloatingRingStaysAboveThePageWithAndWithoutAWindowManager) {
    struct Desktop {
        const char* name;
        bool manager;
    };
    for (const Desktop desktop : {Desktop{"openbox + xcompmgr", true}, Desktop{"bare X server", false}}) {
        SCOPED_TRACE(desktop.name);
        testsupport::XvfbServer x({1280, 800, desktop.manager, desktop.manager});
        ASSERT_TRUE(x.running());
        const QString program = testsupport::binDir() + QStringLiteral("/chalkon");
        const QProcessEnvironment env = freshProgramEnv(x);
        const QString runtime = env.value(QStringLiteral("XDG_RUNTIME_DIR"));

        QProcess first;
        first.setProcessEnvironment(env);
        first.start(program, {});
        ASSERT_TRUE(first.waitForStarted(5000));
        ASSERT_TRUE(waitForReceiver(env)) << "the program never opened its receiver";

        const QRect ring(1280 - 239, 27, 185, 185);
        // The lit segment alone has several hundred accent pixels.
        const auto ringIn = [&](const QImage& shot) { return accentPixels(shot, ring) > 300; };
        const auto ringShown = [&](const char* after) {
            const QImage shot = shotWhen(x, ringIn);
            if (shot.isNull()) return ::testing::AssertionFailure() << "no screenshot " << after;
            if (ringIn(shot)) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "the ring is covered " << after << " ("
                                                 << accentPixels(shot, ring) << " accent pixels)";
        };
        EXPECT_TRUE(ringShown("at the first start"));

        // A second start raises the page and ends at once.
        EXPECT_EQ(runOn(x, program, {QStringLiteral("/nowhere/lesson.kvp")}, env), 0);
        QThread::msleep(1000);
        EXPECT_TRUE(ringShown("after a second start"));

        // The virtual printer's relay: a print job is coming, the page comes forward.
        EXPECT_EQ(runOn(x, testsupport::binDir() + QStringLiteral("/jobsignal"), {}, env), 0);
        QThread::msleep(1000);
        EXPECT_TRUE(ringShown("after a print-job notice"));

        // A click on the colour segment (upper right wedge) opens the colour palette around it.
        const QImage before = screenshot(x);
        const QRect palette = ring.adjusted(-28, -28, 28, 28).intersected(QRect(0, 0, 1280, 800));
        EXPECT_EQ(redPixels(before, palette), 0);
        EXPECT_EQ(clickAt(x, {1172, 74}, env), 0);
        const QImage after = shotWhen(x, [&](const QImage& shot) { return redPixels(shot, palette) > 30; });
        EXPECT_GT(redPixels(after, palette), 30) << "the click did not reach the ring";
        EXPECT_TRUE(ringShown("with its palette open"));

        // Zoom in from the zoom palette: the navigator appears in the lower right corner,
        // above the page as well.
        EXPECT_EQ(clickAt(x, {1095, 74}, env), 0); // the zoom segment opens the zoom palette
        QThread::msleep(500);
        EXPECT_EQ(clickAt(x, {1034, 129}, env), 0); // zoom in
        const QRect navigator(1280 - 211 - 18, 800 - 139 - 18, 211, 139);
        const auto naviGrey = [&](const QImage& shot) {
            int n = 0;
            for (int yy = navigator.top(); yy <= navigator.bottom(); ++yy)
                for (int xx = navigator.left(); xx <= navigator.right(); ++xx)
                    if (shot.pixel(xx, yy) == qRgb(0x57, 0x57, 0x57)) ++n;
            return n;
        };
        const QImage zoomed = shotWhen(x, [&](const QImage& shot) { return naviGrey(shot) > 2000; });
        EXPECT_GT(naviGrey(zoomed), 2000) << "the navigator is not shown above the page";
        EXPECT_TRUE(ringShown("after zooming in"));

        EXPECT_EQ(first.state(), QProcess::Running);
        first.terminate();
        if (!first.waitForFinished(10000)) {
            first.kill();
            first.waitForFinished(5000);
        }
        QDir(QFileInfo(runtime).path()).removeRecursively();
    }
}

TEST(RunningProgram, StartsFullScreenWhiteAndForwardsASecondStart) {
    testsupport::XvfbServer x({1280, 800, false, false});
    ASSERT_TRUE(x.running());
    const QString program = testsupport::binDir() + QStringLiteral("/chalkon");

    // Settings of its own: what other tests of this program stored must not dock a toolbar here.
    const QProcessEnvironment env = freshProgramEnv(x);
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted(5000));
    ASSERT_TRUE(waitForReceiver(env)) << "the first instance never opened its receiver";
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
        second.setProcessEnvironment(env);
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
    QDir(QFileInfo(env.value(QStringLiteral("XDG_RUNTIME_DIR"))).path()).removeRecursively();
}
