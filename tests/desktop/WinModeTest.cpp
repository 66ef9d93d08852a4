// Window mode: the overlay over the live desktop.
//
// In this process (offscreen): the main menu's window-mode item and the strips' way back, and
// the overlay's decisions fed through its hook messages.
// On a private X server (Xvfb + openbox, with and without xcompmgr): this test program runs
// itself a second time as the real program on that display (WinModeProgram.Run: the real main
// window, switched to window mode the way the mode palette does it); a plain X window below
// logs the pointer events it gets; xdotool is the user's mouse.
#include "desktop/WinMode.h"
#include "platform/WindowShape.h"
#include "toolbars/ToolState.h"

#include "CanvasTestSupport.h"
#include "RealProgram.h"
#include "TestSupport.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWindow>

#include <csignal>
#include <sys/wait.h>

using canvastest::near;

namespace {

const bool g_quiet = canvastest::QuietOffscreenPlatformNotes();

TMouseHookEvent At(int x, int y, quint32 extra = 0) { return {x, y, extra, 0}; }

bool InkNear(const QImage& ink, QPoint p, int radius = 3) {
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint q = p + QPoint(dx, dy);
            if (ink.rect().contains(q) && qAlpha(ink.pixel(q)) > 128) return true;
        }
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The main window's wiring (offscreen)

TEST(WinModeCanvas, MenuItemEntersAndRestoreButtonLeaves) {
    TfrmCanvas canvas{{}};
    canvastest::showAndSettle(canvas);
    ASSERT_EQ(canvas.Tools->ScreenMode, ScreenModeNote);

    canvas.mnuSwapMode->trigger();
    ASSERT_TRUE(canvas.frmWinMode);
    EXPECT_EQ(canvas.Tools->ScreenMode, ScreenModeWindow);
    EXPECT_TRUE(canvas.frmWinMode->isVisible());
    EXPECT_FALSE(canvas.isVisible());
    EXPECT_EQ(canvas.frmWinMode->geometry(), QGuiApplication::primaryScreen()->geometry());

    // "Writing mode" on the left strip brings the notes back.
    auto* restore = canvas.frmWinMode->findChild<QWidget*>(QStringLiteral("btnRestoreL"));
    ASSERT_TRUE(restore);
    QTest::mouseClick(restore, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(canvas.Tools->ScreenMode, ScreenModeNote);
    EXPECT_TRUE(canvas.isVisible());
    EXPECT_FALSE(canvas.frmWinMode);
    EXPECT_EQ(canvas.Tools->CurrentTool, ToolFreePen);
}

TEST(WinModeCanvas, ModePaletteKindReachesOverlayAndColourComesBack) {
    TfrmCanvas canvas{{}};
    canvastest::showAndSettle(canvas);
    canvas.Tools->ChooseModeKind(2);
    ASSERT_TRUE(canvas.frmWinMode);
    EXPECT_EQ(canvas.frmWinMode->Tag, 2);
    // Kind 2 offers the drawing buttons; the colour chosen on the overlay is the notes' pen colour.
    auto* colour = canvas.frmWinMode->findChild<QWidget*>(QStringLiteral("btnColorR"));
    ASSERT_TRUE(colour);
    EXPECT_TRUE(colour->isVisibleTo(canvas.frmWinMode));
    canvas.frmWinMode->ChooseColor(9);
    EXPECT_EQ(canvas.Tools->PenColor, PenPalette[9]);
    canvas.Tools->ChooseModeKind(2); // the same button again: back to the notes
    EXPECT_EQ(canvas.Tools->ScreenMode, ScreenModeNote);
    EXPECT_TRUE(canvas.isVisible());
}

TEST(WinModeCanvas, KindOneHidesDrawingButtons) {
    TfrmWinMode w(1, 0, 1);
    w.ShowOverlay();
    for (const char* name : {"btnColorL", "btnPenWidthR", "btnEraserL", "btnEraseAllR"})
        EXPECT_FALSE(w.findChild<QWidget*>(QLatin1String(name))->isVisibleTo(&w)) << name;
    for (const char* name : {"btnCaptureL", "btnSelCaptureR", "btnRestoreL"})
        EXPECT_TRUE(w.findChild<QWidget*>(QLatin1String(name))->isVisibleTo(&w)) << name;
    EXPECT_EQ(w.findChild<QWidget*>(QStringLiteral("btnRestoreL"))->y(), 622);
}

// ---------------------------------------------------------------------------------------------
// Decisions on the hook messages (offscreen: nothing is injected, the ink is looked at)

struct DecisionCase {
    const char* name;
    quint32 extra;
    QVector<QPoint> moves; // after a press at (500, 500)
    int mode;              // Mode() after the moves
    bool ink;              // ink beyond the press point
};

class WinModeDecision : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(WinModeDecision, PressMovesGiveInkOrPassOn) {
    const DecisionCase& c = GetParam();
    TfrmWinMode w(2, 0x0000FF, 3);
    w.ShowOverlay();
    w.HookPress(At(500, 500, c.extra));
    for (const QPoint& p : c.moves) w.HookMove(At(p.x(), p.y(), c.extra));
    EXPECT_EQ(w.Mode(), c.mode);
    const QPoint last = c.moves.isEmpty() ? QPoint(500, 500) : c.moves.back();
    w.HookRelease(At(last.x(), last.y(), c.extra));
    EXPECT_EQ(InkNear(w.Ink(), QPoint(540, 500)), c.ink);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WinModeDecision,
    ::testing::Values(
        // The mouse: a move before the hold timer makes the whole stroke ink.
        DecisionCase{"MouseMovesAtOnce", 0, {{510, 500}, {520, 500}, {530, 500}, {540, 500}, {550, 500}}, 0, true},
        // Another input program: beyond 2 pixels is ink...
        DecisionCase{"InjectedBeyondTwo", OtherInjectorMark, {{503, 500}, {520, 500}, {540, 500}, {560, 500}}, 1, true},
        // ... and five moves within 2 pixels pass the press on.
        DecisionCase{"InjectedStaysStill", OtherInjectorMark,
                     {{501, 500}, {502, 501}, {501, 502}, {500, 501}, {501, 500}}, 2, false},
        // Any other mark: one pixel down is already ink.
        DecisionCase{"OtherMarkOnePixelDown", 0x1234, {{500, 501}, {520, 501}, {540, 501}, {560, 501}}, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WinModeOverlay, HeldPressDrawsNothing) {
    TfrmWinMode w(2, 0, 3);
    w.ShowOverlay();
    w.HookPress(At(300, 300));
    QTest::qWait(250); // the hold timer passes the press on
    w.HookMove(At(340, 300));
    w.HookMove(At(380, 300));
    w.HookRelease(At(380, 300));
    EXPECT_FALSE(InkNear(w.Ink(), QPoint(360, 300)));
}

TEST(WinModeOverlay, LimeEntryInksOneAboveTheKeyAndEraseAllClears) {
    TfrmWinMode w(2, 0, 4);
    w.ShowOverlay();
    w.ChooseColor(10);
    EXPECT_EQ(w.PenColor, TColor(0x00FF01));
    w.HookPress(At(100, 100));
    for (int x = 105; x <= 200; x += 5) w.HookMove(At(x, 100));
    w.HookRelease(At(200, 100));
    ASSERT_TRUE(InkNear(w.Ink(), QPoint(150, 100)));
    const QRgb px = w.Ink().pixel(150, 100);
    EXPECT_EQ(qRed(px), 1);
    EXPECT_EQ(qGreen(px), 255);

    w.SetEraser(true);
    w.EraseAll();
    EXPECT_FALSE(w.EraserOn());
    EXPECT_FALSE(InkNear(w.Ink(), QPoint(150, 100)));
}

TEST(WinModeOverlay, EraserTakesInkUnderItsPath) {
    TfrmWinMode w(2, 0, 4);
    w.ShowOverlay();
    w.HookPress(At(100, 300));
    for (int x = 110; x <= 400; x += 10) w.HookMove(At(x, 300));
    w.HookRelease(At(400, 300));
    ASSERT_TRUE(InkNear(w.Ink(), QPoint(200, 300)));
    w.ToggleEraser();
    w.HookPress(At(190, 300));
    w.HookMove(At(210, 300));
    w.HookRelease(At(210, 300));
    EXPECT_FALSE(InkNear(w.Ink(), QPoint(200, 300), 1));
    EXPECT_TRUE(InkNear(w.Ink(), QPoint(350, 300)));
}

TEST(WinModeOverlay, StripsParkOnPressAndOpenOnTheirPicture) {
    TfrmWinMode w(2, 0, 1);
    w.ShowOverlay();
    EXPECT_EQ(w.pnlToolL->x(), -69);
    EXPECT_EQ(w.pnlToolR->x(), w.width() - 15);
    QTest::mouseClick(w.pnlToolR, Qt::LeftButton, {}, QPoint(8, 500));
    EXPECT_EQ(w.pnlToolR->x(), w.width() - 84);
    w.ShowColorPanel(true);
    EXPECT_TRUE(w.pnlColor->isVisible());
    EXPECT_TRUE(w.ControlRegion().contains(w.pnlColor->geometry().center()));
    w.HookPress(At(600, 600));
    EXPECT_EQ(w.pnlToolR->x(), w.width() - 15);
    EXPECT_FALSE(w.pnlColor->isVisible());
    w.HookRelease(At(600, 600));
}

// ---------------------------------------------------------------------------------------------
// The real desktop

// The second run of this program: the real main window on the test's X server, switched to
// window mode as the mode palette does. It reports "entered" and runs until told to stop.
TEST(WinModeProgram, Run) {
    const QByteArray kind = qgetenv("CHALKON_WINMODE_KIND");
    const QString status = qEnvironmentVariable("CHALKON_WINMODE_STATUS");
    if (kind.isEmpty() || status.isEmpty()) GTEST_SKIP() << "run by the window mode desktop tests";
    TfrmCanvas canvas{{}};
    canvastest::showAndSettle(canvas);
    canvas.Tools->ChooseModeKind(kind.toInt());
    ASSERT_TRUE(canvas.frmWinMode);
    QTRY_VERIFY_WITH_TIMEOUT(canvas.frmWinMode->windowHandle() && canvas.frmWinMode->windowHandle()->isExposed(), 10000);
    QTest::qWait(300);
    {
        QFile f(status);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(canvas.frmWinMode->Composited() ? "entered composited\n" : "entered shaped\n");
    }
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(status + QStringLiteral(".quit")) && t.elapsed() < 120000) QTest::qWait(20);
}

namespace {

struct Desktop {
    testsupport::XvfbServer x;
    QTemporaryDir dir;
    QProcess program;
    pid_t target = -1;
    QString log;

    explicit Desktop(bool compositor) : x({1280, 800, compositor, true}) {}

    ~Desktop() {
        if (program.state() != QProcess::NotRunning) {
            QFile(dir.filePath(QStringLiteral("status.quit"))).open(QIODevice::WriteOnly);
            if (!program.waitForFinished(10000)) {
                program.kill();
                program.waitForFinished(5000);
            }
        }
        if (target > 0) {
            ::kill(target, SIGTERM);
            int st = 0;
            waitpid(target, &st, 0);
        }
    }

    // The program below: a window of `colour` at `rect` logging what it receives. A managed one
    // is framed by the window manager, which focuses and raises it on a click as it does any
    // program's; `origin` is where its top-left landed.
    QPoint origin;
    bool StartTarget(const QRect& rect, const QString& colour, bool managed = false) {
        log = dir.filePath(QStringLiteral("target.log"));
        QProcess p;
        p.setProcessEnvironment(testsupport::displayEnv(x));
        qint64 pid = 0;
        p.setProgram(QStringLiteral(CHALKON_CLICKTARGET));
        QStringList args{QString::number(rect.x()), QString::number(rect.y()), QString::number(rect.width()),
                         QString::number(rect.height()), colour, log};
        if (managed) args << QStringLiteral("managed");
        p.setArguments(args);
        p.setProcessEnvironment(testsupport::displayEnv(x));
        if (!p.startDetached(&pid)) return false;
        target = pid_t(pid);
        if (!testsupport::waitFor([&] { return Lines().contains(QStringLiteral("ready")); }, 10000)) return false;
        origin = rect.topLeft();
        for (const QString& l : Lines())
            if (l.startsWith(QLatin1String("at ")))
                origin = QPoint(l.section(QLatin1Char(' '), 1, 1).toInt(), l.section(QLatin1Char(' '), 2, 2).toInt());
        return true;
    }

    // The real program in window mode of `kind`; true once the overlay is up.
    bool EnterWindowMode(int kind) {
        QProcessEnvironment env = testsupport::privateProgramEnv(x, dir.filePath(QStringLiteral("program")));
        env.insert(QStringLiteral("CHALKON_WINMODE_KIND"), QString::number(kind));
        env.insert(QStringLiteral("CHALKON_WINMODE_STATUS"), dir.filePath(QStringLiteral("status")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=WinModeProgram.Run")});
        return testsupport::waitFor([&] { return QFile::exists(dir.filePath(QStringLiteral("status"))); }, 60000);
    }

    QString Status() {
        QFile f(dir.filePath(QStringLiteral("status")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    }

    QStringList Lines() const {
        QFile f(log);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QStringList Buttons() const { // press/release lines only, without their times
        QStringList out;
        for (const QString& l : Lines()) {
            if (!l.startsWith(QLatin1String("press")) && !l.startsWith(QLatin1String("release"))) continue;
            out << l.section(QLatin1Char(' '), 0, 3);
        }
        return out;
    }

    int Xdotool(const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(testsupport::displayEnv(x));
        p.start(QStringLiteral("xdotool"), args);
        if (!p.waitForFinished(30000)) return -1;
        return p.exitCode();
    }
};

const QColor TargetColour(0x20, 0x60, 0xC0);

} // namespace

class WinModeDesktop : public ::testing::TestWithParam<bool> {};

TEST_P(WinModeDesktop, KindOnePassesClickOnSeeThroughPixel) {
    Desktop d(GetParam());
    ASSERT_TRUE(d.StartTarget(QRect(300, 200, 500, 400), QStringLiteral("2060c0")));
    ASSERT_TRUE(d.EnterWindowMode(1)) << "the overlay did not come up";
    EXPECT_EQ(d.Status(), GetParam() ? "entered composited" : "entered shaped");

    const QImage shot = testsupport::screenshot(d.x);
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(near(shot.pixelColor(500, 400), TargetColour)) << "the overlay hides the program below";
    EXPECT_TRUE(near(shot.pixelColor(1275, 460), QColor(255, 255, 0), 40)) << "no strip at the right edge";

    ASSERT_EQ(d.Xdotool({"mousemove", "500", "400", "click", "1"}), 0);
    ASSERT_TRUE(testsupport::waitFor([&] { return d.Buttons().size() >= 2; }, 5000)) << d.Lines().join('\n').toStdString();
    EXPECT_EQ(d.Buttons(), QStringList({"press 1 200 200", "release 1 200 200"}));
}

TEST_P(WinModeDesktop, KindTwoQuickDragIsInkOnTheScreen) {
    Desktop d(GetParam());
    ASSERT_TRUE(d.StartTarget(QRect(300, 200, 500, 400), QStringLiteral("2060c0")));
    ASSERT_TRUE(d.EnterWindowMode(2)) << "the overlay did not come up";

    QStringList drag{"mousemove", "350", "400", "mousedown", "1"};
    for (int x = 360; x <= 700; x += 10) drag << "mousemove" << QString::number(x) << "400";
    drag << "mouseup" << "1";
    ASSERT_EQ(d.Xdotool(drag), 0);

    QImage shot;
    auto inkAlongPath = [&] {
        shot = testsupport::screenshot(d.x);
        if (shot.isNull()) return false;
        for (int x = 380; x <= 660; x += 20) {
            bool dark = false;
            for (int y = 396; y <= 404 && !dark; ++y) dark = shot.pixelColor(x, y).lightness() < 40;
            if (!dark) return false;
        }
        return true;
    };
    EXPECT_TRUE(testsupport::waitFor(inkAlongPath, 5000)) << "no black ink along the drag";
    // Away from the ink, the program below still shows, and it got no click.
    EXPECT_TRUE(near(shot.pixelColor(500, 300), TargetColour));
    EXPECT_TRUE(d.Buttons().isEmpty()) << d.Buttons().join(", ").toStdString();
}

// A thin line (the notes' pen width of 1) is whole and in the pen's colour on both desktops:
// without a compositor the window's shape takes every pixel the ink touches, none blended
// with the key colour.
TEST_P(WinModeDesktop, KindTwoThinLineIsWholeAndInThePenColour) {
    Desktop d(GetParam());
    ASSERT_TRUE(d.StartTarget(QRect(300, 200, 500, 400), QStringLiteral("2060c0")));
    ASSERT_TRUE(d.EnterWindowMode(2)) << "the overlay did not come up";
    QStringList drag{"mousemove", "350", "380", "mousedown", "1"};
    for (int x = 360; x <= 700; x += 10) drag << "mousemove" << QString::number(x) << QString::number(380 + (x - 350) / 5);
    drag << "mouseup" << "1";
    ASSERT_EQ(d.Xdotool(drag), 0);

    QImage shot;
    QStringList gaps, tinted;
    auto check = [&] {
        shot = testsupport::screenshot(d.x);
        if (shot.isNull()) return false;
        gaps.clear();
        tinted.clear();
        for (int x = 370; x <= 680; ++x) {
            const int y0 = 380 + (x - 350) / 5;
            bool ink = false;
            for (int y = y0 - 4; y <= y0 + 4; ++y) {
                const QColor c = shot.pixelColor(x, y);
                ink = ink || c.lightness() < 60;
                if (c.green() > c.red() + 60 && c.green() > c.blue() + 60) tinted << QStringLiteral("%1,%2").arg(x).arg(y);
            }
            if (!ink) gaps << QString::number(x);
        }
        return gaps.isEmpty() && tinted.isEmpty();
    };
    EXPECT_TRUE(testsupport::waitFor(check, 5000))
        << "columns without ink: " << gaps.join(' ').toStdString() << "; green pixels: " << tinted.join(' ').toStdString();
}

TEST_P(WinModeDesktop, KindTwoHeldPressAndItsDragGoToTheProgramBelow) {
    Desktop d(GetParam());
    ASSERT_TRUE(d.StartTarget(QRect(300, 200, 500, 400), QStringLiteral("2060c0")));
    ASSERT_TRUE(d.EnterWindowMode(2)) << "the overlay did not come up";

    QStringList held{"mousemove", "400", "300", "mousedown", "1", "sleep", "0.4"};
    for (int k = 1; k <= 10; ++k) held << "mousemove" << QString::number(400 + k * 20) << QString::number(300 + k * 10);
    held << "mouseup" << "1";
    ASSERT_EQ(d.Xdotool(held), 0);
    ASSERT_TRUE(testsupport::waitFor([&] { return d.Buttons().size() >= 2; }, 5000)) << d.Lines().join('\n').toStdString();
    EXPECT_EQ(d.Buttons(), QStringList({"press 1 100 100", "release 1 300 200"}));
    int motions = 0;
    for (const QString& l : d.Lines()) motions += l.startsWith(QLatin1String("motion"));
    EXPECT_GE(motions, 5) << "the drag did not reach the program below";
    // No ink along the drag.
    const QImage shot = testsupport::screenshot(d.x);
    EXPECT_TRUE(near(shot.pixelColor(500, 350), TargetColour));

    // Afterwards the overlay catches the pointer again: a quick drag is ink, not a click. (A
    // moment's pause first, as a hand takes: the overlay learns of the release from the server.)
    QStringList drag{"sleep", "0.5", "mousemove", "350", "500", "mousedown", "1"};
    for (int x = 360; x <= 600; x += 10) drag << "mousemove" << QString::number(x) << "500";
    drag << "mouseup" << "1";
    ASSERT_EQ(d.Xdotool(drag), 0);
    QThread::msleep(500);
    EXPECT_EQ(d.Buttons().size(), 2);
}

TEST_P(WinModeDesktop, KindTwoTwoQuickClicksAreADoubleClickBelow) {
    Desktop d(GetParam());
    ASSERT_TRUE(d.StartTarget(QRect(300, 200, 500, 400), QStringLiteral("2060c0")));
    ASSERT_TRUE(d.EnterWindowMode(2)) << "the overlay did not come up";

    ASSERT_EQ(d.Xdotool({"mousemove", "450", "350", "click", "--repeat", "2", "--delay", "60", "1"}), 0);
    ASSERT_TRUE(testsupport::waitFor([&] { return d.Buttons().size() >= 4; }, 5000)) << d.Lines().join('\n').toStdString();
    QThread::msleep(300);
    EXPECT_EQ(d.Buttons(), QStringList({"press 1 150 150", "release 1 150 150", "press 1 150 150", "release 1 150 150"}));
    // Within the double-click time of the program below.
    QList<qint64> times;
    for (const QString& l : d.Lines())
        if (l.startsWith(QLatin1String("press"))) times << l.section(QLatin1Char(' '), 4, 4).toLongLong();
    ASSERT_EQ(times.size(), 2);
    EXPECT_LT(times[1] - times[0], 400);
}

// A press released without moving is a click in the program below, however short: the taps
// of a touch screen, a touchpad or a board's pen last a few tens of milliseconds, a mouse
// click as little as nothing. Each lands where it was made, and none leaves ink.
TEST_P(WinModeDesktop, KindTwoPressWithoutMovementIsAClickBelowWhateverItsLength) {
    Desktop d(GetParam());
    // An ordinary program's window: the window manager focuses it on the first click.
    ASSERT_TRUE(d.StartTarget(QRect(300, 200, 500, 400), QStringLiteral("2060c0"), true));
    ASSERT_TRUE(d.EnterWindowMode(2)) << "the overlay did not come up";

    const int lengthsMs[] = {0, 10, 30, 45, 60, 80, 150};
    QStringList expected;
    QList<QPoint> taps;
    for (const int ms : lengthsMs) {
        const QPoint at = d.origin + QPoint(30 + 60 * int(taps.size()), 100);
        taps << at;
        QStringList press{"mousemove", QString::number(at.x()), QString::number(at.y()), "mousedown", "1"};
        if (ms > 0) press << "sleep" << QString::number(ms / 1000.0, 'f', 3);
        press << "mouseup" << "1" << "sleep" << "0.6"; // apart: no double click
        ASSERT_EQ(d.Xdotool(press), 0);
        const QPoint local = at - d.origin;
        expected << QStringLiteral("press 1 %1 %2").arg(local.x()).arg(local.y())
                 << QStringLiteral("release 1 %1 %2").arg(local.x()).arg(local.y());
        const qsizetype want = expected.size();
        EXPECT_TRUE(testsupport::waitFor([&] { return d.Buttons().size() >= want; }, 3000))
            << "a press of " << ms << " ms did not reach the program below";
    }
    QThread::msleep(300);
    EXPECT_EQ(d.Buttons().join(", ").toStdString(), expected.join(", ").toStdString());
    // No dot of ink where the taps were.
    const QImage shot = testsupport::screenshot(d.x);
    shot.save(QCoreApplication::applicationDirPath() + (GetParam() ? QStringLiteral("/winmode-taps-composited.png")
                                                                   : QStringLiteral("/winmode-taps-shaped.png")));
    for (const QPoint& at : taps) EXPECT_TRUE(near(shot.pixelColor(at), TargetColour)) << "ink at a tap";

    // And a drag right afterwards is still ink, not a drag in the program.
    const int before = int(d.Buttons().size());
    QStringList drag{"sleep", "0.5", "mousemove", QString::number(d.origin.x() + 40), QString::number(d.origin.y() + 250),
                     "mousedown", "1"};
    for (int x = 50; x <= 400; x += 10) drag << "mousemove" << QString::number(d.origin.x() + x) << QString::number(d.origin.y() + 250);
    drag << "mouseup" << "1";
    ASSERT_EQ(d.Xdotool(drag), 0);
    QImage inked;
    EXPECT_TRUE(testsupport::waitFor(
        [&] {
            inked = testsupport::screenshot(d.x);
            return !inked.isNull() && inked.pixelColor(d.origin + QPoint(200, 250)).lightness() < 60;
        },
        5000))
        << "no ink along the drag";
    EXPECT_EQ(d.Buttons().size(), before);
}

// Two quick taps of a pen (each held a little, as a hand does) are two clicks close enough to
// make a double click in the program below: two presses and two releases, nothing more. The
// program is an ordinary window: the window manager focuses it on the first tap.
TEST_P(WinModeDesktop, KindTwoTwoTapsOfAPenAreADoubleClickBelow) {
    Desktop d(GetParam());
    ASSERT_TRUE(d.StartTarget(QRect(300, 200, 500, 400), QStringLiteral("2060c0"), true));
    ASSERT_TRUE(d.EnterWindowMode(2)) << "the overlay did not come up";
    const QPoint at = d.origin + QPoint(150, 150);
    ASSERT_EQ(d.Xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "mousedown", "1", "sleep",
                         "0.04", "mouseup", "1", "sleep", "0.08", "mousedown", "1", "sleep", "0.04", "mouseup", "1"}),
              0);
    ASSERT_TRUE(testsupport::waitFor([&] { return d.Buttons().size() >= 4; }, 5000)) << d.Lines().join('\n').toStdString();
    QThread::msleep(400);
    EXPECT_EQ(d.Buttons().join(", ").toStdString(), "press 1 150 150, release 1 150 150, press 1 150 150, release 1 150 150");
    QList<qint64> times;
    for (const QString& l : d.Lines())
        if (l.startsWith(QLatin1String("press"))) times << l.section(QLatin1Char(' '), 4, 4).toLongLong();
    ASSERT_EQ(times.size(), 2);
    EXPECT_LT(times[1] - times[0], 400) << "too far apart for a double click";
}

INSTANTIATE_TEST_SUITE_P(Desktops, WinModeDesktop, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Composited" : "Shaped"; });

// ---------------------------------------------------------------------------------------------
// A desktop that cannot show the overlay: no compositor and no Shape extension

// The second run of this program on such a desktop: the real main window under its own
// message-box runner. It reports where its mode button is, and after the click what it was
// told and what it shows.
TEST(WinModeProgram, RunOnABareServer) {
    const QString status = qEnvironmentVariable("CHALKON_WINMODE_BARE_STATUS");
    if (status.isEmpty()) GTEST_SKIP() << "run by the window mode desktop tests";
    const auto report = [&](const QString& name, const QStringList& lines) {
        QFile f(status + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    };
    canvastest::MsgAnswers boxes;
    boxes.answers = {mrOk};
    TfrmCanvas canvas{{}};
    canvastest::showAndSettle(canvas);
    QTRY_VERIFY_WITH_TIMEOUT(canvas.windowHandle() && canvas.windowHandle()->isExposed(), 10000);
    // The bar docked at the bottom, as the teacher placed it from the menu.
    canvas.mnuBottom->trigger();
    QWidget* button = canvas.DockedBar->btnSwapMode;
    QTRY_VERIFY_WITH_TIMEOUT(button->isVisible() && canvas.windowHandle()->isExposed(), 10000);
    const QPoint centre = button->mapToGlobal(button->rect().center());
    QTest::qWait(300);
    report(QString(), {QStringLiteral("button %1 %2").arg(centre.x()).arg(centre.y()),
                       QStringLiteral("shape %1").arg(int(ShapeExtensionPresent(QtX11Display())))});

    QElapsedTimer t;
    t.start();
    while (!QFile::exists(status + QStringLiteral(".clicked")) && t.elapsed() < 60000) QTest::qWait(20);
    QTest::qWait(500);
    QStringList after{QStringLiteral("overlay %1").arg(canvas.frmWinMode ? 1 : 0),
                      QStringLiteral("notes %1").arg(canvas.isVisible() ? 1 : 0),
                      QStringLiteral("mode %1").arg(canvas.Tools->ScreenMode == ScreenModeNote ? "notes" : "window")};
    for (const QString& text : boxes.texts) after << QStringLiteral("message ") + text;
    report(QStringLiteral(".after"), after);
    while (!QFile::exists(status + QStringLiteral(".quit")) && t.elapsed() < 120000) QTest::qWait(20);
}

// The teacher clicks the mode button on a desktop with neither a compositor nor the Shape
// extension. The program says why window mode cannot start and stays on the notes, instead of
// laying an overlay over the screen that would show grey and hide the desktop.
TEST(WinModeBareDesktop, ModeButtonGivesTheMessageAndKeepsTheNotes) {
    testsupport::XvfbServer x({1280, 800, false, true, {QStringLiteral("SHAPE")}});
    ASSERT_TRUE(x.running()) << "no X server, or no display in front of it";
    QTemporaryDir dir;
    const QString status = dir.filePath(QStringLiteral("status"));
    QProcessEnvironment env = testsupport::privateProgramEnv(x, dir.filePath(QStringLiteral("program")));
    env.insert(QStringLiteral("CHALKON_WINMODE_BARE_STATUS"), status);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=WinModeProgram.RunOnABareServer")});
    const auto lines = [&](const QString& name) {
        QFile f(status + name);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                           : QStringList();
    };
    const auto finish = [&] {
        QFile(status + QStringLiteral(".quit")).open(QIODevice::WriteOnly);
        if (!program.waitForFinished(10000)) {
            program.kill();
            program.waitForFinished(5000);
        }
    };
    if (!testsupport::waitFor([&] { return lines(QString()).size() == 2; }, 60000)) {
        finish();
        FAIL() << "the program did not come up";
    }
    const QStringList shown = lines(QString());
    EXPECT_EQ(shown.value(1), "shape 0") << "the program still sees the Shape extension";
    const QImage before = testsupport::screenshot(x);

    const QStringList at = shown.value(0).split(QLatin1Char(' '));
    QProcess xdotool;
    xdotool.setProcessEnvironment(testsupport::displayEnv(x));
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), at.value(1), at.value(2),
                                              QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(xdotool.waitForFinished(30000) && xdotool.exitCode() == 0);
    QFile(status + QStringLiteral(".clicked")).open(QIODevice::WriteOnly);
    const bool answered = testsupport::waitFor([&] { return !lines(QStringLiteral(".after")).isEmpty(); }, 30000);
    const QImage after = testsupport::screenshot(x);
    const QStringList result = lines(QStringLiteral(".after"));
    finish();
    ASSERT_TRUE(answered) << "the program did not report";

    EXPECT_EQ(result.filter(QStringLiteral("message ")).join(QLatin1Char('\n')).toStdString(),
              "message Window mode needs a compositing manager or the X Shape extension, "
              "and this desktop has neither.");
    EXPECT_TRUE(result.contains(QStringLiteral("overlay 0"))) << result.join('\n').toStdString();
    EXPECT_TRUE(result.contains(QStringLiteral("notes 1"))) << result.join('\n').toStdString();
    EXPECT_TRUE(result.contains(QStringLiteral("mode notes"))) << result.join('\n').toStdString();
    // The screen still shows the notes as before the click, not a grey cover.
    ASSERT_FALSE(before.isNull());
    ASSERT_FALSE(after.isNull());
    int changed = 0, samples = 0;
    for (int y = 100; y < 800; y += 50)
        for (int x0 = 40; x0 < 1280; x0 += 60, ++samples)
            changed += !near(before.pixelColor(x0, y), after.pixelColor(x0, y), 12);
    EXPECT_LT(changed, samples / 10) << changed << " of " << samples << " sampled pixels changed";
}
