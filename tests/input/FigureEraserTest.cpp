// Figures, pictures and the erasers driven by real Qt mouse events on a small page widget
// wired to TPenInput, TFigureInput and TEraserInput the way the main window wires its page
// control.
#include "base/Lang.h"
#include "base/Settings.h"
#include "draw/Drawing.h"
#include "draw/Page.h"
#include "input/EraserInput.h"
#include "input/FigureInput.h"
#include "input/PenInput.h"
#include "notes/Presentation.h"
#include "toolbars/ToolState.h"
#include "widgets/MsgBox.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QTest>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr QSize PageSize(320, 240);
constexpr TColor kBlue = 0xFF0000; // 0x00BBGGRR

class TTestPage : public QWidget {
public:
    TTestPage()
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setMouseTracking(true);
        resize(PageSize);
        Page.WorkFolder = testsupport::freshTempDir(QStringLiteral("work")) + "/";
        Page.CreatePageBitmap(PageSize);
        Page.PageBitmap.fill(Qt::white);
        Pres.CurrentNote = 1;
        Pres.CurrentNoteName = QStringLiteral("d20240101000000000");
        Pres.WindowSize = PageSize;
        // The note's background object: a repaint starts from it (white, its file is missing).
        TDrawObj bg;
        bg.Kind = dkBackground;
        bg.NoteNo = 1;
        bg.PageWidth = PageSize.width();
        bg.PageHeight = PageSize.height();
        bg.NoteName = Pres.CurrentNoteName;
        Pres.Drawing.AddObject(bg);
        Tools.PenColor = kBlue;
        Tools.PenWidth = 3;

        const auto show = [this](const QRect& r, bool now) {
            Updates.push_back(r);
            if (now)
                repaint(r);
            else
                QWidget::update(r);
        };

        TPenInputHost host(Pres, Page);
        host.Tools = [this] { return Tools; };
        host.ScrollPosition = [] { return QPoint(0, 0); };
        host.UpdateScreen = show;
        host.PlaceImage = [this](int x, int y, auto) { Figures->PlaceImage(x, y); };
        host.FigureDown = [this](int x, int y, auto) { Figures->FigureDown(x, y); };
        host.FigureMove = [this](int x, int y, auto) { Figures->FigureMove(x, y); };
        host.FigureUp = [this](int x, int y, auto) { Figures->FigureUp(x, y); };
        host.EraseObjectDown = [this](int x, int y, auto) { Eraser->EraseObjectDown(x, y); };
        host.EraseRegionDown = [this](int x, int y, auto) { Eraser->EraseRegionDown(x, y); };
        host.EraseRegionMove = [this](int x, int y, auto) { Eraser->EraseRegionMove(x, y); };
        host.EraseRegionUp = [this](int x, int y, auto) { Eraser->EraseRegionUp(x, y); };
        Input = std::make_unique<TPenInput>(host);

        TFigureInputHost fh(Pres, Page);
        fh.Input = Input.get();
        fh.Tools = [this] { return Tools; };
        fh.ScrollPosition = [] { return QPoint(0, 0); };
        fh.UpdateScreen = show;
        fh.PickContrastColor = [this] {
            ++Picks;
            return TColor(0x0000FF);
        };
        fh.CentringArea = [] { return QRect(QPoint(0, 0), PageSize); };
        fh.RecordObject = [this](const TDrawObj& o) { Recorded.push_back(o); };
        Figures = std::make_unique<TFigureInput>(fh);

        TEraserInputHost eh(Pres, Page);
        eh.ScrollPosition = [] { return QPoint(0, 0); };
        eh.UpdateScreen = show;
        eh.ClearSelection = [this] { ++SelectionCleared; };
        eh.RecordErase = [this](const TDrawObj& o) { Recorded.push_back(o); };
        eh.RecordEraseAll = [this](const TDrawObj& o) { Recorded.push_back(o); };
        Eraser = std::make_unique<TEraserInput>(eh);
    }

    TPresentation Pres;
    TPage Page;
    TPenTools Tools;
    std::unique_ptr<TPenInput> Input;
    std::unique_ptr<TFigureInput> Figures;
    std::unique_ptr<TEraserInput> Eraser;
    std::vector<QRect> Updates;
    std::vector<TDrawObj> Recorded;
    int Picks = 0;
    int SelectionCleared = 0;

    TDrawing& Drawing() { return Pres.Drawing; }
    // The page control as the screen shows it now.
    QImage Screen() { return grab().toImage().convertToFormat(QImage::Format_RGB32); }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QPainter p(this);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(e->rect().topLeft(), Page.PageBitmap, e->rect());
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        Input->PaintPreview(p);
        Figures->PaintOverlay(p);
        Eraser->PaintOverlay(p);
    }
    void mousePressEvent(QMouseEvent* e) override { Input->pbMouseDown(e); }
    void mouseMoveEvent(QMouseEvent* e) override { Input->pbMouseMove(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { Input->pbMouseUp(e); }
};

void MoveTo(QWidget& w, const QPoint& p, Qt::MouseButtons buttons = Qt::LeftButton)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(w.mapToGlobal(p)), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

// Press at `from`, moves in `steps` steps to `to`, release at `release` (default `to`).
void Drag(QWidget& w, QPoint from, QPoint to, int steps = 8, std::optional<QPoint> release = {})
{
    QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= steps; ++i)
        MoveTo(w, from + (to - from) * i / steps);
    QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, release.value_or(to));
}

void Click(QWidget& w, QPoint at)
{
    QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, at);
}

bool IsWhite(const QImage& img, int x, int y)
{
    return (img.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
}

// Any non-white pixel within `r` pixels of (x, y).
bool InkNear(const QImage& img, int x, int y, int r = 1)
{
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            if (img.rect().contains(x + dx, y + dy) && !IsWhite(img, x + dx, y + dy))
                return true;
    return false;
}

int NonWhiteCount(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += !IsWhite(img, x, y);
    return n;
}

void ExpectIdsAreIndices(const TDrawing& d)
{
    for (int i = 0; i < d.ObjectCount(); ++i)
        EXPECT_EQ(d.Object(i).Id, i);
}

QString MakePicture(const QString& dir, const QString& name, QSize size, QColor color)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(color);
    const QString path = dir + "/" + name;
    EXPECT_TRUE(img.save(path));
    return path;
}

class FigureEraserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetLanguage();
        Settings.Option.Eraser = true;
        page = std::make_unique<TTestPage>();
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        QApplication::processEvents();
        page->Updates.clear();
    }
    void TearDown() override { SetMsgBoxRunner({}); }

    // A free-pen stroke drawn with the mouse; returns its id.
    int DrawStroke(QPoint from, QPoint to)
    {
        page->Tools.CurrentTool = ToolFreePen;
        Drag(*page, from, to, 20);
        return page->Drawing().ObjectCount() - 1;
    }
    int MakeFigure(int tool, QPoint from, QPoint to)
    {
        page->Tools.CurrentTool = tool;
        Drag(*page, from, to);
        return page->Drawing().ObjectCount() - 1;
    }
    int PlacePicture(QPoint at, QSize size, QColor color = Qt::red, const QString& name = "pic.png")
    {
        page->Figures->PicturePath = MakePicture(testsupport::freshTempDir("pics"), name, size, color);
        page->Tools.CurrentTool = ToolImage;
        Click(*page, at);
        return page->Drawing().ObjectCount() - 1;
    }

    std::unique_ptr<TTestPage> page;
};

struct FigureCase {
    int Tool;
    QPoint Inked;  // painted after the drag
    QPoint Blank;  // left white
};

} // namespace

TEST_F(FigureEraserTest, EachFigureToolMakesItsObjectFromADrag)
{
    const QPoint S(60, 60), E(220, 160); // centre (140, 110)
    const std::vector<FigureCase> cases = {
        {4, {140, 110}, {60, 160}},    // line through the centre
        {5, {60, 110}, {140, 110}},    // rectangle: left edge inked, middle empty
        {6, {140, 110}, {40, 110}},    // filled rectangle
        {7, {60, 110}, {140, 110}},    // ellipse: leftmost point inked, middle empty
        {8, {140, 110}, {64, 64}},     // filled ellipse: bounds corner stays white
        {9, {140, 110}, {60, 160}},    // arrows: shaft
        {10, {140, 110}, {60, 160}},
    };
    for (const FigureCase& c : cases) {
        SetUp();
        const int id = MakeFigure(c.Tool, S, E);
        const TDrawing& d = page->Drawing();
        ASSERT_EQ(d.ObjectCount(), 2) << c.Tool;
        const TDrawObj& o = d.Object(id);
        EXPECT_EQ(int(o.Kind), c.Tool);
        EXPECT_EQ(o.Id, 1);
        EXPECT_EQ(o.Action, daDrawn);
        EXPECT_EQ(o.ShapeClass, 3);
        EXPECT_EQ(o.NoteNo, 1);
        EXPECT_EQ(o.NoteName, page->Pres.CurrentNoteName);
        EXPECT_EQ(o.PageWidth, PageSize.width());
        EXPECT_EQ(o.PageHeight, PageSize.height());
        EXPECT_EQ(o.Time, 0.0);
        EXPECT_EQ(o.OrgStart, S);
        EXPECT_EQ(o.CurStart, S);
        EXPECT_EQ(o.OrgEnd, E);
        EXPECT_EQ(o.CurEnd, E);
        EXPECT_EQ(o.Bounds, (TSingleRect{60, 60, 160, 100}));
        EXPECT_EQ(o.OrgBounds, o.Bounds);
        EXPECT_EQ(o.Corners[0], (TSinglePoint{60, 60}));
        EXPECT_EQ(o.Corners[1], (TSinglePoint{220, 60}));
        EXPECT_EQ(o.Corners[2], (TSinglePoint{220, 160}));
        EXPECT_EQ(o.Corners[3], (TSinglePoint{60, 160}));
        EXPECT_EQ(o.OrgCorners, o.Corners);
        EXPECT_EQ(o.Color, kBlue);
        EXPECT_EQ(o.LineWidth, 3);
        EXPECT_FALSE(o.Transparent);
        EXPECT_EQ(o.Angle, 0.0f);
        EXPECT_EQ(o.RefId, -1);
        const bool lineLike = c.Tool == 4 || c.Tool == 9 || c.Tool == 10;
        EXPECT_EQ(o.BaseStart, lineLike ? S : QPoint());
        EXPECT_EQ(o.BaseEnd, lineLike ? E : QPoint());

        const QImage& img = page->Page.PageBitmap;
        EXPECT_TRUE(InkNear(img, c.Inked.x(), c.Inked.y())) << c.Tool;
        EXPECT_TRUE(IsWhite(img, c.Blank.x(), c.Blank.y())) << c.Tool;
        // The screen shows the page as painted: no band is left over.
        EXPECT_EQ(page->Screen(), img.convertToFormat(QImage::Format_RGB32)) << c.Tool;
        EXPECT_TRUE(page->Recorded.empty());
    }
}

TEST_F(FigureEraserTest, RectangleDraggedUpLeftKeepsItsCornersAsDragged)
{
    MakeFigure(5, {300, 200}, {100, 50});
    const TDrawObj& o = page->Drawing().Object(1);
    EXPECT_EQ(o.CurStart, QPoint(300, 200));
    EXPECT_EQ(o.CurEnd, QPoint(100, 50));
    EXPECT_EQ(o.OrgStart, QPoint(300, 200));
    EXPECT_EQ(o.Bounds, (TSingleRect{100, 50, 200, 150}));
    EXPECT_EQ(o.Corners[0], (TSinglePoint{100, 50}));
    EXPECT_EQ(o.Corners[2], (TSinglePoint{300, 200}));
    EXPECT_EQ(o.BaseStart, QPoint()); // only lines and arrows keep base points
}

TEST_F(FigureEraserTest, LinesAndArrowsNeedADragOfMoreThanTenPixels)
{
    struct Case {
        int Tool;
        QPoint Delta;
        bool Made;
    };
    const std::vector<Case> cases = {
        {4, {8, 8}, false}, {4, {11, 0}, true}, {4, {0, -11}, true}, {4, {10, 10}, false},
        {9, {8, 8}, false}, {10, {-11, 3}, true},
        // Rectangles and ellipses have no minimum: a click makes an empty figure.
        {5, {0, 0}, true}, {8, {3, 2}, true},
    };
    for (const Case& c : cases) {
        SetUp();
        const QPoint from(150, 120);
        page->Tools.CurrentTool = c.Tool;
        Drag(*page, from, from + c.Delta, 2);
        EXPECT_EQ(page->Drawing().ObjectCount(), c.Made ? 2 : 1) << c.Tool << " " << c.Delta.x() << "," << c.Delta.y();
        if (!c.Made) {
            // The band is gone from the screen and the page is untouched.
            EXPECT_EQ(NonWhiteCount(page->Page.PageBitmap), 0);
            EXPECT_EQ(NonWhiteCount(page->Screen()), 0);
        }
    }
    // The length counts up to the last move: released far away without moving there, a
    // short drag still makes nothing; a long drag ends at the release point.
    SetUp();
    page->Tools.CurrentTool = 4;
    Drag(*page, {100, 100}, {105, 105}, 2, QPoint(200, 100));
    EXPECT_EQ(page->Drawing().ObjectCount(), 1);
    Drag(*page, {100, 100}, {150, 100}, 2, QPoint(200, 150));
    ASSERT_EQ(page->Drawing().ObjectCount(), 2);
    EXPECT_EQ(page->Drawing().Object(1).CurEnd, QPoint(200, 150));
}

TEST_F(FigureEraserTest, ArrowsHaveOpenHeadsAtTheirEnds)
{
    // Shaft from (60, 120) to (260, 120): the end head's arms end at (240, 105) and
    // (240, 135), the start head's at (80, 105) and (80, 135).
    for (int tool : {9, 10}) {
        SetUp();
        MakeFigure(tool, {60, 120}, {260, 120});
        const QImage& img = page->Page.PageBitmap;
        EXPECT_TRUE(InkNear(img, 250, 112)) << tool;  // upper arm of the end head
        EXPECT_TRUE(InkNear(img, 250, 128)) << tool;  // lower arm
        EXPECT_TRUE(IsWhite(img, 250, 116)) << tool;  // open V: nothing between arm and shaft
        EXPECT_EQ(InkNear(img, 70, 112), tool == 9) << tool; // start head only on both arrows
        EXPECT_EQ(InkNear(img, 70, 128), tool == 9) << tool;
    }
    // A plain line has no heads.
    SetUp();
    MakeFigure(4, {60, 120}, {260, 120});
    EXPECT_FALSE(InkNear(page->Page.PageBitmap, 250, 112));
}

TEST_F(FigureEraserTest, RubberBandShowsOnTheScreenOnlyWhileDragging)
{
    page->Tools.CurrentTool = 5;
    QTest::mousePress(page.get(), Qt::LeftButton, Qt::NoModifier, {50, 40});
    MoveTo(*page, {120, 100});
    MoveTo(*page, {200, 150});
    // The band of the last position is on the screen, the earlier one is gone, and nothing
    // reached the page bitmap.
    QImage screen = page->Screen();
    EXPECT_TRUE(InkNear(screen, 50, 90, 2));   // left edge
    EXPECT_TRUE(InkNear(screen, 200, 90, 2));  // right edge at the last position
    EXPECT_FALSE(InkNear(screen, 120, 70, 3)); // the right edge of the earlier band
    EXPECT_EQ(NonWhiteCount(page->Page.PageBitmap), 0);
    // Every move asked for the old and the new band's area.
    ASSERT_FALSE(page->Updates.empty());
    QRect asked;
    for (const QRect& r : page->Updates)
        asked |= r;
    EXPECT_TRUE(asked.contains(QRect(50, 40, 151, 111)));
    QTest::mouseRelease(page.get(), Qt::LeftButton, Qt::NoModifier, {200, 150});
    EXPECT_EQ(page->Screen(), page->Page.PageBitmap.convertToFormat(QImage::Format_RGB32));

    // On dark paper the band shows light.
    SetUp();
    page->Page.PageBitmap.fill(Qt::black);
    page->repaint();
    page->Tools.CurrentTool = 4;
    QTest::mousePress(page.get(), Qt::LeftButton, Qt::NoModifier, {40, 100});
    MoveTo(*page, {240, 100});
    screen = page->Screen();
    int light = 0;
    for (int x = 40; x <= 240; ++x)
        light += qGray(screen.pixel(x, 100)) > 200;
    EXPECT_GT(light, 50);
    QTest::mouseRelease(page.get(), Qt::LeftButton, Qt::NoModifier, {240, 100});
}

TEST_F(FigureEraserTest, HighlighterFiguresAreWiderUnlessTheToolbarFloats)
{
    struct Case {
        bool Transparent;
        int Position;
        int Width;
    };
    for (const Case& c : {Case{true, 1, 8}, Case{true, 5, 3}, Case{false, 2, 3}}) {
        SetUp();
        page->Tools.TransparentPen = c.Transparent;
        page->Tools.ToolbarPosition = c.Position;
        MakeFigure(4, {40, 40}, {200, 40});
        const TDrawObj& o = page->Drawing().Object(1);
        EXPECT_EQ(o.LineWidth, c.Width);
        EXPECT_EQ(o.Transparent, c.Transparent);
    }
}

TEST_F(FigureEraserTest, AutoColorIsPickedOnceAtTheRelease)
{
    page->Tools.PenColorIndex = AutoColorIndex;
    MakeFigure(6, {40, 40}, {100, 100});
    EXPECT_EQ(page->Picks, 1);
    EXPECT_EQ(page->Drawing().Object(1).Color, 0x0000FFu);
    EXPECT_EQ(QColor(page->Page.PageBitmap.pixel(70, 70)), QColor(Qt::red));
}

TEST_F(FigureEraserTest, FiguresAreReportedWhileRecording)
{
    page->Pres.RecordingState = TRecordingState::Lecture;
    page->Pres.RecordingClock = 12.5;
    MakeFigure(7, {40, 40}, {100, 100});
    ASSERT_EQ(page->Recorded.size(), 1u);
    EXPECT_EQ(page->Recorded[0].Id, 1);
    EXPECT_EQ(page->Drawing().Object(1).Time, 12.5);
}

TEST_F(FigureEraserTest, PictureIsPlacedCopiedAndRecorded)
{
    const int id = PlacePicture({20, 30}, {100, 50});
    const TDrawing& d = page->Drawing();
    ASSERT_EQ(d.ObjectCount(), 2);
    const TDrawObj& o = d.Object(id);
    EXPECT_EQ(o.Kind, dkPicture);
    EXPECT_EQ(o.Id, 1);
    EXPECT_EQ(o.ShapeClass, 0);
    EXPECT_EQ(o.Bounds, (TSingleRect{20, 30, 100, 50}));
    EXPECT_EQ(o.OrgBounds, o.Bounds);
    EXPECT_EQ(o.Corners[2], (TSinglePoint{120, 80}));
    EXPECT_EQ(o.FileName, "pic.png");
    EXPECT_EQ(o.NoteName, page->Pres.CurrentNoteName);
    EXPECT_EQ(o.Time, 0.0);
    EXPECT_EQ(page->Figures->PictureFileList, QStringList{"pic.png"});
    // The copy in the work folder has the picture's bytes.
    QFile src(page->Figures->PicturePath), copy(page->Page.WorkFolder + "pic.png");
    ASSERT_TRUE(src.open(QIODevice::ReadOnly));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), src.readAll());
    // Drawn at its place, shown, and the press is over.
    EXPECT_EQ(QColor(page->Page.PageBitmap.pixel(70, 55)), QColor(Qt::red));
    EXPECT_TRUE(IsWhite(page->Page.PageBitmap, 130, 55));
    EXPECT_EQ(QColor(page->Screen().pixel(70, 55)), QColor(Qt::red));
    EXPECT_FALSE(page->Input->PenIsDown);
    EXPECT_TRUE(page->Pres.ProjectModified);

    // A programmatic press at (-1, -1) centres the next one; the same name replaces the copy.
    page->Figures->PicturePath = MakePicture(testsupport::freshTempDir("pics"), "pic.png", {100, 50}, Qt::green);
    page->Input->MouseDown(Qt::LeftButton, Qt::NoModifier, {-1, -1}, {-1, -1});
    EXPECT_FALSE(page->Input->PenIsDown);
    ASSERT_EQ(d.ObjectCount(), 3);
    EXPECT_EQ(d.Object(2).Bounds, (TSingleRect{110, 95, 100, 50}));
    EXPECT_EQ(page->Figures->PictureFileList, (QStringList{"pic.png", "pic.png"}));
    EXPECT_EQ(QImage(page->Page.WorkFolder + "pic.png").pixelColor(5, 5), QColor(Qt::green));
    ExpectIdsAreIndices(d);
}

TEST_F(FigureEraserTest, PictureIsFittedToTheWindowAndScaledToTheZoom)
{
    struct Case {
        QSize Picture, Window, Shown;
    };
    for (const Case& c : {Case{{2000, 1000}, {1280, 1024}, {1280, 640}}, Case{{100, 50}, {1280, 1024}, {100, 50}},
                          Case{{500, 2048}, {1280, 1024}, {250, 1024}}, Case{{1600, 2048}, {1280, 1024}, {800, 1024}},
                          Case{{2000, 1200}, {1280, 1024}, {1280, 768}}})
        EXPECT_EQ(TFigureInput::FitPicture(c.Picture, c.Window), c.Shown)
            << c.Picture.width() << "x" << c.Picture.height();

    // At zoom 2 the page bitmap is twice the window: 640 x 240 fits the 320 x 240 window as
    // 320 x 120 and takes 640 x 240 of the bitmap.
    page->Page.ZoomFactor = 2.0f;
    page->Page.ResizePageBitmap(PageSize * 2);
    page->Page.PageBitmap.fill(Qt::white);
    page->Figures->Host.WindowSize = [] { return PageSize; };
    const QString path = MakePicture(testsupport::freshTempDir("pics"), "wide.png", {640, 240}, Qt::red);
    const TDrawObj& o = page->Figures->PlacePicture(0, 10, path);
    EXPECT_EQ(o.Bounds, (TSingleRect{0, 10, 640, 240}));
    EXPECT_EQ(o.PageWidth, 640);
}

TEST_F(FigureEraserTest, UnreadablePictureMakesAnEmptyObjectAndSurvivesBeingPlacedAgain)
{
    const QString bad = testsupport::freshTempDir("pics") + "/broken.png";
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    const TDrawObj& o = page->Figures->PlacePicture(40, 50, bad);
    EXPECT_EQ(o.Bounds, (TSingleRect{40, 50, 0, 0}));
    EXPECT_EQ(o.FileName, "broken.png");
    EXPECT_EQ(NonWhiteCount(page->Page.PageBitmap), 0);

    // Placing the work folder's own copy again must not lose it.
    PlacePicture({10, 10}, {20, 20});
    const QString inWork = page->Page.WorkFolder + "pic.png";
    page->Figures->PlacePicture(100, 100, inWork);
    EXPECT_FALSE(QImage(inWork).isNull());
    EXPECT_EQ(page->Drawing().Object(page->Drawing().ObjectCount() - 1).Bounds, (TSingleRect{100, 100, 20, 20}));

    // A picture-tool press with no picture waiting makes nothing.
    page->Figures->PicturePath.clear();
    const int before = page->Drawing().ObjectCount();
    Click(*page, {200, 200});
    EXPECT_EQ(page->Drawing().ObjectCount(), before);
    EXPECT_FALSE(page->Input->PenIsDown);
}

TEST_F(FigureEraserTest, EraseObjectTakesTheStrokeButNeverAPicture)
{
    const int pic = PlacePicture({200, 20}, {80, 80});
    const int stroke = DrawStroke({20, 150}, {180, 150});
    ASSERT_TRUE(InkNear(page->Page.PageBitmap, 100, 150));

    page->Tools.CurrentTool = ToolEraseObject;
    Click(*page, {100, 158}); // 8 pixels off the stroke
    TDrawing& d = page->Drawing();
    ASSERT_EQ(d.ObjectCount(), 4);
    EXPECT_TRUE(d.Object(stroke).Deleted);
    const TDrawObj& ev = d.Object(3);
    EXPECT_EQ(ev.Kind, dkErase);
    EXPECT_EQ(ev.Action, daErased);
    EXPECT_EQ(ev.RefId, stroke);
    EXPECT_EQ(ev.Id, 3);
    EXPECT_EQ(ev.NoteNo, 1);
    EXPECT_EQ(ev.NoteName, page->Pres.CurrentNoteName);
    EXPECT_EQ(ev.Time, 0.0);
    EXPECT_EQ(page->Eraser->HitObj, nullptr);
    // The stroke is gone from the page and the screen; the picture is still there.
    EXPECT_FALSE(InkNear(page->Page.PageBitmap, 100, 150, 3));
    EXPECT_FALSE(InkNear(page->Screen(), 100, 150, 3));
    EXPECT_EQ(QColor(page->Page.PageBitmap.pixel(240, 60)), QColor(Qt::red));

    // A click on the picture, a click on empty paper, a click on the erased stroke: nothing.
    Click(*page, {240, 60});
    Click(*page, {100, 60});
    Click(*page, {100, 150});
    EXPECT_EQ(d.ObjectCount(), 4);
    EXPECT_FALSE(d.Object(pic).Deleted);
    ExpectIdsAreIndices(d);
}

TEST_F(FigureEraserTest, EraseObjectTakesOnlyTheTopmostOfOverlappingObjects)
{
    const int lower = MakeFigure(6, {40, 40}, {160, 160});
    const int upper = MakeFigure(6, {100, 100}, {220, 200});
    page->Tools.CurrentTool = ToolEraseObject;
    Click(*page, {130, 130});
    EXPECT_TRUE(page->Drawing().Object(upper).Deleted);
    EXPECT_FALSE(page->Drawing().Object(lower).Deleted);
    EXPECT_EQ(page->Drawing().ObjectCount(), 4);
    // The lower one shows again where the upper one covered it.
    EXPECT_EQ(QColor(page->Page.PageBitmap.pixel(130, 130)), QColor(Qt::blue));
    EXPECT_TRUE(IsWhite(page->Page.PageBitmap, 200, 190));
}

TEST_F(FigureEraserTest, EraseRegionOverMixedObjects)
{
    TDrawing& d = page->Drawing();
    const int big = MakeFigure(5, {10, 10}, {310, 230});       // empty rectangle around it all
    const int stroke = DrawStroke({60, 60}, {120, 60});        // samples inside the region
    const int fill = MakeFigure(6, {140, 100}, {200, 140});    // overlaps the region
    const int line = MakeFigure(4, {40, 200}, {140, 200});     // outside
    const int pic = PlacePicture({70, 90}, {40, 40});          // inside, never erased
    const int crossing = MakeFigure(4, {100, 20}, {100, 190}); // crosses it, ends outside
    ASSERT_EQ(d.ObjectCount(), 7);

    page->Tools.CurrentTool = ToolEraseRegion;
    // The region runs to the last move (150, 150); the release point far away does not count.
    Drag(*page, {50, 50}, {150, 150}, 4, QPoint(300, 230));
    EXPECT_FALSE(d.Object(big).Deleted);
    EXPECT_TRUE(d.Object(stroke).Deleted);
    EXPECT_TRUE(d.Object(fill).Deleted);
    EXPECT_FALSE(d.Object(line).Deleted);
    EXPECT_FALSE(d.Object(pic).Deleted);
    EXPECT_TRUE(d.Object(crossing).Deleted);

    // One event per erased object, topmost first, each naming its object.
    std::vector<int> refs;
    for (int i = 7; i < d.ObjectCount(); ++i) {
        EXPECT_EQ(d.Object(i).Kind, dkErase);
        EXPECT_EQ(d.Object(i).Action, daErased);
        refs.push_back(d.Object(i).RefId);
    }
    EXPECT_EQ(refs, (std::vector<int>{crossing, fill, stroke}));
    ExpectIdsAreIndices(d);

    // The page is repainted without them, and the outline is gone from the screen.
    EXPECT_TRUE(IsWhite(page->Page.PageBitmap, 170, 120));
    EXPECT_EQ(page->Screen(), page->Page.PageBitmap.convertToFormat(QImage::Format_RGB32));

    // The same region again takes nothing more.
    Drag(*page, {50, 50}, {150, 150}, 4);
    EXPECT_EQ(d.ObjectCount(), 10);

    // A region crossing the big rectangle's border takes it.
    Drag(*page, {0, 100}, {20, 120}, 2);
    EXPECT_TRUE(d.Object(big).Deleted);
    ASSERT_EQ(d.ObjectCount(), 11);
    EXPECT_EQ(d.Object(10).RefId, big);
}

TEST_F(FigureEraserTest, EraseRegionShowsItsOutlineWhileDragging)
{
    MakeFigure(6, {200, 20}, {300, 60});
    page->Tools.CurrentTool = ToolEraseRegion;
    QTest::mousePress(page.get(), Qt::LeftButton, Qt::NoModifier, {20, 100});
    MoveTo(*page, {120, 200});
    const QImage screen = page->Screen();
    EXPECT_TRUE(InkNear(screen, 20, 150, 2));
    EXPECT_TRUE(InkNear(screen, 70, 200, 2));
    EXPECT_TRUE(IsWhite(page->Page.PageBitmap, 20, 150));
    QTest::mouseRelease(page.get(), Qt::LeftButton, Qt::NoModifier, {120, 200});
    EXPECT_FALSE(InkNear(page->Screen(), 20, 150, 2));
}

TEST_F(FigureEraserTest, EraseEventsAreReportedWhileRecording)
{
    const int stroke = DrawStroke({20, 150}, {180, 150});
    page->Pres.RecordingState = TRecordingState::Lecture;
    page->Pres.RecordingClock = 3.25;
    page->Tools.CurrentTool = ToolEraseObject;
    Click(*page, {100, 150});
    ASSERT_EQ(page->Recorded.size(), 1u);
    EXPECT_EQ(page->Recorded[0].Kind, dkErase);
    EXPECT_EQ(page->Recorded[0].RefId, stroke);
    EXPECT_EQ(page->Recorded[0].Time, 3.25);
    EXPECT_EQ(page->Recorded[0].Id, page->Drawing().ObjectCount() - 1);
}

TEST_F(FigureEraserTest, EraseAllAsksWhenTheSettingSaysSo)
{
    TDrawing& d = page->Drawing();
    const int stroke = DrawStroke({20, 150}, {180, 150});
    const int rect = MakeFigure(5, {30, 30}, {120, 100});
    const int pic = PlacePicture({200, 20}, {80, 80});
    TDrawObj other = d.Object(rect);
    other.NoteNo = 2;
    const int otherId = d.AddObject(other).Id;

    // The tool state asks through its eraser choice and erases through the hook.
    TToolState tools;
    tools.Hooks.EraseAllObjects = [this] { page->Eraser->EraseAll(); };
    tools.SelectTool(ToolSelect);
    std::vector<QString> asked;
    int answer = mrNo;
    SetMsgBoxRunner([&](const QString& text, TMsgDlgType kind, TMsgButtons buttons) {
        asked.push_back(text);
        EXPECT_EQ(kind, TMsgDlgType::Confirmation);
        EXPECT_EQ(buttons, TMsgButtons::YesNo);
        return answer;
    });

    const int before = d.ObjectCount();
    tools.ChooseEraserKind(1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Do you want to delete all?");
    EXPECT_EQ(d.ObjectCount(), before);
    EXPECT_FALSE(d.Object(stroke).Deleted);
    EXPECT_EQ(tools.CurrentTool, ToolSelect);

    answer = mrYes;
    tools.ChooseEraserKind(1);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(d.Object(stroke).Deleted);
    EXPECT_TRUE(d.Object(rect).Deleted);
    EXPECT_FALSE(d.Object(pic).Deleted);
    EXPECT_FALSE(d.Object(0).Deleted); // the background
    EXPECT_FALSE(d.Object(otherId).Deleted);
    ASSERT_EQ(d.ObjectCount(), before + 1);
    const TDrawObj& ev = d.Object(before);
    EXPECT_EQ(ev.Kind, dkEraseAll);
    EXPECT_EQ(ev.NoteNo, 1);
    EXPECT_EQ(ev.RefId, -1);
    EXPECT_EQ(ev.NoteName, page->Pres.CurrentNoteName);
    EXPECT_EQ(ev.Time, 0.0);
    EXPECT_EQ(page->SelectionCleared, 1);
    EXPECT_EQ(tools.CurrentTool, ToolFreePen);
    ExpectIdsAreIndices(d);
    // Only the picture is left on the page.
    EXPECT_FALSE(InkNear(page->Page.PageBitmap, 100, 150, 3));
    EXPECT_FALSE(InkNear(page->Page.PageBitmap, 30, 60, 3));
    EXPECT_EQ(QColor(page->Page.PageBitmap.pixel(240, 60)), QColor(Qt::red));

    // With the setting off nothing is asked.
    Settings.Option.Eraser = false;
    DrawStroke({20, 200}, {180, 200});
    EXPECT_TRUE(page->Eraser->EraseAllCommand());
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(d.Object(d.ObjectCount() - 2).Deleted);
    EXPECT_EQ(d.Object(d.ObjectCount() - 1).Kind, dkEraseAll);

    // The command asks by itself when the setting is on.
    Settings.Option.Eraser = true;
    answer = mrNo;
    const int count = d.ObjectCount();
    EXPECT_FALSE(page->Eraser->EraseAllCommand());
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_EQ(d.ObjectCount(), count);
}
