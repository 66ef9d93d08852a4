// Page rendering: placements, painters, rotation, scaling, overlays and the screen copy,
// checked on the pixels of the painted bitmaps.
#include "draw/Page.h"

#include "draw/DrawRecord.h"
#include "draw/Drawing.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRandomGenerator>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr TColor kRed = 0x0000FF;  // 0x00BBGGRR
// Blue is the high byte here. Qt's own 0xAARRGGBB order would read the same number as red, so
// these constants must not be handed to Qt unconverted.
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kBlack = 0x000000;

// Writes a picture of one solid colour and returns its full path. QImage picks the format from the
// suffix, and the folder must exist already.
QString makePicture(const QString& dir, const QString& name, QSize size, QColor color) {
    QImage img(size, QImage::Format_ARGB32);
    img.fill(color);
    const QString path = dir + "/" + name;
    EXPECT_TRUE(img.save(path));
    return path;
}

QColor px(const QImage& img, int x, int y) { return img.pixelColor(x, y); }

// Exact on purpose: a single faintly blended pixel outside a figure already counts as painted.
bool isWhite(const QColor& c) { return c.red() == 255 && c.green() == 255 && c.blue() == 255; }
bool isRed(const QColor& c) { return c.red() > 240 && c.green() < 15 && c.blue() < 15; }
// Black over white falls below 100 once about 61 percent of a pixel is covered, so smoothed edge
// pixels pass as well.
bool isDark(const QColor& c) { return c.red() < 100 && c.green() < 100 && c.blue() < 100; }

// gtest builds a new fixture for each test, so page, drawing and temporary folder are not shared
// and object Ids start at 0 again.
struct PageFixture : ::testing::Test {
    TPage page;
    TDrawing drawing;
    QString dir;

    void SetUp() override {
        dir = testsupport::freshTempDir();
        page.WorkFolder = dir + "/";
    }

    // Filling after the resize keeps the tests independent of what the bitmap holds just after it
    // is made.
    void whitePage(QSize size) {
        page.ResizePageBitmap(size);
        page.PageBitmap.fill(Qt::white);
    }

    // Sets what the painters of all kinds need. Bounds, end points, Angle and Transparent are left
    // to the caller.
    TDrawObj figure(DrawKind kind, QSize made, TColor color, int width) {
        TDrawObj o;
        o.Kind = kind;
        o.NoteNo = 1;
        o.PageWidth = made.width();
        o.PageHeight = made.height();
        o.ShapeClass = 3;
        o.Color = color;
        o.LineWidth = width;
        return o;
    }

    // A stroke with its samples appended to the drawing.
    TDrawObj& stroke(DrawKind kind, QSize made, TColor color, int width, bool transparent,
                     const std::vector<QPoint>& pts, const std::vector<float>& widths = {}) {
        TDrawObj o = figure(kind, made, color, width);
        o.ShapeClass = 1;
        o.Transparent = transparent;
        // Stored before its samples, because p.ObjId has to be the Id the drawing assigned and not
        // the default one of the local copy.
        TDrawObj& stored = drawing.AddObject(o);
        for (size_t i = 0; i < pts.size(); ++i) {
            TPoints p;
            p.ObjId = stored.Id;
            p.Step = std::uint8_t(i == 0 ? 1 : (i + 1 == pts.size() ? 3 : 2));
            p.OrgPt = p.CurPt = p.BasePt = pts[i];
            // A non-empty widths must be at least as long as pts, since the index is not checked.
            // Without widths each sample gets 0, and the stroke depends on LineWidth.
            p.Width = widths.empty() ? 0.0f : widths[i];
            drawing.AddPoint(p);
        }
        return stored;
    }
};

} // namespace

// A picture too large for the page is shrunk to fit with its proportions kept, and a smaller one
// is only enlarged by the zoom; both are centred. 1600 x 1200 on 1280 x 800 shrinks by 800 / 1200
// to 1066.67, rounded to 1067 wide, and the left margin is (1280 - 1067) / 2 = 106.
TEST_F(PageFixture, BackgroundPlacement) {
    struct Case {
        QSize picture;
        QSize page;
        float zoom;
        QRect drawn;
    };
    const std::vector<Case> cases = {
        {{1600, 1200}, {1280, 800}, 1.0f, {106, 0, 1067, 800}},
        {{2000, 1000}, {1280, 800}, 1.0f, {0, 80, 1280, 640}},
        {{1000, 700}, {1280, 800}, 1.0f, {140, 50, 1000, 700}},
        {{1000, 700}, {2560, 1600}, 2.0f, {280, 100, 2000, 1400}},
        {{600, 1600}, {1280, 800}, 1.0f, {490, 0, 300, 800}},   // only too tall
        {{1280, 800}, {1280, 800}, 1.0f, {0, 0, 1280, 800}},    // exact fit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture.width() << "x" << c.picture.height() << " zoom " << c.zoom);
        // The same file name is rewritten with another size for each case, so painting a picture
        // kept from the case before would put the edges in the wrong place.
        makePicture(dir, "bg.png", c.picture, Qt::red);
        page.ZoomFactor = c.zoom;
        page.ResizePageBitmap(c.page);
        page.PageBitmap.fill(Qt::black); // the background must clear the page itself
        TDrawObj bg;
        bg.Kind = dkBackground;
        bg.NoteName = "bg.png";
        page.PaintBackground(page.PageBitmap, bg);
        const QImage& img = page.PageBitmap;
        const QRect r = c.drawn;
        // QRect's right and bottom are the last pixels inside, so these corners test the outermost
        // painted pixels.
        for (QPoint in : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight(), r.center()})
            EXPECT_TRUE(isRed(px(img, in.x(), in.y()))) << in.x() << "," << in.y();
        // The pixel just outside is checked where a margin exists. Without one the index would
        // fall outside the image.
        if (r.left() > 0) {
            EXPECT_TRUE(isWhite(px(img, r.left() - 1, r.center().y())));
        }
        if (r.right() < img.width() - 1) {
            EXPECT_TRUE(isWhite(px(img, r.right() + 1, r.center().y())));
        }
        if (r.top() > 0) {
            EXPECT_TRUE(isWhite(px(img, r.center().x(), r.top() - 1)));
        }
        if (r.bottom() < img.height() - 1) {
            EXPECT_TRUE(isWhite(px(img, r.center().x(), r.bottom() + 1)));
        }
    }
}

// The page starts black, so white at both corners must come from PaintBackground itself, even
// though no picture could be loaded.
TEST_F(PageFixture, MissingBackgroundStillClearsToWhite) {
    page.ResizePageBitmap({200, 100});
    page.PageBitmap.fill(Qt::black);
    TDrawObj bg;
    bg.Kind = dkBackground;
    bg.NoteName = "nothing-here.bmp";
    page.PaintBackground(page.PageBitmap, bg);
    EXPECT_TRUE(isWhite(px(page.PageBitmap, 0, 0)));
    EXPECT_TRUE(isWhite(px(page.PageBitmap, 199, 99)));
}

// The picture exists, can be read and is as large as the page, so if the name were followed the
// whole page would turn red.
TEST_F(PageFixture, BackgroundNameCannotLeaveTheWorkFolder) {
    const QString outside = testsupport::freshTempDir("outside");
    makePicture(outside, "secret.png", {200, 100}, Qt::red);
    page.ResizePageBitmap({200, 100});
    TDrawObj bg;
    bg.Kind = dkBackground;
    bg.NoteName = QDir(dir).relativeFilePath(outside + "/secret.png");
    // Guards the test itself: if the relative name did not lead out of the folder, a white page
    // would prove nothing about the check.
    ASSERT_TRUE(bg.NoteName.startsWith(".."));
    page.PaintBackground(page.PageBitmap, bg);
    EXPECT_TRUE(isWhite(px(page.PageBitmap, 100, 50)));
}

// The head reaches 20 pixels back along the shaft and 15 to each side. The flag picks the end that
// carries it: true for the second point, false for the first. The first side point is the one on
// the left when facing the tip, which is why the order flips with the direction.
TEST(PageArrow, HeadPoints) {
    EXPECT_EQ(TPage::ArrowHead({100, 100}, {200, 100}, true), std::make_pair(QPoint(180, 85), QPoint(180, 115)));
    EXPECT_EQ(TPage::ArrowHead({100, 100}, {200, 100}, false), std::make_pair(QPoint(120, 115), QPoint(120, 85)));
    // Shorter than the head: the side points lie behind the start point.
    const auto [a, b] = TPage::ArrowHead({100, 100}, {110, 100}, true);
    // 110 - 20 = 90: the head keeps its size on a short arrow and is not shrunk to the shaft.
    EXPECT_EQ(a, QPoint(90, 85));
    EXPECT_EQ(b, QPoint(90, 115));
    // Downwards: the head opens upwards.
    EXPECT_EQ(TPage::ArrowHead({50, 0}, {50, 100}, true), std::make_pair(QPoint(65, 80), QPoint(35, 80)));
}

TEST_F(PageFixture, ArrowPaintsOpenHeadsAtTheRightEnds) {
    const QSize size(300, 200);
    for (DrawKind kind : {dkSingleArrow, dkBothArrow}) {
        whitePage(size);
        TDrawObj a = figure(kind, size, kBlack, 3);
        a.CurStart = {100, 100};
        a.CurEnd = {200, 100};
        page.PaintArrow(page.PageBitmap, a);
        const QImage& img = page.PageBitmap;
        EXPECT_TRUE(isDark(px(img, 150, 100)));
        EXPECT_TRUE(isDark(px(img, 180, 85)));
        EXPECT_TRUE(isDark(px(img, 180, 115)));
        // (185, 95) lies between the shaft and the upper line of the head, which passes x 185 at
        // about y 89. A filled head would cover it.
        EXPECT_TRUE(isWhite(px(img, 185, 100 - 2 - 3))) << "head must be open, not filled";
        // Heads at the start belong to the double arrow alone, so one comparison serves both
        // kinds.
        EXPECT_EQ(isDark(px(img, 120, 115)), kind == dkBothArrow);
        EXPECT_EQ(isDark(px(img, 120, 85)), kind == dkBothArrow);
    }
}

// Probes come in pairs, one covered only after turning and one covered only before, so both a
// missing rotation and a wrong centre are noticed.
TEST_F(PageFixture, RotatedRectangleTurnsAboutItsCentre) {
    const QSize size(400, 400);
    whitePage(size);
    TDrawObj r = figure(dkFillRectangle, size, kRed, 1);
    r.Bounds = {100, 200, 200, 50}; // centre (200, 225)
    r.Angle = 90.0f;
    page.PaintRect(page.PageBitmap, r);
    const QImage& img = page.PageBitmap;
    EXPECT_TRUE(isRed(px(img, 200, 140)));   // inside only when turned: x 175..225, y 125..325
    EXPECT_TRUE(isRed(px(img, 180, 320)));
    EXPECT_TRUE(isWhite(px(img, 120, 225))); // inside only when not turned
    EXPECT_TRUE(isWhite(px(img, 280, 225)));
    EXPECT_TRUE(isRed(px(img, 200, 225)));

    // 30 degrees clockwise on screen: a point right of the centre moves down.
    whitePage(size);
    r.Bounds = {150, 195, 100, 10}; // centre (200, 200)
    r.Angle = 30.0f;
    page.PaintRect(page.PageBitmap, r);
    // 40 pixels to the right at 30 degrees lie 40 * tan 30 = 23 pixels down. The mirrored point
    // above must stay white, which fixes the sense of rotation.
    EXPECT_TRUE(isRed(px(img, 200 + 40, 200 + 23)));
    EXPECT_TRUE(isWhite(px(img, 200 + 40, 200 - 23)));
}

// Half-transparent red over white keeps red at 255 and brings green and blue to about 128.
// LineWidth 20 gives a radius of 10, so 7 pixels away is covered and 13 is not.
TEST_F(PageFixture, HighlighterClickLeavesHalfTransparentDot) {
    const QSize size(200, 200);
    whitePage(size);
    const TDrawObj& o = stroke(dkFreePen, size, kRed, 20, true, {{50, 50}, {50, 50}});
    page.PaintFreePen(page.PageBitmap, o, drawing);
    const QColor c = px(page.PageBitmap, 50, 50);
    EXPECT_EQ(c.red(), 255);
    EXPECT_NEAR(c.green(), 128, 2);
    EXPECT_NEAR(c.blue(), 128, 2);
    EXPECT_NEAR(px(page.PageBitmap, 50, 43).green(), 128, 2); // within the radius of 10
    EXPECT_TRUE(isWhite(px(page.PageBitmap, 50, 63)));
    EXPECT_TRUE(isWhite(px(page.PageBitmap, 63, 50)));
}

// The last leg runs down x = 100 and crosses the first at (100, 100). Blending each segment by
// itself would coat that pixel twice and bring red to about 64, so the stroke has to be put
// together first and blended once.
TEST_F(PageFixture, HighlighterStrokeDoesNotDarkenWhereItCrossesItself) {
    const QSize size(200, 200);
    whitePage(size);
    const TDrawObj& o = stroke(dkFreePen, size, kBlue, 10, true, {{10, 100}, {190, 100}, {100, 10}, {100, 190}});
    page.PaintFreePen(page.PageBitmap, o, drawing);
    const QColor crossing = px(page.PageBitmap, 100, 100);
    const QColor single = px(page.PageBitmap, 40, 100);
    EXPECT_NEAR(single.red(), 128, 2);
    EXPECT_EQ(crossing, single);
}

// Scale factors are 1.25 across and 4/3 down. The outer probes stand two pixels off the scaled
// edges to leave room for smoothing, and the unscaled positions must stay white.
TEST_F(PageFixture, ObjectMadeOnAnotherPageSizeIsScaled) {
    const QSize made(1024, 768);
    const QSize shown(1280, 1024);
    whitePage(shown);
    TDrawObj r = figure(dkFillRectangle, made, kRed, 1);
    r.Bounds = {100, 300, 40, 30}; // -> (125, 400, 50, 40)
    page.PaintRect(page.PageBitmap, r);
    const TDrawObj& dot = stroke(dkFreePen, made, kBlue, 10, true, {{400, 300}, {400, 300}}); // -> (500, 400)
    page.PaintFreePen(page.PageBitmap, dot, drawing);
    const QImage& img = page.PageBitmap;
    EXPECT_TRUE(isRed(px(img, 126, 401)));
    EXPECT_TRUE(isRed(px(img, 173, 438)));
    EXPECT_TRUE(isWhite(px(img, 123, 398)));
    EXPECT_TRUE(isWhite(px(img, 176, 441)));
    EXPECT_TRUE(isWhite(px(img, 100, 300)));
    EXPECT_NEAR(px(img, 500, 400).red(), 128, 2);
    EXPECT_TRUE(isWhite(px(img, 400, 300)));
}

TEST_F(PageFixture, OpaqueFreePenStrokeAndClickDot) {
    const QSize size(300, 200);
    whitePage(size);
    std::vector<QPoint> pts;
    // Close samples, as a real pen gives. The probes at x 60 and 150 fall on samples well inside
    // the stroke, away from its ends.
    for (int x = 20; x <= 280; x += 10) pts.push_back({x, 100});
    const TDrawObj& line = stroke(dkFreePen, size, kBlack, 6, false, pts);
    const TDrawObj& click = stroke(dkFreePen, size, kBlack, 10, false, {{150, 30}, {150, 30}});
    page.PaintFreePen(page.PageBitmap, line, drawing);
    page.PaintFreePen(page.PageBitmap, click, drawing);
    const QImage& img = page.PageBitmap;
    EXPECT_TRUE(isDark(px(img, 150, 100)));
    EXPECT_TRUE(isDark(px(img, 60, 100)));
    EXPECT_TRUE(isWhite(px(img, 150, 110)));
    // The click leaves a dot of diameter LineWidth / 2 drawn with a pen as wide.
    EXPECT_TRUE(isDark(px(img, 150, 30)));
    // The dot reaches 2.5 + 5 = 7.5 pixels from its centre, so 10 pixels below it nothing is
    // painted.
    EXPECT_TRUE(isWhite(px(img, 150, 40)));
}

TEST_F(PageFixture, MouseBrushStrokeUsesTheWidthOfTheSampleBefore) {
    const QSize size(300, 200);
    whitePage(size);
    // Segment 1 (20->150) gets the first sample's width 2, segment 2 (150->280) width 12.
    const TDrawObj& o = stroke(dkBrushPen, size, kBlack, -1, false, {{20, 100}, {150, 100}, {280, 100}, {280, 100}},
                               {2.0f, 12.0f, 1.0f, 1.0f});
    // LineWidth is -1 here, so the width has to come from the samples. Taking the sample at the
    // end of a segment instead would make the first one 12 wide and darken (80, 104).
    page.PaintBrushPen(page.PageBitmap, o, drawing);
    const QImage& img = page.PageBitmap;
    EXPECT_TRUE(isDark(px(img, 80, 100)));
    EXPECT_TRUE(isWhite(px(img, 80, 104)));
    EXPECT_TRUE(isDark(px(img, 220, 104)));
    EXPECT_TRUE(isWhite(px(img, 220, 108)));
}

// The background clears the whole page, so painting strictly in list order would wipe out the
// rectangle stored before it. The page starts black, so an area nobody repaints is noticed too.
TEST_F(PageFixture, RepaintNotePaintsBackgroundFirstAndOnlyLiveObjectsOfTheNote) {
    const QSize size(300, 200);
    page.ResizePageBitmap(size);
    page.PageBitmap.fill(Qt::black);
    TDrawObj red = figure(dkFillRectangle, size, kRed, 1);
    red.Bounds = {10, 10, 50, 50};
    drawing.AddObject(red);
    TDrawObj bg;
    bg.Kind = dkBackground;
    bg.NoteNo = 1;
    bg.NoteName = "missing.bmp";
    drawing.AddObject(bg); // after the rectangle in the list, still painted before it
    TDrawObj otherNote = figure(dkFillRectangle, size, kBlue, 1);
    otherNote.NoteNo = 2;
    otherNote.Bounds = {100, 10, 50, 50};
    drawing.AddObject(otherNote);
    TDrawObj erased = figure(dkFillRectangle, size, kBlue, 1);
    erased.Bounds = {200, 10, 50, 50};
    erased.Deleted = true;
    drawing.AddObject(erased);
    // An event carries no figure. It belongs to the note and is not deleted, and it must still
    // leave no mark.
    TDrawObj event;
    event.Kind = dkErase;
    event.NoteNo = 1;
    drawing.AddObject(event);

    // Expected result: red from the live rectangle, and white where the other note's figure, the
    // erased figure and the empty corner are.
    page.RepaintNote(drawing, 1);
    const QImage& img = page.PageBitmap;
    EXPECT_TRUE(isRed(px(img, 30, 30)));
    EXPECT_TRUE(isWhite(px(img, 120, 30)));
    EXPECT_TRUE(isWhite(px(img, 220, 30)));
    EXPECT_TRUE(isWhite(px(img, 290, 190)));
}

// Positions count row by row through a 3 x 3 grid with a margin of 10. For a 20 x 10 logo on 200 x
// 100 the columns start at 10, 90 and 170 and the rows at 10, 45 and 80. Position 0 means the top
// left corner without a margin.
TEST_F(PageFixture, LogoPositionsAndOpacity) {
    const QString logo = makePicture(dir, "logo.png", {20, 10}, Qt::blue);
    page.Note.LogoFile = logo;
    struct Case {
        int pos;
        QPoint topLeft;
    };
    const QSize size(200, 100);
    for (const Case& c : std::vector<Case>{{1, {10, 10}}, {2, {90, 10}}, {3, {170, 10}}, {5, {90, 45}},
                                           {7, {10, 80}}, {9, {170, 80}}, {0, {0, 0}}}) {
        SCOPED_TRACE(c.pos);
        whitePage(size);
        page.Note.LogoPos = c.pos;
        page.Note.LogoTrans = 255;
        page.DrawLogo(page.PageBitmap);
        const QImage& img = page.PageBitmap;
        EXPECT_EQ(px(img, c.topLeft.x(), c.topLeft.y()), QColor(Qt::blue));
        // The far corner pixel is 19 right and 9 down, so the logo is drawn at its own size and
        // not scaled.
        EXPECT_EQ(px(img, c.topLeft.x() + 19, c.topLeft.y() + 9), QColor(Qt::blue));
        if (c.topLeft.x() > 0) {
            EXPECT_TRUE(isWhite(px(img, c.topLeft.x() - 1, c.topLeft.y())));
        }
        EXPECT_TRUE(isWhite(px(img, c.topLeft.x() + 20, c.topLeft.y())));
    }
    whitePage(size);
    page.Note.LogoPos = 1;
    page.Note.LogoTrans = 127;
    page.DrawLogo(page.PageBitmap);
    // 127 / 255 is an opacity of about 0.498, which leaves 255 * 0.502 = 128 of the white page's
    // red.
    EXPECT_NEAR(px(page.PageBitmap, 15, 15).red(), 128, 2);
    EXPECT_EQ(px(page.PageBitmap, 15, 15).blue(), 255);

    whitePage(size);
    // The file name changes after a logo has been painted, so a picture kept from the earlier file
    // must not appear under the new name.
    page.Note.LogoFile = dir + "/gone.png";
    page.DrawLogo(page.PageBitmap); // silently nothing
    EXPECT_TRUE(isWhite(px(page.PageBitmap, 15, 15)));
}

// A 10 x 10 picture has to reach both opposite corners of a 200 x 100 page, so it is stretched
// without keeping its proportions. BGTrans is an opacity: 255 covers the page and 0 leaves it
// unchanged.
TEST_F(PageFixture, BackImageStretchedWithOpacity) {
    page.Note.BGFile = makePicture(dir, "back.png", {10, 10}, Qt::red);
    page.Note.BGTrans = 255;
    whitePage({200, 100});
    page.DrawBackImage(page.PageBitmap);
    EXPECT_TRUE(isRed(px(page.PageBitmap, 0, 0)));
    EXPECT_TRUE(isRed(px(page.PageBitmap, 199, 99)));
    page.Note.BGTrans = 0;
    whitePage({200, 100});
    page.DrawBackImage(page.PageBitmap);
    EXPECT_TRUE(isWhite(px(page.PageBitmap, 100, 50)));
}

// Note.Color is an index into the palette, not a colour. Entry 10 is 0x00FF01 in 0x00BBGGRR order,
// which is red 1, green 255, blue 0. An index outside the palette gives white.
TEST_F(PageFixture, CreatePageBitmapFillsWithTheNoteColour) {
    page.Note.Color = 10;
    page.CreatePageBitmap({64, 48});
    ASSERT_EQ(page.PageBitmap.size(), QSize(64, 48));
    EXPECT_EQ(page.PageBitmap.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(px(page.PageBitmap, 10, 10), QColor(1, 255, 0));
    EXPECT_NE(page.Smoother, nullptr);
    EXPECT_NE(page.Interpolator, nullptr);
    EXPECT_EQ(NotePaletteColor(10), 0x00FF01u);
    EXPECT_EQ(NotePaletteColor(99), 0xFFFFFFu);
}

// Qt allows one active painter on an image at a time, so a paint method that opens its own must
// first end the one PageGraphics keeps open. Drawing done through that one has to survive.
TEST_F(PageFixture, PageGraphicsAndPaintersShareTheBitmap) {
    const QSize size(100, 100);
    whitePage(size);
    QPainter* g = page.PageGraphics();
    ASSERT_TRUE(g->isActive());
    g->fillRect(QRect(0, 0, 10, 10), Qt::black);
    TDrawObj r = figure(dkFillRectangle, size, kRed, 1);
    r.Bounds = {50, 50, 10, 10};
    page.PaintRect(page.PageBitmap, r); // closes PageGraphics first
    EXPECT_FALSE(g->isActive());
    EXPECT_TRUE(isDark(px(page.PageBitmap, 5, 5)));
    EXPECT_TRUE(isRed(px(page.PageBitmap, 55, 55)));
    // Asking again reopens the painter, so callers should fetch it each time and not assume that
    // an earlier one is still active.
    EXPECT_TRUE(page.PageGraphics()->isActive());
    // Ended by hand, because a painter must not stay active on an image that is about to be
    // destroyed.
    page.EndPageGraphics();
}

namespace {
// Stands in for the window: it records each requested update with its urgency flag, in order, and
// reports a fixed scroll position and view size.
struct FakeScreen : TPageScreen {
    std::vector<std::pair<QRect, bool>> updates;
    QPoint scroll{100, 50};
    QSize view{800, 600};
    void UpdatePageArea(const QRect& rect, bool now) override { updates.emplace_back(rect, now); }
    QPoint ScrollPosition() const override { return scroll; }
    QSize ViewSize() const override { return view; }
};
} // namespace

// ShowPageRect goes from page units to bitmap pixels by multiplying with the zoom, and VisibleArea
// goes back by dividing: scroll (100, 50) and view 800 x 600 at zoom 2 give 400 x 300 page units
// from (50, 25).
TEST_F(PageFixture, ShowAndRefreshScaleByZoom) {
    FakeScreen screen;
    page.Screen = &screen;
    page.ZoomFactor = 2.0f;
    page.ResizePageBitmap({2000, 1400});
    EXPECT_EQ(page.ShowPageRect(QRect(10, 10, 20, 20)), QRect(20, 20, 40, 40));
    EXPECT_EQ(page.VisibleArea(screen.scroll, screen.view), QRect(QPoint(50, 25), QPoint(449, 324)));
    page.RefreshPage(false, false, drawing, 1);
    // ShowPageRect asks for an immediate update of its own rectangle, RefreshPage for a deferred
    // one of the whole view, and VisibleArea for none, so exactly two are recorded.
    ASSERT_EQ(screen.updates.size(), 2u);
    EXPECT_EQ(screen.updates[0], std::make_pair(QRect(20, 20, 40, 40), true));
    EXPECT_EQ(screen.updates[1], std::make_pair(QRect(100, 50, 800, 600), false));
    // Clipped to the bitmap.
    EXPECT_EQ(page.ShowPageRect(QRect(990, 690, 50, 50)), QRect(1980, 1380, 20, 20));
}

// The number is drawn on what pbPaint outputs and must not end up in PageBitmap, where it would
// become part of the page.
TEST_F(PageFixture, PageNumberOnTheScreenCopyOnly) {
    page.ResizePageBitmap({800, 600});
    page.PageBitmap.fill(Qt::white);
    TPageNumberInfo info;
    info.CurrentNote = 2;
    info.NoteCount = 3;
    info.WindowSize = {800, 600};
    info.ToolbarPosition = 5;
    QImage screen(800, 600, QImage::Format_ARGB32_Premultiplied);
    // Grey, so that white pixels on the copy prove that the page was transferred.
    screen.fill(Qt::gray);
    {
        // The painter lives in a block of its own so that it has finished before the pixels of its
        // image are read.
        QPainter p(&screen);
        page.pbPaint(p, screen.rect(), info);
    }
    // The page itself stays clean.
    for (int y = 0; y < 80; ++y)
        for (int x = 600; x < 800; ++x) ASSERT_TRUE(isWhite(px(page.PageBitmap, x, y)));
    // The copy shows the page and the number, ending at the anchor (800 - 10, 10).
    int minX = 800, maxX = -1, minY = 600;
    // Collects the bounding box of the dark pixels instead of comparing glyphs, so the test does
    // not depend on which font is installed.
    for (int y = 0; y < 100; ++y)
        for (int x = 500; x < 800; ++x)
            if (isDark(px(screen, x, y))) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
            }
    // With no dark pixel maxX stays -1, and the comparisons below would say nothing useful.
    ASSERT_GE(maxX, 0) << "no note number drawn";
    EXPECT_LE(maxX, 790);
    EXPECT_GE(maxX, 770);
    EXPECT_GE(minY, 10);
    EXPECT_LT(minY, 25);
    EXPECT_GT(maxX - minX, 30); // three characters of a 28-pixel font
    EXPECT_TRUE(isWhite(px(screen, 100, 300)));

    // Anchors by toolbar position and zoom.
    info.ToolbarPosition = 2;
    info.TopPanelHeight = 60;
    // The top panel pushes the number down: 10 + 60 = 70. In the next case the side panel pushes
    // it left: 790 - 80 = 710.
    EXPECT_EQ(page.PageNumberAnchor(info), QPoint(790, 70));
    info.ToolbarPosition = 4;
    info.SidePanelWidth = 80;
    EXPECT_EQ(page.PageNumberAnchor(info), QPoint(710, 10));
    // Zoomed in, the right margin grows from 10 to 30 to leave room for a vertical scroll bar. The
    // same happens at the end for a bitmap taller than the window.
    page.ZoomFactor = 1.5f;
    info.ToolbarPosition = 1;
    EXPECT_EQ(page.PageNumberAnchor(info), QPoint(770, 10));
    page.ZoomFactor = 1.0f;
    info.WindowSize = {800, 500}; // bitmap taller than the window
    EXPECT_EQ(page.PageNumberAnchor(info), QPoint(770, 10));
}

// The window tells whether its vertical scroll bar is shown; the margin keeps the number clear
// of it, and a window that shows the number in a layer of its own gets none on the page copy.
TEST_F(PageFixture, PageNumberMarginFollowsTheScrollBarTheWindowReports) {
    page.ResizePageBitmap({800, 600});
    page.PageBitmap.fill(Qt::white);
    TPageNumberInfo info;
    info.WindowSize = {800, 600};
    // A bar value of -1 leaves the decision to the page, which goes by the zoom here. 0 and 1 are
    // answers from the window and win over the zoom, as the cases {2.0, 0} and {1.0, 1} show.
    const struct {
        float zoom;
        int bar;
        int anchorX;
    } cases[] = {{1.0f, -1, 790}, {2.0f, -1, 770}, {2.0f, 0, 790}, {1.0f, 1, 770}, {1.0f, 0, 790}};
    for (const auto& c : cases) {
        page.ZoomFactor = c.zoom;
        info.VerticalBar = c.bar;
        EXPECT_EQ(page.PageNumberAnchor(info), QPoint(c.anchorX, 10)) << c.zoom << " " << c.bar;
    }
    page.ZoomFactor = 1.0f;
    info.OnPageControl = false;
    QImage screen(800, 600, QImage::Format_ARGB32_Premultiplied);
    screen.fill(Qt::gray);
    {
        QPainter p(&screen);
        page.pbPaint(p, screen.rect(), info);
    }
    // Covers the corner where the number would stand. It must be white and not grey, so the page
    // is still copied when the number is left out.
    for (int y = 0; y < 80; ++y)
        for (int x = 600; x < 800; ++x) ASSERT_TRUE(isWhite(px(screen, x, y))) << x << "," << y;
}

// These objects do not pass through RecordToObj, so its clamping does not help here and the
// painters have to cope with the raw values themselves.
TEST_F(PageFixture, AbsurdObjectsArePaintedSafely) {
    const QSize size(320, 240);
    whitePage(size);
    const int big = std::numeric_limits<int>::max();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Odd {
        int pw, ph, width;
        float angle;
        TSingleRect bounds;
    };
    // Each row breaks a different assumption: negative or zero page sizes that would spoil the
    // scale, extreme line widths, angles and bounds that are not finite, scaling up from a 1 x 1
    // page, and a rectangle of negative size.
    const std::vector<Odd> odds = {
        {-640, 480, 3, 0.0f, {10, 10, 50, 50}},    {640, 0, 3, 45.0f, {10, 10, 50, 50}},
        {640, 480, big, 0.0f, {10, 10, 50, 50}},   {640, 480, -big, 10.0f, {10, 10, 50, 50}},
        {640, 480, 3, nan, {10, 10, 50, 50}},      {640, 480, 3, inf, {inf, 0, nan, 5}},
        {1, 1, 3, 1e30f, {1e30f, -1e30f, 1e30f, 1e30f}}, {big, big, big, -7.0f, {-5, -5, -10, -10}},
    };
    for (int kind = 0; kind <= 26; ++kind) {
        for (const Odd& o : odds) {
            TDrawObj obj = figure(DrawKind(kind), {o.pw, o.ph}, kRed, o.width);
            obj.Angle = o.angle;
            obj.Bounds = o.bounds;
            // 5 - (-big) does not fit in an int, so a plain integer difference of the end points
            // would overflow.
            obj.CurStart = {big, -big};
            obj.CurEnd = {5, 5};
            // A picture name that climbs out of the work folder, so the picture kinds also meet a
            // path they must not follow.
            obj.FileName = "../../../../etc/passwd";
            TDrawObj& stored = drawing.AddObject(obj);
            for (int i = 0; i < 4; ++i) {
                TPoints p;
                p.ObjId = stored.Id;
                p.Step = std::uint8_t(i == 0 ? 1 : i == 3 ? 3 : 2);
                p.CurPt = i == 1 ? QPoint(big, big) : QPoint(10 * i, 10 * i);
                p.PressWidth = i == 2 ? std::numeric_limits<long double>::infinity() : 1e300L;
                p.Width = i == 1 ? nan : 1e20f;
                drawing.AddPoint(p);
            }
            // Set after storing, when the Id is known. Even Ids take the tablet route and odd ones
            // the mouse route, so both ways of reading sample widths meet the bad values.
            stored.TabletStroke = (stored.Id % 2) == 0;
            page.PaintObject(page.PageBitmap, stored, drawing);
        }
    }
    // Samples whose steps come in a damaged order.
    TDrawObj lone = figure(dkFreePen, size, kBlack, 4);
    TDrawObj& s = drawing.AddObject(lone);
    // An end without a start, an unknown step 7, a second start before any end, and a stroke that
    // is left open.
    for (std::uint8_t step : {2, 3, 7, 1, 2, 2, 1, 2}) {
        TPoints p;
        p.ObjId = s.Id;
        p.Step = step;
        p.CurPt = {step * 10, 50};
        drawing.AddPoint(p);
    }
    page.PaintObject(page.PageBitmap, s, drawing);
    // No pixels are checked; the test passes if all of this returns without crashing or hanging.
    SUCCEED();
}

TEST_F(PageFixture, GarbageRecordsLoadAndPaint) {
    // A fixed seed makes each run use the same records, so a failure can be repeated.
    QRandomGenerator rng(99);
    whitePage({160, 120});
    for (int i = 0; i < 300; ++i) {
        TDrawRecord rec;
        for (auto& b : rec) b = std::uint8_t(rng.bounded(256));
        rec[0] = std::uint8_t(rng.bounded(12)); // mostly drawable kinds
        TDrawObj obj;
        RecordToObj(rec.data(), obj);
        // Random bytes would put most objects on other notes or mark them deleted, and RepaintNote
        // would skip them. Forcing both fields makes all 300 reach the painters.
        obj.NoteNo = 1;
        obj.Deleted = false;
        TDrawObj& stored = drawing.AddLoadedObject(obj);
        for (int k = 0; k < 3; ++k) {
            TPtsRecord pr;
            for (auto& b : pr) b = std::uint8_t(rng.bounded(256));
            TPoints p;
            RecordToPts(pr.data(), p);
            // Owner and step are overwritten after decoding, so that the three samples form a
            // complete stroke of this object with steps 1, 2, 3. Their positions, times and widths
            // stay random.
            p.ObjId = stored.Id;
            p.Step = std::uint8_t(1 + k);
            drawing.AddPoint(p);
        }
    }
    page.RepaintNote(drawing, 1);
    SUCCEED();
}

TEST_F(PageFixture, StrokeRasterAgreesWithPlainQPainterPainting) {
    // ARGB32_Premultiplied goes through the coverage raster, ARGB32 through QPainter alone.
    const QSize size(300, 200);
    // A sine wave from x 30 to 264 and y 60 to 140, so the strokes have slopes and bends of many
    // directions and not just straight runs.
    std::vector<QPoint> pts;
    for (int i = 0; i < 40; ++i)
        pts.push_back({30 + i * 6, 100 + int(40 * std::sin(i / 5.0))});
    struct Case {
        DrawKind kind;
        bool transparent;
        float angle;
    };
    for (const Case& c : std::vector<Case>{{dkFreePen, false, 0.0f}, {dkFreePen, false, 30.0f},
                                           {dkFreePen, true, 0.0f}, {dkFreePen, true, -45.0f},
                                           {dkBrushPen, false, 0.0f}, {dkBrushPen, false, 90.0f}}) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << " transparent " << c.transparent << " angle " << c.angle);
        std::vector<float> widths(pts.size());
        // Widths cycle through 1 to 5, so neighbouring brush segments differ in width and their
        // joins are compared too.
        for (size_t i = 0; i < widths.size(); ++i) widths[i] = 1.0f + float(i % 5);
        TDrawObj& o = stroke(c.kind, size, 0x00308020, 5, c.transparent, pts, widths);
        // Encloses the wave exactly, since 30 + 39 * 6 = 264 gives a width of 234. Its middle,
        // (147, 100), is the centre the angle refers to.
        o.Bounds = {30, 60, 234, 80};
        o.Angle = c.angle;
        QImage fast(size, QImage::Format_ARGB32_Premultiplied);
        QImage plain(size, QImage::Format_ARGB32);
        fast.fill(Qt::white);
        plain.fill(Qt::white);
        page.PaintObject(fast, o, drawing);
        page.PaintObject(plain, o, drawing);
        int inked = 0, differ = 0;
        double sum = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QRgb a = fast.pixel(x, y), b = plain.pixel(x, y);
                // Counts a pixel that either picture has touched, so ink missing from one of them
                // still enters the totals.
                if (a != 0xFFFFFFFFu || b != 0xFFFFFFFFu) ++inked;
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b))});
                sum += d;
                if (d > 64) ++differ;
            }
        // Rules out agreement between two nearly empty pictures, and keeps the division below away
        // from zero.
        EXPECT_GT(inked, 200);
        // The two routes smooth edges differently, so equality is not required: about 5 percent of
        // the inked pixels may differ strongly, and the average difference stays below 12 of 255.
        EXPECT_LT(differ, inked / 20 + 10);
        EXPECT_LT(sum / inked, 12.0);
    }
}

// Painting in parallel bands must give exactly the pixels of painting the objects in order,
// for every kind of object, turned or not, and for objects that cross the band borders.
TEST_F(PageFixture, BandsPaintTheSamePixelsAsOneGo) {
    const QSize size(480, 400);
    makePicture(dir, "pic.png", QSize(40, 30), QColor(10, 200, 90));
    QRandomGenerator rng(11);
    std::vector<const TDrawObj*> objects;
    for (int i = 0; i < 60; ++i) {
        const float angle = i % 3 == 0 ? float(rng.bounded(360)) : 0.0f;
        const TColor color = TColor(rng.bounded(0x1000000));
        // Remainders 0 and 1 make free pens, the second transparent, 2 makes a brush, and 3 to 7
        // pick from the figures table by kind - 3.
        const int kind = i % 8;
        if (kind < 3) {
            std::vector<QPoint> pts;
            std::vector<float> widths;
            QPoint p(rng.bounded(size.width()), rng.bounded(size.height()));
            const int n = i % 11 == 0 ? 2 : 30; // a click now and then
            for (int k = 0; k < n; ++k) {
                pts.push_back(p);
                widths.push_back(1.0f + float(rng.bounded(6)));
                p += QPoint(rng.bounded(-12, 13), rng.bounded(-12, 13));
            }
            TDrawObj& o = stroke(kind == 2 ? dkBrushPen : dkFreePen, size, color, 2 + rng.bounded(12), kind == 1,
                                 pts, widths);
            // The box is centred on the first point and need not contain the whole stroke, which
            // can wander up to 12 pixels per step. Bands therefore also meet ink outside an
            // object's stored bounds.
            o.Bounds = {float(pts[0].x() - 60), float(pts[0].y() - 60), 120, 120};
            o.Angle = angle;
            // Keeping pointers while more objects are added works because the drawing does not
            // move stored objects.
            objects.push_back(&o);
        } else {
            static const DrawKind figures[] = {dkLine, dkRectangle, dkFillEllipse, dkSingleArrow, dkPicture};
            TDrawObj o = figure(figures[kind - 3], size, color, 1 + rng.bounded(9));
            const QPoint a(rng.bounded(size.width()), rng.bounded(size.height()));
            const QPoint b = a + QPoint(rng.bounded(-150, 150), rng.bounded(-150, 150));
            o.OrgStart = o.CurStart = a;
            o.OrgEnd = o.CurEnd = b;
            const QRect r = QRect(a, b).normalized();
            o.Bounds = o.OrgBounds = {float(r.x()), float(r.y()), float(r.width()), float(r.height())};
            o.Angle = angle;
            o.Transparent = i % 5 == 0;
            if (o.Kind == dkPicture) o.FileName = "pic.png";
            objects.push_back(&drawing.AddObject(o));
        }
    }
    // Turned pictures are the one thing Qt does not paint the same under a clip: a note that
    // holds one is painted in one go, so it cannot differ either.
    for (const TDrawObj* o : objects)
        if (o->Kind == dkPicture && o->Angle != 0.0f) const_cast<TDrawObj*>(o)->Angle = 0.0f;
    // Added in the second pass of the loop below, so the same objects are compared once without a
    // turned picture and once with one.
    TDrawObj turned = figure(dkPicture, size, 0, 1);
    turned.FileName = "pic.png";
    turned.Bounds = turned.OrgBounds = {100, 60, 200, 150};
    turned.Angle = 33.0f;
    for (bool withTurned : {false, true}) {
        SCOPED_TRACE(withTurned ? "with a turned picture" : "pictures not turned");
        if (withTurned) objects.push_back(&drawing.AddObject(turned));
        QImage oneGo(size, QImage::Format_ARGB32_Premultiplied);
        oneGo.fill(Qt::white);
        // With one band the objects are painted in order. This is the reference the banded
        // pictures must match.
        page.PaintObjects(oneGo, objects, drawing, 1);
        // 400 rows do not divide evenly by 3, so bands of unequal height are covered as well.
        for (int bands : {2, 3, 5}) {
            QImage banded(size, QImage::Format_ARGB32_Premultiplied);
            banded.fill(Qt::white);
            // A fresh page for each run, so that nothing the reference painting left behind in
            // page can help or disturb the banded one.
            TPage other;
            other.WorkFolder = page.WorkFolder;
            other.ResetPageTools();
            other.PaintObjects(banded, objects, drawing, bands);
            // Compares whole images for exact equality. Unlike the raster test above there is no
            // tolerance, because a seam of slightly different pixels at a band border would be
            // visible.
            EXPECT_EQ(banded, oneGo) << bands << " bands";
        }
        int inked = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) inked += oneGo.pixel(x, y) != 0xFFFFFFFFu;
        // At least a tenth of the page, 19200 of 192000 pixels, must be inked. Otherwise equal but
        // nearly blank pictures would pass.
        EXPECT_GT(inked, size.width() * size.height() / 10);
    }
}
