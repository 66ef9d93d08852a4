// Zoom and navigator on a small main window of their own: steps and limits, fixed levels,
// magnify region, page sizes, strokes drawn while zoomed, the zoom and scroll events, the
// scroll bars, and the navigator's thumbnails, frame and drag.
#include "base/Lang.h"
#include "base/Settings.h"
#include "base/WorkArea.h"
#include "CanvasTestSupport.h"
#include "draw/Page.h"
#include "input/PenInput.h"
#include "notes/Presentation.h"
#include "toolbars/ToolState.h"
#include "view/Navi.h"
#include "view/Zoom.h"
#include "widgets/MsgBox.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// The offscreen platform's notes about raising windows are not what these tests look at.
const bool g_quiet = canvastest::QuietOffscreenPlatformNotes();

// The window, the scroll area, the new note and the screen size given to the zoom share this size,
// so the fixed numbers in the tests follow from it: 200 % is 1280 × 720 and ten times the width is
// 6400. Another size means working those numbers out again.
constexpr QSize WindowSize(640, 360);

// The page control: copies PageBitmap where it is exposed.
class TTestPageControl : public QWidget {
public:
    // With this attribute Qt does not clear the background before a paint, so paintEvent has to
    // cover the exposed area itself. It does so while the control is as large as PageBitmap, which
    // is why the two are resized together.
    explicit TTestPageControl(TPage& page) : m_page(page) { setAttribute(Qt::WA_OpaquePaintEvent); }
    int Paints = 0;

protected:
    void paintEvent(QPaintEvent* e) override {
        ++Paints;
        QPainter p(this);
        // The exposed rectangle serves as both target and source, so one control pixel shows one
        // page pixel. Zoom is therefore never a scaling here: the bitmap itself has to change
        // size.
        p.drawImage(e->rect().topLeft(), m_page.PageBitmap, e->rect());
    }

private:
    TPage& m_page;
};

// The fixture joins a real page, presentation, tool state and zoom in one small window and acts as
// the page's screen itself. Message boxes, repaint requests, cleared selections and recorded
// objects end in its own members, where the tests can read them.
class ZoomTest : public ::testing::Test, public TPageScreen {
protected:
    // The order matters: Settings is filled before the page takes its note settings, the screen
    // and window size are in place before NewPresentation, and the zoom comes last because its
    // host points at the page, presentation, tools and widgets set up before it.
    void SetUp() override {
        SetProgramFilePath(testsupport::binDir() + "/chalkon");
        Settings = DefaultSettings();
        LanguageId = 1033;
        // Messages are collected and answered with OK at once, so a refused zoom cannot hold the
        // test in a dialog and its text can be compared.
        SetMsgBoxRunner([this](const QString& text, TMsgDlgType, TMsgButtons) {
            messages << text;
            return mrOk;
        });
        window.resize(WindowSize);
        window.move(0, 0);
        box = new QScrollArea(&window);
        // Without a frame the viewport starts at the full 640 × 360; a frame would take some
        // pixels from each side and shift the view sizes the tests expect.
        box->setFrameShape(QFrame::NoFrame);
        box->setGeometry(QRect(QPoint(0, 0), WindowSize));
        // Both bars begin switched off, so a bar that a test later finds visible has been switched
        // on by the zoom code and not by the scroll area's own policy.
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        pb = new TTestPageControl(page);
        // The scroll area takes ownership of the control, and the window owns the scroll area, so
        // both raw pointers stay valid until the window goes.
        box->setWidget(pb);
        page.Note = Settings.Note;
        page.Screen = this;
        pres.WindowSize = WindowSize;
        pres.NewPresentation(page);
        page.WorkFolder = WorkFolder;
        pb->resize(page.PageBitmap.size());
        window.show();

        // Position 5 leaves the navigator 18 pixels from the right and bottom edges; positions 1
        // and 4, used in the docked bars test, move it further in.
        tools.SetToolbarPositionValue(5);
        tools.ResetForPresentation(0);
        TZoomHost host;
        host.Page = &page;
        host.Presentation = &pres;
        host.Tools = &tools;
        host.ScrollBox = box;
        host.PageControl = pb;
        host.RepaintPage = [this] {
            ++repaints;
            page.RefreshPage(true, true, pres.Drawing, pres.CurrentNote);
        };
        // There is no selection in this window, so counting the calls stands for clearing it.
        host.ClearSelection = [this] { ++selectionClears; };
        host.ScreenSize = [] { return WindowSize; }; // the window is the screen
        zoom = std::make_unique<TZoom>(host);
        tools.Hooks.ZoomCommand = [this](int code) { zoom->ZoomCommand(code); };
        // Keeps the ids in the order they were handed over for recording, so a test can tell an
        // object that was recorded from one that was merely added to the drawing.
        pres.Hooks.RecordObject = [this](const TDrawObj& o) { recorded << o.Id; };
    }
    // The zoom goes first, while the page, tools and widgets its host points at still exist. The
    // message runner captures this fixture, so it must be replaced before the fixture is
    // destroyed.
    void TearDown() override {
        zoom.reset();
        SetMsgBoxRunner({});
    }

    // TPageScreen
    void UpdatePageArea(const QRect& rect, bool immediately) override {
        // repaint() paints before it returns, while update() queues the area until events are
        // processed.
        if (immediately) pb->repaint(rect);
        else pb->update(rect);
    }
    // The page already has this screen while SetUp is still running, before the zoom exists, and
    // keeps it after TearDown has destroyed the zoom; the origin is the answer then.
    QPoint ScrollPosition() const override { return zoom ? zoom->ScrollPosition() : QPoint(); }
    QSize ViewSize() const override { return WindowSize; }

    float factor() const { return page.ZoomFactor; }
    int count(DrawKind kind) const {
        int n = 0;
        for (int i = 0; i < pres.Drawing.ObjectCount(); ++i) n += pres.Drawing.Object(i).Kind == kind;
        return n;
    }
    // Needs at least one object in the drawing: with none the index would be -1.
    const TDrawObj& last() const { return pres.Drawing.Object(pres.Drawing.ObjectCount() - 1); }
    static QSize scaled(QSize base, float f) {
        // Rounds to the nearest pixel instead of cutting off: at 1.44 a 640 × 360 page gives 921.6
        // × 518.4, so 922 × 518. The product is taken in double so that float error does not tip a
        // value near a half.
        return {int(std::nearbyint(base.width() * double(f))), int(std::nearbyint(base.height() * double(f)))};
    }

    // Declared first and so destroyed last among these members; it takes the scroll area and the
    // page control with it.
    QWidget window;
    QScrollArea* box = nullptr;
    TTestPageControl* pb = nullptr;
    TPage page;
    TPresentation pres;
    TToolState tools;
    std::unique_ptr<TZoom> zoom;
    QStringList messages;
    QList<int> recorded;
    int repaints = 0;
    int selectionClears = 0;
};

} // namespace

TEST_F(ZoomTest, TwelveStepsInReachTheLimitThenOutClampsAtOneHundred) {
    const QSize base = page.PageBitmap.size();
    float expected = 1.0f;
    for (int i = 1; i <= 12; ++i) {
        zoom->ZoomCommand(TZoom::ZoomIn);
        // Multiplied in double and cut back to float at each step, so the rounding builds up step
        // by step; a single power of 1.2 could differ in the last digits.
        expected = float(double(expected) * 1.2);
        ASSERT_FLOAT_EQ(factor(), expected) << i;
        ASSERT_EQ(page.PageBitmap.size(), scaled(base, expected)) << i;
        ASSERT_EQ(pb->size(), page.PageBitmap.size());
        EXPECT_EQ(tools.CurrentTool, ToolFreePen); // the tool comes back after each step
        EXPECT_EQ(last().Kind, dkZoom);
        EXPECT_FLOAT_EQ(last().Zoom, expected);
    }
    EXPECT_NEAR(factor(), 8.916, 0.001);
    EXPECT_TRUE(messages.isEmpty());
    // The zoom kind seen in these tests is 1 for zoom in, 2 for zoom out and 3 for magnify region,
    // and the toolbar rows hold their own copy of it.
    EXPECT_EQ(tools.Rows[0].Kinds.Zoom, 1);
    ASSERT_NE(zoom->Navigator(), nullptr);
    EXPECT_TRUE(zoom->Navigator()->isVisible());

    // The thirteenth would be about 10.70: refused, factor kept, zoom kind becomes zoom out.
    const int events = pres.Drawing.ObjectCount();
    zoom->ZoomCommand(TZoom::ZoomIn);
    EXPECT_EQ(messages, QStringList{"Out of magnifying range!"});
    EXPECT_NEAR(factor(), 8.916, 0.001);
    EXPECT_EQ(pres.Drawing.ObjectCount(), events);
    EXPECT_EQ(tools.Rows[0].Kinds.Zoom, 2);
    EXPECT_EQ(tools.Rows[1].Kinds.Zoom, 2);
    EXPECT_EQ(tools.CurrentTool, ToolFreePen);

    // Out again: 0.8 per step until the factor would drop below 1.0.
    int steps = 0;
    // Comparing with exactly 1.0 works because the last step sets the factor to 1.0 instead of
    // multiplying. From 8.916, nine steps lead to about 1.197 and the tenth would give 0.957, so
    // it clamps. The bound of 30 ends the loop should the factor never get there.
    while (factor() != 1.0f && steps < 30) {
        zoom->ZoomCommand(TZoom::ZoomOut);
        ++steps;
        ASSERT_EQ(page.PageBitmap.size(), scaled(base, factor()));
    }
    EXPECT_EQ(factor(), 1.0f);
    EXPECT_EQ(messages.last(), "Out of reduction range.");
    EXPECT_EQ(messages.size(), 2);
    EXPECT_EQ(zoom->Navigator(), nullptr);
    EXPECT_EQ(page.PageBitmap.size(), base);
    EXPECT_EQ(tools.Rows[0].Kinds.Zoom, 1);
    // The refused thirteenth step left no event, but the clamping step out did, so each step that
    // changed the page counts once.
    EXPECT_EQ(count(dkZoom), 12 + steps);
    EXPECT_EQ(tools.CurrentTool, ToolFreePen);
}

TEST_F(ZoomTest, FromFourHundredFiveStepsInAndTheSixthIsRefused) {
    zoom->ZoomCommand(TZoom::Zoom400);
    for (int i = 0; i < 5; ++i) zoom->ZoomCommand(TZoom::ZoomIn);
    // 4 × 1.2 to the fifth is 9.953, just under ten times; a sixth step would give about 11.94.
    EXPECT_NEAR(factor(), 9.953, 0.001);
    EXPECT_TRUE(messages.isEmpty());
    zoom->ZoomCommand(TZoom::ZoomIn);
    EXPECT_EQ(messages, QStringList{"Out of magnifying range!"});
    EXPECT_NEAR(factor(), 9.953, 0.001);
}

TEST_F(ZoomTest, InOnceOutOnceClampsAndOutAtOneHundredDoesNothing) {
    const int before = pres.Drawing.ObjectCount();
    // At 100 % already, zoom out is silent: no message and no event. This differs from the clamp
    // below, which changes the factor and so gives both.
    zoom->ZoomCommand(TZoom::ZoomOut);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(pres.Drawing.ObjectCount(), before);
    EXPECT_EQ(factor(), 1.0f);

    zoom->ZoomCommand(TZoom::ZoomIn);
    zoom->ZoomCommand(TZoom::ZoomOut); // 1.2 × 0.8 = 0.96
    EXPECT_EQ(factor(), 1.0f);
    EXPECT_EQ(messages, QStringList{"Out of reduction range."});
    EXPECT_EQ(zoom->Navigator(), nullptr);
    EXPECT_EQ(count(dkZoom), 2);
    EXPECT_FLOAT_EQ(last().Zoom, 1.0f);
}

TEST_F(ZoomTest, FixedLevelsFromAnyFactorKeepTheZoomKind) {
    const QSize base = page.PageBitmap.size();
    // Kind 2 is set beforehand because a new presentation would leave nothing to tell apart; a
    // fixed level that wrote its own kind would show up in the loop.
    tools.SetZoomKind(2);
    struct Step {
        int Code;
        float Factor;
        bool Navigator;
    };
    for (const Step s : {Step{TZoom::Zoom300, 3, true}, Step{TZoom::Zoom200, 2, true}, Step{TZoom::Zoom100, 1, false},
                         Step{TZoom::Zoom400, 4, true}}) {
        zoom->ZoomCommand(s.Code);
        EXPECT_EQ(factor(), s.Factor);
        EXPECT_EQ(page.PageBitmap.size(), scaled(base, s.Factor));
        EXPECT_EQ(zoom->Navigator() != nullptr, s.Navigator);
        EXPECT_EQ(tools.Rows[0].Kinds.Zoom, 2);
    }
    // From above 400 % too, with no limit check.
    for (int i = 0; i < 4; ++i) zoom->ZoomCommand(TZoom::ZoomIn);
    // Four steps from 400 % reach about 8.29, so this is a long way down in one command.
    zoom->ZoomCommand(TZoom::Zoom200);
    EXPECT_EQ(factor(), 2.0f);
    EXPECT_TRUE(messages.isEmpty());
    // The selection is cleared by every command that changes the page.
    EXPECT_GE(selectionClears, 8);
}

TEST_F(ZoomTest, ScrollBarsShowOnlyWhereThePageExceedsTheView) {
    const auto bars = [this] {
        return std::make_pair(box->horizontalScrollBar()->isVisible(), box->verticalScrollBar()->isVisible());
    };
    EXPECT_EQ(bars(), std::make_pair(false, false));
    zoom->ZoomCommand(TZoom::Zoom200);
    EXPECT_EQ(bars(), std::make_pair(true, true));
    // The horizontal range is ten pixels less than the page width, the vertical range is the full
    // height. The navigator's drag turns frame positions into scroll positions with the same 1270.
    EXPECT_EQ(zoom->ScrollRange(), QSize(1280 - 10, 720));
    // Measured against the viewport and not WindowSize, since the vertical bar can take part of
    // the width and the page then has to scroll that much further.
    EXPECT_EQ(box->horizontalScrollBar()->maximum(), 1280 - box->viewport()->width());
    zoom->ZoomCommand(TZoom::Zoom100);
    EXPECT_EQ(bars(), std::make_pair(false, false));
    // A note taller than the screen and narrower: the vertical bar alone, at 100 %.
    page.ResizePageBitmap(QSize(560, 900));
    pb->resize(page.PageBitmap.size());
    // Setting the factor it already has makes the zoom work out the bars again for the new page
    // size. The page is 80 pixels narrower than the view, so the vertical bar fits beside it
    // without calling for a horizontal one.
    zoom->SetZoomFactor(1.0f);
    EXPECT_EQ(bars(), std::make_pair(false, true));
    // Wider and lower: the horizontal bar alone.
    page.ResizePageBitmap(QSize(900, 300));
    pb->resize(page.PageBitmap.size());
    // 300 is 60 pixels lower than the view, which leaves room for the horizontal bar without the
    // vertical one following.
    zoom->SetZoomFactor(1.0f);
    EXPECT_EQ(bars(), std::make_pair(true, false));
}

TEST_F(ZoomTest, MagnifyRegionZoomsByTheWidthAndShowsTheTopLeftCorner) {
    struct Drag {
        QPoint From, To;
    };
    // The same width at any height (and dragged in any direction) gives the same zoom.
    for (const Drag d : {Drag{{100, 50}, {260, 300}}, Drag{{260, 60}, {100, 50}}, Drag{{100, 50}, {260, 51}}}) {
        SCOPED_TRACE(d.To.y());
        // Each drag starts from 100 %, since the zoom is worked out from the page width at that
        // moment.
        zoom->ZoomCommand(TZoom::Zoom100);
        zoom->ZoomCommand(TZoom::ZoomRect);
        EXPECT_EQ(tools.CurrentTool, ToolZoomRect);
        EXPECT_EQ(tools.Rows[0].Kinds.Zoom, 3);
        zoom->ZoomRectDown(d.From.x(), d.From.y());
        ASSERT_NE(zoom->RubberBand(), nullptr);
        EXPECT_TRUE(zoom->RubberBand()->isVisible());
        zoom->ZoomRectMove((d.From.x() + d.To.x()) / 2, d.To.y());
        zoom->ZoomRectUp(d.To.x(), d.To.y());
        EXPECT_FALSE(zoom->RubberBand()->isVisible());
        // 640 × 640 / 160 = 2560 wide, 1440 high: 400 %.
        EXPECT_EQ(page.PageBitmap.size(), QSize(2560, 1440));
        EXPECT_FLOAT_EQ(factor(), 4.0f);
        const QPoint topLeft(std::min(d.From.x(), d.To.x()), std::min(d.From.y(), d.To.y()));
        // The corner is (100, 50) for the three drags, so the view moves to (400, 200). That lies
        // well inside the scrollable part of a 2560 × 1440 page, so no limit hides a wrong result.
        EXPECT_EQ(zoom->ScrollPosition(), QPoint(topLeft.x() * 4, topLeft.y() * 4));
        EXPECT_EQ(tools.CurrentTool, ToolFreePen);
        EXPECT_EQ(last().Kind, dkZoom);
        ASSERT_NE(zoom->Navigator(), nullptr);
    }
}

TEST_F(ZoomTest, MagnifyRegionWithoutWidthOrTooSmallIsRefused) {
    zoom->ZoomCommand(TZoom::ZoomRect);
    const int events = pres.Drawing.ObjectCount();
    // Start and end share the same x, so the width that the zoom divides by is zero.
    zoom->ZoomToRectangle({100, 50}, {100, 300});
    EXPECT_EQ(tools.CurrentTool, ToolZoomRect); // nothing happened, the tool stays
    EXPECT_EQ(pres.Drawing.ObjectCount(), events);
    // 640 × 640 / 60 = 6827 ≥ 10 × 640? No: 6827 > 6400, refused.
    zoom->ZoomToRectangle({100, 50}, {160, 100});
    EXPECT_EQ(messages, QStringList{"Out of magnifying range!"});
    EXPECT_EQ(factor(), 1.0f);
    EXPECT_EQ(page.PageBitmap.size(), WindowSize);
    // A region that is too small ends the command and gives the pen back, unlike the one without
    // width, which leaves the tool waiting for another drag.
    EXPECT_EQ(tools.CurrentTool, ToolFreePen);
    EXPECT_EQ(pres.Drawing.ObjectCount(), events);
    // 65 pixels wide: 6302 wide, allowed.
    zoom->ZoomToRectangle({0, 0}, {65, 10});
    EXPECT_EQ(page.PageBitmap.width(), 6302);
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(ZoomTest, StrokeDrawnAtTwoHundredIsStoredInZoomedPixelsAndRepaintsAtOneHundred) {
    TPenInputHost host(pres, page);
    TPenTools pen;
    // The colour has blue in its high byte and red in its low one, the reverse of QRgb.
    pen.PenColor = 0xFF0000; // blue
    pen.PenWidth = 6;
    host.Tools = [&] { return pen; };
    host.ScrollPosition = [this] { return zoom->ScrollPosition(); };
    host.UpdateScreen = [this](const QRect& r, bool now) { UpdatePageArea(r, now); };
    TPenInput input(host);

    zoom->ZoomCommand(TZoom::Zoom200);
    ASSERT_EQ(page.PageBitmap.size(), QSize(1280, 720));
    // The points are page pixels at 200 % and are stored as given, together with the page size of
    // that moment; from the two the stroke can be scaled to any later page size.
    input.MouseDown(Qt::LeftButton, Qt::NoModifier, {200, 300}, {});
    for (int x = 220; x <= 800; x += 20) input.MouseMove(Qt::LeftButton, Qt::NoModifier, {x, 300});
    input.MouseUp(Qt::LeftButton, {800, 300});
    const TDrawObj& stroke = pres.Drawing.Object(pres.Drawing.ObjectCount() - 1);
    ASSERT_EQ(stroke.Kind, dkFreePen);
    EXPECT_EQ(stroke.PageWidth, 1280);
    EXPECT_EQ(stroke.PageHeight, 720);
    EXPECT_EQ(stroke.OrgStart, QPoint(200, 300));
    EXPECT_EQ(stroke.OrgEnd, QPoint(800, 300));
    EXPECT_EQ(qBlue(page.PageBitmap.pixel(500, 300)), 255);

    zoom->ZoomCommand(TZoom::Zoom100);
    ASSERT_EQ(page.PageBitmap.size(), WindowSize);
    // The stroke comes back at half its coordinates; the page elsewhere is white.
    for (int x : {110, 250, 390}) {
        const QRgb c = page.PageBitmap.pixel(x, 150);
        EXPECT_LT(qRed(c), 60) << x;
        EXPECT_GT(qBlue(c), 200) << x;
    }
    // (250, 170) is 20 pixels below the line and (450, 150) lies past its end at 400, so a stroke
    // left at its old size or place would be noticed.
    EXPECT_EQ(page.PageBitmap.pixel(250, 170), qRgb(255, 255, 255));
    EXPECT_EQ(page.PageBitmap.pixel(450, 150), qRgb(255, 255, 255));
}

TEST_F(ZoomTest, ZoomEventsAndScrollEventsWhileRecording) {
    zoom->ZoomCommand(TZoom::Zoom300);
    const TDrawObj zoomEvent = last();
    EXPECT_EQ(zoomEvent.Kind, dkZoom);
    EXPECT_FLOAT_EQ(zoomEvent.Zoom, 3.0f);
    EXPECT_EQ(zoomEvent.Id, pres.Drawing.ObjectCount() - 1);
    EXPECT_EQ(zoomEvent.NoteNo, pres.CurrentNote);
    EXPECT_EQ(zoomEvent.NoteName, pres.CurrentNoteName);
    EXPECT_EQ(zoomEvent.Time, 0.0);
    EXPECT_EQ(zoomEvent.PageWidth, -1); // events keep the default page size
    EXPECT_TRUE(recorded.isEmpty());

    // (The zoom kept the note's centre in view; the checks below start from the top-left.)
    zoom->ScrollTo({0, 0});
    // Not recording: the user scrolls, nothing is appended.
    const int events = pres.Drawing.ObjectCount();
    // triggerAction acts like a click on the bar and emits actionTriggered, which setValue does
    // not; that is how a user's scroll differs from the program's own.
    box->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(pres.Drawing.ObjectCount(), events);

    pres.RecordingState = TRecordingState::Lecture;
    pres.RecordingClock = 12.5;
    box->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    ASSERT_EQ(pres.Drawing.ObjectCount(), events + 1);
    EXPECT_EQ(last().Kind, dkScroll);
    EXPECT_EQ(last().ScrollX, box->horizontalScrollBar()->value());
    EXPECT_EQ(last().ScrollY, 0);
    EXPECT_EQ(last().Time, 12.5);
    box->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(last().ScrollY, box->verticalScrollBar()->value());
    EXPECT_EQ(last().ScrollX, box->horizontalScrollBar()->value());
    EXPECT_EQ(recorded.size(), 2); // each with its recording header

    // The program's own scrolling is not a user scroll.
    zoom->ScrollTo({10, 10});
    EXPECT_EQ(pres.Drawing.ObjectCount(), events + 2);

    // Magnify region while recording: a zoom event then a scroll event at the new place.
    zoom->ZoomCommand(TZoom::Zoom100);
    // 160 pixels wide gives 400 %, and the corner (320, 180) becomes (1280, 720). The zoom event
    // must come before the scroll event, because the scroll position is meant for the enlarged
    // page.
    zoom->ZoomToRectangle({320, 180}, {480, 200});
    const TDrawObj scroll = last();
    const TDrawObj zoomed = pres.Drawing.Object(pres.Drawing.ObjectCount() - 2);
    EXPECT_EQ(zoomed.Kind, dkZoom);
    EXPECT_FLOAT_EQ(zoomed.Zoom, 4.0f);
    EXPECT_EQ(scroll.Kind, dkScroll);
    EXPECT_EQ(QPoint(scroll.ScrollX, scroll.ScrollY), zoom->ScrollPosition());
    EXPECT_EQ(scroll.ScrollY, 720);
    EXPECT_EQ(recorded.last(), scroll.Id);
}

TEST_F(ZoomTest, NavigatorThumbnailsFrameAndPlace) {
    page.PageBitmap.fill(Qt::white);
    zoom->ZoomCommand(TZoom::Zoom200);
    TfrmNavi* navi = zoom->Navigator();
    ASSERT_NE(navi, nullptr);
    EXPECT_EQ(navi->size(), QSize(211, 139));
    EXPECT_TRUE(navi->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(navi->pos(), window.mapToGlobal(QPoint(640 - 211 - 18, 360 - 139 - 18)));
    // A page wider than tall keeps the image's width; the height follows: 160 × 90, centred.
    EXPECT_EQ(navi->imgNavigator->geometry(), QRect(25, 24, 160, 90));
    EXPECT_EQ(navi->ColorThumb.pixel(80, 45), qRgb(255, 255, 255));
    EXPECT_EQ(navi->DimThumb.pixel(80, 45), qRgb(159, 159, 159)); // (255 + 3·255 + 255) >> 3
    zoom->ScrollTo({0, 0}); // the zoom kept the note's centre in view; the frame from the top-left
    navi->UpdateViewFrame();
    // 640 × 160 / 1280 / (640 / 1280) = 160? The view is half the page: 80 × 45 at (0, 0).
    EXPECT_EQ(navi->Frame, QRect(0, 0, 80, 45));
    const QImage shown = navi->imgNavigator->Shown;
    EXPECT_EQ(shown.pixel(40, 20), qRgb(255, 255, 255)); // in view: colour
    EXPECT_EQ(shown.pixel(120, 70), qRgb(159, 159, 159)); // out of view: dimmed
    EXPECT_EQ(shown.pixel(79, 20), qRgb(0, 0, 0));         // the frame

    // Scrolling moves the frame.
    box->horizontalScrollBar()->setValue(320);
    // 320 of 1280 page pixels on a 160 pixel wide thumbnail is 40. The scroll came from setValue,
    // so the frame follows program scrolling as well.
    EXPECT_EQ(navi->Frame.left(), 40);

    // A press moves only the frame; a move with the button held scrolls the page.
    const QPoint before = zoom->ScrollPosition();
    QTest::mousePress(navi->imgNavigator, Qt::LeftButton, {}, QPoint(100, 40));
    // The frame is centred on the press: 100 - 80 / 2 = 60 and 40 - 45 / 2 = 18, with the half of
    // 45 cut to 22.
    EXPECT_EQ(navi->Frame.topLeft(), QPoint(60, 18));
    EXPECT_EQ(zoom->ScrollPosition(), before);
    // A move event has no button of its own, so the held left button goes into the list of pressed
    // buttons, which is what marks this as a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(120, 60), navi->imgNavigator->mapToGlobal(QPointF(120, 60)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(navi->imgNavigator, &move);
    EXPECT_EQ(navi->Frame.topLeft(), QPoint(80, 38));
    // Clamped at the image's edges: the frame ends at 160 × 90.
    EXPECT_EQ(navi->Frame.bottomRight(), QPoint(159, 82));
    // The frame's left edge of 80 on a 160 pixel image is half of the 1270 scroll range, so 635.
    // The bar may end earlier, hence the smaller of the two below.
    const int h = int(std::nearbyint(80.0 * 1270 / 160));
    EXPECT_EQ(zoom->ScrollPosition().x(), std::min(h, box->horizontalScrollBar()->maximum()));
    QTest::mouseRelease(navi->imgNavigator, Qt::LeftButton, {}, QPoint(120, 60));

    // A close request is refused while zoomed; 100 % destroys the navigator.
    navi->close();
    EXPECT_TRUE(navi->isVisible());
    // The navigator is destroyed here, so navi must not be used after this command.
    zoom->ZoomCommand(TZoom::Zoom100);
    EXPECT_EQ(zoom->Navigator(), nullptr);
}

TEST_F(ZoomTest, NavigatorBesideTheDockedBarsAndRefreshedAfterAStroke) {
    tools.SetToolbarPositionValue(1);
    zoom->ZoomCommand(TZoom::Zoom200);
    // With the bars at position 1 the distance from the bottom grows from 18 to 45; at position 4
    // below, 51 more pixels are kept free on the right.
    EXPECT_EQ(zoom->NavigatorPlace(), QPoint(640 - 211 - 18, 360 - 139 - 45));
    tools.SetToolbarPositionValue(4);
    EXPECT_EQ(zoom->NavigatorPlace(), QPoint(640 - 211 - 51 - 18, 360 - 139 - 18));
    // Ink on the page shows in the thumbnails after the refresh of a pointer-up.
    QPainter(&page.PageBitmap).fillRect(QRect(0, 0, 640, 360), Qt::black);
    zoom->NavigatorRefresh();
    // The black quarter of the 1280 × 720 page covers thumbnail columns 0 to 79 and rows 0 to 44,
    // so (80, 45) is the first pixel beyond its corner.
    EXPECT_EQ(zoom->Navigator()->ColorThumb.pixel(20, 10), qRgb(0, 0, 0));
    EXPECT_EQ(zoom->Navigator()->ColorThumb.pixel(120, 70), qRgb(255, 255, 255));
    EXPECT_EQ(zoom->Navigator()->ColorThumb.pixel(80, 45), qRgb(255, 255, 255));
}

TEST_F(ZoomTest, ResetZoomReturnsToOneHundredOnlyWhenZoomed) {
    const int events = pres.Drawing.ObjectCount();
    zoom->ResetZoom();
    EXPECT_EQ(pres.Drawing.ObjectCount(), events);
    zoom->ZoomCommand(TZoom::Zoom300);
    // A tool other than the default pen, so that a reset which fell back to the pen would be seen.
    tools.SelectTool(ToolEraseObject);
    zoom->ResetZoom();
    EXPECT_EQ(factor(), 1.0f);
    EXPECT_EQ(page.PageBitmap.size(), WindowSize);
    EXPECT_EQ(tools.CurrentTool, ToolEraseObject);
    EXPECT_EQ(count(dkZoom), 2);
}

TEST(NaviResample, DraftReductionAveragesTheBox) {
    // Quarters black and white: the thumbnail's quarters keep them, the middle column greys.
    QImage page(400, 200, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    QPainter(&page).fillRect(QRect(0, 0, 200, 200), Qt::black);
    // Each thumbnail pixel stands for a box of 100 × 100 page pixels, so the black half fills
    // columns 0 and 1 exactly.
    const QImage t = TfrmNavi::DraftResample(page, QSize(4, 2));
    EXPECT_EQ(t.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(t.pixel(1, 1), qRgb(0, 0, 0));
    EXPECT_EQ(t.pixel(2, 0), qRgb(255, 255, 255));
    // Stripes one pixel wide average to grey.
    QImage stripes(100, 10, QImage::Format_ARGB32_Premultiplied);
    for (int x = 0; x < 100; ++x)
        for (int y = 0; y < 10; ++y) stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const QImage g = TfrmNavi::DraftResample(stripes, QSize(10, 1));
    // A box of 10 × 10 holds five black and five white columns, a mean of 127.5; picking single
    // pixels instead would give 0 or 255.
    EXPECT_NEAR(qRed(g.pixel(5, 0)), 128, 2);
    // The weights add up to five eighths, so the copy is dimmed as well as grey. The division cuts
    // off: 128 gives 80 but 127 would give 79, so this line needs the mean rounded up.
    EXPECT_EQ(TfrmNavi::MakeGrayCopy(g).pixel(5, 0), qRgb(80, 80, 80)); // (128 + 384 + 128) >> 3
}
