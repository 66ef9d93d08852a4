// The selection without a window: selecting, the frame's handles, move, resize and rotate of
// one object and of a group, Move All, reset, reordering and the clipboard. Results are
// checked on the objects' fields and samples.
#include "draw/Selection.h"

#include "draw/DrawRecord.h"
#include "draw/Drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <set>
#include <string>
#include <vector>

namespace {

// Used as the visible page, as the note's size at zoom 1 and as the page objects are made on.
// Object and screen coordinates therefore agree one to one unless a test passes another size.
constexpr QSize Page(800, 600);

// The fields of an object that differ between two states, by name.
std::set<std::string> Changed(const TDrawObj& a, const TDrawObj& b) {
    std::set<std::string> d;
// The # operator turns the field's name into a string, so the sets that tests expect must spell
// the names exactly as the struct does. The macro omits its last semicolon, which each use
// supplies.
#define CMP(f) \
    if (!(a.f == b.f)) d.insert(#f)
    // The list is kept by hand. A field missing here can change without showing up in the result,
    // so a test that expects exact changes is only as strict as this list. Add new fields of the
    // object here too.
    CMP(Kind); CMP(Action); CMP(Spare); CMP(RefId); CMP(Id); CMP(Time); CMP(NoteColor); CMP(NoteNo);
    CMP(PageWidth); CMP(PageHeight); CMP(ShapeClass); CMP(TabletStroke); CMP(OrgStart); CMP(OrgEnd);
    CMP(CurStart); CMP(CurEnd); CMP(BaseStart); CMP(BaseEnd); CMP(OrgBounds); CMP(Bounds); CMP(OrgCorners);
    CMP(Corners); CMP(Color); CMP(LineWidth); CMP(Transparent); CMP(PrevAngle); CMP(Angle); CMP(FileName);
    CMP(Deleted); CMP(Zoom); CMP(ScrollY); CMP(ScrollX); CMP(PlainPaper); CMP(NoteName);
#undef CMP
    return d;
}

// The sample fields that differ, over all samples of a stroke.
std::set<std::string> ChangedSamples(const std::vector<TPoints>& a, const std::vector<TPoints>& b) {
    std::set<std::string> d;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns one. The loop therefore still runs on a size mismatch and
    // stops at the shorter vector.
    EXPECT_EQ(a.size(), b.size());
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i].OrgPt != b[i].OrgPt) d.insert("OrgPt");
        if (a[i].CurPt != b[i].CurPt) d.insert("CurPt");
        if (a[i].BasePt != b[i].BasePt) d.insert("BasePt");
        if (a[i].Step != b[i].Step) d.insert("Step");
        if (a[i].Width != b[i].Width) d.insert("Width");
        if (a[i].PressWidth != b[i].PressWidth) d.insert("PressWidth");
        if (a[i].ObjId != b[i].ObjId) d.insert("ObjId");
    }
    return d;
}

// Clockwise on screen from the top left, with y growing downwards. The box (100, 100, 200, 100)
// gives (100, 100), (300, 100), (300, 200), (100, 200). Index 2 is always the corner opposite
// index 0, which the resize and frame checks rely on.
std::array<TSinglePoint, 4> BoxCorners(const TSingleRect& b) {
    return {TSinglePoint{b.X, b.Y}, TSinglePoint{b.X + b.Width, b.Y}, TSinglePoint{b.X + b.Width, b.Y + b.Height},
            TSinglePoint{b.X, b.Y + b.Height}};
}

// Gives each test an empty drawing and a selection on it, plus builders that add objects and
// drivers that replay a drag. The builders return references to the stored objects, and tests keep
// these while adding more, so the drawing must not relocate its objects when it grows.
struct SelectionFixture : ::testing::Test {
    TDrawing drawing;
    // Must stay declared after the drawing: members are initialised in declaration order, and the
    // selection is constructed from the drawing.
    TSelection sel{drawing};

    void SetUp() override {
        // Equal sizes mean zoom 1. The paste test sets them apart, with the first as the zoomed
        // page and the second as the note's own size.
        sel.PageSize = Page;
        sel.BasePageSize = Page;
        sel.CurrentNote = 1;
        sel.CurrentNoteName = QStringLiteral("d20240101000000000");
    }

    // The last parameter is the page on which the object's coordinates are meant. An object made
    // for 400 x 300 is shown at twice its size on the 800 x 600 page, since its coordinates are
    // scaled by the ratio of the two.
    TDrawObj Base(DrawKind kind, int note = 1, QSize made = Page) {
        TDrawObj o;
        o.Kind = kind;
        o.NoteNo = note;
        o.PageWidth = made.width();
        o.PageHeight = made.height();
        o.Time = 0.0;
        o.Color = 0x0000FF;
        o.LineWidth = 4;
        o.NoteName = QStringLiteral("d20240101000000000");
        return o;
    }

    // Original and current geometry start out equal, as for an object that was just drawn. The
    // corners are not turned: a test that sets an angle afterwards has stored corners that ignore
    // it, unless it turns them itself.
    void SetBox(TDrawObj& o, TSingleRect b) {
        o.Bounds = o.OrgBounds = b;
        o.Corners = o.OrgCorners = BoxCorners(b);
    }

    // The two points may come in any order. The box is normalised while start and end keep their
    // direction: (500, 300) to (500, 100) gives the box (500, 100, 0, 200) with the start at its
    // lower end.
    TDrawObj& Figure(DrawKind kind, QPoint a, QPoint b, int note = 1, QSize made = Page) {
        TDrawObj o = Base(kind, note, made);
        o.ShapeClass = 3;
        o.OrgStart = o.CurStart = o.BaseStart = a;
        o.OrgEnd = o.CurEnd = o.BaseEnd = b;
        SetBox(o, TSingleRect{float(std::min(a.x(), b.x())), float(std::min(a.y(), b.y())), float(std::abs(b.x() - a.x())),
                              float(std::abs(b.y() - a.y()))});
        return drawing.AddObject(o);
    }

    // Needs at least one point, as the first one seeds the minimum and maximum. The object is
    // added before its samples because each sample carries the id of the stored object.
    TDrawObj& Stroke(std::vector<QPoint> pts, int note = 1, QSize made = Page) {
        TDrawObj o = Base(dkFreePen, note, made);
        o.ShapeClass = 1;
        TDrawObj& s = drawing.AddObject(o);
        int minX = pts[0].x(), maxX = minX, minY = pts[0].y(), maxY = minY;
        for (size_t i = 0; i < pts.size(); ++i) {
            TPoints p;
            p.ObjId = s.Id;
            // The first sample gets 1, the last 3 and those between 2. Two points give 1, 3; a
            // single point gets only 1, since the check for the first comes before the check for
            // the last.
            p.Step = i == 0 ? 1 : (i + 1 == pts.size() ? 3 : 2);
            // Each sample gets its own width (1.5, 2.5, 3.5 and so on), so a copy with samples
            // swapped or repeated is noticed when widths are compared.
            p.Width = 1.5f + float(i);
            p.OrgPt = p.CurPt = p.BasePt = pts[i];
            drawing.AddPoint(p);
            minX = std::min(minX, pts[i].x());
            maxX = std::max(maxX, pts[i].x());
            minY = std::min(minY, pts[i].y());
            maxY = std::max(maxY, pts[i].y());
        }
        // Bounds and end points can be set only now, when all points have been seen. They go into
        // the stored object through the reference, because the local one was already copied into
        // the drawing. The base start and end keep their defaults, unlike in a figure.
        s.OrgStart = s.CurStart = pts.front();
        s.OrgEnd = s.CurEnd = pts.back();
        SetBox(s, TSingleRect{float(minX), float(minY), float(maxX - minX), float(maxY - minY)});
        return s;
    }

    // A stroke whose bounds are (100, 100, 200, 100).
    TDrawObj& SampleStroke() { return Stroke({{100, 150}, {200, 100}, {200, 150}, {250, 200}, {300, 150}}); }

    TDrawObj& Picture(TSingleRect b) {
        TDrawObj o = Base(dkPicture);
        o.FileName = QStringLiteral("pic.png");
        SetBox(o, b);
        return drawing.AddObject(o);
    }

    // Returns copies, so a snapshot taken before an operation keeps the old values while the
    // drawing's own samples change.
    std::vector<TPoints> SamplesOf(const TDrawObj& o) const {
        std::vector<TPoints> v;
        for (const TPoints& s : drawing.Samples(o.Id)) v.push_back(s);
        return v;
    }

    // Lookups by id use the id as the index into the drawing, so an operation that appends, copies
    // or erases must neither leave gaps nor reorder entries.
    void ExpectIdsAreIndices() const {
        for (int i = 0; i < drawing.ObjectCount(); ++i) EXPECT_EQ(drawing.Object(i).Id, i);
    }

    // A press on a handle, one move and the release, as the select tool drives them.
    void Resize(int handle, QPoint to) {
        // The frame must be current before a handle is dragged. If the live step is refused,
        // ASSERT leaves only this helper: the commit is skipped, the failure is recorded and the
        // calling test goes on.
        sel.UpdateFrame();
        ASSERT_TRUE(sel.ResizeLive(to.x(), to.y(), handle));
        sel.ResizeCommit(to.x(), to.y(), handle);
    }
    // Both steps get the press point and the current pointer, so the shift is the whole distance
    // since the press and not an increment. From (150, 150) to (190, 120) it is (40, -30), and the
    // commit ends at the same place as the live step.
    void Move(QPoint from, QPoint to) {
        sel.UpdateFrame();
        sel.MoveLive(to.x(), to.y(), from);
        sel.MoveCommit(to.x(), to.y(), from);
    }
    // No press point is needed: the angle follows from where the pointer lies relative to the
    // centre of the selection.
    void Rotate(QPoint pointer) {
        sel.UpdateFrame();
        sel.RotateLive(pointer.x(), pointer.y());
        sel.RotateCommit(pointer.x(), pointer.y());
    }
};

// ---- angles --------------------------------------------------------------------------------

TEST(SelectionGeometry, PointerAngleIsClockwiseFromStraightUpAndSnapsNearRightAngles) {
    // 0 degrees is straight up and y grows downwards, hence plus sine for x and minus cosine for
    // y. 90 degrees gives (600, 300). Rounding to whole pixels at a radius of 200 shifts the angle
    // by about 0.2 degrees at most, which the tolerance of 0.5 covers.
    const QPointF c(400, 300);
    const struct {
        double degrees;
        // 356 must come back as 0 and not as 360, since the comparison is numeric. 120 and 200 lie
        // too far from a right angle and must pass through unchanged.
        float snapped;
    } cases[] = {{0, 0}, {4, 0}, {356, 0}, {87, 90}, {90, 90}, {120, 120}, {178, 180}, {268, 270}, {200, 200}};
    for (const auto& k : cases) {
        const double r = k.degrees * M_PI / 180.0;
        const int x = int(std::lround(c.x() + 200 * std::sin(r)));
        const int y = int(std::lround(c.y() - 200 * std::cos(r)));
        const float a = SelGeom::PointerAngle(c, x, y);
        EXPECT_NEAR(a, k.degrees, 0.5) << k.degrees;
        EXPECT_NEAR(SelGeom::SnapAngle(a), k.snapped, 0.5) << k.degrees;
    }
    EXPECT_FLOAT_EQ(SelGeom::PointerAngle(c, 400, 100), 0.0f);
    EXPECT_FLOAT_EQ(SelGeom::PointerAngle(c, 600, 300), 90.0f);
    EXPECT_FLOAT_EQ(SelGeom::PointerAngle(c, 400, 500), 180.0f);
    EXPECT_FLOAT_EQ(SelGeom::PointerAngle(c, 200, 300), 270.0f);
}

TEST(SelectionGeometry, RotatePointTurnsClockwiseAndRoundsHalfToEven) {
    // With y growing downwards, a quarter turn clockwise takes the offset (10, 0) to (0, 10), and
    // three quarters take it to (0, -10).
    EXPECT_EQ(SelGeom::RotatePoint({110, 100}, {100, 100}, 90), QPoint(100, 110));
    EXPECT_EQ(SelGeom::RotatePoint({110, 100}, {100, 100}, 270), QPoint(100, 90));
    // The halves are -1.5 and 2.5. Rounding down would give -2 for the first, so the negative
    // value tells truncation from flooring.
    EXPECT_EQ(SelGeom::Midpoint({-3, 0}, {0, 5}), QPoint(-1, 2)); // truncates toward zero
}

// ---- selecting -----------------------------------------------------------------------------

TEST_F(SelectionFixture, HitTestTakesTheTopmostSelectableObjectOfTheCurrentNote) {
    TDrawObj& below = Figure(dkFillRectangle, {100, 100}, {300, 300});
    TDrawObj& above = Figure(dkFillRectangle, {200, 200}, {400, 400});
    Figure(dkFillRectangle, {0, 0}, {800, 600}, 2);    // another note
    // This object and the one on note 2 cover the whole page and were added last. If either were
    // not filtered out, it would win at each of the three points below, including (500, 500),
    // where nothing else lies.
    TDrawObj& gone = Figure(dkFillRectangle, {0, 0}, {800, 600});
    gone.Deleted = true;
    EXPECT_EQ(sel.HitTest(250, 250), &above);
    EXPECT_EQ(sel.HitTest(150, 150), &below);
    EXPECT_EQ(sel.HitTest(500, 500), nullptr);
}

TEST_F(SelectionFixture, RectangleSelectionTakesEveryTouchedObjectTopmostFirst) {
    TDrawObj& stroke = SampleStroke();                          // samples up to (300, 150)
    TDrawObj& line = Figure(dkLine, {50, 400}, {700, 420});     // crosses the rectangle
    TDrawObj& rect = Figure(dkRectangle, {280, 280}, {500, 500}); // overlaps it
    Figure(dkEllipse, {600, 50}, {700, 100});                  // away
    Figure(dkFillRectangle, {280, 280}, {500, 500}, 2);        // another note
    // The rectangle is dragged from its lower right to its upper left, so it has to be normalised
    // to (290, 140)-(350, 450). The line has neither end inside it but passes through at a height
    // of about 408, so testing end points alone would miss it.
    EXPECT_EQ(sel.SelectInRect({350, 450}, {290, 140}), 3);
    ASSERT_EQ(sel.SelList.size(), 3u);
    EXPECT_EQ(sel.SelList[0].Obj, &rect);
    EXPECT_EQ(sel.SelList[1].Obj, &line);
    EXPECT_EQ(sel.SelList[2].Obj, &stroke);
}

TEST_F(SelectionFixture, SelectObjectTakesCornersOnThePageAndStartValues) {
    // Made on a page half as wide: shown twice as wide on this one.
    TDrawObj& o = Figure(dkRectangle, {10, 20}, {110, 70}, 1, QSize(400, 600));
    o.Angle = 30.0f;
    sel.SelectObject(o);
    const TSelObjInfo& e = sel.SelList.front();
    // Horizontally the page is 800 / 400 = 2 times as wide, vertically 600 / 600 = 1, so (10, 20)
    // becomes (20, 20) and (110, 70) becomes (220, 70). The angle of 30 has no effect here: the
    // stored corners are taken as they are and not turned again.
    EXPECT_EQ(e.Corners[0], QPoint(20, 20));
    EXPECT_EQ(e.Corners[2], QPoint(220, 70));
    EXPECT_EQ(e.StartCorners, e.Corners);
    // Unlike the corners, the start bounds stay in the coordinates of the object's own page.
    EXPECT_EQ(e.StartBounds, o.Bounds);
    EXPECT_FLOAT_EQ(e.StartAngle, 30.0f);
}

// ---- frame and handles ---------------------------------------------------------------------

TEST_F(SelectionFixture, OneObjectHasFourCornerHandlesARotateAndAMenuHandle) {
    sel.SelectObject(Figure(dkRectangle, {100, 100}, {300, 200}));
    sel.UpdateFrame();
    // Frame (95, 95)-(305, 205); squares 10 x 10 around its corners.
    const struct {
        int x, y, code;
    } cases[] = {
        {90, 90, 1},  {100, 100, 1}, {300, 90, 3}, {310, 210, 5}, {95, 205, 7},
        {195, 70, 9}, {200, 75, 9},  {210, 70, 11}, {215, 75, 11},  // rotate 20 above the top edge, menu 15 right
        {200, 150, 10}, {101, 101, 10}, {150, 150, 10}, {89, 89, -1}, {400, 400, -1},
    };
    // Corners answer 1, 3, 5, 7 clockwise from the top left, rotate 9, menu 11, the body 10 and a
    // miss -1. Edges belong to a handle: the first square spans 90 to 100, so (100, 100) is still
    // the handle while (101, 101) is the body. The rotate centre is (200, 95 - 20) = (200, 75).
    for (const auto& k : cases) EXPECT_EQ(sel.TestHandles(k.x, k.y), k.code) << k.x << "," << k.y;
}

TEST_F(SelectionFixture, GroupHasOnlyRotateAndMenuHandlesAndMovesInsideItsBox) {
    sel.SelectObject(Figure(dkRectangle, {100, 100}, {200, 150}));
    sel.SelectObject(Figure(dkRectangle, {300, 100}, {400, 150}));
    sel.UpdateFrame();
    // The union of the boxes is (100, 100)-(400, 150), and the frame lies 5 pixels outside it on
    // every side.
    EXPECT_EQ(sel.GroupFrame[0], QPoint(95, 95));
    EXPECT_EQ(sel.GroupFrame[2], QPoint(405, 155));
    // The two agree as long as the group has not been turned. After a rotation the group corners
    // hold the turned outline.
    EXPECT_EQ(sel.GroupCorners, sel.GroupFrame);
    // Rotate handle centre ((2 * 100 + 310) div 2, 100 - 20) = (255, 80); menu 15 to the right.
    EXPECT_EQ(sel.TestHandles(250, 75), 9);
    EXPECT_EQ(sel.TestHandles(260, 85), 9);
    EXPECT_EQ(sel.TestHandles(275, 80), 11);
    EXPECT_EQ(sel.TestHandles(95, 95), -1);     // no corner handles on a group
    EXPECT_EQ(sel.TestHandles(250, 125), 10);   // between the objects, inside the box
    EXPECT_EQ(sel.TestHandles(250, 160), -1);   // in the frame's margin, outside the box
}

// ---- move ----------------------------------------------------------------------------------

TEST_F(SelectionFixture, MovingOneObjectChangesExactlyItsPositionFields) {
    // Lines and arrows carry their shape in end points, which must travel with the box; strokes
    // carry theirs in samples, checked further down. The original fields are missing from every
    // set because a reset needs them untouched.
    const struct {
        DrawKind kind;
        std::set<std::string> fields;
    } cases[] = {
        {dkFreePen, {"Bounds", "Corners"}},
        {dkLine, {"Bounds", "Corners", "CurStart", "CurEnd", "BaseStart", "BaseEnd"}},
        {dkSingleArrow, {"Bounds", "Corners", "CurStart", "CurEnd", "BaseStart", "BaseEnd"}},
        {dkRectangle, {"Bounds", "Corners"}},
        {dkFillEllipse, {"Bounds", "Corners"}},
        {dkPicture, {"Bounds", "Corners"}},
    };
    for (const auto& k : cases) {
        // Objects of earlier rounds stay in the drawing, partly at the same place. Without
        // clearing, the next round would move a group instead of one object.
        sel.ClearSelection();
        TDrawObj& o = k.kind == dkFreePen ? SampleStroke()
                      : k.kind == dkPicture ? Picture({100, 100, 200, 100})
                                            : Figure(k.kind, {100, 100}, {300, 200});
        o.Angle = 30.0f;
        // A copy, because the reference points at the live object and would show the moved values
        // on both sides of the comparison.
        const TDrawObj before = o;
        const std::vector<TPoints> samples = SamplesOf(o);
        sel.SelectObject(o);
        Move({150, 150}, {190, 120});
        EXPECT_EQ(Changed(before, o), k.fields) << int(k.kind);
        EXPECT_FLOAT_EQ(o.Bounds.X, before.Bounds.X + 40);
        EXPECT_FLOAT_EQ(o.Bounds.Y, before.Bounds.Y - 30);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(o.Corners[i].X, before.Corners[i].X + 40);
            EXPECT_FLOAT_EQ(o.Corners[i].Y, before.Corners[i].Y - 30);
        }
        if (k.kind == dkLine) {
            // The shift is (190 - 150, 120 - 150) = (40, -30), so the start (100, 100) goes to
            // (140, 70) and the end (300, 200) to (340, 170).
            EXPECT_EQ(o.CurStart, QPoint(140, 70));
            EXPECT_EQ(o.BaseEnd, QPoint(340, 170));
        }
        if (k.kind == dkFreePen) {
            const std::vector<TPoints> after = SamplesOf(o);
            // The commit sets the base equal to the current position, ready for the next change to
            // start from, while the original point stays as drawn.
            EXPECT_EQ(ChangedSamples(samples, after), (std::set<std::string>{"CurPt", "BasePt"}));
            for (size_t i = 0; i < after.size(); ++i) {
                EXPECT_EQ(after[i].CurPt, samples[i].CurPt + QPoint(40, -30));
                EXPECT_EQ(after[i].BasePt, after[i].CurPt);
            }
        }
    }
    ExpectIdsAreIndices();
}

TEST_F(SelectionFixture, MovingConvertsThePointerStepToTheObjectsOwnPage) {
    TDrawObj& o = Figure(dkLine, {100, 100}, {200, 100}, 1, QSize(400, 300)); // shown at twice its size
    sel.SelectObject(o);
    Move({300, 300}, {340, 360});
    // The pointer moved (40, 60) on screen. At twice the size this is (20, 30) on the object's own
    // page, which gives 100 + 20 and 100 + 30. Adding the screen distance directly would move the
    // object twice as far as the pointer.
    EXPECT_FLOAT_EQ(o.Bounds.X, 120.0f);
    EXPECT_FLOAT_EQ(o.Bounds.Y, 130.0f);
    EXPECT_EQ(o.CurEnd, QPoint(220, 130));
}

TEST_F(SelectionFixture, MovingAGroupMovesEveryObjectAndItsFrame) {
    TDrawObj& a = SampleStroke();
    TDrawObj& b = Figure(dkBothArrow, {400, 300}, {500, 350});
    sel.SelectObject(a);
    sel.SelectObject(b);
    const std::vector<TPoints> samples = SamplesOf(a);
    const TDrawObj a0 = a, b0 = b;
    Move({250, 250}, {230, 290});
    EXPECT_EQ(Changed(a0, a), (std::set<std::string>{"Bounds", "Corners"}));
    EXPECT_EQ(Changed(b0, b), (std::set<std::string>{"Bounds", "Corners", "CurStart", "CurEnd", "BaseStart", "BaseEnd"}));
    EXPECT_EQ(b.CurStart, QPoint(380, 340));
    EXPECT_EQ(SamplesOf(a)[0].CurPt, samples[0].CurPt + QPoint(-20, 40));
    // The union starts at (100, 100), so the frame's corner was (95, 95) and moves by (-20, 40).
    // The commit also refreshes the start bounds (100 - 20 = 80), or the next drag would begin
    // from the old place.
    EXPECT_EQ(sel.GroupFrame[0], QPoint(75, 135));
    EXPECT_FLOAT_EQ(sel.SelList[0].StartBounds.X, 80.0f);
    // Rebuilding the frame from the objects must give what the commit left behind; a difference
    // would make the frame jump at the next press.
    sel.UpdateFrame();
    EXPECT_EQ(sel.GroupFrame[0], QPoint(75, 135));
}

// ---- resize --------------------------------------------------------------------------------

TEST_F(SelectionFixture, ResizingAStrokeMapsItsSamplesIntoTheNewBounds) {
    TDrawObj& o = SampleStroke();
    const TDrawObj before = o;
    const std::vector<TPoints> samples = SamplesOf(o);
    sel.SelectObject(o);
    Resize(5, {500, 300});
    EXPECT_EQ(o.Bounds, (TSingleRect{100, 100, 400, 200}));
    EXPECT_EQ(Changed(before, o), (std::set<std::string>{"Bounds", "Corners"}));
    const std::vector<TPoints> after = SamplesOf(o);
    EXPECT_EQ(ChangedSamples(samples, after), (std::set<std::string>{"CurPt", "BasePt"}));
    // The top left (100, 100) is fixed and both sides double, from 200 x 100 to 400 x 200. The
    // sample's offset (100, 50) becomes (200, 100), hence (300, 200).
    EXPECT_EQ(after[2].CurPt, QPoint(300, 200)); // the sample (200, 150)
    EXPECT_EQ(after[2].BasePt, QPoint(300, 200));
    EXPECT_EQ(after[2].OrgPt, QPoint(200, 150));
}

TEST_F(SelectionFixture, ResizingALineByItsTopLeftHandleMovesItsPoints) {
    TDrawObj& o = Figure(dkLine, {100, 100}, {300, 200});
    const TDrawObj before = o;
    sel.SelectObject(o);
    // Handle 1 leaves the opposite corner (300, 200) in place, so the box becomes 300 - 50 = 250
    // wide and 200 - 50 = 150 high.
    Resize(1, {50, 50});
    EXPECT_EQ(o.Bounds, (TSingleRect{50, 50, 250, 150}));
    // The end at the fixed corner stays where it was.
    EXPECT_EQ(Changed(before, o), (std::set<std::string>{"Bounds", "Corners", "CurStart", "BaseStart"}));
    EXPECT_EQ(o.CurStart, QPoint(50, 50));
    EXPECT_EQ(o.CurEnd, QPoint(300, 200));
}

TEST_F(SelectionFixture, ResizeThatWouldFoldTheObjectIsIgnored) {
    TDrawObj& o = Figure(dkRectangle, {100, 100}, {300, 200});
    sel.SelectObject(o);
    sel.UpdateFrame();
    // Copied before the refused step to show that a refusal leaves the preview alone. It does not
    // end the drag either: the next position that is valid again is accepted.
    const auto before = sel.SelList[0].Corners;
    EXPECT_FALSE(sel.ResizeLive(80, 180, 5)); // left of the left edge
    EXPECT_EQ(sel.SelList[0].Corners, before);
    EXPECT_TRUE(sel.ResizeLive(150, 180, 5)); // back to the right of it
    EXPECT_EQ(sel.SelList[0].Corners[2], QPoint(150, 180));
}

TEST_F(SelectionFixture, ResizingATurnedObjectKeepsItsAngleAndStretchesInItsOwnFrame) {
    TDrawObj& o = Figure(dkFillRectangle, {100, 100}, {300, 200});
    o.Angle = 90.0f;
    // Turned corners of the unturned box about its centre (200, 150).
    for (size_t i = 0; i < 4; ++i) {
        // The builder leaves the corners unturned, so they are turned here to match the angle. The
        // top left goes to (250, 50) and the bottom right (300, 200), offset (100, 50) from the
        // centre, goes to (150, 250).
        const QPoint p = SelGeom::RotatePoint(QPoint(int(o.Corners[i].X), int(o.Corners[i].Y)), {200, 150}, 90);
        o.Corners[i] = TSinglePoint{float(p.x()), float(p.y())};
    }
    sel.SelectObject(o);
    // The bottom-right corner of the turned object now lies at (150, 250); drag it 50 further
    // along the object's own width (downwards on screen).
    Resize(5, {150, 300});
    EXPECT_FLOAT_EQ(o.Angle, 90.0f);
    // Width and height are measured in the unturned box: 200 + 50 = 250 wide and still 100 high.
    // On screen the object spans 100 across and 250 down, so sizes taken from screen distances
    // would come out swapped.
    EXPECT_FLOAT_EQ(o.Bounds.Width, 250.0f);
    EXPECT_FLOAT_EQ(o.Bounds.Height, 100.0f);
}

TEST_F(SelectionFixture, FlatLinesKeepTheirZeroExtentWhenResized) {
    // Horizontal: the drag changes its length; the pointer's height does not tilt it.
    TDrawObj& h = Figure(dkLine, {100, 200}, {300, 200});
    sel.SelectObject(h);
    // The line's height is 0, so the pointer's y of 260 is ignored and only the width grows, from
    // 200 to 300.
    Resize(5, {400, 260});
    EXPECT_EQ(h.Bounds, (TSingleRect{100, 200, 300, 0}));
    EXPECT_EQ(h.CurStart, QPoint(100, 200));
    EXPECT_EQ(h.CurEnd, QPoint(400, 200));
    EXPECT_EQ(h.Corners[2].Y, 200.0f);
    // Vertical, dragged by its top-left handle to the left and upwards.
    sel.ClearSelection();
    TDrawObj& v = Figure(dkSingleArrow, {500, 300}, {500, 100});
    sel.SelectObject(v);
    // The box is (500, 100, 0, 200). Its bottom at 300 stays fixed and the top goes to 50, while
    // the pointer's x of 450 has no effect. The arrow was drawn upwards, so its end is the point
    // that moves and its start stays.
    Resize(1, {450, 50});
    EXPECT_EQ(v.Bounds, (TSingleRect{500, 50, 0, 250}));
    EXPECT_EQ(v.CurStart, QPoint(500, 300));
    EXPECT_EQ(v.CurEnd, QPoint(500, 50));
    // Scaling by new extent over old would divide 0 by 0 along the flat direction. The resulting
    // NaN would spread into the corners and show up here.
    for (const TSinglePoint& c : v.Corners) EXPECT_TRUE(std::isfinite(c.X) && std::isfinite(c.Y));
}

TEST_F(SelectionFixture, StrokesOfFewerThanThreeSamplesCannotBeResized) {
    TDrawObj& dot = Stroke({{100, 100}, {120, 110}});
    const TDrawObj before = dot;
    sel.SelectObject(dot);
    sel.UpdateFrame();
    // Two samples are below the limit. The steps are called directly because the helper insists
    // that the live step succeeds; the commit must also do nothing by itself after a refused live
    // step.
    EXPECT_TRUE(sel.IsShortStroke());
    EXPECT_FALSE(sel.ResizeLive(300, 300, 5));
    sel.ResizeCommit(300, 300, 5);
    EXPECT_TRUE(Changed(before, dot).empty());
}

// ---- rotate --------------------------------------------------------------------------------

TEST_F(SelectionFixture, RotatingOneObjectSetsItsAngleAndKeepsBoundsAndPoints) {
    TDrawObj& o = SampleStroke(); // centre (200, 150)
    o.Angle = 10.0f;
    const TDrawObj before = o;
    const std::vector<TPoints> samples = SamplesOf(o);
    sel.SelectObject(o);
    Rotate({400, 160}); // a little below straight right: 92.9 degrees, snapped to 90
    // For one object the pointer gives the angle itself and is not added to the old one: the
    // result is 90, not 10 + 90. The angle before the change goes into PrevAngle, so after the
    // second rotation that holds 90.
    EXPECT_FLOAT_EQ(o.Angle, 90.0f);
    EXPECT_FLOAT_EQ(o.PrevAngle, 10.0f);
    EXPECT_EQ(Changed(before, o), (std::set<std::string>{"Angle", "PrevAngle", "Corners"}));
    // The samples stay unturned; the angle alone carries the rotation. Turning the samples as well
    // would apply it twice when drawing.
    EXPECT_TRUE(ChangedSamples(samples, SamplesOf(o)).empty());
    // Corners are the bounds turned by 90 about the centre: top-left (100, 100) -> (250, 50).
    EXPECT_FLOAT_EQ(o.Corners[0].X, 250.0f);
    EXPECT_FLOAT_EQ(o.Corners[0].Y, 50.0f);
    Rotate({200, 400}); // straight down
    EXPECT_FLOAT_EQ(o.Angle, 180.0f);
    EXPECT_FLOAT_EQ(o.PrevAngle, 90.0f);
}

TEST_F(SelectionFixture, RotatingAGroupTurnsCentresAboutTheGroupAndAddsTheDifference) {
    TDrawObj& a = Figure(dkRectangle, {100, 100}, {200, 150});
    TDrawObj& b = Figure(dkLine, {300, 100}, {400, 150});
    a.Angle = 5.0f;
    sel.SelectObject(a);
    sel.SelectObject(b);
    const TDrawObj a0 = a, b0 = b;
    Rotate({360, 125}); // right of the group's centre (250, 125): 90 degrees
    // For a group the pointer's angle is added to each object's own: 5 + 90 = 95 for the first and
    // 0 + 90 for the second.
    EXPECT_FLOAT_EQ(sel.GroupAngle, 90.0f);
    // The centres (150, 125) and (350, 125) turn to (250, 25) and (250, 225); sizes stay.
    EXPECT_EQ(a.Bounds, (TSingleRect{200, 0, 100, 50}));
    EXPECT_EQ(b.Bounds, (TSingleRect{200, 200, 100, 50}));
    EXPECT_FLOAT_EQ(a.Angle, 95.0f);
    EXPECT_FLOAT_EQ(b.Angle, 90.0f);
    // PrevAngle is absent from the set: a group rotation leaves it alone, unlike the rotation of a
    // single object.
    EXPECT_EQ(Changed(a0, a), (std::set<std::string>{"Bounds", "Corners", "Angle"}));
    EXPECT_EQ(Changed(b0, b),
              (std::set<std::string>{"Bounds", "Corners", "Angle", "CurStart", "CurEnd", "BaseStart", "BaseEnd"}));
    // The line's ends follow its bounds' move; it is drawn turned about its new centre.
    EXPECT_EQ(b.CurStart, QPoint(200, 200));
    // The bounds moved from (300, 100) to (200, 200), a shift of (-100, 100), and both ends follow
    // it: (400, 150) becomes (300, 250). They are not turned themselves, since the angle already
    // does that.
    EXPECT_EQ(b.CurEnd, QPoint(300, 250));
    EXPECT_EQ(b.BaseStart, b.CurStart);
    // The frame keeps showing the turned outline; a second rotation starts from the start bounds.
    sel.UpdateFrame();
    // The frame's corner (95, 95) lies (-155, -30) from the centre (250, 125). A quarter turn
    // makes the offset (30, -155), which gives (280, -30).
    EXPECT_EQ(sel.GroupCorners[0], QPoint(280, -30));
    // The pointer gives the group's total angle. Turning the already turned bounds by 180 would
    // end at 270; starting from the start bounds takes the first centre from (150, 125) to (350,
    // 125) and its angle to 5 + 180 = 185.
    Rotate({250, 400}); // 180
    EXPECT_EQ(a.Bounds, (TSingleRect{300, 100, 100, 50}));
    EXPECT_EQ(b.Bounds, (TSingleRect{100, 100, 100, 50}));
    EXPECT_FLOAT_EQ(a.Angle, 185.0f);
    EXPECT_FLOAT_EQ(b.Angle, 180.0f);
    ExpectIdsAreIndices();
}

TEST_F(SelectionFixture, GroupRotationMovesStrokeSamplesWithTheirBounds) {
    TDrawObj& s = SampleStroke(); // bounds (100, 100, 200, 100)
    sel.SelectObject(s);
    sel.SelectObject(Figure(dkRectangle, {500, 100}, {600, 200}));
    const std::vector<TPoints> before = SamplesOf(s);
    Rotate({350, 400}); // group centre (350, 150): straight down, 180
    // Centre (200, 150) -> (500, 150): bounds and every sample shift by (300, 0).
    EXPECT_EQ(s.Bounds, (TSingleRect{400, 100, 200, 100}));
    const std::vector<TPoints> after = SamplesOf(s);
    EXPECT_EQ(ChangedSamples(before, after), (std::set<std::string>{"CurPt", "BasePt"}));
    for (size_t i = 0; i < after.size(); ++i) {
        // A half turn about the group's centre would mirror the samples. They are only shifted,
        // keeping their order from left to right, because the stroke's own angle carries the turn.
        EXPECT_EQ(after[i].CurPt, before[i].CurPt + QPoint(300, 0));
        EXPECT_EQ(after[i].OrgPt, before[i].OrgPt);
    }
}

// ---- Move All ------------------------------------------------------------------------------

TEST_F(SelectionFixture, MoveAllMovesEveryObjectLiveAndMakesTheEndTheNewBase) {
    TDrawObj& s = SampleStroke();
    TDrawObj& l = Figure(dkLine, {400, 400}, {500, 450});
    TDrawObj& r = Figure(dkRectangle, {600, 100}, {700, 200});
    r.Angle = 45.0f;
    // A value that matches neither the old box nor a shifted one, so the last check can tell
    // corners rebuilt from the bounds from corners that were merely moved.
    r.Corners[0] = TSinglePoint{1, 2}; // a turned object's corners
    EXPECT_EQ(sel.SelectNoteObjects(), 3);
    EXPECT_EQ(sel.SelList[0].Obj, &r); // the last one first
    const std::vector<TPoints> s0 = SamplesOf(s);
    sel.MoveAllStep(110, 90, {100, 100}, false);
    EXPECT_EQ(l.CurStart, QPoint(410, 390));
    EXPECT_EQ(l.BaseStart, QPoint(400, 400)); // not yet the base
    EXPECT_EQ(SamplesOf(s)[0].CurPt, s0[0].CurPt + QPoint(10, -10));
    EXPECT_EQ(SamplesOf(s)[0].BasePt, s0[0].BasePt);
    // Each step counts from the press point and the base, so the shift is (30, 20) in total and
    // the start ends at (430, 420). Adding it to the previous step of (10, -10) would give (440,
    // 410). The last argument makes this position the new base.
    sel.MoveAllStep(130, 120, {100, 100}, true);
    EXPECT_EQ(l.BaseStart, QPoint(430, 420));
    EXPECT_EQ(SamplesOf(s)[0].BasePt, s0[0].CurPt + QPoint(30, 20));
    EXPECT_EQ(r.Bounds, (TSingleRect{630, 120, 100, 100}));
    EXPECT_EQ(r.Corners, BoxCorners(r.Bounds)); // unturned corners, also for a turned object
    EXPECT_FLOAT_EQ(r.Angle, 45.0f);
}

TEST_F(SelectionFixture, MoveAllAfterAResetOrAGroupRotationKeepsPointsWithTheirBounds) {
    TDrawObj& s = SampleStroke();
    TDrawObj& l = Figure(dkLine, {400, 400}, {500, 450});
    sel.SelectObject(s);
    Move({150, 150}, {250, 250});
    sel.ClearSelection();
    sel.SelectObject(s);
    sel.SelectObject(l);
    // Move All works from the base positions. If the reset or the rotation moved only the current
    // points and left the base behind, the step at the end would throw the points out of their
    // bounds.
    EXPECT_TRUE(sel.ResetShape());
    // A reset empties the selection, so both objects have to be selected again before the group
    // can be turned.
    sel.SelectObject(s);
    sel.SelectObject(l);
    Rotate({600, 275}); // 90 degrees about the group's centre
    sel.ClearSelection();
    sel.SelectNoteObjects();
    sel.MoveAllStep(20, 10, {0, 0}, true);
    // Every stroke sample and line end still lies inside its (unturned) bounds.
    for (const TDrawObj* o : {&s, &l}) {
        const TSingleRect& b = o->Bounds;
        const auto inside = [&](QPoint p) {
            // Points are whole numbers and bounds are floating point, so one pixel of slack allows
            // for rounding on each side.
            return p.x() >= b.X - 1 && p.x() <= b.X + b.Width + 1 && p.y() >= b.Y - 1 && p.y() <= b.Y + b.Height + 1;
        };
        if (o == &s)
            for (const TPoints& p : SamplesOf(s)) EXPECT_TRUE(inside(p.CurPt)) << p.CurPt.x() << "," << p.CurPt.y();
        else {
            EXPECT_TRUE(inside(l.CurStart));
            EXPECT_TRUE(inside(l.CurEnd));
        }
    }
}

// ---- reset ---------------------------------------------------------------------------------

TEST_F(SelectionFixture, ResetRestoresTheShapeAsDrawn) {
    TDrawObj& s = SampleStroke();
    TDrawObj& l = Figure(dkBothArrow, {400, 400}, {500, 450});
    s.Angle = 7.0f;
    const TDrawObj s0 = s, l0 = l;
    const std::vector<TPoints> p0 = SamplesOf(s);
    sel.SelectObject(s);
    Move({150, 150}, {180, 190});
    Resize(5, {360, 280});
    Rotate({400, 160});
    sel.ClearSelection();
    sel.SelectObject(l);
    Move({450, 425}, {300, 300});
    Rotate({500, 500});
    // Read after the rotations and before the reset, which must leave PrevAngle as it is. The
    // check further down that the stroke's value is not 0 ensures that a reset clearing the field
    // would be caught.
    const float sPrev = s.PrevAngle, lPrev = l.PrevAngle;
    sel.ClearSelection();
    sel.SelectObject(s);
    sel.SelectObject(l);
    EXPECT_TRUE(sel.ResetShape());
    EXPECT_TRUE(sel.IsEmpty());
    for (const auto& [o, o0, prev] : {std::tuple{&s, &s0, sPrev}, std::tuple{&l, &l0, lPrev}}) {
        EXPECT_EQ(o->Bounds, o0->OrgBounds);
        EXPECT_EQ(o->Corners, o0->OrgCorners);
        EXPECT_EQ(o->CurStart, o0->OrgStart);
        EXPECT_EQ(o->CurEnd, o0->OrgEnd);
        // Reset means unturned: the angle becomes 0 and not the 7 that the stroke had before it
        // was changed.
        EXPECT_FLOAT_EQ(o->Angle, 0.0f);
        EXPECT_FLOAT_EQ(o->PrevAngle, prev);
        EXPECT_FALSE(o->Deleted);
    }
    EXPECT_NE(sPrev, 0.0f);
    const std::vector<TPoints> p1 = SamplesOf(s);
    for (size_t i = 0; i < p1.size(); ++i) EXPECT_EQ(p1[i].CurPt, p0[i].OrgPt);
}

// ---- clipboard -----------------------------------------------------------------------------

TEST_F(SelectionFixture, CopyThenPasteThreeTimesLaysCopiesTenPixelsApart) {
    TDrawObj& s = SampleStroke();
    TDrawObj& l = Figure(dkLine, {400, 400}, {500, 450});
    s.Angle = 15.0f;
    sel.SelectObject(s);
    sel.SelectObject(l);
    // The argument chooses between copying (false) and cutting (true). Only a cut marks the
    // originals deleted and empties the selection.
    ASSERT_TRUE(sel.CopySelection(false));
    EXPECT_FALSE(s.Deleted);
    EXPECT_EQ(sel.SelList.size(), 2u); // copy keeps the selection
    const std::vector<TPoints> p0 = SamplesOf(s);
    // The note changes between copy and paste, so the checks below show that copies take the note
    // current at the paste and not that of their originals.
    sel.CurrentNote = 3;
    sel.CurrentNoteName = QStringLiteral("d3");
    for (int n = 1; n <= 3; ++n) {
        const int first = drawing.ObjectCount();
        ASSERT_EQ(sel.PasteClipboard(), 2);
        const TDrawObj& ps = drawing.Object(first);
        const TDrawObj& pl = drawing.Object(first + 1);
        const int d = 10 * n;
        EXPECT_EQ(ps.Action, daPasted);
        EXPECT_EQ(ps.NoteNo, 3);
        EXPECT_EQ(ps.NoteName, QStringLiteral("d3"));
        EXPECT_EQ(ps.Bounds, (TSingleRect{s.Bounds.X + d, s.Bounds.Y + d, s.Bounds.Width, s.Bounds.Height}));
        // The original geometry is shifted along with the current one. A later reset of the copy
        // then returns it to where it was pasted and not onto its source.
        EXPECT_EQ(ps.OrgBounds.X, s.OrgBounds.X + d);
        EXPECT_FLOAT_EQ(ps.Angle, 15.0f);
        EXPECT_EQ(ps.Corners[2].X, s.Corners[2].X + d);
        EXPECT_EQ(pl.CurStart, l.CurStart + QPoint(d, d));
        EXPECT_EQ(pl.OrgEnd, l.OrgEnd + QPoint(d, d));
        EXPECT_EQ(pl.BaseEnd, l.BaseEnd + QPoint(d, d));
        const std::vector<TPoints> pp = SamplesOf(ps);
        ASSERT_EQ(pp.size(), p0.size());
        for (size_t i = 0; i < pp.size(); ++i) {
            // Samples are tied to their object by id, so each copied sample has to take the new
            // object's id or it would still belong to the source stroke.
            EXPECT_EQ(pp[i].ObjId, ps.Id);
            EXPECT_EQ(pp[i].Step, p0[i].Step);
            EXPECT_EQ(pp[i].Width, p0[i].Width);
            EXPECT_EQ(pp[i].CurPt, p0[i].CurPt + QPoint(d, d));
            EXPECT_EQ(pp[i].OrgPt, p0[i].OrgPt + QPoint(d, d));
        }
        ASSERT_EQ(sel.SelList.size(), 2u); // the pasted objects are selected
        EXPECT_EQ(sel.SelList[0].Obj, &ps);
    }
    ASSERT_TRUE(sel.CopySelection(false)); // copying again restarts at 10
    const int first = drawing.ObjectCount();
    sel.PasteClipboard();
    // The selection now holds the third paste's copies, which lie 30 from the source. The offset
    // restarts at 10, hence 40; a count that ran on would add 40 to the 30.
    EXPECT_EQ(drawing.Object(first).Bounds.X, s.Bounds.X + 40); // the last paste's copies + 10
    ExpectIdsAreIndices();
}

TEST_F(SelectionFixture, CutThenPasteInAnotherNoteMovesTheObjectsThere) {
    TDrawObj& p = Picture({50, 60, 100, 80});
    TDrawObj& e = Figure(dkEllipse, {300, 300}, {400, 350});
    sel.SelectObject(p);
    sel.SelectObject(e);
    ASSERT_TRUE(sel.CopySelection(true));
    EXPECT_TRUE(p.Deleted);
    EXPECT_TRUE(e.Deleted);
    EXPECT_TRUE(sel.IsEmpty());
    sel.CurrentNote = 2;
    EXPECT_EQ(sel.PasteClipboard(), 2);
    // A cut leaves the originals in the drawing at 0 and 1, marked deleted, so the pasted objects
    // start at 2. They must not inherit the deleted mark from what was cut.
    const TDrawObj& pp = drawing.Object(2);
    EXPECT_EQ(pp.Id, 2);
    EXPECT_EQ(pp.NoteNo, 2);
    EXPECT_EQ(pp.FileName, QStringLiteral("pic.png"));
    EXPECT_FALSE(pp.Deleted);
    EXPECT_EQ(pp.Bounds, (TSingleRect{60, 70, 100, 80}));
    ExpectIdsAreIndices();
}

TEST_F(SelectionFixture, CopyOfATurnedGroupPastesObjectsTurnedAsTheyAreDrawn) {
    TDrawObj& a = Figure(dkRectangle, {100, 100}, {200, 150});
    TDrawObj& b = Figure(dkRectangle, {300, 100}, {400, 150});
    sel.SelectObject(a);
    sel.SelectObject(b);
    Rotate({360, 125}); // 90
    ASSERT_FLOAT_EQ(sel.GroupAngle, 90.0f);
    sel.CopySelection(false);
    sel.PasteClipboard();
    EXPECT_FLOAT_EQ(drawing.Object(2).Angle, a.Angle);
    EXPECT_FLOAT_EQ(drawing.Object(3).Angle, b.Angle);
    // The rotation already wrote 90 into each object. Adding the group's angle once more while
    // copying or pasting would give 180.
    EXPECT_FLOAT_EQ(drawing.Object(2).Angle, 90.0f);
}

TEST_F(SelectionFixture, PasteAcrossPageSizesKeepsTheObjectsSize) {
    TDrawObj& l = Figure(dkLine, {100, 100}, {300, 100}); // 200 pixels long on an 800 x 600 note
    sel.SelectObject(l);
    sel.CopySelection(false);
    // Zoomed to 200 %: same note size at zoom 1; the copy keeps its page and is drawn twice as
    // large like everything else on the zoomed page; the offset is 10 pixels of the zoomed page.
    sel.PageSize = QSize(1600, 1200);
    sel.PasteClipboard();
    const TDrawObj& z = drawing.Object(1);
    EXPECT_EQ(z.PageWidth, 800);
    EXPECT_EQ(z.PageHeight, 600);
    // The copy keeps its 800 x 600 page, shown at 1600 / 800 = 2. An offset of 10 on screen is
    // therefore 5 in the copy's own coordinates.
    EXPECT_EQ(z.CurStart, QPoint(105, 105));
    // A note twice the size: the copy takes a page scaled alike and keeps 200 pixels of length.
    sel.PageSize = QSize(1600, 1200);
    sel.BasePageSize = QSize(1600, 1200);
    sel.PasteClipboard();
    const TDrawObj& n = drawing.Object(2);
    EXPECT_EQ(n.PageWidth, 1600);
    EXPECT_EQ(n.PageHeight, 1200);
    // The note itself is now twice as large, so the copy's page doubles from 800 to 1600 while its
    // coordinates are not scaled. Shown at a ratio of 1, the line is again 200 long. Keeping the
    // old page would have drawn it 400 long.
    EXPECT_EQ(n.CurEnd.x() - n.CurStart.x(), 200);
    EXPECT_EQ(n.CurStart, QPoint(120, 120)); // second paste: 20 pixels
}

TEST_F(SelectionFixture, DeleteMarksTheSelectionDeletedWithoutAnEvent) {
    TDrawObj& a = SampleStroke();
    sel.SelectObject(a);
    sel.GroupAngle = 30.0f;
    EXPECT_TRUE(sel.DeleteSelection());
    EXPECT_TRUE(a.Deleted);
    // The object stays in the drawing and nothing is appended, whereas a change of order adds an
    // erase event for each original it replaces.
    EXPECT_EQ(drawing.ObjectCount(), 1);
    EXPECT_FLOAT_EQ(sel.GroupAngle, 0.0f);
    // The first call emptied the selection, so there is nothing left to delete and the call
    // reports it.
    EXPECT_FALSE(sel.DeleteSelection());
}

// ---- paint order ---------------------------------------------------------------------------

// A note of four objects, each named by its colour: A and B filled rectangles that overlap, a
// stroke S across both, C far from everything; and one object on note 2.
struct OrderCase {
    const char* Name;
    std::vector<char> Select;    // objects selected, in this order
    TSelOrder Order;
    bool Changes;                // whether the command is offered and does something
    std::vector<char> Raised;    // originals appended again, in paint order
    std::vector<char> PaintOrder; // the note's objects afterwards, bottom to top
};

// The fixture already derives from gtest's Test class, so only the parameter interface is mixed
// in. TestWithParam would bring in that base a second time.
class OrderCommands : public SelectionFixture, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(OrderCommands, OnlyTheSelectedObjectsAreAppendedAgainAndTheOriginalsErased) {
    const OrderCase c = GetParam();
    // The colour doubles as the object's name. Copies keep their colour, so original and copy
    // share a label and are told apart by id and by the deleted mark.
    const auto label = [](const TDrawObj& o) { return char(o.Color); };
    std::map<char, TDrawObj*> obj;
    const auto name = [&](TDrawObj& o, char n, double time) {
        o.Color = TColor(n);
        o.Time = time;
        obj[n] = &o;
    };
    name(Figure(dkFillRectangle, {10, 10}, {100, 100}), 'A', 1.5);
    name(Stroke({{50, 50}, {90, 120}, {150, 150}}), 'S', 2.5);
    name(Figure(dkFillRectangle, {60, 60}, {200, 200}), 'B', 3.5);
    name(Figure(dkFillRectangle, {400, 400}, {450, 450}), 'C', 4.5);
    // On top of A, S and B but on another note, so it must neither count as an object above them
    // nor be touched. The times end in .5 so that a copy keeping its original's time cannot be
    // confused with the clock of 9.0 set below.
    name(Figure(dkFillRectangle, {10, 10}, {300, 300}, 2), 'N', 5.5);
    const std::vector<TDrawObj> before(drawing.DrawList().begin(), drawing.DrawList().end());
    const int samplesBefore = drawing.PointCount();
    for (char n : c.Select) sel.SelectObject(*obj[n]);
    std::vector<int> reported;
    sel.Recording = true;
    sel.Clock = 9.0;
    sel.RecordObject = [&](const TDrawObj&, int action) { reported.push_back(action); };

    // Asked before the change, because the answer depends on the present order. Both calls must
    // agree, so a command that is not offered also does nothing when called.
    EXPECT_EQ(sel.CanChangeOrder(c.Order), c.Changes);
    EXPECT_EQ(sel.ChangeOrder(c.Order), c.Changes);

    // Two new entries per raised object (its copy and the erase event of the original), and
    // the samples of raised strokes once more; nothing else.
    const int raisedSamples = int(std::count(c.Raised.begin(), c.Raised.end(), 'S')) * 3;
    // ASSERT, as the indices used below depend on the count. Raising A and S makes 5 + 2 * 2 = 9
    // objects, and only S adds its 3 samples.
    ASSERT_EQ(drawing.ObjectCount(), int(before.size() + 2 * c.Raised.size()));
    EXPECT_EQ(drawing.PointCount(), samplesBefore + raisedSamples);
    ExpectIdsAreIndices();
    // The objects that were there keep every field but Deleted, which only the raised get.
    for (const TDrawObj& was : before) {
        const TDrawObj& now = drawing.Object(was.Id);
        const bool raised = std::count(c.Raised.begin(), c.Raised.end(), label(was)) > 0;
        EXPECT_EQ(now.Deleted, raised) << label(was);
        EXPECT_EQ(Changed(was, now), raised ? std::set<std::string>{"Deleted"} : std::set<std::string>{});
    }
    // Appended: each copy with its own samples and its original's Time, then the erase event.
    for (size_t k = 0; k < c.Raised.size(); ++k) {
        const TDrawObj& original = drawing.Object(obj[c.Raised[k]]->Id);
        // Copy and erase event alternate after the five objects that were there: the first pair
        // sits at 5 and 6, the second at 7 and 8.
        const TDrawObj& copy = drawing.Object(int(before.size() + 2 * k));
        const TDrawObj& erase = drawing.Object(int(before.size() + 2 * k + 1));
        EXPECT_EQ(label(copy), c.Raised[k]);
        EXPECT_FALSE(copy.Deleted);
        EXPECT_EQ(copy.Time, original.Time);
        auto same = Changed(original, copy);
        EXPECT_EQ(same, (std::set<std::string>{"Id", "Deleted"}));
        EXPECT_EQ(drawing.SampleCount(copy.Id), drawing.SampleCount(original.Id));
        EXPECT_EQ(erase.Kind, dkErase);
        EXPECT_EQ(erase.Action, daErased);
        EXPECT_EQ(erase.RefId, original.Id);
        EXPECT_EQ(erase.NoteNo, 1);
        EXPECT_EQ(erase.Time, 9.0);
    }
    // Only the erase reports are counted, one for each raised object. Reports with other actions
    // may come in between without failing this check.
    EXPECT_EQ(std::count(reported.begin(), reported.end(), int(daErased)), std::ptrdiff_t(c.Raised.size()));
    // The note's paint order, and the selection names the live objects.
    std::vector<char> order;
    // The drawing is walked from bottom to top. Erased originals, the object on note 2 and entries
    // that are not drawable are left out, which leaves the paint order of the note.
    for (const TDrawObj& o : drawing.DrawList())
        if (!o.Deleted && o.NoteNo == 1 && SelGeom::IsDrawable(o.Kind)) order.push_back(label(o));
    EXPECT_EQ(order, c.PaintOrder);
    // The selection keeps the order in which objects were selected, even where the paint order
    // differs: selecting S and then A raises A first but still lists S first. The entries must
    // point to the copies, or the next command would act on deleted originals.
    ASSERT_EQ(sel.SelList.size(), c.Select.size());
    for (size_t k = 0; k < c.Select.size(); ++k) {
        EXPECT_FALSE(sel.SelList[k].Obj->Deleted);
        EXPECT_EQ(label(*sel.SelList[k].Obj), c.Select[k]);
    }
}

// Overlap decides whether a command is offered. A lies under S and B, so it cannot go forward by
// one, while S has only B above it. C overlaps nothing, yet raised objects pass it too, because
// they are appended at the end. With A and B selected, only S counts as being above A; raising A
// alone would put it over B, so B is raised as well and the two keep their order.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrderCommands,
    ::testing::Values(
        OrderCase{"FrontPassesEverythingItOverlaps", {'A'}, TSelOrder::BringToFront, true, {'A'}, {'S', 'B', 'C', 'A'}},
        OrderCase{"ForwardRefusedUnderTwoObjects", {'A'}, TSelOrder::BringForward, false, {}, {'A', 'S', 'B', 'C'}},
        OrderCase{"ForwardPassesTheOneAbove", {'S'}, TSelOrder::BringForward, true, {'S'}, {'A', 'B', 'C', 'S'}},
        OrderCase{"FrontWithSamples", {'S'}, TSelOrder::BringToFront, true, {'S'}, {'A', 'B', 'C', 'S'}},
        OrderCase{"NothingOverlapsFromAbove", {'B'}, TSelOrder::BringToFront, false, {}, {'A', 'S', 'B', 'C'}},
        OrderCase{"AloneOnThePage", {'C'}, TSelOrder::BringToFront, false, {}, {'A', 'S', 'B', 'C'}},
        OrderCase{"GroupKeepsItsOwnOrder", {'S', 'A'}, TSelOrder::BringToFront, true, {'A', 'S'}, {'B', 'C', 'A', 'S'}},
        OrderCase{"GroupForwardTakesTheUpperMemberAlong", {'A', 'B'}, TSelOrder::BringForward, true, {'A', 'B'},
                  {'S', 'C', 'A', 'B'}}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.Name); });

// ---- recording -----------------------------------------------------------------------------

TEST_F(SelectionFixture, CommittedChangesAreReportedWhileRecording) {
    std::vector<int> actions;
    int samples = 0;
    sel.RecordObject = [&](const TDrawObj&, int action) { actions.push_back(action); };
    sel.RecordSample = [&](const TPoints&, int) { ++samples; };
    TDrawObj& s = SampleStroke();
    sel.SelectObject(s);
    Move({150, 150}, {200, 200}); // not recording: nothing
    EXPECT_TRUE(actions.empty());
    sel.Recording = true;
    sel.Clock = 12.5;
    Move({200, 200}, {150, 150});
    Resize(5, {400, 300});
    Rotate({500, 200});
    sel.CopySelection(false);
    sel.PasteClipboard();
    EXPECT_EQ(actions, (std::vector<int>{19, 20, 21, 28}));
    // Each of the four reports comes with all five samples of the stroke, not only those whose
    // position changed.
    EXPECT_EQ(samples, 4 * 5);
    // The pasted copy is the second object, and its time is the clock at the paste and not the
    // source stroke's time of 0.
    EXPECT_DOUBLE_EQ(drawing.Object(1).Time, 12.5);
    EXPECT_TRUE(sel.ResetShape());
    // The paste left its copy selected, so the reset works on that one. It is reported under the
    // same number as the first entry in the list above.
    EXPECT_EQ(actions.back(), 19);
}

} // namespace
