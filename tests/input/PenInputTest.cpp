// Pointer and tablet input of the page: real Qt mouse and tablet events sent to a small page
// widget wired to TPenInput the way the main window wires its page control.
#include "draw/Drawing.h"
#include "draw/Page.h"
#include "input/PenInput.h"
#include "input/Tablet.h"
#include "notes/Presentation.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// The widget and the page bitmap both get this size and the scroll position is fixed at 0,0, so a
// pointer position in a test is also the pixel to look at in PageBitmap.
constexpr QSize PageSize(320, 240);

// The page control of the main window in small: copies PageBitmap, paints the highlighter
// preview over it, forwards mouse and tablet events.
class TTestPage : public QWidget {
public:
    TTestPage()
    {
        // paintEvent fills its whole rectangle from the bitmap, so Qt need not erase the
        // background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        // Qt drops moves with no button held unless tracking is on, and the hover test sends
        // exactly such moves.
        setMouseTracking(true);
        resize(PageSize);
        Page.CreatePageBitmap(PageSize);
        Page.PageBitmap.fill(Qt::white);
        Pres.CurrentNote = 1;
        Pres.CurrentNoteName = QStringLiteral("d20240101000000000");
        // The packet queue delivers nothing until a context is open, so this must come before the
        // first pen stroke.
        Tablet.OpenContext(true);

        TPenInputHost host(Pres, Page);
        host.Tablet = &Tablet;
        // Returns a copy of the current Tools on each call, so a test can change a tool, width or
        // colour at any time, even during a drag.
        host.Tools = [this] { return Tools; };
        host.ScrollPosition = [] { return QPoint(0, 0); };
        // Logs each rectangle before painting it. With `now` set the paint happens inside the
        // call, otherwise Qt queues it until events are processed.
        host.UpdateScreen = [this](const QRect& r, bool now) {
            Updates.push_back(r);
            if (now)
                repaint(r);
            else
                update(r);
        };
        host.OpenPopupMenu = [this](const QPoint& global) { MenuAt.push_back(global); };
        host.SetCursor = [this](const QCursor& c) { setCursor(c); };
        // Counts the calls and returns whatever AutoPick holds at that moment, which lets a test
        // tell one pick per stroke from one pick per move.
        host.PickContrastColor = [this] {
            ++Picks;
            return AutoPick;
        };
        host.RecordStrokeBegin = [this](const TDrawObj&) { ++RecordedBegins; };
        host.RecordSample = [this](const TPoints& s) { RecordedSamples.push_back(s); };
        host.RecordStrokeEnd = [this](const TDrawObj& o) { RecordedEnds.push_back(o); };
        Input = std::make_unique<TPenInput>(host);
    }

    TPresentation Pres;
    TPage Page;
    TTabletPen Tablet;
    // Declared after Pres, Page and Tablet, which it works on. Members are destroyed in reverse
    // order, so Input goes first.
    std::unique_ptr<TPenInput> Input;
    TPenTools Tools;
    std::vector<QRect> Updates;
    std::vector<QPoint> MenuAt;
    int Picks = 0;
    // The low byte is red and the high byte blue, the reverse of QRgb: 0x0000FF gives red ink and
    // 0xFF0000 would give blue.
    TColor AutoPick = 0x0000FF; // red
    int RecordedBegins = 0;
    std::vector<TPoints> RecordedSamples;
    std::vector<TDrawObj> RecordedEnds;

    const TDrawing& Drawing() const { return Pres.Drawing; }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QPainter p(this);
        // Source replaces the old screen pixels instead of blending with them, which wipes an
        // earlier preview. SourceOver is set again before PaintPreview, so that the preview blends
        // over the page.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(e->rect().topLeft(), Page.PageBitmap, e->rect());
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        Input->PaintPreview(p);
    }
    void mousePressEvent(QMouseEvent* e) override { Input->pbMouseDown(e); }
    void mouseMoveEvent(QMouseEvent* e) override { Input->pbMouseMove(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { Input->pbMouseUp(e); }
    void tabletEvent(QTabletEvent* e) override
    {
        // Input sees the packet first, then the event is marked as ignored. Qt makes a mouse event
        // only from a tablet event that nobody accepted, and strokes are driven by those mouse
        // events.
        Input->TabletEvent(e);
        e->ignore();
    }
};

// Mouse moves carry the keys held; QTest's moves do not, so they are made here.
void MoveTo(QWidget& w, const QPoint& p, Qt::MouseButtons buttons = Qt::LeftButton,
            Qt::KeyboardModifiers keys = Qt::NoModifier)
{
    // A move is not caused by a button, so the button argument is NoButton and the held ones go
    // into `buttons`.
    QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(w.mapToGlobal(p)), Qt::NoButton, buttons, keys);
    QApplication::sendEvent(&w, &e);
}

// A horizontal drag from `from` to `to` in steps of `step` pixels.
void Drag(QWidget& w, QPoint from, QPoint to, int step = 5, Qt::KeyboardModifiers keys = Qt::NoModifier)
{
    QTest::mousePress(&w, Qt::LeftButton, keys, from);
    // The number of moves depends on the x distance alone, and y is interpolated along with it.
    // From (20,100) to (120,130) in steps of 10 there are 10 moves, the first to (30,103).
    // Multiplying before dividing makes the last move land exactly on `to`, where the release
    // follows. If `to` lies left of `from`, a single move is sent.
    const int n = std::max(1, (to.x() - from.x()) / step);
    for (int i = 1; i <= n; ++i)
        MoveTo(w, QPoint(from.x() + (to.x() - from.x()) * i / n, from.y() + (to.y() - from.y()) * i / n),
               Qt::LeftButton, keys);
    QTest::mouseRelease(&w, Qt::LeftButton, keys, to);
}

const QPointingDevice* Stylus()
{
    // Static, so that the events share one device and the pointer stays valid after the call. The
    // device has to declare the Pressure capability to pass for a pen that reports it.
    static const QPointingDevice stylus(QStringLiteral("test stylus"), 4711, QInputDevice::DeviceType::Stylus,
                                        QPointingDevice::PointerType::Pen,
                                        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1,
                                        3);
    return &stylus;
}

// `buttons` is the state after the event and `button` the one that caused it: a press passes the
// left button in both, a release only in `button`. Tilt, rotation and height stay 0.
void SendTablet(QWidget& w, QEvent::Type type, const QPoint& p, double pressure, Qt::MouseButtons buttons,
                Qt::MouseButton button = Qt::NoButton)
{
    QTabletEvent e(type, Stylus(), QPointF(p), QPointF(w.mapToGlobal(p)), pressure, 0, 0, 0, 0, 0,
                   Qt::NoModifier, button, buttons);
    QApplication::sendEvent(&w, &e);
}

// A pen stroke as Qt delivers it: each tablet event, then the mouse event made from it.
void TabletDrag(QWidget& w, QPoint from, QPoint to, double pressure, int step = 4)
{
    // The tablet event goes first at each position, so its pressure has arrived by the time the
    // mouse handler runs. The release carries pressure 0, as a pen leaving the surface does.
    SendTablet(w, QEvent::TabletPress, from, pressure, Qt::LeftButton, Qt::LeftButton);
    QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, from);
    const int n = std::max(1, (to.x() - from.x()) / step);
    for (int i = 1; i <= n; ++i) {
        const QPoint p(from.x() + (to.x() - from.x()) * i / n, from.y() + (to.y() - from.y()) * i / n);
        SendTablet(w, QEvent::TabletMove, p, pressure, Qt::LeftButton);
        MoveTo(w, p);
    }
    SendTablet(w, QEvent::TabletRelease, to, 0.0, Qt::NoButton, Qt::LeftButton);
    QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, to);
}

// Reduces the samples of one object to their step codes in stored order: 1 for the press, 2 for a
// move, 3 for the release. A complete stroke therefore reads 1, 2, ..., 2, 3.
std::vector<int> Steps(const TDrawing& d, int objId)
{
    std::vector<int> steps;
    for (const TPoints& s : d.Samples(objId))
        steps.push_back(s.Step);
    return steps;
}

// qRgb sets alpha to 255, so a transparent pixel does not count as white either.
bool IsWhite(const QImage& img, int x, int y)
{
    return img.pixel(x, y) == qRgb(255, 255, 255);
}

// Pages start filled with white, so 0 means that nothing was drawn. Each comparison adds 0 or 1 to
// the sum.
int NonWhiteCount(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += !IsWhite(img, x, y);
    return n;
}

class PenInputTest : public ::testing::Test {
protected:
    void SetUp() override { Fresh(); }
    // A new page, shown, with a blank presentation.
    void Fresh()
    {
        // Destroys the old window before the new one is built; assigning alone would have both
        // alive for a moment.
        page.reset();
        page = std::make_unique<TTestPage>();
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        // Lets the paints caused by showing the window finish, then empties the log, so that
        // Updates holds only what the test itself triggers.
        QApplication::processEvents();
        page->Updates.clear();
    }
    std::unique_ptr<TTestPage> page;
};

} // namespace

TEST_F(PenInputTest, FreePenDragStoresEverySampleAndInksThePath)
{
    page->Tools.PenColor = 0x000000;
    page->Tools.PenWidth = 3;
    Drag(*page, {40, 100}, {240, 100});

    const TDrawing& d = page->Drawing();
    ASSERT_EQ(d.ObjectCount(), 1);
    const TDrawObj& o = d.Object(0);
    EXPECT_EQ(o.Kind, dkFreePen);
    EXPECT_EQ(o.Id, 0);
    EXPECT_EQ(o.NoteNo, 1);
    EXPECT_EQ(o.PageWidth, PageSize.width());
    EXPECT_EQ(o.PageHeight, PageSize.height());
    EXPECT_EQ(o.ShapeClass, 1);
    EXPECT_EQ(o.LineWidth, 3);
    EXPECT_EQ(o.Time, 0.0);
    EXPECT_FALSE(o.Transparent);
    EXPECT_EQ(o.CurStart, QPoint(40, 100));
    EXPECT_EQ(o.OrgEnd, QPoint(240, 100));
    // Bounds is the start corner followed by width and height: 240 - 40 = 200 wide, and 0 high
    // because the line is level. The pen width is not included.
    EXPECT_EQ(o.Bounds, (TSingleRect{40, 100, 200, 0}));
    EXPECT_EQ(o.Corners[2], (TSinglePoint{240, 100}));
    EXPECT_EQ(o.NoteName, page->Pres.CurrentNoteName);
    EXPECT_TRUE(page->Pres.ProjectModified);

    // Step 1 at the press, one step 2 per move (40 moves of 5 pixels), step 3 at the release.
    std::vector<int> expected{1};
    expected.insert(expected.end(), 40, 2);
    expected.push_back(3);
    EXPECT_EQ(Steps(d, 0), expected);
    EXPECT_EQ(d.Point(0).CurPt, QPoint(40, 100));
    // Point 0 is the press, so point 20 is the 20th move: 40 + 20 * 5 = 140.
    EXPECT_EQ(d.Point(20).OrgPt, QPoint(140, 100));

    // Ink along the whole path, none far away from it.
    const QImage& img = page->Page.PageBitmap;
    // Stays 2 pixels inside both ends, so the check does not depend on how the line ends are
    // drawn.
    for (int x = 42; x <= 238; x += 4)
        EXPECT_FALSE(IsWhite(img, x, 100)) << "x=" << x;
    EXPECT_TRUE(IsWhite(img, 140, 110));
    EXPECT_TRUE(IsWhite(img, 20, 100));
}

TEST_F(PenInputTest, LiveInkReachesTheScreenThroughSmallRectangles)
{
    page->Tools.PenWidth = 5;
    QTest::mousePress(page.get(), Qt::LeftButton, Qt::NoModifier, {30, 60});
    // Sends 52 moves in a zigzag: x % 20 runs through 15, 0, 5, 10, so y swings between 60 and 75
    // and the rectangles have to cover slanted pieces as well.
    for (int x = 35; x <= 290; x += 5)
        MoveTo(*page, {x, 60 + (x % 20)});
    // Taken before the release, because the width limit below applies to the moves only. The whole
    // stroke is 260 pixels wide, so a rectangle covering all of it would soon break the limit of
    // 60.
    const size_t moveUpdates = page->Updates.size();
    // Every move shows only what it drew, not the whole stroke so far.
    ASSERT_GT(moveUpdates, 20u);
    for (size_t i = 0; i < moveUpdates; ++i)
        EXPECT_LT(page->Updates[i].width(), 60) << i;
    QTest::mouseRelease(page.get(), Qt::LeftButton, Qt::NoModifier, {290, 60});

    // Every pixel the stroke changed lies in a rectangle that was sent to the screen, and the
    // screen shows the page.
    QRegion shown;
    for (const QRect& r : page->Updates)
        shown += r;
    const QImage& img = page->Page.PageBitmap;
    int inked = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (!IsWhite(img, x, y)) {
                ++inked;
                // ASSERT stops at the first missed pixel; EXPECT could print a failure for each of
                // many hundreds.
                ASSERT_TRUE(shown.contains(QPoint(x, y))) << x << "," << y;
            }
    // Without this the loop above would also pass on an empty page.
    EXPECT_GT(inked, 500);
}

TEST_F(PenInputTest, ClickLeavesADotWithTwoSamples)
{
    for (int tool : {ToolFreePen, ToolBrushPen}) {
        SCOPED_TRACE(tool);
        // A new page for each tool, so that the dot is object 0 both times and no ink is left from
        // the tool before.
        Fresh();
        page->Tools.CurrentTool = tool;
        page->Tools.PenWidth = 6;
        QTest::mouseClick(page.get(), Qt::LeftButton, Qt::NoModifier, {100, 80});

        const TDrawing& d = page->Drawing();
        ASSERT_EQ(d.ObjectCount(), 1);
        // A click sends no move between press and release, so no step 2 appears.
        EXPECT_EQ(Steps(d, 0), (std::vector<int>{1, 3}));
        // Holds for the brush too: a click keeps the pen width here, while a dragged mouse brush
        // stroke stores -1.
        EXPECT_EQ(d.Object(0).LineWidth, 6);
        EXPECT_EQ(d.Object(0).CurStart, d.Object(0).CurEnd);
        EXPECT_FALSE(IsWhite(page->Page.PageBitmap, 100, 80));
        EXPECT_TRUE(IsWhite(page->Page.PageBitmap, 100, 90));
    }
}

// The stored width is PenWidth * 2.1 * pressure, so width 4 gives 8.4 at pressure 1.0 and 16.8 at
// 2.0. The sample keeps the uncapped value; the limit is applied only in drawing, which is why the
// two images must match in the end.
TEST_F(PenInputTest, TabletBrushWidthFollowsPressureAndIsCappedWhenDrawn)
{
    struct Case {
        double pressure;
        long double stored;
    };
    std::vector<QImage> inks;
    for (const Case c : {Case{1.0, 8.4L}, Case{2.0, 16.8L}}) {
        SCOPED_TRACE(c.pressure);
        Fresh();
        page->Tools.CurrentTool = ToolBrushPen;
        page->Tools.PenWidth = 4;
        TabletDrag(*page, {40, 120}, {200, 120}, c.pressure);

        const TDrawing& d = page->Drawing();
        ASSERT_EQ(d.ObjectCount(), 1);
        const TDrawObj& o = d.Object(0);
        EXPECT_EQ(o.Kind, dkBrushPen);
        EXPECT_TRUE(o.TabletStroke);
        EXPECT_EQ(o.LineWidth, 4);
        // The release packet has pressure 0 and must not overwrite this value: it stays at 1024
        // for pressure 1.0 and 2048 for 2.0.
        EXPECT_EQ(page->Input->LastPressure, TTabletPen::PressureLevel(c.pressure, 1024));
        int moves = 0;
        for (const TPoints& s : d.Samples(0)) {
            // The press and release samples carry no pressure width; only the moves do.
            if (s.Step != 2) {
                EXPECT_EQ(s.PressWidth, 0.0L);
                continue;
            }
            ++moves;
            EXPECT_NEAR(double(s.PressWidth), double(c.stored), 1e-9);
        }
        EXPECT_EQ(moves, 40); // one sample per packet, one packet per move
        EXPECT_EQ(Steps(d, 0).back(), 3);
        // Two pixels below the path, which a wide stroke covers.
        EXPECT_FALSE(IsWhite(page->Page.PageBitmap, 120, 122));
        EXPECT_FALSE(page->Tablet.PenStroke);
        // The stroke has to use up its packets. Any left over would be there when the next stroke
        // starts.
        EXPECT_EQ(page->Tablet.QueuedCount(), 0);
        inks.push_back(page->Page.PageBitmap);
    }
    // Beyond full pressure the drawn width is the capped one: the same ink.
    EXPECT_EQ(inks[0], inks[1]);
}

// All three strokes run on one page without Fresh in between, because the remembered pressure
// lives in Input and a new page would start without one.
TEST_F(PenInputTest, TabletWithoutPressureUsesTheLastPressureOfAnEarlierStroke)
{
    page->Tools.CurrentTool = ToolBrushPen;
    page->Tools.PenWidth = 5;
    // No pressure ever read: width 0, nothing to go by.
    TabletDrag(*page, {20, 40}, {100, 40}, 0.0);
    for (const TPoints& s : page->Drawing().Samples(0))
        EXPECT_EQ(s.PressWidth, 0.0L);

    // Half pressure is level 0.5 * 1024 = 512, which the next stroke falls back on.
    TabletDrag(*page, {20, 80}, {100, 80}, 0.5);
    EXPECT_EQ(page->Input->LastPressure, 512);
    TabletDrag(*page, {20, 120}, {100, 120}, 0.0);
    ASSERT_EQ(page->Drawing().ObjectCount(), 3);
    EXPECT_TRUE(page->Drawing().Object(2).TabletStroke);
    for (const TPoints& s : page->Drawing().Samples(2)) {
        if (s.Step == 2) {
            // The pen reports 0, yet the width comes from the remembered 512: 5 * 2.1 * 512 / 1024
            // = 5.25.
            EXPECT_NEAR(double(s.PressWidth), 5 * 2.1 * 0.5, 1e-9);
        }
    }
    EXPECT_FALSE(IsWhite(page->Page.PageBitmap, 60, 122));
}

TEST_F(PenInputTest, MouseBrushAfterATabletStrokeAndHoveringPenIsAMouseStroke)
{
    page->Tools.CurrentTool = ToolBrushPen;
    page->Tools.PenWidth = 3;
    TabletDrag(*page, {20, 40}, {100, 40}, 1.0);
    // A pen hovering in proximity sends no pressure.
    for (int x = 20; x < 100; x += 10)
        SendTablet(*page, QEvent::TabletMove, {x, 150}, 0.0, Qt::NoButton);
    // Hover packets must not pile up, or the mouse drag that follows would find them and be taken
    // for a pen stroke.
    EXPECT_EQ(page->Tablet.QueuedCount(), 0);
    Drag(*page, {20, 100}, {200, 100});

    const TDrawing& d = page->Drawing();
    ASSERT_EQ(d.ObjectCount(), 2);
    EXPECT_TRUE(d.Object(0).TabletStroke);
    EXPECT_FALSE(d.Object(1).TabletStroke);
    // A mouse brush stroke has no single width: LineWidth is -1 and each move sample has its own
    // Width.
    EXPECT_EQ(d.Object(1).LineWidth, -1);
    // The speed brush stores the smoothed points with their widths, never wider than PenWidth + 2.
    int moves = 0;
    for (const TPoints& s : d.Samples(1)) {
        EXPECT_EQ(s.PressWidth, 0.0L);
        if (s.Step == 2) {
            ++moves;
            EXPECT_GE(s.Width, 1.0f);
            EXPECT_LE(s.Width, 5.0f);
        }
    }
    // 180 pixels in steps of 5 make 36 moves, each stored as one sample even though its position
    // is smoothed.
    EXPECT_EQ(moves, 36);
    EXPECT_FALSE(IsWhite(page->Page.PageBitmap, 150, 100));
}

TEST_F(PenInputTest, HighlighterPreviewsOnScreenThenLeavesHalfInkOnThePage)
{
    page->Tools.TransparentPen = true;
    page->Tools.PenWidth = 5;
    page->Tools.PenColor = 0x000000;
    QTest::mousePress(page.get(), Qt::LeftButton, Qt::NoModifier, {40, 100});
    for (int x = 45; x <= 200; x += 5)
        MoveTo(*page, {x, 100});
    // Back over the same ground: a highlighter does not darken where it crosses itself.
    for (int x = 195; x >= 120; x -= 5)
        MoveTo(*page, {x, 100});

    // While the button is held the page stays clean; the screen shows the preview.
    EXPECT_EQ(NonWhiteCount(page->Page.PageBitmap), 0);
    QApplication::processEvents();
    // grab runs paintEvent, so the image holds the bitmap with the preview on top.
    const QImage preview = page->grab().toImage();
    EXPECT_NE(preview.pixel(80, 100), qRgb(255, 255, 255));

    QTest::mouseRelease(page.get(), Qt::LeftButton, Qt::NoModifier, {120, 100});
    const TDrawObj& o = page->Drawing().Object(0);
    EXPECT_TRUE(o.Transparent);
    // A highlighter stroke is stored at twice the pen width: 2 * 5 = 10.
    EXPECT_EQ(o.LineWidth, 10);
    EXPECT_EQ(o.CurStart, QPoint(40, 100));
    const QImage& img = page->Page.PageBitmap;
    // x = 60 is passed once, 150 and 180 twice, because the way back runs from 195 to 120. All
    // three must show the same grey: black at half strength on white gives about 255 / 2, or 128.
    for (int x : {60, 150, 180}) {
        const QRgb c = img.pixel(x, 100);
        EXPECT_NEAR(qRed(c), 128, 2) << x;
        EXPECT_EQ(qRed(c), qBlue(c));
    }
    EXPECT_TRUE(IsWhite(img, 100, 110));
    QApplication::processEvents();
    // The preview has to be gone after the release. If it were still painted over the finished
    // ink, the screen would be darker than the page here.
    EXPECT_EQ(page->grab().toImage().pixel(150, 100), img.pixel(150, 100));
}

TEST_F(PenInputTest, DragWithShiftCtrlOrAltDrawsNothing)
{
    for (Qt::KeyboardModifier key : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier}) {
        for (int tool : {ToolFreePen, ToolBrushPen}) {
            SCOPED_TRACE(testing::Message() << key << " tool " << tool);
            Fresh();
            page->Tools.CurrentTool = tool;
            page->Tools.PenWidth = 4;
            // Drag passes the key to the press, the moves and the release alike, so the stroke is
            // refused at the press and no object is created.
            Drag(*page, {30, 50}, {250, 180}, 5, key);
            EXPECT_EQ(page->Drawing().ObjectCount(), 0);
            EXPECT_EQ(page->Drawing().PointCount(), 0);
            EXPECT_EQ(NonWhiteCount(page->Page.PageBitmap), 0);
            EXPECT_FALSE(page->Input->PenIsDown);
        }
    }
}

TEST_F(PenInputTest, KeyHeldInTheMiddleOfAStrokeSkipsThoseMoves)
{
    QTest::mousePress(page.get(), Qt::LeftButton, Qt::NoModifier, {30, 50});
    MoveTo(*page, {40, 50});
    // Unlike a key held at the press, this leaves the stroke open: the two moves with Shift store
    // nothing and the next plain move goes on with it. Four moves therefore give only two samples
    // of step 2.
    MoveTo(*page, {50, 50}, Qt::LeftButton, Qt::ShiftModifier);
    MoveTo(*page, {60, 50}, Qt::LeftButton, Qt::ShiftModifier);
    MoveTo(*page, {70, 50});
    QTest::mouseRelease(page.get(), Qt::LeftButton, Qt::NoModifier, {70, 50});
    EXPECT_EQ(Steps(page->Drawing(), 0), (std::vector<int>{1, 2, 2, 3}));
}

TEST_F(PenInputTest, RightClickOpensThePopupMenuAndDrawsNothing)
{
    QTest::mouseClick(page.get(), Qt::RightButton, Qt::NoModifier, {150, 90});
    ASSERT_EQ(page->MenuAt.size(), 1u);
    // The menu position is in screen coordinates, not page coordinates.
    EXPECT_EQ(page->MenuAt[0], page->mapToGlobal(QPoint(150, 90)));
    QTest::mouseClick(page.get(), Qt::MiddleButton, Qt::NoModifier, {150, 90});
    // The size is still 1, so the middle button opened no menu of its own.
    EXPECT_EQ(page->MenuAt.size(), 1u);
    EXPECT_EQ(page->Drawing().ObjectCount(), 0);
    EXPECT_EQ(NonWhiteCount(page->Page.PageBitmap), 0);
    EXPECT_FALSE(page->Pres.ProjectModified);
    EXPECT_FALSE(page->Input->PenIsDown);
}

TEST_F(PenInputTest, AutoColorIsPickedOncePerStroke)
{
    // With this index the picked colour is used and PenColor is ignored; 0x111111 would show up in
    // the checks if it were not.
    page->Tools.PenColorIndex = AutoColorIndex;
    page->Tools.PenColor = 0x111111;
    page->Tools.PenWidth = 4;
    QTest::mousePress(page.get(), Qt::LeftButton, Qt::NoModifier, {30, 60});
    MoveTo(*page, {60, 60});
    page->AutoPick = 0xFF0000; // the screen changes during the stroke
    for (int x = 65; x <= 200; x += 5)
        MoveTo(*page, {x, 60});
    QTest::mouseRelease(page.get(), Qt::LeftButton, Qt::NoModifier, {200, 60});
    EXPECT_EQ(page->Picks, 1);
    EXPECT_EQ(page->Drawing().Object(0).Color, 0x0000FFu);
    EXPECT_EQ(page->Input->StrokeAutoColor, 0x0000FFu);
    // x = 150 is drawn after AutoPick has turned blue. Red here proves that the later moves kept
    // the colour picked at the start.
    const QRgb ink = page->Page.PageBitmap.pixel(150, 60);
    EXPECT_GT(qRed(ink), 200);
    EXPECT_LT(qBlue(ink), 60);

    // A click dot keeps the stroke's colour too.
    page->AutoPick = 0x00FF00;
    QTest::mouseClick(page.get(), Qt::LeftButton, Qt::NoModifier, {100, 180});
    // The click is a new stroke, so it picks once more and gets the new colour.
    EXPECT_EQ(page->Picks, 2);
    EXPECT_EQ(page->Drawing().Object(1).Color, 0x00FF00u);
    EXPECT_GT(qGreen(page->Page.PageBitmap.pixel(100, 180)), 200);
}

TEST_F(PenInputTest, RecordingGetsTheStrokeItsSamplesAndTheRawBrushPoints)
{
    page->Pres.RecordingState = TRecordingState::Lecture;
    // The clock stands still during the test, so the object and all its samples must carry exactly
    // 12.5.
    page->Pres.RecordingClock = 12.5;
    page->Tools.CurrentTool = ToolBrushPen;
    Drag(*page, {20, 100}, {120, 130}, 10);

    const TDrawing& d = page->Drawing();
    ASSERT_EQ(d.ObjectCount(), 1);
    EXPECT_EQ(d.Object(0).Time, 12.5);
    EXPECT_FALSE(page->Pres.ProjectModified); // not while a lecture records
    EXPECT_EQ(page->RecordedBegins, 1);
    ASSERT_EQ(page->RecordedEnds.size(), 1u);
    EXPECT_EQ(page->RecordedEnds[0].CurEnd, QPoint(120, 130));
    // One hook call per stored sample, so the two lists can be compared by index: 0 is the press
    // and 1 the first move, at 20 + 10 and 100 + 3.
    ASSERT_EQ(int(page->RecordedSamples.size()), d.SampleCount(0));
    // The timeline gets the pointer positions; PointList the smoothed ones.
    EXPECT_EQ(page->RecordedSamples[1].CurPt, QPoint(30, 103));
    EXPECT_NE(d.Point(1).CurPt, QPoint(30, 103));
    for (const TPoints& s : page->RecordedSamples) {
        EXPECT_EQ(s.ObjId, 0);
        EXPECT_EQ(s.Time, 12.5);
    }

    // Not recording: no hooks.
    page->Pres.RecordingState = TRecordingState::Stopped;
    Drag(*page, {20, 200}, {120, 200}, 10);
    EXPECT_EQ(page->RecordedBegins, 1);
    // Outside a recording a stroke gets time 0, although RecordingClock still holds 12.5.
    EXPECT_EQ(d.Object(1).Time, 0.0);
}

TEST_F(PenInputTest, OtherToolsGoToTheirHooksWithTheToolTheDragStartedWith)
{
    std::vector<std::string> calls;
    // Makes a hook that writes its name and position to `calls`. The name is copied into the hook,
    // while the list is shared by reference, so the order across all hooks is kept.
    auto log = [&calls](std::string name) {
        return [&calls, name](int x, int y, Qt::KeyboardModifiers) {
            calls.push_back(name + " " + std::to_string(x) + "," + std::to_string(y));
        };
    };
    page->Input->Host.FigureDown = log("fd");
    page->Input->Host.FigureMove = log("fm");
    page->Input->Host.FigureUp = log("fu");
    page->Input->Host.SelectDown = log("sd");
    page->Input->Host.NavigatorRefresh = [&calls] { calls.push_back("nav"); };
    page->Tools.CurrentTool = 5;
    QTest::mousePress(page.get(), Qt::LeftButton, Qt::NoModifier, {10, 20});
    MoveTo(*page, {30, 40});
    // The release still has to reach FigureUp with the tool of the press. Going by the current
    // tool would leave the figure without its end.
    page->Tools.CurrentTool = ToolSelect; // changed during the drag
    QTest::mouseRelease(page.get(), Qt::LeftButton, Qt::NoModifier, {50, 60});
    EXPECT_EQ(calls, (std::vector<std::string>{"fd 10,20", "fm 30,40", "fu 50,60", "nav"}));
    // DownPoint keeps the press position through the move and the release.
    EXPECT_EQ(page->Input->DownPoint, QPoint(10, 20));
    EXPECT_EQ(page->Drawing().ObjectCount(), 0);
}

TEST_F(PenInputTest, HoverShowsTheToolCursorAndLightsTheRingSegment)
{
    std::vector<int> segments;
    page->Input->Host.FloatingHover = [&segments](int s) { segments.push_back(s); };
    struct Case {
        int tool;
        Qt::CursorShape shape;
        int segment;
    };
    for (const Case c : {Case{ToolLine, Qt::CrossCursor, 6}, Case{ToolSelect, Qt::PointingHandCursor, 2},
                         Case{ToolMoveAll, Qt::SizeAllCursor, 2}, Case{ToolEraseRegion, Qt::CrossCursor, 4},
                         Case{ToolZoomRect, Qt::CrossCursor, 7}, Case{ToolFreePen, Qt::BitmapCursor, 6}}) {
        page->Tools.CurrentTool = c.tool;
        // Sent without a button, so it counts as hovering and not as part of a drag.
        MoveTo(*page, {10 + c.tool, 10}, Qt::NoButton);
        EXPECT_EQ(page->cursor().shape(), c.shape) << c.tool;
        EXPECT_EQ(segments.back(), c.segment) << c.tool;
    }
    page->Tools.ToolbarPosition = 1; // docked: no ring to light
    MoveTo(*page, {50, 50}, Qt::NoButton);
    // The six hovers above lit one segment each; the docked one must add none.
    EXPECT_EQ(segments.size(), 6u);
}

TEST_F(PenInputTest, PageReplacedOrPresentationDiscardedDuringAStroke)
{
    struct Case {
        int tool;
        bool highlighter;
    };
    for (const Case c : {Case{ToolFreePen, false}, Case{ToolFreePen, true}, Case{ToolBrushPen, false}}) {
        SCOPED_TRACE(testing::Message() << c.tool << (c.highlighter ? " highlighter" : ""));
        Fresh();
        page->Tools.CurrentTool = c.tool;
        page->Tools.TransparentPen = c.highlighter;
        page->Tools.PenWidth = 4;
        QTest::mousePress(page.get(), Qt::LeftButton, Qt::NoModifier, {20, 50});
        for (int x = 25; x <= 100; x += 5)
            MoveTo(*page, {x, 50});

        // Paging replaces the bitmap and the page tools; the window then cancels the input.
        page->Page.CreatePageBitmap(PageSize);
        page->Page.PageBitmap.fill(Qt::white);
        // Closes the stroke at the last position it received, (100,50), by adding the step 3
        // sample and the bounds: 100 - 20 = 80 wide. The object stays in the drawing.
        page->Input->CancelInput();
        EXPECT_FALSE(page->Input->PenIsDown);
        const TDrawObj& o = page->Drawing().Object(0);
        EXPECT_EQ(o.CurEnd, QPoint(100, 50));
        EXPECT_EQ(o.Bounds, (TSingleRect{20, 50, 80, 0}));
        EXPECT_EQ(Steps(page->Drawing(), 0).back(), 3);
        // Taken after the cancel, so it includes the closing sample. The button is still down for
        // the window, but the moves and the release below must add nothing.
        const int samples = page->Drawing().PointCount();
        for (int x = 105; x <= 200; x += 5)
            MoveTo(*page, {x, 50});
        QTest::mouseRelease(page.get(), Qt::LeftButton, Qt::NoModifier, {200, 50});
        EXPECT_EQ(page->Drawing().PointCount(), samples);
        EXPECT_EQ(NonWhiteCount(page->Page.PageBitmap), 0); // the new page gets no ink

        // A presentation discarded under a running stroke: nothing is added to the new one.
        QTest::mousePress(page.get(), Qt::LeftButton, Qt::NoModifier, {20, 150});
        MoveTo(*page, {40, 150});
        // The running stroke was object 1, after the cancelled one. Clearing the drawing and
        // adding two other objects puts a foreign object at that index, so checking only that the
        // index exists would not be enough: the stroke could write its end into it.
        page->Pres.Drawing.Clear();
        TDrawObj other;
        other.Kind = dkNoteTurn;
        page->Pres.Drawing.AddObject(other);
        page->Pres.Drawing.AddObject(other);
        MoveTo(*page, {60, 150});
        QTest::mouseRelease(page.get(), Qt::LeftButton, Qt::NoModifier, {80, 150});
        EXPECT_EQ(page->Drawing().PointCount(), 0);
        // Matters for the highlighter case, where a preview left active would still be painted
        // over the page.
        EXPECT_FALSE(page->Input->Preview.Active());
        // Still the default point, so the release at (80,150) did not touch the foreign object.
        EXPECT_EQ(page->Drawing().Object(1).CurEnd, QPoint());
    }
}

TEST(TabletPen, PressureLevelsAndQueue)
{
    EXPECT_EQ(TTabletPen::PressureLevel(1.0, 1024), 1024);
    EXPECT_EQ(TTabletPen::PressureLevel(0.5, 1024), 512);
    // Levels are not cut off at full pressure: 2.0 gives 2 * 1024. Negative values and NaN become
    // 0, and a huge value stays below 1 << 20, since converting 1e300 straight to int would be
    // undefined.
    EXPECT_EQ(TTabletPen::PressureLevel(2.0, 1024), 2048);
    EXPECT_EQ(TTabletPen::PressureLevel(-0.3, 1024), 0);
    EXPECT_EQ(TTabletPen::PressureLevel(std::nan(""), 1024), 0);
    EXPECT_LT(TTabletPen::PressureLevel(1e300, 1024), 1 << 20);
    // 4 * 2.1 * 1024 / 1024 = 8.4; twice the level gives twice the width, with no cap at this
    // stage.
    EXPECT_NEAR(double(TPenInput::PressureWidth(4, 1024, 1024)), 8.4, 1e-12);
    EXPECT_NEAR(double(TPenInput::PressureWidth(4, 2048, 1024)), 16.8, 1e-12);

    TTabletPen t;
    t.QueuePacket({});
    EXPECT_EQ(t.PacketsGet(32).size(), 0u); // no context: nothing read
    t.OpenContext(true);
    // Each packet carries its own number as pressure, so the values read back tell which packets
    // survived.
    for (int i = 0; i < 200; ++i)
        t.QueuePacket(TTabletPacket{0, 1, i, 0, i});
    EXPECT_EQ(t.QueuedCount(), TTabletPen::QueueSize);
    const auto first = t.PacketsGet(32);
    ASSERT_EQ(first.size(), 32u);
    // The queue keeps the newest QueueSize packets and hands them out oldest first, so the first
    // one read is number 200 - QueueSize.
    EXPECT_EQ(first[0].NormalPressure, 200 - TTabletPen::QueueSize); // the oldest were dropped
    t.Disable();
    // Only 32 packets were read above; Disable also has to discard whatever is still waiting.
    EXPECT_EQ(t.QueuedCount(), 0);
}
