// The real program closed as a user closes any window: Alt+F4 under openbox (the window
// manager's close). With work on the page the save question comes first and Cancel keeps the
// window, the ink and the process; with nothing to save the program ends at once.
#include "RealProgram.h"
#include "TestSupport.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QThread>

using testsupport::screenshot;
using testsupport::waitFor;

namespace {

// The display size given to the X server. The white-page probe at (640, 400) in Start() is the
// centre of this size, so the two change together.
constexpr int W = 1280, H = 800;
// Covers x 300 to 699 and y 300 to 419. The test stroke runs from (320, 340) to (680, 376), so it
// stays inside with room for the pen's width.
const QRect InkArea(300, 300, 400, 120);

// Runs one xdotool command to its end and returns its trimmed output. A command that prints
// nothing gives an empty string, which the callers read as "no such window".
QString run(const testsupport::XvfbServer& x, const QStringList& args) {
    QProcess p;
    p.setProcessEnvironment(testsupport::displayEnv(x));
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The first visible window whose name matches `pattern`.
QString findWindow(const testsupport::XvfbServer& x, const QString& pattern) {
    // xdotool prints one window id per line; the first is taken, and empty output stays empty.
    return run(x, {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern})
        .section(QLatin1Char('\n'), 0, 0);
}

// Counts pixels with a grey value under 80. QRect's right() and bottom() are inclusive, hence the
// <= in both loops.
int darkPixels(const QImage& shot, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) n += qGray(shot.pixel(x, y)) < 80;
    return n;
}

void keep(const QImage& shot, const char* name) {
    shot.save(QCoreApplication::applicationDirPath() + QStringLiteral("/wmclose-") + QLatin1String(name) +
              QStringLiteral(".png"));
}

// Owns the display, the private directory and the program. Members are destroyed in reverse order
// after the destructor body, so the display outlives the process that draws on it.
struct TProgram {
    testsupport::XvfbServer x{{W, H, true, true}};
    QString root = testsupport::freshTempDir(QStringLiteral("wmclose"));
    QProcess process;
    QString page; // the main window's id

    // Gives false at the first stage that fails. On the way it stores the window id in `page`,
    // which AltF4() needs.
    bool Start() {
        process.setProcessEnvironment(testsupport::privateProgramEnv(x, root));
        process.start(testsupport::binDir() + QStringLiteral("/chalkon"), {});
        if (!process.waitForStarted(5000)) return false;
        if (!waitFor([&] { return !(page = findWindow(x, QStringLiteral("^Chalkon 4$"))).isEmpty(); }, 30000))
            return false;
        // The first show has painted the white page.
        return waitFor([&] {
            const QImage shot = screenshot(x);
            return !shot.isNull() && shot.pixel(640, 400) == qRgb(255, 255, 255);
        }, 20000);
    }
    // The key goes to whichever window has the focus, so the page is activated first and --sync
    // waits until that has happened.
    void AltF4() {
        run(x, {QStringLiteral("windowactivate"), QStringLiteral("--sync"), page});
        run(x, {QStringLiteral("key"), QStringLiteral("alt+F4")});
    }
    // Asks the program to end and kills it after ten seconds. The directory is removed last, when
    // the program can no longer write into it.
    ~TProgram() {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(10000)) {
                process.kill();
                process.waitForFinished(5000);
            }
        }
        QDir(root).removeRecursively();
    }
};

} // namespace

TEST(WindowManagerClose, WithInkItAsksAndCancelKeepsEverything) {
    TProgram program;
    ASSERT_TRUE(program.x.running());
    ASSERT_TRUE(program.Start()) << "the program did not come up";
    testsupport::XvfbServer& x = program.x;

    // A stroke with the pen the program starts with.
    QStringList drag{QStringLiteral("mousemove"), QStringLiteral("320"), QStringLiteral("340"),
                     QStringLiteral("mousedown"), QStringLiteral("1")};
    // 36 steps of 10 pixels right and 1 down: k = 36 ends at (680, 376). The whole drag is one
    // xdotool run.
    for (int k = 1; k <= 36; ++k) drag << QStringLiteral("mousemove") << QString::number(320 + 10 * k) << QString::number(340 + k);
    drag << QStringLiteral("mouseup") << QStringLiteral("1");
    run(x, drag);
    QImage inked;
    // The lambda keeps the picture that passed in `inked`, for the comparison after Cancel.
    ASSERT_TRUE(waitFor([&] { return darkPixels(inked = screenshot(x), InkArea) > 200; }, 10000)) << "no ink drawn";

    program.AltF4();
    QString box;
    ASSERT_TRUE(waitFor([&] { return !(box = findWindow(x, QStringLiteral("Confirm"))).isEmpty(); }, 15000))
        << "no save question; the program " << (program.process.waitForFinished(100) ? "ended" : "runs");
    keep(screenshot(x), "question");
    // Cancel (the box's escape answer).
    run(x, {QStringLiteral("windowactivate"), QStringLiteral("--sync"), box});
    // The question box was activated just before, so Escape answers it and does not reach the
    // page.
    run(x, {QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(waitFor([&] { return findWindow(x, QStringLiteral("Confirm")).isEmpty(); }, 10000));

    // The window, its ink and the process are all still there.
    QImage after;
    EXPECT_TRUE(waitFor([&] { return darkPixels(after = screenshot(x), InkArea) > 200; }, 5000))
        << darkPixels(after, InkArea) << " dark pixels where the stroke was";
    keep(after, "after-cancel");
    // Waiting half a second also catches a program that ends shortly after the question closes.
    EXPECT_FALSE(program.process.waitForFinished(500)) << "the program ended";
    EXPECT_FALSE(findWindow(x, QStringLiteral("^Chalkon 4$")).isEmpty());
    // An equal count, not merely enough ink: the area the question may have covered must be
    // painted back in full.
    EXPECT_EQ(darkPixels(after, InkArea), darkPixels(inked, InkArea));
}

TEST(WindowManagerClose, WithNothingToSaveTheProgramEnds) {
    TProgram program;
    ASSERT_TRUE(program.x.running());
    ASSERT_TRUE(program.Start()) << "the program did not come up";
    program.AltF4();
    EXPECT_TRUE(program.process.waitForFinished(15000)) << "the program still runs after its window was closed";
    keep(screenshot(program.x), "ended");
    EXPECT_EQ(program.process.exitCode(), 0);
}
