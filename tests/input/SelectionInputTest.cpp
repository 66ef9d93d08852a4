// The select and Move All tools under real Qt mouse events: a small page widget wired to the
// page input and the selection the way the main window wires its page control. Results are
// checked on the objects and on the pixels of the page bitmap and of the screen.
#include "base/SysUtils.h"
#include "draw/Drawing.h"
#include "draw/Page.h"
#include "input/PenInput.h"
#include "input/SelectionInput.h"
#include "notes/Presentation.h"
#include "toolbars/ToolState.h"
#include "widgets/Cursors.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Bounds, handles and sampled pixels in the tests are absolute coordinates on a page of this size,
// so changing it shifts many expected values.
constexpr QSize PageSize(400, 300);
// The low byte carries red, which is why a figure painted with this value passes IsRed.
constexpr TColor kRed = 0x0000FF;
constexpr TColor kBlack = 0x000000;

// Stands in for the page control: mouse events go to Input, which passes select and Move All
// presses to Selection through host callbacks. Both work on the same Pres and Page, and paintEvent
// shows the result.
class TTestPage : public QWidget {
public:
    TTestPage() {
        // With this attribute Qt does not clear the area first, so paintEvent has to cover the
        // whole exposed rectangle itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        // Qt delivers moves with no button held only to a widget that tracks the mouse. The hover
        // test sends such moves and would see no cursor change without this.
        setMouseTracking(true);
        resize(PageSize);
        Page.CreatePageBitmap(PageSize);
        Page.BasePageSize = PageSize;
        // No file can be found under this folder, so a background's picture never loads and the
        // paper stays white.
        Page.WorkFolder = QStringLiteral("/nonexistent/");
        Pres.CurrentNote = 1;
        Pres.CurrentNoteName = QStringLiteral("d20240101000000000");
        Tools.CurrentTool = ToolSelect;

        // The callbacks capture this and look Selection up when called. That lets Input be built
        // first, while Selection is still null; no mouse event may arrive before the constructor
        // ends.
        TPenInputHost host(Pres, Page);
        // Read at call time, so a test can assign Tools.CurrentTool directly and the next event
        // uses the new tool.
        host.Tools = [this] { return Tools; };
        host.ScrollPosition = [] { return QPoint(0, 0); };
        // With now set, the area is painted before the call returns; otherwise Qt queues the paint
        // and may merge it with others.
        host.UpdateScreen = [this](const QRect& r, bool now) { now ? repaint(r) : update(r); };
        host.OpenPopupMenu = [this](const QPoint& g) { MenuAt.push_back(g); };
        host.SetCursor = [this](const QCursor& c) { setCursor(c); };
        host.SelectDown = [this](int x, int y, Qt::KeyboardModifiers s) { Selection->SelectDown(x, y, s); };
        host.SelectMove = [this](int x, int y, Qt::KeyboardModifiers s) { Selection->SelectMove(x, y, s); };
        host.SelectUp = [this](int x, int y, Qt::KeyboardModifiers s) { Selection->SelectUp(x, y, s); };
        host.MoveAllDown = [this](int x, int y, Qt::KeyboardModifiers s) { Selection->MoveAllDown(x, y, s); };
        host.MoveAllMove = [this](int x, int y, Qt::KeyboardModifiers s) { Selection->MoveAllMove(x, y, s); };
        host.MoveAllUp = [this](int x, int y, Qt::KeyboardModifiers s) { Selection->MoveAllUp(x, y, s); };
        host.HoverHandles = [this](int x, int y, Qt::KeyboardModifiers s) { return Selection->HoverHandles(x, y, s); };
        Input = std::make_unique<TPenInput>(host);

        TSelectionHost sh(Pres, Page);
        sh.CurrentTool = [this] { return Tools.CurrentTool; };
        sh.UpdateScreen = [this](const QRect& r, bool now) {
            ++ScreenUpdates;
            now ? repaint(r) : update(r);
        };
        sh.RefreshPage = [this](bool repaintNote, bool now) {
            if (repaintNote) {
                // The note has to be painted into the page bitmap before the widget is refreshed,
                // because paintEvent just copies that bitmap. Repaints counts these full paints so
                // tests can tell them from mere screen updates.
                Page.RepaintNote(Pres.Drawing, Pres.CurrentNote);
                ++Repaints;
            }
            now ? repaint() : update();
        };
        sh.SetCursor = [this](const QCursor& c) { setCursor(c); };
        sh.OpenPopupMenu = [this](const QPoint& g) { MenuAt.push_back(g); };
        // A fixed point, so the menu test can tell that the popup position came from this callback
        // and not from the mouse event.
        sh.CursorPos = [] { return QPoint(7, 7); };
        // Switching the tool drops the selection, so a command that switches and then selects, as
        // paste does, must do it in that order.
        sh.SelectTool = [this](quint8 tool) {
            Tools.CurrentTool = tool;
            Selection->ClearSelection();
        };
        // Ends the press on the input side, so later moves and the release of the same button are
        // no longer treated as a drag.
        sh.EndPress = [this] { Input->PenIsDown = false; };
        Selection = std::make_unique<TSelectionInput>(sh);
    }

    // Members are destroyed in reverse order, so Input and Selection go before the Pres and Page
    // they were built on. Keep these two declared first.
    TPresentation Pres;
    TPage Page;
    TPenTools Tools;
    std::unique_ptr<TPenInput> Input;
    std::unique_ptr<TSelectionInput> Selection;
    std::vector<QPoint> MenuAt;
    int Repaints = 0;
    int ScreenUpdates = 0;

    TDrawing& Drawing() { return Pres.Drawing; }
    TSelection& Sel() { return Selection->Sel; }
    // Renders the widget through paintEvent, so the frame and outlines are included, unlike in
    // Page.PageBitmap. RGB32 makes the pixels opaque and directly comparable with qRgb values.
    QImage Screen() { return grab().toImage().convertToFormat(QImage::Format_RGB32); }

protected:
    // Layers the screen from the bottom up: page bitmap, pen preview, selection frame. The last
    // two are painted on the widget, so the page bitmap never receives them here.
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        // Target and source use the same coordinates, so one widget pixel shows one bitmap pixel
        // with no scroll offset.
        p.drawImage(e->rect().topLeft(), Page.PageBitmap, e->rect());
        // Source mode would overwrite the page with partly transparent edge pixels instead of
        // blending them, so it must be switched back before the overlays.
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        Input->PaintPreview(p);
        Selection->PaintSelectionFrame(p);
    }
    void mousePressEvent(QMouseEvent* e) override { Input->pbMouseDown(e); }
    void mouseMoveEvent(QMouseEvent* e) override { Input->pbMouseMove(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { Input->pbMouseUp(e); }
};

// Builds the event by hand so the caller chooses which buttons count as held: the default is a
// drag, Qt::NoButton a hover. sendEvent is synchronous, so the handler has finished on return.
void MoveTo(QWidget& w, const QPoint& p, Qt::MouseButtons buttons = Qt::LeftButton,
            Qt::KeyboardModifiers keys = Qt::NoModifier) {
    QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(w.mapToGlobal(p)), Qt::NoButton, buttons, keys);
    QApplication::sendEvent(&w, &e);
}

void Press(QWidget& w, QPoint p, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    QTest::mousePress(&w, Qt::LeftButton, keys, p);
}
void Release(QWidget& w, QPoint p) { QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, p); }

// A press, moves in steps of at most 5 pixels and the release.
void Drag(QWidget& w, QPoint from, QPoint to, bool release = true) {
    Press(w, from);
    // The longer axis distance divided by 5, rounded down, gives the number of moves: 40 by 20
    // makes 8, 8 by 9 makes one. The minimum of 1 ensures that even a tiny drag sends a move.
    const int n = std::max(1, std::max(std::abs(to.x() - from.x()), std::abs(to.y() - from.y())) / 5);
    for (int i = 1; i <= n; ++i)
        MoveTo(w, QPoint(from.x() + (to.x() - from.x()) * i / n, from.y() + (to.y() - from.y()) * i / n));
    // Passing false leaves the button down, so a test can examine the state in mid-drag and must
    // send the release or cancel itself.
    if (release) Release(w, to);
}

void Click(QWidget& w, QPoint p, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    Press(w, p, keys);
    QTest::mouseRelease(&w, Qt::LeftButton, keys, p);
}

// Returns the largest difference found in a single colour channel, ignoring alpha. The loops
// follow the size of a, so b must be at least as large.
int MaxDifference(const QImage& a, const QImage& b) {
    int d = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            d = std::max({d, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return d;
}

// Red and dark are tested with margins, so slightly blended pixels still count; white has to match
// exactly.
bool IsRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }
bool IsWhite(QRgb c) { return c == qRgb(255, 255, 255); }
bool IsDark(QRgb c) { return qRed(c) < 80 && qGreen(c) < 80 && qBlue(c) < 80; }

// Starts each test with a shown page holding white paper, a red rectangle, a black line and a
// black stroke, added in that order, so the stroke lies on top. Tests drive the page by mouse or
// menu calls and then check objects and pixels.
class SelectionInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Loaded before the page exists, since the hover test expects one of these cursors over
        // the rotate handle.
        LoadCustomCursors();
        page = std::make_unique<TTestPage>();
        TDrawObj bg;
        bg.Kind = dkBackground;
        bg.NoteNo = 1;
        bg.NoteName = QStringLiteral("missing.bmp"); // drawn as plain white
        page->Drawing().AddObject(bg);
        // The pointers refer to the objects stored in the drawing. Tests go on using them after
        // adding more objects, so they depend on the drawing not moving existing ones.
        rect = &Figure(dkFillRectangle, {50, 50}, {150, 120}, kRed);
        line = &Figure(dkLine, {200, 200}, {350, 200}, kBlack);
        stroke = &Stroke({{60, 200}, {100, 180}, {140, 260}});
        // Without this the page bitmap would lack the figures when the widget is first shown.
        page->Page.RepaintNote(page->Drawing(), 1);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        // Handles events still queued from showing the window, so they do not land in the middle
        // of a test.
        QApplication::processEvents();
    }

    // Adds a figure as if just drawn: the Org, Cur and Base coordinates start out equal and differ
    // only after moves or resizes. Returns the stored object, not the local copy.
    TDrawObj& Figure(DrawKind kind, QPoint a, QPoint b, TColor color) {
        TDrawObj o;
        o.Kind = kind;
        o.NoteNo = 1;
        o.PageWidth = PageSize.width();
        o.PageHeight = PageSize.height();
        o.ShapeClass = 3;
        o.Color = color;
        o.LineWidth = 4;
        o.Time = 0;
        o.OrgStart = o.CurStart = o.BaseStart = a;
        o.OrgEnd = o.CurEnd = o.BaseEnd = b;
        // Taking minimum and absolute difference lets a and b be any two opposite corners. (50,
        // 50) and (150, 120) give position (50, 50) and size 100 by 70; a horizontal line gets
        // height 0.
        const TSingleRect box{float(std::min(a.x(), b.x())), float(std::min(a.y(), b.y())), float(std::abs(b.x() - a.x())),
                              float(std::abs(b.y() - a.y()))};
        o.Bounds = o.OrgBounds = box;
        // Corners run clockwise from the top left.
        o.Corners = o.OrgCorners = {TSinglePoint{box.X, box.Y}, TSinglePoint{box.X + box.Width, box.Y},
                                    TSinglePoint{box.X + box.Width, box.Y + box.Height},
                                    TSinglePoint{box.X, box.Y + box.Height}};
        return page->Drawing().AddObject(o);
    }

    // Adds the object first because its points need its Id, then replaces the box, which Figure
    // derived from the two end points alone. pts must not be empty.
    TDrawObj& Stroke(std::vector<QPoint> pts) {
        TDrawObj& s = Figure(dkFreePen, pts.front(), pts.back(), kBlack);
        s.ShapeClass = 1;
        // Start values far beyond the page, so the first point replaces all four.
        int x0 = 10000, y0 = 10000, x1 = -10000, y1 = -10000;
        for (size_t i = 0; i < pts.size(); ++i) {
            TPoints p;
            p.ObjId = s.Id;
            // Marks the first point 1, the last 3 and those between 2. A single point gets 1.
            p.Step = i == 0 ? 1 : (i + 1 == pts.size() ? 3 : 2);
            p.OrgPt = p.CurPt = p.BasePt = pts[i];
            page->Drawing().AddPoint(p);
            x0 = std::min(x0, pts[i].x());
            y0 = std::min(y0, pts[i].y());
            x1 = std::max(x1, pts[i].x());
            y1 = std::max(y1, pts[i].y());
        }
        // For the fixture's stroke this gives (60, 180) and 80 by 80; its end points alone would
        // have given (60, 200) and 80 by 60.
        const TSingleRect box{float(x0), float(y0), float(x1 - x0), float(y1 - y0)};
        s.Bounds = s.OrgBounds = box;
        s.Corners = s.OrgCorners = {TSinglePoint{box.X, box.Y}, TSinglePoint{box.X + box.Width, box.Y},
                                    TSinglePoint{box.X + box.Width, box.Y + box.Height},
                                    TSinglePoint{box.X, box.Y + box.Height}};
        return s;
    }

    // Keeps the order of SelList, so comparisons in the tests check the order of selection as well
    // as its content.
    std::vector<const TDrawObj*> Selected() {
        std::vector<const TDrawObj*> v;
        for (const TSelObjInfo& e : page->Sel().SelList) v.push_back(e.Obj);
        return v;
    }

    // Checks that an object's Id equals its position in the drawing. Tests that append, copy or
    // reorder objects call it last to see that the rule still holds.
    void ExpectIdsAreIndices() {
        for (int i = 0; i < page->Drawing().ObjectCount(); ++i) EXPECT_EQ(page->Drawing().Object(i).Id, i);
    }

    std::unique_ptr<TTestPage> page;
    TDrawObj* rect = nullptr;
    TDrawObj* line = nullptr;
    TDrawObj* stroke = nullptr;
};

} // namespace

TEST_F(SelectionInputTest, ClickSelectsTheObjectAndShowsItsFrameOnTheScreenOnly) {
    Click(*page, {100, 85});
    EXPECT_EQ(Selected(), std::vector<const TDrawObj*>{rect});
    // The click's release must have ended the press.
    EXPECT_FALSE(page->Input->PenIsDown);
    const QImage screen = page->Screen();
    // Rotate handle 20 pixels above the frame's top edge (45), menu handle 15 to its right.
    EXPECT_EQ(screen.pixel(100, 25), qRgb(0, 255, 0));
    EXPECT_EQ(screen.pixel(111, 28), qRgb(0, 255, 255));
    EXPECT_EQ(screen.pixel(110, 25), qRgb(0, 0, 0));   // its outline
    EXPECT_EQ(screen.pixel(45, 45), qRgb(255, 255, 255)); // inside the white corner square
    EXPECT_TRUE(IsDark(screen.pixel(40, 45)));           // its outline
    EXPECT_EQ(screen.pixel(45, 85), qRgb(0, 0, 0));     // the frame, one pixel wide
    EXPECT_TRUE(IsWhite(screen.pixel(44, 85)));
    EXPECT_TRUE(IsWhite(screen.pixel(46, 85)));
    // The same two points that show handle and frame on the screen are still paper in the bitmap.
    EXPECT_TRUE(IsWhite(page->Page.PageBitmap.pixel(100, 25)));
    EXPECT_TRUE(IsWhite(page->Page.PageBitmap.pixel(45, 85)));
    // A click on empty paper clears it, and the frame goes.
    Click(*page, {300, 50});
    EXPECT_TRUE(Selected().empty());
    EXPECT_TRUE(IsWhite(page->Screen().pixel(100, 25)));
}

TEST_F(SelectionInputTest, ShiftClickAddsPlainClickReplaces) {
    Click(*page, {100, 85});
    Click(*page, {250, 203}, Qt::ShiftModifier); // 3 pixels off the line
    EXPECT_EQ(Selected(), (std::vector<const TDrawObj*>{rect, line}));
    Click(*page, {300, 198}, Qt::ShiftModifier); // already selected: inside the group's box anyway
    EXPECT_EQ(Selected(), (std::vector<const TDrawObj*>{rect, line}));
    Click(*page, {100, 182}, Qt::ShiftModifier); // the stroke, inside the group box: starts a move
    EXPECT_EQ(Selected().size(), 2u);
    Click(*page, {20, 280}); // outside everything
    EXPECT_TRUE(Selected().empty());
    Click(*page, {100, 182});
    EXPECT_EQ(Selected(), std::vector<const TDrawObj*>{stroke});
    Click(*page, {260, 200}); // outside the stroke's outline: replaces
    EXPECT_EQ(Selected(), std::vector<const TDrawObj*>{line});
    // A flat line has no inside: Shift+click on it reaches the hit test, finds it selected
    // and starts nothing.
    Press(*page, {300, 203}, Qt::ShiftModifier);
    EXPECT_EQ(page->Selection->DragMode, SelDrag::None);
    EXPECT_FALSE(page->Selection->OutlineShown());
    QTest::mouseRelease(page.get(), Qt::LeftButton, Qt::ShiftModifier, {300, 203});
    EXPECT_EQ(Selected(), std::vector<const TDrawObj*>{line});
    // The line was selected first, so the rectangle is appended after it and the expected order is
    // the reverse of the one above.
    Click(*page, {100, 85}, Qt::ShiftModifier);
    Click(*page, {100, 85}, Qt::ShiftModifier); // on the group now: no change
    EXPECT_EQ(Selected(), (std::vector<const TDrawObj*>{line, rect}));
}

TEST_F(SelectionInputTest, RectangleOverEmptyPaperSelectsWhatItTouches) {
    // The area holds the stroke's box, (60, 180) to (140, 260). The rectangle ends above it at y =
    // 120 and the line begins right of it at x = 200.
    Drag(*page, {20, 170}, {180, 280}, false);
    // The rubber rectangle is shown over the screen copy only.
    const QImage screen = page->Screen();
    int dark = 0;
    // Samples the left edge of the rubber rectangle. 20 dark pixels of 100 are enough, so the edge
    // need not be a solid line.
    for (int y = 175; y < 275; ++y) dark += IsDark(screen.pixel(20, y));
    EXPECT_GT(dark, 20);
    EXPECT_TRUE(IsWhite(page->Page.PageBitmap.pixel(20, 200)));
    Release(*page, {180, 280});
    EXPECT_EQ(Selected(), std::vector<const TDrawObj*>{stroke});
    EXPECT_TRUE(IsWhite(page->Screen().pixel(20, 200)));
    Click(*page, {380, 20});
    // Runs from bottom right to top left, so the selection must also work when the end point is
    // smaller than the start.
    Drag(*page, {390, 290}, {10, 10});
    EXPECT_EQ(Selected(), (std::vector<const TDrawObj*>{stroke, line, rect})); // topmost first
}

TEST_F(SelectionInputTest, MoveDragShowsAnOutlineAndChangesTheObjectAtRelease) {
    Click(*page, {100, 85});
    const int repaints = page->Repaints;
    Drag(*page, {100, 85}, {130, 105}, false);
    // During the drag: the object stays, the outline moves over the screen copy.
    EXPECT_FLOAT_EQ(rect->Bounds.X, 50.0f);
    // Moving the outline must not cost a repaint of the note.
    EXPECT_EQ(page->Repaints, repaints);
    EXPECT_TRUE(page->Selection->OutlineShown());
    const QImage screen = page->Screen();
    int dark = 0;
    // The outline spans x = 80 to 180 at this height. Sampling starts at 155, beyond the unmoved
    // object's right edge at 150, so the object itself cannot be counted.
    for (int x = 155; x < 180; ++x) dark += IsDark(screen.pixel(x, 70)); // top edge at y = 50 + 20
    EXPECT_GT(dark, 5);
    EXPECT_TRUE(IsWhite(page->Page.PageBitmap.pixel(170, 70)));
    Release(*page, {130, 105});
    EXPECT_FALSE(page->Selection->OutlineShown());
    EXPECT_EQ(rect->Bounds, (TSingleRect{80, 70, 100, 70}));
    // (170, 130) lies only in the new place of the rectangle and (60, 60) only in the old one.
    EXPECT_TRUE(IsRed(page->Page.PageBitmap.pixel(170, 130)));
    EXPECT_TRUE(IsWhite(page->Page.PageBitmap.pixel(60, 60)));
    ExpectIdsAreIndices();
}

TEST_F(SelectionInputTest, MoveOfTenPixelsOrLessIsDropped) {
    Click(*page, {100, 85});
    const struct {
        QPoint to;
        float x;
    } cases[] = {{{110, 95}, 50}, {{90, 75}, 50}, {{111, 85}, 61}, {{100, 74}, 61}};
    for (const auto& k : cases) {
        Press(*page, {100, 85});
        MoveTo(*page, k.to);
        Release(*page, k.to);
        EXPECT_FLOAT_EQ(rect->Bounds.X, k.x) << k.to.x() << "," << k.to.y();
        EXPECT_FALSE(page->Selection->OutlineShown());
    }
}

TEST_F(SelectionInputTest, CornerHandleResizesAndRotateHandleTurnsWithSnapping) {
    Click(*page, {100, 85});
    // Bottom-right handle at the frame corner (155, 125).
    // The dragged corner goes where the pointer is (the press was 5 pixels off it, on the frame).
    Drag(*page, {155, 125}, {205, 155});
    // The top left corner stays fixed: 205 - 50 = 155 wide and 155 - 50 = 105 high.
    EXPECT_EQ(rect->Bounds, (TSingleRect{50, 50, 155, 105}));
    EXPECT_TRUE(IsRed(page->Page.PageBitmap.pixel(190, 140)));
    // Rotate handle above the middle of the new frame: ((45 + 210) div 2, 45 - 20).
    const QPoint h9(127, 25);
    EXPECT_EQ(page->Sel().TestHandles(h9.x(), h9.y()), SelHandle::Rotate);
    // Released within 10 pixels of the press: nothing turns.
    Drag(*page, h9, h9 + QPoint(8, 9));
    EXPECT_FLOAT_EQ(rect->Angle, 0.0f);
    // To the right of the centre (127.5, 102.5), a little low: 91 degrees, snapped to 90.
    Drag(*page, h9, {325, 107});
    EXPECT_FLOAT_EQ(rect->Angle, 90.0f);
    EXPECT_FLOAT_EQ(rect->PrevAngle, 0.0f);
    // Bounds keep describing the unturned shape; the turn is held in Angle alone.
    EXPECT_EQ(rect->Bounds, (TSingleRect{50, 50, 155, 105}));
    // Turned: the red area now stands upright about the same centre.
    EXPECT_TRUE(IsRed(page->Page.PageBitmap.pixel(125, 35)));
    EXPECT_TRUE(IsWhite(page->Page.PageBitmap.pixel(60, 100)));
}

TEST_F(SelectionInputTest, GroupMoveAndRotateThroughTheMouse) {
    Click(*page, {100, 85});
    Click(*page, {250, 200}, Qt::ShiftModifier);
    // Group box (50, 50)-(350, 200); frame from (45, 45); rotate handle ((100 + 310) div 2, 30).
    const QPoint h9(205, 30);
    EXPECT_EQ(page->Sel().TestHandles(h9.x(), h9.y()), SelHandle::Rotate);
    // A group shows no corner handle here, although a single object has one at this spot.
    EXPECT_EQ(page->Sel().TestHandles(45, 45), SelHandle::None);
    // Moves both members by (-20, -10), and the rotate handle with them from (205, 30) to (185,
    // 20).
    Drag(*page, {200, 150}, {180, 140}); // inside the box, on no object
    EXPECT_EQ(rect->Bounds, (TSingleRect{30, 40, 100, 70}));
    EXPECT_EQ(line->CurStart, QPoint(180, 190));
    // Turn by 180 about the frame's centre (180, 115): pointer (nearly) straight below it.
    const QPoint h9moved(185, 20);
    EXPECT_EQ(page->Sel().TestHandles(h9moved.x(), h9moved.y()), SelHandle::Rotate);
    // The pointer ends 5 pixels right of the centre and 175 below it, about 178 degrees from
    // straight up, so an exact 180 also shows the snapping.
    Drag(*page, h9moved, {185, 290});
    EXPECT_FLOAT_EQ(rect->Angle, 180.0f);
    EXPECT_FLOAT_EQ(line->Angle, 180.0f);
    // The rectangle's centre (80, 75) turns to (280, 155).
    EXPECT_EQ(rect->Bounds, (TSingleRect{230, 120, 100, 70}));
    EXPECT_TRUE(IsRed(page->Page.PageBitmap.pixel(280, 155)));
    ExpectIdsAreIndices();
}

TEST_F(SelectionInputTest, HoverShowsTheHandleCursors) {
    Click(*page, {100, 85});
    const struct {
        QPoint at;
        Qt::CursorShape shape;
    } cases[] = {
        {{45, 45}, Qt::SizeFDiagCursor},   {{155, 45}, Qt::SizeBDiagCursor}, {{155, 125}, Qt::SizeFDiagCursor},
        {{45, 125}, Qt::SizeBDiagCursor},  {{100, 25}, CustomCursor(2).shape()}, {{115, 25}, Qt::PointingHandCursor},
        {{100, 85}, Qt::SizeAllCursor},    {{300, 250}, Qt::PointingHandCursor}, {{50, 40}, Qt::SizeFDiagCursor},
    };
    for (const auto& k : cases) {
        MoveTo(*page, k.at, Qt::NoButton);
        EXPECT_EQ(page->cursor().shape(), k.shape) << k.at.x() << "," << k.at.y();
    }
    // Depends on the last case, (50, 40), which is 5 pixels off the handle's centre on both axes
    // and still hits it.
    EXPECT_EQ(page->Selection->HitHandle, SelHandle::TopLeft);
}

TEST_F(SelectionInputTest, ObjectSelectedFromOutsideShowsItsFrameAndFollowsAZoom) {
    page->Selection->SelectObject(*rect); // a dropped picture is selected this way
    page->update();
    EXPECT_EQ(page->Screen().pixel(100, 25), qRgb(0, 255, 0));
    EXPECT_EQ(page->Sel().TestHandles(45, 45), SelHandle::TopLeft);
    // Zoomed to 200 %: the page bitmap doubles and the frame follows the object.
    page->Page.ResizePageBitmap(PageSize * 2);
    // The larger bitmap needs the note painted again; the handle checks below rely on the object
    // having been scaled to it.
    page->Page.RepaintNote(page->Drawing(), 1);
    page->resize(PageSize * 2);
    const QImage zoomed = page->Screen();
    EXPECT_EQ(zoomed.pixel(200, 75), qRgb(0, 255, 0)); // ((90 + 310) div 2, 95 - 20)
    EXPECT_EQ(page->Sel().TestHandles(90, 90), SelHandle::TopLeft);
    // The middle of the doubled rectangle, which now covers (100, 100) to (300, 240).
    EXPECT_EQ(page->Sel().TestHandles(200, 170), SelHandle::Inside);
}

TEST_F(SelectionInputTest, MenuHandleOpensThePopupAndEndsThePress) {
    Click(*page, {100, 85});
    Press(*page, {115, 25});
    ASSERT_EQ(page->MenuAt.size(), 1u);
    EXPECT_EQ(page->MenuAt[0], QPoint(7, 7));
    EXPECT_FALSE(page->Input->PenIsDown);
    // The press has already ended, so this move and release must not drag the rectangle.
    MoveTo(*page, {200, 200});
    Release(*page, {200, 200});
    EXPECT_FLOAT_EQ(rect->Bounds.X, 50.0f);
    EXPECT_EQ(Selected(), std::vector<const TDrawObj*>{rect});
}

TEST_F(SelectionInputTest, PopupEnablingFollowsSelectionClipboardAndNote) {
    QAction cut, copy, paste, del, all, btf, bf, reset;
    const TPopupActions actions{&cut, &copy, &paste, &del, &all, &btf, &bf, &reset};
    const auto state = [&] {
        // Set before every call so that the check below proves the popup itself ends a press.
        page->Input->PenIsDown = true;
        page->Selection->mnuPopupPopup(actions);
        EXPECT_FALSE(page->Input->PenIsDown);
        return std::vector<bool>{cut.isEnabled(), copy.isEnabled(), paste.isEnabled(), del.isEnabled(),
                                 all.isEnabled(), btf.isEnabled(), bf.isEnabled(), reset.isEnabled()};
    };
    //                               cut    copy   paste  del    all    btf    bf     reset
    EXPECT_EQ(state(), (std::vector<bool>{false, false, false, false, true, false, false, false}));
    Click(*page, {100, 85}); // the red rectangle: nothing lies over it
    EXPECT_EQ(state(), (std::vector<bool>{true, true, false, true, true, false, false, true}));
    // Covers part of the selected rectangle from above. The drawing is examined anew at each
    // popup, so no repaint or new click is needed.
    Figure(dkFillRectangle, {100, 60}, {200, 110}, kBlack); // now one object does
    EXPECT_EQ(state(), (std::vector<bool>{true, true, false, true, true, true, true, true}));
    Figure(dkLine, {40, 55}, {160, 55}, kBlack); // and two: one step is not possible
    EXPECT_EQ(state(), (std::vector<bool>{true, true, false, true, true, true, false, true}));
    page->Selection->mnuCopyClick();
    EXPECT_EQ(state(), (std::vector<bool>{true, true, true, true, true, true, false, true}));
    page->Selection->mnuDeleteClick();
    line->Deleted = true;
    stroke->Deleted = true;
    // Leaves the background as the one object not deleted. Select All is then disabled, while
    // paste stays enabled because the clipboard does not depend on the note.
    for (int i = 0; i < page->Drawing().ObjectCount(); ++i)
        if (page->Drawing().Object(i).Kind != dkBackground) page->Drawing().Object(i).Deleted = true;
    EXPECT_EQ(state(), (std::vector<bool>{false, false, true, false, false, false, false, false}));
    page->Pres.CurrentNote = 2; // a note with nothing on it
    page->Sel().EmptyClipboard();
    EXPECT_EQ(state(), (std::vector<bool>(8, false)));
}

TEST_F(SelectionInputTest, CutCopyPasteAndSelectAllThroughTheMenu) {
    Click(*page, {100, 85});
    page->Selection->mnuCopyClick();
    page->Tools.CurrentTool = ToolFreePen;
    page->Selection->mnuPasteClick();
    EXPECT_EQ(page->Tools.CurrentTool, ToolSelect);
    // Background and three figures make 4, so the pasted object has index 4.
    ASSERT_EQ(page->Drawing().ObjectCount(), 5);
    const TDrawObj& pasted = page->Drawing().Object(4);
    EXPECT_EQ(pasted.Action, daPasted);
    // Pasted 10 pixels right and down of the original at (50, 50).
    EXPECT_EQ(pasted.Bounds, (TSingleRect{60, 60, 100, 70}));
    EXPECT_EQ(Selected(), std::vector<const TDrawObj*>{&pasted});
    // Inside the pasted rectangle but outside the original, so it turns red here and white again
    // after the cut.
    EXPECT_TRUE(IsRed(page->Page.PageBitmap.pixel(155, 125)));
    page->Selection->mnuCutClick();
    EXPECT_TRUE(pasted.Deleted);
    EXPECT_TRUE(Selected().empty());
    EXPECT_TRUE(IsWhite(page->Page.PageBitmap.pixel(155, 125)));
    page->Selection->mnuPasteClick(); // the cut copy, 10 pixels on from where it was
    // Index 5 directly follows the first pasted object: the cut marked that one deleted and added
    // nothing to the drawing.
    EXPECT_EQ(page->Drawing().Object(5).Bounds, (TSingleRect{70, 70, 100, 70}));
    page->Selection->mnuSelectAllClick();
    // Rectangle, line, stroke and the second pasted object; the background and the cut object are
    // left out.
    EXPECT_EQ(Selected().size(), 4u);
    EXPECT_EQ(page->Screen().pixel(205, 30), qRgb(0, 255, 0)); // group rotate handle drawn
    ExpectIdsAreIndices();
}

TEST_F(SelectionInputTest, OrderAndResetThroughTheMenu) {
    TDrawObj& cover = Figure(dkFillRectangle, {100, 60}, {200, 110}, kBlack); // over the red one
    page->Page.RepaintNote(page->Drawing(), 1);
    EXPECT_TRUE(IsDark(page->Page.PageBitmap.pixel(120, 80)));
    // A part of the red rectangle the cover leaves free, since the cover begins at x = 100.
    Click(*page, {70, 80});
    page->Selection->mnuBtFClick();
    EXPECT_TRUE(IsRed(page->Page.PageBitmap.pixel(120, 80)));
    EXPECT_TRUE(rect->Deleted); // the original; its copy is on top now, then its erase event
    ASSERT_EQ(Selected().size(), 1u);
    TDrawObj* front = const_cast<TDrawObj*>(Selected()[0]);
    // Two objects were appended, the copy and then the erase event, so the copy is second from the
    // end.
    EXPECT_EQ(front->Id, page->Drawing().ObjectCount() - 2);
    EXPECT_EQ(page->Drawing().Object(page->Drawing().ObjectCount() - 1).Kind, dkErase);
    EXPECT_FALSE(cover.Deleted); // the object it passed is left as it was
    // Move it, then reset to the shape as drawn.
    Drag(*page, {70, 80}, {70, 200});
    TDrawObj* moved = const_cast<TDrawObj*>(Selected()[0]);
    // 50 + 120; the reset then takes the copy back to its shape as drawn, not to where the drag
    // began.
    EXPECT_FLOAT_EQ(moved->Bounds.Y, 170.0f);
    page->Selection->mnuResetClick();
    EXPECT_FLOAT_EQ(moved->Bounds.Y, 50.0f);
    EXPECT_TRUE(Selected().empty());
    ExpectIdsAreIndices();
}

TEST_F(SelectionInputTest, MoveAllMovesEveryObjectAtEveryStepWithoutAFrame) {
    page->Tools.CurrentTool = ToolMoveAll;
    Drag(*page, {300, 100}, {340, 120}, false);
    // Live: the objects and the page bitmap follow every step.
    EXPECT_EQ(rect->Bounds, (TSingleRect{90, 70, 100, 70}));
    EXPECT_EQ(line->CurStart, QPoint(240, 220));
    EXPECT_TRUE(IsRed(page->Page.PageBitmap.pixel(185, 135)));
    EXPECT_TRUE(IsWhite(page->Page.PageBitmap.pixel(60, 60)));
    EXPECT_EQ(page->Sel().SelList.size(), 3u);
    // The live page is the note as a full repaint of the moved objects paints it.
    const QImage live = page->Page.PageBitmap.copy();
    page->Page.RepaintNote(page->Drawing(), 1);
    EXPECT_LE(MaxDifference(live, page->Page.PageBitmap), 2);
    // No frame while Move All is the tool.
    EXPECT_TRUE(IsWhite(page->Screen().pixel(140, 45)));
    Release(*page, {340, 120});
    // The release takes the moved coordinates over as base coordinates, for figures and stroke
    // points alike.
    EXPECT_EQ(line->BaseStart, QPoint(240, 220));
    EXPECT_EQ(page->Drawing().Samples(stroke->Id)[0].BasePt, QPoint(100, 220));
    // The next drag starts from there.
    Drag(*page, {300, 100}, {290, 100});
    EXPECT_EQ(rect->Bounds, (TSingleRect{80, 70, 100, 70}));
}

TEST_F(SelectionInputTest, MoveAllOnANoteWithoutPaperRepaintsEveryStep) {
    page->Drawing().Object(0).Deleted = true; // no background object left
    page->Tools.CurrentTool = ToolMoveAll;
    const int before = page->Repaints;
    Drag(*page, {300, 100}, {340, 120}, false);
    // The drag is 40 pixels long, so it makes 40 / 5 = 8 moves, with one full repaint for each and
    // none for the press.
    EXPECT_EQ(page->Repaints - before, 8);
    EXPECT_TRUE(IsRed(page->Page.PageBitmap.pixel(185, 135)));
    Release(*page, {340, 120});
    EXPECT_EQ(rect->Bounds, (TSingleRect{90, 70, 100, 70}));
}

TEST_F(SelectionInputTest, MoveAllCutShortKeepsTheObjectsWhereTheLastStepPutThem) {
    page->Tools.CurrentTool = ToolMoveAll;
    Drag(*page, {300, 100}, {320, 130}, false);
    // No release follows, so cancelling has to take the last step over as the new base. The drag
    // of (20, 30) puts the line's start at (220, 230), the stroke's last point at (160, 290) and
    // the rectangle's corner at (70, 80).
    page->Selection->CancelDrag(); // the page was replaced under the drag
    page->Input->CancelInput();
    EXPECT_EQ(line->BaseStart, QPoint(220, 230));
    EXPECT_EQ(page->Drawing().Samples(stroke->Id)[2].BasePt, QPoint(160, 290));
    EXPECT_EQ(rect->Corners[0], (TSinglePoint{70, 80}));
}
