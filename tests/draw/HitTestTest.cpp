// Hit testing and rectangle queries: distances to outlines and strokes, turned and scaled
// objects, topmost order, and what the erase and select modes take.
#include "draw/HitTest.h"

#include "draw/Drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace {

// Used both as the page an object was made on and as the page shown, so the scale is 1 and the
// coordinates in the tests are plain page pixels unless another size is passed.
constexpr QSize Page(800, 600);

// Angle and the end points keep their defaults, so callers set them where they matter. Bounds are
// taken from width() and height(), not from right() and bottom(), which in QRect lie one pixel
// short.
TDrawObj MakeObj(DrawKind kind, QRect box, QSize made = Page)
{
    TDrawObj o;
    o.Kind = kind;
    o.NoteNo = 1;
    o.PageWidth = made.width();
    o.PageHeight = made.height();
    o.LineWidth = 3;
    o.Bounds = o.OrgBounds = TSingleRect{float(box.x()), float(box.y()), float(box.width()), float(box.height())};
    return o;
}

// A line or arrow from s to e, with the Bounds its maker gives it.
TDrawObj MakeLine(DrawKind kind, QPoint s, QPoint e, QSize made = Page)
{
    TDrawObj o = MakeObj(kind,
                         QRect(std::min(s.x(), e.x()), std::min(s.y(), e.y()), std::abs(e.x() - s.x()),
                               std::abs(e.y() - s.y())),
                         made);
    // Original and current points start out equal, as for a line that has not been moved since it
    // was drawn.
    o.OrgStart = o.CurStart = s;
    o.OrgEnd = o.CurEnd = e;
    return o;
}

// A free-pen stroke through the points (first step 1, last step 3 unless `ended` is false).
TDrawObj& AddStroke(TDrawing& d, std::initializer_list<QPoint> pts, bool ended = true)
{
    // The starting extremes lie far outside any test coordinate, so the first point replaces all
    // four. An empty list would leave them in place and give meaningless bounds.
    int minX = 1 << 30, minY = 1 << 30, maxX = -(1 << 30), maxY = -(1 << 30);
    for (const QPoint& p : pts) {
        minX = std::min(minX, p.x());
        minY = std::min(minY, p.y());
        maxX = std::max(maxX, p.x());
        maxY = std::max(maxY, p.y());
    }
    // The object goes in first because its samples need the Id that AddObject assigns. Returning
    // the reference is fine, since stored objects do not move.
    TDrawObj& o = d.AddObject(MakeObj(dkFreePen, QRect(minX, minY, maxX - minX, maxY - minY)));
    int i = 0;
    const int n = int(pts.size());
    for (const QPoint& p : pts) {
        TPoints s;
        s.ObjId = o.Id;
        // Three points get steps 1, 2, 3, or 1, 2, 2 when not ended. A single point gets 1 and so
        // has no pen-up step, which is why a click is passed as two equal points.
        s.Step = std::uint8_t(i == 0 ? 1 : (i == n - 1 && ended ? 3 : 2));
        s.OrgPt = s.CurPt = s.BasePt = p;
        d.AddPoint(s);
        ++i;
    }
    return o;
}

struct PointCase {
    QPoint At;
    bool Hit;
};

// Each case is asked separately, and the failing coordinate is printed, so one wrong distance does
// not hide the others.
void ExpectHits(const TDrawObj& o, const TDrawing& d, std::initializer_list<PointCase> cases, QSize page = Page)
{
    for (const PointCase& c : cases)
        EXPECT_EQ(ObjectHit(o, d, page, c.At), c.Hit) << "at " << c.At.x() << "," << c.At.y();
}

} // namespace

// On screen y grows downwards, so +90 takes a point right of the centre to below it. Results are
// rounded to whole pixels: 10 * cos 45 is 7.07 and gives 7.
TEST(HitTest, RotatePointTurnsClockwiseOnScreen)
{
    EXPECT_EQ(RotatePoint({110, 100}, {100, 100}, 90), QPoint(100, 110));
    EXPECT_EQ(RotatePoint({110, 100}, {100, 100}, -90), QPoint(100, 90));
    EXPECT_EQ(RotatePoint({110, 100}, {100, 100}, 180), QPoint(90, 100));
    EXPECT_EQ(RotatePoint({10, 0}, {0, 0}, 45), QPoint(7, 7));
    EXPECT_EQ(RotatePoint({110, 120}, {100, 100}, 0), QPoint(110, 120));
}

// The reach is that of a 20-pixel-wide test pen, not of the stroke itself, whose LineWidth here is
// 3.
TEST(HitTest, StrokeIsHitWithinTenPixelsBetweenItsEnds)
{
    TDrawing d;
    const TDrawObj& o = AddStroke(d, {{100, 100}, {150, 100}, {200, 100}, {300, 100}});
    ExpectHits(o, d,
               {{{200, 108}, true},   // 8 off: hit
                {{200, 92}, true},
                {{200, 110}, true},   // on the pen's edge
                {{200, 112}, false},  // 12 off: not
                {{295, 100}, true},
                {{305, 100}, false},  // flat cap: nothing beyond the end
                {{95, 100}, false}});
}

// Without the closing step 3 even points exactly on the path miss, so a stroke cannot be picked
// while it is still being drawn.
TEST(HitTest, StrokeWithoutPenUpSampleIsNeverHit)
{
    TDrawing d;
    const TDrawObj& o = AddStroke(d, {{100, 100}, {200, 100}, {300, 100}}, false);
    ExpectHits(o, d, {{{200, 100}, false}, {{100, 100}, false}});
}

TEST(HitTest, StrokeSamplesOfOtherStrokesInBetweenDoNotJoinIt)
{
    TDrawing d;
    TDrawObj& a = d.AddObject(MakeObj(dkFreePen, QRect(100, 100, 200, 0)));
    const auto add = [&](int id, int step, QPoint p) {
        TPoints s;
        s.ObjId = id;
        s.Step = std::uint8_t(step);
        s.OrgPt = s.CurPt = s.BasePt = p;
        d.AddPoint(s);
    };
    add(a.Id, 1, {100, 100});
    // If this sample bent the path through (200, 400), the point (200, 100) would lie about 95
    // pixels from it and miss. The hit expected there shows that samples are filtered by owner.
    add(99, 1, {200, 400}); // another stroke's sample far away
    add(a.Id, 3, {300, 100});
    ExpectHits(a, d, {{{200, 100}, true}, {{200, 300}, false}});
}

TEST(HitTest, StrokeCornersAreMiteredUpToTheLimit)
{
    TDrawing d;
    // A right angle: the square corner of the miter join reaches (210, 90).
    const TDrawObj& square = AddStroke(d, {{100, 100}, {200, 100}, {200, 200}});
    // (208, 92) is 11.3 pixels from the corner point, beyond a round join of radius 10, but inside
    // the square corner of a miter.
    ExpectHits(square, d, {{{208, 92}, true}, {{212, 88}, false}});
    // Nearly turned back: the miter would be far longer than ten pen widths, so it is cut
    // to a bevel and the point ahead of the corner is not on the stroke.
    TDrawing d2;
    // The two legs meet at about 1.7 degrees, for which an uncut miter would be roughly 67 pen
    // widths long.
    const TDrawObj& sharp = AddStroke(d2, {{100, 100}, {200, 100}, {100, 103}});
    ExpectHits(sharp, d2, {{{215, 101}, false}, {{195, 101}, true}});
}

// Two equal samples give a path of no length, and with flat caps that covers nothing, so a click
// needs an area of its own: 7.1 pixels away hits, 14.1 misses.
TEST(HitTest, ClickStrokeIsHitAroundItsDot)
{
    TDrawing d;
    const TDrawObj& o = AddStroke(d, {{100, 100}, {100, 100}});
    ExpectHits(o, d, {{{105, 105}, true}, {{110, 110}, false}});
}

// The figures are not added to the drawing, since ObjectHit is handed the object directly. Probes
// sit on both sides of an edge, because the reach counts inwards as well as outwards.
TEST(HitTest, OutlinesAreHitWithinFivePixels)
{
    TDrawing d;
    const TDrawObj rect = MakeObj(dkRectangle, QRect(100, 100, 200, 100));
    ExpectHits(rect, d,
               {{{96, 150}, true},    // 4 outside the left edge
                {{93, 150}, false},   // 7 outside
                {{104, 150}, true},   // 4 inside
                {{107, 150}, false},  // 7 inside
                {{200, 150}, false},  // middle of the empty figure
                {{97, 97}, true},     // miter corner
                {{306, 206}, false}});
    const TDrawObj ellipse = MakeObj(dkEllipse, QRect(100, 100, 200, 100));
    ExpectHits(ellipse, d,
               {{{200, 96}, true}, {{200, 93}, false}, {{304, 150}, true}, {{307, 150}, false},
                {{200, 150}, false}, {{104, 104}, false}});
}

TEST(HitTest, FilledFiguresAndPicturesAreHitInside)
{
    TDrawing d;
    const TDrawObj fill = MakeObj(dkFillRectangle, QRect(100, 100, 200, 100));
    ExpectHits(fill, d, {{{200, 150}, true}, {{100, 100}, true}, {{99, 150}, false}});
    const TDrawObj pic = MakeObj(dkPicture, QRect(100, 100, 200, 100));
    ExpectHits(pic, d, {{{299, 199}, true}, {{302, 150}, false}});
    const TDrawObj ell = MakeObj(dkFillEllipse, QRect(100, 100, 200, 100));
    ExpectHits(ell, d, {{{200, 150}, true}, {{105, 105}, false}, {{299, 150}, true}});
}

// The same probes must give the same answers for all three kinds, so arrow heads add nothing to
// the area that can be hit.
TEST(HitTest, LineIsHitOnItsShaftOnly)
{
    TDrawing d;
    for (DrawKind k : {dkLine, dkBothArrow, dkSingleArrow}) {
        const TDrawObj o = MakeLine(k, {100, 100}, {300, 100});
        // (290, 112) lies on the arrow head at the end but is 12 off the shaft.
        ExpectHits(o, d, {{{200, 109}, true}, {{200, 111}, false}, {{92, 100}, false}, {{290, 112}, false}});
    }
}

// The middle of the line's bounds is the turning centre. (150, 100) and (280, 100) lie on the
// unturned line and must miss, so testing the stored coordinates alone would fail.
TEST(HitTest, TurnedLineIsHitWhereItIsDrawn)
{
    TDrawing d;
    TDrawObj o = MakeLine(dkLine, {100, 100}, {300, 100});
    o.Angle = 90.0f; // about (200, 100): now from (200, 0) to (200, 200)
    ExpectHits(o, d, {{{200, 50}, true}, {{205, 180}, true}, {{150, 100}, false}, {{280, 100}, false}});
}

TEST(HitTest, TurnedRectangleOutlineAndStroke)
{
    TDrawing d;
    TDrawObj rect = MakeObj(dkRectangle, QRect(100, 100, 200, 100));
    rect.Angle = 90.0f; // centre (200, 150): now x 150..250, y 50..250
    ExpectHits(rect, d, {{{150, 200}, true}, {{200, 52}, true}, {{100, 150}, false}, {{200, 150}, false}});

    TDrawObj& s = AddStroke(d, {{100, 100}, {200, 100}, {300, 100}});
    s.Angle = 90.0f; // centre (200, 100)
    ExpectHits(s, d, {{{200, 20}, true}, {{150, 100}, false}});
}

TEST(HitTest, ObjectsMadeOnAnotherPageSizeAreScaled)
{
    TDrawing d;
    // Made on a page half as large: (100, 100)-(300, 100) becomes (200, 200)-(600, 200).
    const TDrawObj line = MakeLine(dkLine, {100, 100}, {300, 100}, QSize(400, 300));
    // (400, 205) is 5 pixels from the scaled line, while (150, 100) lies on the stored one and
    // misses because stored coordinates are not page coordinates.
    ExpectHits(line, d, {{{400, 205}, true}, {{150, 100}, false}, {{590, 200}, true}});
    const TDrawObj rect = MakeObj(dkRectangle, QRect(50, 50, 100, 50), QSize(400, 300));
    ExpectHits(rect, d, {{{100, 150}, true}, {{50, 50}, false}});
    // The pen reach is in page pixels, not scaled.
    ExpectHits(line, d, {{{400, 211}, false}});
}

// Each distractor lies at the queried point or later in the list: a page-wide background, a larger
// figure of note 2, and an erase event that comes last. None of them may win for note 1.
TEST(HitTest, TopmostLiveObjectOfTheCurrentNoteWins)
{
    TDrawing d;
    TDrawObj bg = MakeObj(dkBackground, QRect(0, 0, 800, 600));
    d.AddObject(bg);
    const int lower = d.AddObject(MakeObj(dkFillRectangle, QRect(100, 100, 200, 100))).Id;
    const int upper = d.AddObject(MakeObj(dkFillRectangle, QRect(150, 120, 200, 100))).Id;
    TDrawObj other = MakeObj(dkFillRectangle, QRect(100, 100, 300, 300));
    other.NoteNo = 2;
    d.AddObject(other);
    TDrawObj ev;
    ev.Kind = dkErase;
    ev.NoteNo = 1;
    d.AddObject(ev);

    // An assertion, because the following lines dereference the result.
    ASSERT_NE(HitTest(d, 1, Page, 200, 150), nullptr);
    EXPECT_EQ(HitTest(d, 1, Page, 200, 150)->Id, upper);
    EXPECT_EQ(HitTest(d, 1, Page, 120, 110)->Id, lower);
    EXPECT_EQ(HitTest(d, 1, Page, 10, 10), nullptr); // background only
    EXPECT_EQ(HitTest(d, 2, Page, 390, 390)->NoteNo, 2);
    d.Object(upper).Deleted = true;
    EXPECT_EQ(HitTest(d, 1, Page, 200, 150)->Id, lower);
}

namespace {

// One object and one rectangle with the answer expected for each mode, so the two modes are
// compared on identical input.
struct RectCase {
    const char* Name;
    TDrawObj Obj;
    QRect R;
    bool Select, Erase;
};

} // namespace

// Select also takes a figure when the rectangle lies in its empty inside, while Erase wants the
// drawn line or filling to be touched. A picture can be selected but not erased this way. Being in
// the bounds is not enough: the corner of the filled ellipse's box is refused by both modes.
TEST(ObjectsInRect, WhatEachModeTakes)
{
    TDrawing d;
    TDrawObj turned = MakeObj(dkFillRectangle, QRect(100, 140, 200, 20));
    turned.Angle = 90.0f; // now x 190..210, y 50..250
    const std::vector<RectCase> cases = {
        {"small rect inside empty rectangle", MakeObj(dkRectangle, QRect(100, 100, 300, 200)), QRect(200, 150, 20, 20),
         true, false},
        {"rect across the rectangle's border", MakeObj(dkRectangle, QRect(100, 100, 300, 200)),
         QRect(90, 150, 20, 20), true, true},
        {"small rect inside filled rectangle", MakeObj(dkFillRectangle, QRect(100, 100, 300, 200)),
         QRect(200, 150, 20, 20), true, true},
        {"rect inside empty ellipse", MakeObj(dkEllipse, QRect(100, 100, 300, 200)), QRect(240, 190, 20, 20), true,
         false},
        {"rect across the ellipse", MakeObj(dkEllipse, QRect(100, 100, 300, 200)), QRect(240, 90, 20, 20), true,
         true},
        {"rect in the ellipse's bounds corner", MakeObj(dkFillEllipse, QRect(100, 100, 300, 200)),
         QRect(100, 100, 15, 15), false, false},
        {"picture", MakeObj(dkPicture, QRect(100, 100, 300, 200)), QRect(200, 150, 20, 20), true, false},
        {"line through the rect", MakeLine(dkLine, {100, 100}, {300, 300}), QRect(190, 190, 20, 20), true, true},
        {"arrow passing beside", MakeLine(dkSingleArrow, {100, 100}, {300, 300}), QRect(220, 150, 20, 20), false,
         false},
        {"line end inside", MakeLine(dkBothArrow, {100, 100}, {300, 300}), QRect(295, 295, 20, 20), true, true},
        {"turned filled rectangle, where it is drawn", turned, QRect(195, 60, 10, 10), true, true},
        {"turned filled rectangle, where it was", turned, QRect(120, 145, 10, 10), false, false},
    };
    for (const RectCase& c : cases) {
        EXPECT_EQ(ObjectInRect(c.Obj, d, Page, c.R, TRectMode::Select), c.Select) << c.Name;
        EXPECT_EQ(ObjectInRect(c.Obj, d, Page, c.R, TRectMode::Erase), c.Erase) << c.Name;
    }
}

// The first rectangle covers x from 140 to 159, between the samples at 100 and 200, so the
// crossing segment alone does not count.
TEST(ObjectsInRect, StrokesAreTakenByTheirSamples)
{
    TDrawing d;
    const TDrawObj& s = AddStroke(d, {{100, 100}, {200, 100}});
    // The segment crosses the rectangle but no sample lies in it.
    EXPECT_FALSE(ObjectInRect(s, d, Page, QRect(140, 90, 20, 20), TRectMode::Erase));
    EXPECT_TRUE(ObjectInRect(s, d, Page, QRect(190, 90, 20, 20), TRectMode::Erase));
    // Right and bottom edges count.
    EXPECT_TRUE(ObjectInRect(s, d, Page, QRect(QPoint(180, 80), QPoint(200, 100)), TRectMode::Select));
}

// The erased figure and the one of note 2 cover the same place and must be left out. The line
// crosses the rectangle at about x 159 to 168 without an end point inside.
TEST(ObjectsInRect, WalksFromTopToBottomWithCornersInAnyOrder)
{
    TDrawing d;
    const int a = d.AddObject(MakeObj(dkFillRectangle, QRect(100, 100, 100, 100))).Id;
    const int b = AddStroke(d, {{150, 150}, {160, 160}}).Id;
    TDrawObj gone = MakeObj(dkFillRectangle, QRect(100, 100, 100, 100));
    gone.Deleted = true;
    d.AddObject(gone);
    TDrawObj other = MakeObj(dkFillRectangle, QRect(100, 100, 100, 100));
    other.NoteNo = 2;
    d.AddObject(other);
    const int c = d.AddObject(MakeLine(dkLine, {120, 300}, {180, 100})).Id;

    // The corners are passed bottom right first, as a drag up and to the left would give them, so
    // they must be put in order before use.
    const auto found = ObjectsInRect(d, 1, Page, {170, 170}, {140, 140}, TRectMode::Erase);
    std::vector<int> ids;
    for (const TDrawObj* o : found)
        ids.push_back(o->Id);
    // The result runs from the last object added to the first, that is, topmost first.
    EXPECT_EQ(ids, (std::vector<int>{c, b, a}));
}
