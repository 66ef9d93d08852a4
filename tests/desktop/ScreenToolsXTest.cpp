// The screen tools on a real X server with a compositor and a window manager, over a real
// program below (the click target, another process that logs the pointer events it gets):
// what the spotlight and the blind look like on the screen and where clicks land, the screen
// capture into a new note, the region capture of a known rectangle, and the keyboard program.
//
// Each check runs as a child of this test program on its own Xvfb (the test process itself
// runs on the offscreen platform); the parent starts and stops the servers.
#include "base/WorkArea.h"
#include "CanvasTestSupport.h"
#include "desktop/CaptureSelection.h"
#include "desktop/SpotBlind.h"
#include "desktop/WinMode.h"
#include "shell/Canvas.h"
#include "toolbars/FloatPalettes.h"
#include "widgets/MsgBox.h"

#include "RealProgram.h"
#include "TestSupport.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <X11/Xlib.h>

#include <csignal>
#include <cstdlib>
#include <sys/types.h>

using namespace canvastest;

namespace {

constexpr int ScreenW = 1280, ScreenH = 800;

// Lets the event loop run until `condition` holds or `ms` have passed.
bool waitUntil(const std::function<bool()>& condition, int ms) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms) return false;
        QTest::qWait(50);
    }
    return true;
}

bool isChild() { return !qEnvironmentVariableIsEmpty("CHALKON_SCREENTOOLS_CHILD"); }

// Parent side: runs `test` of this program on a fresh X server with xcompmgr (unless
// `compositor` is false) and openbox.
void runOnX(const char* test, bool compositor = true) {
    testsupport::XvfbServer::Options o;
    o.width = ScreenW;
    o.height = ScreenH;
    o.compositor = compositor;
    o.windowManager = true;
    testsupport::XvfbServer x(o);
    ASSERT_TRUE(x.running());
    QProcess child;
    QProcessEnvironment env = testsupport::displayEnv(x);
    env.insert(QStringLiteral("CHALKON_SCREENTOOLS_CHILD"), compositor ? QStringLiteral("1") : QStringLiteral("bare"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ScreenToolsOnX.") + QLatin1String(test)});
    ASSERT_TRUE(child.waitForStarted(5000));
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished(5000);
        FAIL() << test << " did not finish";
    }
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << test << " failed on the X server (its output is above)";
}

// ---- child side ----

// The program below: an X window of one colour in another process, logging pointer events.
class TClickTarget {
public:
    TClickTarget(QRect r, QRgb colour) : m_rect(r), m_colour(colour) {
        m_log = testsupport::freshTempDir(QStringLiteral("clicks")) + QStringLiteral("/clicks.log");
        m_process.start(QStringLiteral(CHALKON_CLICKTARGET),
                        {QString::number(r.x()), QString::number(r.y()), QString::number(r.width()),
                         QString::number(r.height()), QString::number(colour & 0xffffff, 16).rightJustified(6, '0'),
                         m_log});
        m_process.waitForStarted(5000);
        EXPECT_TRUE(waitUntil([this] { return Log().contains(QStringLiteral("ready")); }, 10000));
        QTest::qWait(300); // the compositor shows it
    }
    ~TClickTarget() {
        if (m_process.state() == QProcess::Running) {
            ::kill(pid_t(m_process.processId()), SIGTERM);
            m_process.waitForFinished(5000);
        }
    }
    QString Log() const {
        QFile f(m_log);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Presses logged, as "button x y" in the target's own coordinates.
    QStringList Presses() const {
        QStringList out;
        for (const QString& line : Log().split('\n'))
            if (line.startsWith(QLatin1String("press "))) out << line.section(' ', 1, 3);
        return out;
    }
    // Puts the program right below `w` in the stacking order: a window the aid covers, as
    // any program under the page would be. (It is override-redirect, so the window manager
    // keeps every managed window below it until it is restacked.)
    void PutBelow(QWidget* w) {
        QProcess search;
        search.start(QStringLiteral("xdotool"), {"search", "--name", "^chalkon-clicktarget$"});
        search.waitForFinished(5000);
        const Window target = QString::fromUtf8(search.readAllStandardOutput()).section('\n', 0, 0).trimmed().toULong();
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        ASSERT_TRUE(target && x11);
        Display* dpy = x11->display();
        // The window manager's frame around `w`: the child of the root that holds it.
        Window frame = Window(w->winId()), root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        while (XQueryTree(dpy, frame, &root, &parent, &children, &count)) {
            if (children) XFree(children);
            if (parent == root || !parent) break;
            frame = parent;
        }
        XWindowChanges changes{};
        changes.sibling = frame;
        changes.stack_mode = Below;
        XConfigureWindow(dpy, target, CWSibling | CWStackMode, &changes);
        XSync(dpy, False);
        QTest::qWait(300);
    }
    QRect Rect() const { return m_rect; }
    QRgb Colour() const { return m_colour; }

private:
    QRect m_rect;
    QRgb m_colour;
    QString m_log;
    QProcess m_process;
};

// Runs xdotool and waits for it (the X server delivers its input to whoever is below).
void xdo(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(10000);
}

QImage rootShot() {
    QProcess grab;
    grab.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
    grab.waitForFinished(20000);
    return QImage::fromData(grab.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
}

// Kept beside the test program for a look.
void keep(const QImage& shot, const char* name) {
    shot.save(QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name));
}

QString rgbText(QRgb c) { return QStringLiteral("(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)); }

bool nearRgb(QRgb a, QRgb b, int tolerance = 4) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Grey 128 at `opacity` over `below`.
QRgb greyOver(QRgb below, int opacity) {
    auto mix = [opacity](int c) { return (128 * opacity + c * (255 - opacity) + 127) / 255; };
    return qRgb(mix(qRed(below)), mix(qGreen(below)), mix(qBlue(below)));
}

struct TShownCanvas {
    TfrmCanvas canvas{QStringList()};
    TShownCanvas() {
        showAndSettle(canvas);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&canvas));
        QTest::qWait(300);
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Spotlight

TEST(ScreenToolsOnX, SpotlightChild) {
    if (!isChild()) GTEST_SKIP() << "runs on its own X server: ScreenToolsX.Spotlight*";
    TShownCanvas shown;
    TfrmCanvas& canvas = shown.canvas;
    TClickTarget below(QRect(100, 100, 1080, 600), qRgb(0x20, 0x60, 0xc0));
    TfrmSpot* spot = canvas.frmSpot;
    canvas.mnuSpotlight->trigger();
    spot->mnu20p->trigger();
    QTest::qWait(700);
    below.PutBelow(spot);
    QTest::qWait(300);
    // With a compositor the grey is blended at the chosen opacity; without one the hole is cut
    // out of the window's shape and the grey is opaque.
    const bool composited = qgetenv("CHALKON_SCREENTOOLS_CHILD") != "bare";
    ASSERT_EQ(spot->Translucent(), composited);
    const int opacity = composited ? 200 : 255;
    const QPoint hole = spot->mapToGlobal(spot->SpotRect.center());
    const QPoint grey = spot->mapToGlobal(spot->SpotRect.topLeft()) - QPoint(60, 0);
    ASSERT_TRUE(below.Rect().contains(hole) && below.Rect().contains(grey));
    // The compositor shows a restacked window when it gets to it.
    QImage shot;
    waitUntil([&] {
        shot = rootShot();
        return !shot.isNull() && nearRgb(shot.pixel(grey), greyOver(below.Colour(), opacity));
    }, 8000);
    keep(shot, composited ? "spotlight_shot.png" : "spotlight_bare_shot.png");
    ASSERT_FALSE(shot.isNull());
    // Inside the hole the program below as it is; outside grey at 200/255 over it.
    for (QPoint p : {hole, hole + QPoint(100, 0), hole - QPoint(0, 100)})
        EXPECT_TRUE(nearRgb(shot.pixel(p), below.Colour())) << p.x() << "," << p.y() << " " << rgbText(shot.pixel(p)).toStdString();
    const QRgb expected = greyOver(below.Colour(), opacity);
    for (QPoint p : {grey, spot->mapToGlobal(spot->SpotRect.topLeft()) + QPoint(5, 5), QPoint(150, 650)})
        EXPECT_TRUE(nearRgb(shot.pixel(p), expected))
            << p.x() << "," << p.y() << " " << rgbText(shot.pixel(p)).toStdString() << " expected " << rgbText(expected).toStdString();

    // A click in the hole reaches the program below, a click on the grey does not.
    xdo({"mousemove", QString::number(hole.x()), QString::number(hole.y()), "click", "1"});
    const QString inTarget = QStringLiteral("1 %1 %2").arg(hole.x() - below.Rect().x()).arg(hole.y() - below.Rect().y());
    EXPECT_TRUE(waitUntil([&] { return below.Presses().contains(inTarget); }, 5000))
        << below.Presses().join(';').toStdString() << " wanted " << inTarget.toStdString();
    // Dragging from the grey moves the hole; the program below sees nothing of it.
    const QRect before = spot->SpotRect;
    xdo({"mousemove", QString::number(grey.x()), QString::number(grey.y()), "mousedown", "1", "mousemove",
         QString::number(grey.x() + 100), QString::number(grey.y() + 60), "mouseup", "1"});
    EXPECT_TRUE(waitUntil([&] { return spot->SpotRect == before.translated(100, 60); }, 5000));
    EXPECT_EQ(below.Presses().size(), 1);
    // The moved hole lets the pointer through where it now is.
    const QPoint moved = spot->mapToGlobal(spot->SpotRect.center());
    xdo({"mousemove", QString::number(moved.x()), QString::number(moved.y()), "click", "1"});
    EXPECT_TRUE(waitUntil([&] { return below.Presses().size() == 2; }, 5000));
    QTest::qWait(500);
    keep(rootShot(), "spotlight_moved_shot.png");
    spot->close();
}

TEST(ScreenToolsX, SpotlightShowsTheProgramBelowThroughItsHole) { runOnX("SpotlightChild"); }
TEST(ScreenToolsX, SpotlightWithoutCompositorCutsItsHoleOutOfItsShape) { runOnX("SpotlightChild", false); }

// ---------------------------------------------------------------------------------------------
// Blind

TEST(ScreenToolsOnX, BlindChild) {
    if (!isChild()) GTEST_SKIP() << "runs on its own X server: ScreenToolsX.Blind*";
    TShownCanvas shown;
    TfrmCanvas& canvas = shown.canvas;
    TClickTarget below(QRect(0, 0, ScreenW, ScreenH), qRgb(0xd0, 0x40, 0x30));
    TfrmWarp* blind = canvas.frmWarp;
    canvas.mnuWarpScreen->trigger();
    QTest::qWait(700);
    below.PutBelow(blind);
    QTest::qWait(300);
    const QRect start = blind->frameGeometry();
    const int y = start.center().y();
    EXPECT_TRUE(waitUntil([&] { return nearRgb(rootShot().pixel(start.left() + 100, y), qRgb(128, 128, 128)); }, 8000))
        << "the blind covers the screen";

    // Pull the left edge 300 pixels to the right.
    xdo({"mousemove", QString::number(start.left() + 5), QString::number(y), "mousedown", "1", "mousemove",
         QString::number(start.left() + 155), QString::number(y), "mousemove", QString::number(start.left() + 305),
         QString::number(y), "mouseup", "1"});
    EXPECT_TRUE(waitUntil([&] { return blind->frameGeometry().left() == start.left() + 300; }, 5000))
        << blind->frameGeometry().left();
    QImage shot;
    waitUntil([&] {
        shot = rootShot();
        return !shot.isNull() && nearRgb(shot.pixel(start.left() + 299, y), below.Colour()) &&
               !nearRgb(shot.pixel(start.left() + 300, y), below.Colour(), 40);
    }, 8000);
    keep(shot, "blind_shot.png");
    // Exactly the strip is uncovered: its last column shows the program, the next the blind.
    for (int x : {start.left(), start.left() + 150, start.left() + 299})
        EXPECT_TRUE(nearRgb(shot.pixel(x, y), below.Colour())) << x << " " << rgbText(shot.pixel(x, y)).toStdString();
    for (int x : {start.left() + 300, start.left() + 400})
        EXPECT_FALSE(nearRgb(shot.pixel(x, y), below.Colour(), 40)) << x << " " << rgbText(shot.pixel(x, y)).toStdString();
    EXPECT_EQ(blind->frameGeometry().right(), start.right()) << "the other edges stay";
    EXPECT_TRUE(below.Presses().isEmpty()) << "pulling the edge is the blind's own";
    // The uncovered strip is the program's again.
    xdo({"mousemove", QString::number(start.left() + 150), QString::number(y + 10), "click", "1"});
    EXPECT_TRUE(waitUntil([&] { return below.Presses().size() == 1; }, 5000));
    blind->close();
}

TEST(ScreenToolsX, BlindUncoversTheStripItIsPulledFrom) { runOnX("BlindChild"); }

// ---------------------------------------------------------------------------------------------
// The floating ring over the spotlight and the blind

// The window manager raises a window that is clicked: dragging the spotlight's grey or pulling
// the blind's edge must not bury the ring, which the teacher needs beside them.
TEST(ScreenToolsOnX, RingStaysAboveCoversChild) {
    if (!isChild()) GTEST_SKIP() << "runs on its own X server: ScreenToolsX.RingStaysAbove*";
    TShownCanvas shown;
    TfrmCanvas& canvas = shown.canvas;
    ASSERT_TRUE(canvas.Floating);
    QWidget* ring = canvas.Floating->frmFloatMain;
    ASSERT_TRUE(ring->isVisible()) << "the floating ring is the toolbar";
    const QRect r = ring->frameGeometry();
    const QList<QPoint> onRing = {r.center(), r.center() + QPoint(0, r.height() / 3),
                                  r.center() - QPoint(r.width() / 3, 0)};
    struct TCover {
        const char* name;
        QAction* item;
        QWidget* window;
        bool fromLeftEdge; // the blind is pulled at its edge; the spotlight dragged on its grey
    };
    const TCover covers[] = {{"spotlight", canvas.mnuSpotlight, canvas.frmSpot, false},
                             {"blind", canvas.mnuWarpScreen, canvas.frmWarp, true}};
    for (const TCover& c : covers) {
        SCOPED_TRACE(c.name);
        c.item->trigger();
        QTest::qWait(700);
        const QImage before = rootShot();
        ASSERT_FALSE(before.isNull());
        for (QPoint p : onRing)
            ASSERT_FALSE(nearRgb(before.pixel(p), qRgb(128, 128, 128))) << "the ring is above the cover when shown";
        const QRect g = c.window->frameGeometry();
        // What the press moves: the spotlight's hole, the blind's edge.
        const auto moved = [&] { return c.fromLeftEdge ? c.window->frameGeometry() : canvas.frmSpot->SpotRect; };
        const QRect start = moved();
        const QPoint from = c.fromLeftEdge ? QPoint(g.left() + 5, g.center().y()) : QPoint(150, 650);
        xdo({"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1", "mousemove",
             QString::number(from.x() + 100), QString::number(from.y() - 50), "mousemove",
             QString::number(from.x() + 200), QString::number(from.y() - 50), "mouseup", "1"});
        QTest::qWait(700);
        const QImage after = rootShot();
        keep(after, c.fromLeftEdge ? "ring_over_blind_shot.png" : "ring_over_spotlight_shot.png");
        EXPECT_NE(moved(), start) << "the press reached the cover";
        for (QPoint p : onRing)
            EXPECT_TRUE(nearRgb(after.pixel(p), before.pixel(p), 8))
                << p.x() << "," << p.y() << " " << rgbText(after.pixel(p)).toStdString() << " was "
                << rgbText(before.pixel(p)).toStdString();
        c.window->close();
        QTest::qWait(300);
    }
}

TEST(ScreenToolsX, RingStaysAboveTheSpotlightAndTheBlindWhenTheyAreDragged) { runOnX("RingStaysAboveCoversChild"); }

// ---------------------------------------------------------------------------------------------
// Screen capture

TEST(ScreenToolsOnX, ScreenCaptureChild) {
    if (!isChild()) GTEST_SKIP() << "runs on its own X server: ScreenToolsX.ScreenCapture*";
    ErrorBoxes errors;
    TShownCanvas shown;
    TfrmCanvas& canvas = shown.canvas;
    TClickTarget below(QRect(200, 150, 500, 300), qRgb(0x30, 0xa0, 0x50));
    // The spotlight is open: it must not be in the picture.
    canvas.mnuSpotlight->trigger();
    QTest::qWait(500);
    const int notes = canvas.Presentation.NoteCount();
    const int current = canvas.Presentation.CurrentNote;
    ASSERT_TRUE(canvas.Floating && canvas.Floating->frmFloatNote->CaptureScreen);
    canvas.Floating->frmFloatNote->CaptureScreen(); // the ring's capture button
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join(' ').toStdString();
    EXPECT_EQ(canvas.Presentation.NoteCount(), notes + 1);
    EXPECT_EQ(canvas.Presentation.CurrentNote, current + 1);
    EXPECT_FALSE(canvas.frmSpot->isVisible());
    EXPECT_TRUE(canvas.isVisible());
    const QImage& page = canvas.Page.PageBitmap;
    ASSERT_EQ(page.size(), canvas.Presentation.WindowSize);
    // The program's pixels, where it was on the screen (the page is the screen's size).
    ASSERT_EQ(page.size(), QSize(ScreenW, ScreenH));
    for (QPoint p : {QPoint(210, 160), QPoint(450, 300), QPoint(690, 440)})
        EXPECT_TRUE(nearRgb(page.pixel(p), below.Colour())) << p.x() << "," << p.y() << " " << rgbText(page.pixel(p)).toStdString();
    // Our own white page is not in it; the frame darkens the edge.
    EXPECT_FALSE(nearRgb(page.pixel(900, 600), qRgb(255, 255, 255), 30));
    const QString file = WorkFolder + canvas.Presentation.NoteList[canvas.Presentation.CurrentNote - 1];
    const QImage saved(file);
    ASSERT_FALSE(saved.isNull()) << file.toStdString();
    EXPECT_TRUE(nearRgb(saved.pixel(450, 300), below.Colour()));
    const QRgb edge = saved.pixel(450, 5);
    EXPECT_FALSE(nearRgb(edge, below.Colour(), 10)) << "the frame covers the edge " << rgbText(edge).toStdString();
    keep(page, "screen_capture_page.png");
}

TEST(ScreenToolsX, ScreenCaptureMakesANoteOfTheDesktop) { runOnX("ScreenCaptureChild"); }

// ---------------------------------------------------------------------------------------------
// Region capture

TEST(ScreenToolsOnX, RegionCaptureChild) {
    if (!isChild()) GTEST_SKIP() << "runs on its own X server: ScreenToolsX.RegionCapture*";
    ErrorBoxes errors;
    TShownCanvas shown;
    TfrmCanvas& canvas = shown.canvas;
    const QRect known(300, 200, 400, 250);
    TClickTarget below(known, qRgb(0xe0, 0xb0, 0x10));
    MsgAnswers boxes;
    boxes.answers = {mrNo};
    QTimer driver;
    bool dragged = false;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* form = qobject_cast<TCaptureRectForm*>(QApplication::activeModalWidget());
        if (dragged || !form || !form->isVisible()) return;
        dragged = true;
        QTest::qWait(300);
        xdo({"mousemove", QString::number(known.left()), QString::number(known.top()), "mousedown", "1", "mousemove",
             "500", "300", "mousemove", QString::number(known.left() + known.width()),
             QString::number(known.top() + known.height()), "mouseup", "1"});
    });
    driver.start(50);
    // A form that never gets the drag ends the test instead of hanging it.
    QTimer::singleShot(30000, [] {
        if (auto* form = qobject_cast<TCaptureRectForm*>(QApplication::activeModalWidget())) form->reject();
    });
    const int objects = canvas.Presentation.Drawing.ObjectCount();
    canvas.CaptureRegions();
    driver.stop();
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join(' ').toStdString();
    ASSERT_EQ(boxes.texts.size(), 1);
    ASSERT_EQ(canvas.Presentation.Drawing.ObjectCount(), objects + 1);
    const TDrawObj& picture = canvas.Presentation.Drawing.Object(objects);
    EXPECT_EQ(picture.Kind, dkPicture);
    EXPECT_EQ(QSizeF(picture.Bounds.Width, picture.Bounds.Height), QSizeF(known.size()));
    const QImage placed(WorkFolder + picture.FileName);
    ASSERT_EQ(placed.size(), known.size()) << (WorkFolder + picture.FileName).toStdString();
    // Every pixel is the program's: not one row or column of what lies around it.
    int other = 0;
    for (int y = 0; y < placed.height(); ++y)
        for (int x = 0; x < placed.width(); ++x) other += !nearRgb(placed.pixel(x, y), below.Colour());
    EXPECT_EQ(other, 0);
    EXPECT_EQ(canvas.Tools->CurrentTool, ToolSelect);
    EXPECT_TRUE(canvas.isVisible());
}

TEST(ScreenToolsX, RegionCaptureTakesExactlyTheDraggedRectangle) { runOnX("RegionCaptureChild"); }

// Red pixels (the overlay's red ink) on the screen.
int redInk(const QImage& shot) {
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb c = shot.pixel(x, y);
            n += qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
        }
    return n;
}

// A region capture started from the window-mode strip and ended without a picture (Escape,
// the right button, a click without a drag on the frozen screen, or Cancel at the question
// after a drag) brings the overlay back with its ink, the hook running and the pen in hand;
// the eraser is off. Only No goes back to the notes.
TEST(ScreenToolsOnX, RegionCaptureCancelChild) {
    if (!isChild()) GTEST_SKIP() << "runs on its own X server: ScreenToolsX.RegionCaptureCancel*";
    ErrorBoxes errors;
    TShownCanvas shown;
    TfrmCanvas& canvas = shown.canvas;
    MsgAnswers boxes;
    canvas.Tools->SetPenColor(0x0000FF); // red
    canvas.Tools->SetPenWidth(5);
    canvas.Tools->ChooseModeKind(2);
    ASSERT_TRUE(canvas.frmWinMode);
    const QPointer<TfrmWinMode> overlay = canvas.frmWinMode;
    ASSERT_TRUE(waitUntil([&] { return overlay->windowHandle() && overlay->windowHandle()->isExposed(); }, 10000));
    QTest::qWait(300);
    const auto drag = [](int y) {
        QStringList a{"mousemove", "300", QString::number(y), "mousedown", "1"};
        for (int x = 310; x <= 700; x += 10) a << "mousemove" << QString::number(x) << QString::number(y);
        a << "mouseup" << "1";
        xdo(a);
    };
    drag(300);
    QImage shot;
    ASSERT_TRUE(waitUntil([&] { return redInk(shot = rootShot()) > 300; }, 5000)) << "no red ink drawn";
    const int inkBefore = redInk(shot);
    keep(shot, "region_cancel_before.png");

    struct Case {
        const char* name;
        QStringList onForm; // what the teacher does on the frozen screen
        bool eraserBefore;
    } cases[] = {
        {"Escape", {"key", "Escape"}, false},
        {"right button", {"mousemove", "640", "400", "click", "3"}, true},
        {"click without a drag", {"mousemove", "640", "400", "click", "1"}, false},
        {"Cancel at the question", {"mousemove", "200", "150", "mousedown", "1", "mousemove", "300", "200",
                                    "mousemove", "400", "250", "mouseup", "1"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        overlay->SetEraser(c.eraserBefore);
        boxes.texts.clear();
        boxes.answers = {mrCancel};
        // The strip opens on a press on its visible edge; then its region capture button.
        TWinModeStrip* strip = overlay->pnlToolR;
        const QPoint edge = strip->mapToGlobal(QPoint(strip->width() - 6, strip->Body.center().y()));
        xdo({"mousemove", QString::number(edge.x()), QString::number(edge.y()), "click", "1"});
        ASSERT_TRUE(waitUntil([&] { return strip->x() == overlay->width() - StripWidth; }, 5000)) << "the strip did not open";
        QWidget* button = strip->Buttons[size_t(TStripButton::SelCapture)];
        const QPoint at = button->mapToGlobal(button->rect().center());
        bool acted = false;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* form = qobject_cast<TCaptureRectForm*>(QApplication::activeModalWidget());
            if (acted || !form || !form->isVisible()) return;
            acted = true;
            QTest::qWait(300);
            xdo(c.onForm);
        });
        driver.start(50);
        QTimer::singleShot(30000, [] {
            if (auto* form = qobject_cast<TCaptureRectForm*>(QApplication::activeModalWidget())) form->reject();
        });
        xdo({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
        ASSERT_TRUE(waitUntil([&] { return acted && !QApplication::activeModalWidget(); }, 30000)) << "the capture did not run";
        driver.stop();
        // Back on the desktop in window mode, with the ink, the hook and the pen.
        QTest::qWait(100);
        ASSERT_TRUE(overlay && canvas.frmWinMode == overlay) << "the overlay was closed";
        EXPECT_TRUE(waitUntil([&] { return overlay->isVisible() && overlay->Hook->Running(); }, 5000));
        EXPECT_EQ(canvas.Tools->ScreenMode, ScreenModeWindow);
        EXPECT_FALSE(canvas.isVisible());
        EXPECT_FALSE(overlay->EraserOn());
        EXPECT_EQ(boxes.texts.size(), QString(c.name).startsWith("Cancel") ? 1 : 0);
        EXPECT_TRUE(waitUntil([&] { return redInk(shot = rootShot()) >= inkBefore; }, 5000))
            << redInk(shot) << " red pixels on the screen, " << inkBefore << " before";
        keep(shot, (QStringLiteral("region_cancel_") + QString(c.name).replace(' ', '_') + QStringLiteral(".png")).toLatin1().constData());
    }
    // The pen draws again over the desktop.
    drag(500);
    EXPECT_TRUE(waitUntil([&] { return redInk(shot = rootShot()) > inkBefore + 300; }, 5000)) << "no new ink";
    keep(shot, "region_cancel_drawing_again.png");
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join(' ').toStdString();
}

TEST(ScreenToolsX, RegionCaptureCancelledFromTheStripKeepsTheOverlayAndItsInk) { runOnX("RegionCaptureCancelChild"); }

// ---------------------------------------------------------------------------------------------
// On-screen keyboard

TEST(ScreenToolsOnX, KeyboardChild) {
    if (!isChild()) GTEST_SKIP() << "runs on its own X server: ScreenToolsX.Keyboard*";
    TShownCanvas shown;
    TfrmCanvas& canvas = shown.canvas;
    MsgAnswers boxes;
    canvas.mnuVk->trigger();
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(' ').toStdString();
    QString window;
    auto search = [&] {
        QProcess p;
        p.start(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--class", "xvkbd|onboard|Onboard"});
        p.waitForFinished(5000);
        window = QString::fromUtf8(p.readAllStandardOutput()).section('\n', 0, 0).trimmed();
        return !window.isEmpty();
    };
    ASSERT_TRUE(waitUntil(search, 15000)) << "no keyboard window appeared";
    const auto geometry = [&] {
        QProcess p;
        p.start(QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", window});
        p.waitForFinished(5000);
        QRect r;
        for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
            const int v = line.section('=', 1).toInt();
            if (line.startsWith("X=")) r.moveLeft(v);
            if (line.startsWith("Y=")) r.moveTop(v);
            if (line.startsWith("WIDTH=")) r.setWidth(v);
            if (line.startsWith("HEIGHT=")) r.setHeight(v);
        }
        return r & QRect(0, 0, ScreenW, ScreenH);
    };
    // The keyboard is on the screen above the white page: most of its area is not white.
    QImage shot;
    QRect board;
    const auto keyboardShown = [&] {
        board = geometry();
        shot = rootShot();
        if (board.width() < 50 || board.height() < 30 || shot.isNull()) return false;
        int white = 0, all = 0;
        for (int y = board.top(); y <= board.bottom(); y += 3)
            for (int x = board.left(); x <= board.right(); x += 3, ++all) white += shot.pixel(x, y) == qRgb(255, 255, 255);
        return white < all / 2;
    };
    EXPECT_TRUE(waitUntil(keyboardShown, 10000)) << "the keyboard is hidden under the page";
    keep(shot, "keyboard_shown.png");

    // The teacher writes on the page: the window manager raises the page it is clicked in, and
    // the keyboard stays above it.
    const int strokeY = board.top() > ScreenH / 2 ? 150 : ScreenH - 150;
    const int objects = canvas.Presentation.Drawing.ObjectCount();
    xdo({"mousemove", "200", QString::number(strokeY), "mousedown", "1", "mousemove", "300", QString::number(strokeY + 10),
         "mousemove", "400", QString::number(strokeY + 20), "mouseup", "1"});
    ASSERT_TRUE(waitUntil([&] { return canvas.Presentation.Drawing.ObjectCount() > objects; }, 5000)) << "no stroke";
    QTest::qWait(300);
    EXPECT_TRUE(waitUntil(keyboardShown, 5000)) << "the page covered the keyboard after a stroke";
    keep(shot, "keyboard_after_stroke.png");
    // A press on the keyboard goes to the keyboard, not to the page under it.
    const int afterStroke = canvas.Presentation.Drawing.ObjectCount();
    const QPoint key = board.center();
    xdo({"mousemove", QString::number(key.x()), QString::number(key.y()), "mousedown", "1", "mousemove",
         QString::number(key.x() + 30), QString::number(key.y()), "mouseup", "1"});
    QTest::qWait(500);
    EXPECT_EQ(canvas.Presentation.Drawing.ObjectCount(), afterStroke) << "the press drew on the page under the keyboard";

    QProcess pid;
    pid.start(QStringLiteral("xdotool"), {"getwindowpid", window});
    pid.waitForFinished(5000);
    const qint64 keyboard = QString::fromUtf8(pid.readAllStandardOutput()).trimmed().toLongLong();
    // (A keyboard that does not name its process ends with the X server.)
    if (keyboard > 0) ::kill(pid_t(keyboard), SIGTERM);
}

TEST(ScreenToolsX, KeyboardProgramShowsItsWindowAboveThePage) { runOnX("KeyboardChild"); }
