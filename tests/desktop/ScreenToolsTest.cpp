// The screen tools of the main window without a real display: where the spotlight and the
// blind go, their menu items, the spotlight's menu and drag, the blind's edges and limits,
// the region capture form's frame, hint and result, the region capture loop with its
// question, and the on-screen keyboard's message when none is installed.
#include "base/Lang.h"
#include "CanvasTestSupport.h"
#include "desktop/CaptureSelection.h"
#include "desktop/SpotBlind.h"
#include "input/SelectionInput.h"
#include "noteui/NoteCommands.h"
#include "shell/Canvas.h"
#include "widgets/MsgBox.h"
#include "widgets/OnScreenKeyboard.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace canvastest;

namespace {

// The initialiser is there for its side effect: as a namespace-scope constant it runs the call
// during static initialisation, before the first test body.
const bool g_quiet = canvastest::QuietOffscreenPlatformNotes();

// A mouse event with an explicit screen position (the aids follow the pointer on the screen).
void sendMouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons) {
    // sendEvent delivers synchronously and leaves ownership with the caller, so the event can live
    // on the stack and a test can check the widget's state on the very next line.
    QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A drag whose screen positions are fixed at the press: a window that moves or resizes under
// the pointer gets the local positions the pointer really has.
void drag(QWidget* w, QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
    // Taken once, before the press. The lambda below maps each screen point back through the
    // widget's current position instead: if the window has moved to x = 75 by then, screen x 155
    // arrives as local x 80. Reusing the first origin for both would hide errors in code that
    // moves the window while it is dragged.
    const QPoint origin = w->mapToGlobal(QPoint(0, 0));
    auto send = [&](QEvent::Type type, QPoint screen, Qt::MouseButton b, Qt::MouseButtons held) {
        const QPoint local = screen - w->mapToGlobal(QPoint(0, 0));
        QMouseEvent e(type, QPointF(local), QPointF(screen), b, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, origin + from, button, button);
    // Moves carry no button of their own, just the held one, as Qt reports them. An offset of 300
    // is travelled as 75, 150, 225 and 300, so the last move is already at the destination and the
    // release adds no travel.
    for (int i = 1; i <= 4; ++i) send(QEvent::MouseMove, origin + from + (to - from) * i / 4, Qt::NoButton, button);
    send(QEvent::MouseButtonRelease, origin + to, button, Qt::NoButton);
}

QImage numberedPicture(QSize size) {
    // Every pixel different: a copy from the wrong place cannot match.
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    // Red and green repeat after 256 pixels, and blue tells the 256-pixel tiles apart: pixel (300,
    // 270) becomes red 44, green 14, blue 16 + 1 = 17. This stays unique up to 4096 x 4096. qRgb
    // gives full alpha, so the premultiplied format stores the values unchanged.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) img.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 16 + (y / 256)));
    return img;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Placing

TEST(ScreenAids, PlacementFollowsTheDockedToolbar) {
    // The same bar measurements go in for each position, so the results differ through
    // ToolbarPosition alone. A bottom bar leaves 800 - 45 = 755 rows, a side bar 1280 - 51 = 1229
    // columns, and position 5 takes nothing away. The close button's left is 50 below the width at
    // 1280 but 49 below it at 1229, so one fixed margin cannot replace the column.
    struct Case {
        int position;
        QRect bounds;
        int closeLeft;
    };
    // Main window 1280 x 800 at the origin; bar panels 45 high and 51 wide (the right one at 1229).
    const Case cases[] = {
        {1, QRect(0, 0, 1280, 755), 1230}, {2, QRect(0, 45, 1280, 755), 1230}, {3, QRect(51, 0, 1229, 800), 1180},
        {4, QRect(0, 0, 1229, 800), 1180}, {5, QRect(0, 0, 1280, 800), 1230},
    };
    for (const Case& c : cases) {
        TCoverHost host;
        host.Main = QRect(0, 0, 1280, 800);
        host.ToolbarPosition = c.position;
        host.TopBottomHeight = 45;
        host.LeftRightWidth = 51;
        host.LeftRightLeft = 1229;
        const TCoverPlace place = CoverPlacement(host);
        EXPECT_EQ(place.Bounds, c.bounds) << "position " << c.position;
        EXPECT_EQ(place.CloseLeft, c.closeLeft) << "position " << c.position;
    }
}

// Showing either aid from the Tools menu greys both items until that aid closes by its own
// button; the other aid cannot be opened meanwhile.
TEST(ScreenAids, OneAidAtATimeFromTheToolsMenu) {
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    // These have to stop the test: the case table below reads btnClose through both pointers.
    ASSERT_NE(canvas.frmSpot, nullptr);
    ASSERT_NE(canvas.frmWarp, nullptr);
    struct Case {
        QAction* item;
        QWidget* aid;
        QToolButton* close;
    };
    const Case cases[] = {{canvas.mnuSpotlight, canvas.frmSpot, canvas.frmSpot->btnClose},
                          {canvas.mnuWarpScreen, canvas.frmWarp, canvas.frmWarp->btnClose}};
    for (const Case& c : cases) {
        ASSERT_TRUE(c.item->isEnabled());
        c.item->trigger();
        EXPECT_TRUE(c.aid->isVisible()) << c.item->objectName().toStdString();
        EXPECT_FALSE(canvas.mnuSpotlight->isEnabled());
        EXPECT_FALSE(canvas.mnuWarpScreen->isEnabled());
        // The expected frame comes from the same CoverPlacement that the placement test pins with
        // fixed numbers, fed here with the live window's values. The braces fill TCoverHost by
        // position, so their order must follow its members.
        EXPECT_EQ(c.aid->geometry(), CoverPlacement({canvas.geometry(), canvas.Tools->ToolbarPosition,
                                                     canvas.pnlTopBottom->height(), canvas.pnlLeftRight->width(),
                                                     canvas.pnlLeftRight->x()})
                                         .Bounds);
        // Closing has to enable both items again before the next pass, which begins by asserting
        // that its own item is enabled.
        QTest::mouseClick(c.close, Qt::LeftButton);
        EXPECT_FALSE(c.aid->isVisible());
        EXPECT_TRUE(canvas.mnuSpotlight->isEnabled());
        EXPECT_TRUE(canvas.mnuWarpScreen->isEnabled());
    }
    // A new note closes whichever is open.
    canvas.mnuWarpScreen->trigger();
    canvas.NoteCommands->btnPaperClick();
    EXPECT_FALSE(canvas.frmWarp->isVisible());
    EXPECT_TRUE(canvas.mnuSpotlight->isEnabled());
}

// ---------------------------------------------------------------------------------------------
// Spotlight

TEST(Spotlight, MenuSetsOpacityShapeAndSize) {
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    TfrmSpot* spot = canvas.frmSpot;
    canvas.mnuSpotlight->trigger();
    EXPECT_EQ(spot->mnuCircle->text(), QStringLiteral("Circle"));
    EXPECT_EQ(spot->mnu30p->text(), QStringLiteral("Transparency 30%"));
    struct Case {
        QAction* item;
        int opacity;
    };
    // The steps are 25 apart from 225 down to 175, while no transparency gives 255, not 250. They
    // are therefore not exact percentages: 30% taken off 255 would leave 178.5, and the menu sets
    // 175.
    for (const Case& c : {Case{spot->mnu10p, 225}, Case{spot->mnu20p, 200}, Case{spot->mnu30p, 175},
                          Case{spot->mnu0p, 255}}) {
        c.item->trigger();
        EXPECT_EQ(spot->Opacity, c.opacity) << c.item->objectName().toStdString();
    }
    struct SizeCase {
        QAction* item;
        int size;
    };
    // Mid comes last so that 250 is a real change from 400. Tried first, it could pass merely
    // because a showing starts at that size.
    for (const SizeCase& c : {SizeCase{spot->mnuSmall, 100}, SizeCase{spot->mnuLarge, 400}, SizeCase{spot->mnuMid, 250}}) {
        c.item->trigger();
        EXPECT_EQ(spot->SpotRect.size(), QSize(c.size, c.size));
        EXPECT_EQ(spot->SpotRect.center(), spot->rect().center()) << "a new size is centred";
    }
    spot->mnuSquare->trigger();
    EXPECT_EQ(spot->Shape, TfrmSpot::TSpotShape::Square);
    // A square's hole is the whole rectangle; a circle's would leave out the corners.
    EXPECT_EQ(spot->Hole(), QRegion(spot->SpotRect));

    // The next showing starts with the medium circle again; the transparency stays.
    spot->mnu20p->trigger();
    // Large and 20% both differ from what a showing starts with or what the loop above left (255),
    // so the checks after reopening can tell a reset value from a kept one: the size falls from
    // 400 to 250, the opacity stays at 200.
    spot->mnuLarge->trigger();
    spot->close();
    canvas.mnuSpotlight->trigger();
    EXPECT_EQ(spot->Shape, TfrmSpot::TSpotShape::Circle);
    EXPECT_EQ(spot->SpotRect.size(), QSize(250, 250));
    EXPECT_EQ(spot->Opacity, 200);
    spot->close();
}

// The hole takes no input, the grey and the buttons do; a drag from the grey moves the hole
// by the pointer's offset, a press in the hole moves nothing.
TEST(Spotlight, DragFromTheGreyMovesTheHole) {
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    TfrmSpot* spot = canvas.frmSpot;
    canvas.mnuSpotlight->trigger();
    const QRect start = spot->SpotRect;
    // The input region is the complement of the hole. The corner point tested below lies 123
    // pixels from the centre in both directions, about 174 in all, which is outside the circle's
    // radius of 125 though inside SpotRect.
    const QRegion input = spot->InputRegion();
    EXPECT_FALSE(input.contains(start.center()));
    EXPECT_TRUE(input.contains(start.topLeft() + QPoint(2, 2))) << "a circle's corner is grey";
    EXPECT_TRUE(input.contains(spot->btnClose->geometry().center()));

    // Events sent straight to the widget bypass the window system's input region, so this checks
    // that the form itself ignores a press in the hole.
    drag(spot, start.center(), start.center() + QPoint(100, 0));
    EXPECT_EQ(spot->SpotRect, start) << "a press in the hole goes to the window below";

    const QPoint grey(start.left() - 40, start.top());
    drag(spot, grey, grey + QPoint(-150, 60));
    EXPECT_EQ(spot->SpotRect, start.translated(-150, 60));
    EXPECT_FALSE(spot->InputRegion().contains(spot->SpotRect.center()));
    // After the move this point is 210 pixels right of and 60 above the new centre, well beyond
    // the radius of 125. The input region must have been rebuilt for the old place as well as the
    // new one.
    EXPECT_TRUE(spot->InputRegion().contains(start.center() + QPoint(60, 0)));
    EXPECT_FALSE(spot->Dragging);
    spot->close();
}

// ---------------------------------------------------------------------------------------------
// Blind

TEST(Blind, EdgesShrinkItWithinItsLimits) {
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    TfrmWarp* blind = canvas.frmWarp;
    // Replacing the size source makes the limits depend on a fixed 1280 x 800 and not on the
    // platform's screen.
    blind->ScreenSize = [] { return QSize(1280, 800); };
    canvas.mnuWarpScreen->trigger();
    // Set after the trigger, because showing the blind places it according to the docked toolbar.
    // The cases below need this exact starting frame.
    blind->setGeometry(0, 0, 1280, 800);
    ASSERT_EQ(blind->geometry(), QRect(0, 0, 1280, 800));
    struct Case {
        const char* what;
        QPoint press;   // form coordinates at the start
        QPoint offset;  // pointer travel
        QRect expected; // frame after
    };
    // The cases form a chain: each starts from the frame the previous one left, and its press is
    // in the form's coordinates at that moment. In the third the form is 980 wide, so x = 975 is 5
    // pixels from the right edge, and 980 - 100 leaves 880. In the last the right side stays at
    // 300 + 880 = 1180, so the minimum width of 71 stops the left edge at 1109. Reordering the
    // rows changes the expected frames.
    const Case cases[] = {
        {"left edge right by 300", {5, 400}, {300, 0}, QRect(300, 0, 980, 800)},
        {"top edge down by 200", {400, 5}, {0, 200}, QRect(300, 200, 980, 600)},
        {"right edge left by 100", {975, 300}, {-100, 0}, QRect(300, 200, 880, 600)},
        {"bottom edge up by 50", {400, 595}, {0, -50}, QRect(300, 200, 880, 550)},
        {"the middle moves nothing", {400, 300}, {-100, -100}, QRect(300, 200, 880, 550)},
        {"never narrower than 71", {5, 300}, {2000, 0}, QRect(1109, 200, 71, 550)},
    };
    for (const Case& c : cases) {
        drag(blind, c.press, c.press + c.offset);
        EXPECT_EQ(blind->geometry(), c.expected) << c.what;
    }
    blind->close();
}

TEST(Blind, KeepsSixtyNinePixelsOnTheScreen) {
    // The blind is neither shown nor attached to a main window; Constrained works from the fields
    // set here and the frame passed in.
    TfrmWarp blind;
    blind.ScreenSize = [] { return QSize(1280, 800); };
    struct Case {
        int position;
        QRect frame, expected;
    };
    // A frame past the limit is put one pixel beyond it: left 1250 exceeds 1210 and becomes 1211,
    // which leaves 1280 - 1211 = 69 columns. With the bottom bar the top limit drops by its
    // height, 800 - 45 - 69 = 686. The bar height is set in each case, yet at position 5 the
    // result is 731, so it counts there for nothing.
    const Case cases[] = {
        {5, QRect(10, 10, 50, 300), QRect(10, 10, 71, 300)},       // too narrow
        {5, QRect(1250, 10, 200, 300), QRect(1211, 10, 200, 300)}, // left beyond width - 70
        {5, QRect(10, 790, 200, 300), QRect(10, 731, 200, 300)},   // top beyond height - 70
        {1, QRect(10, 700, 200, 300), QRect(10, 686, 200, 300)},   // above a 45-pixel bottom bar
        {3, QRect(10, 790, 200, 300), QRect(10, 790, 200, 300)},   // side bars: no rule for the top
    };
    for (const Case& c : cases) {
        blind.ToolbarPosition = c.position;
        blind.TopBottomHeight = 45;
        EXPECT_EQ(blind.Constrained(c.frame), c.expected) << "position " << c.position;
    }
}

// ---------------------------------------------------------------------------------------------
// Region capture form

TEST(CaptureForm, FrameDashesRunFiveWhiteThreeRedAndMoveOn) {
    TCaptureRectForm form(numberedPicture({200, 100}));
    form.S = QPoint(10, 10);
    form.E = QPoint(50, 30);
    const auto pixels = form.FramePixels();
    // Each corner is counted once: the top side covers x from 10 to 49, and the right side begins
    // at x = 50, which is index 40. The assertion also guards the indexing below.
    ASSERT_EQ(pixels.size(), size_t(2 * 40 + 2 * 20));
    EXPECT_EQ(pixels.front().At, QPoint(10, 10));
    EXPECT_EQ(pixels[40].At, QPoint(50, 10)) << "the right edge follows the top";
    QString pattern;
    for (size_t i = 0; i < 16; ++i) pattern += pixels[i].Red ? 'r' : 'w';
    // Phase 128: the mask runs 1, 2, 4, ... 128, 1: red while it is 32, 64 or 128.
    EXPECT_EQ(pattern, QStringLiteral("wwwwwrrrwwwwwrrr"));
    // Each tick shifts the phase right by two bits and wraps from 2 to 128. Four ticks of two
    // pixels make up the eight-pixel pattern, so the animation repeats without a jump.
    std::vector<int> phases{form.Phase};
    for (int i = 0; i < 4; ++i) phases.push_back(TCaptureRectForm::NextPhase(quint8(phases.back())));
    EXPECT_EQ(phases, (std::vector<int>{128, 32, 8, 2, 128}));
    // The first pixel's mask is the one after the phase. From 32 it runs 64, 128, 1, 2, 4, 8, 16,
    // 32, which gives two red, five white and one red.
    form.Phase = 32;
    QString moved;
    for (size_t i = 0; i < 8; ++i) moved += form.FramePixels()[i].Red ? 'r' : 'w';
    EXPECT_EQ(moved, QStringLiteral("rrwwwwwr")) << "one tick moves the dashes by two pixels";
}

TEST(CaptureForm, DraggedRectangleIsTheResultWhicheverWayItIsDragged) {
    const QImage screen = numberedPicture({640, 480});
    struct Case {
        const char* what;
        QPoint from, to;
    };
    const Case cases[] = {{"down and right", {100, 50}, {400, 170}}, {"up and left", {400, 170}, {100, 50}},
                          {"up and right", {100, 170}, {400, 50}}};
    // The form is shown, not executed: the drag is delivered synchronously, so the dialog's result
    // is set when drag returns. The end point is exclusive, 400 - 100 = 300 and 170 - 50 = 120,
    // and the three directions must give the same copy with its top left at (100, 50).
    for (const Case& c : cases) {
        TCaptureRectForm form(screen);
        form.show();
        drag(&form, c.from, c.to);
        EXPECT_EQ(form.result(), QDialog::Accepted) << c.what;
        ASSERT_EQ(form.Result.size(), QSize(300, 120)) << c.what;
        EXPECT_EQ(form.Result, screen.copy(100, 50, 300, 120)) << c.what;
    }
}

TEST(CaptureForm, ClickGivesNothingRightButtonCancelsHintReadsHeightFirst) {
    const QImage screen = numberedPicture({640, 480});
    {
        TCaptureRectForm form(screen);
        form.show();
        drag(&form, {30, 30}, {30, 30});
        // Accepted does not promise a picture: a click without travel is accepted with a null
        // Result, so a caller has to test the image as well as the dialog's result.
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_TRUE(form.Result.isNull());
    }
    {
        TCaptureRectForm form(screen);
        form.show();
        sendMouse(&form, QEvent::MouseButtonPress, {30, 30}, Qt::RightButton, Qt::RightButton);
        EXPECT_EQ(form.result(), QDialog::Rejected);
        EXPECT_TRUE(form.Result.isNull());
    }
    {
        TCaptureRectForm form(screen);
        form.show();
        sendMouse(&form, QEvent::MouseButtonPress, {100, 50}, Qt::LeftButton, Qt::LeftButton);
        // At the press the hint shows the pointer's position, x first. Once the pointer moves it
        // shows the size, height first: 170 - 50 = 120, then 400 - 100 = 300.
        EXPECT_EQ(form.Hint->text(), QStringLiteral("100 x 50 pixels"));
        sendMouse(&form, QEvent::MouseMove, {400, 170}, Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(form.Hint->text(), QStringLiteral("120 x 300 pixels"));
        EXPECT_TRUE(form.Hint->isVisible());
        sendMouse(&form, QEvent::MouseMove, {635, 170}, Qt::NoButton, Qt::LeftButton);
        EXPECT_FALSE(form.Hint->isVisible()) << "no room for the hint at the right edge";
    }
}

// ---------------------------------------------------------------------------------------------
// Region capture loop on the main window

namespace {

// Drags a region on each capture form that comes up, in turn; `regions` empty: right button.
struct FormDriver {
    // Consumed from the front, one for each form. Once the list is used up, a further form gets
    // the right button, so a capture loop that goes on too long still comes to an end.
    std::vector<QRect> regions;
    int forms = 0;
    QTimer timer;
    FormDriver() {
        timer.setInterval(20);
        // The capture form is modal and blocks the test's own code, so the driver has to act from
        // a timer that fires inside the form's event loop.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* form = qobject_cast<TCaptureRectForm*>(QApplication::activeModalWidget());
            // The timer keeps ticking while a form is up. The property marks a form as handled,
            // and it is set before any input is sent so that a nested tick cannot drive the same
            // form twice; a new form starts without it.
            if (!form || !form->isVisible() || form->property("driven").toBool()) return;
            form->setProperty("driven", true);
            ++forms;
            if (regions.empty()) {
                sendMouse(form, QEvent::MouseButtonPress, {5, 5}, Qt::RightButton, Qt::RightButton);
                return;
            }
            const QRect r = regions.front();
            regions.erase(regions.begin());
            // Width and height are added because QRect::bottomRight() lies one pixel short: for
            // (100, 50) with 300 x 120 it is (399, 169), and the form would return 299 x 119.
            drag(form, r.topLeft(), r.topLeft() + QPoint(r.width(), r.height()));
        });
        timer.start();
    }
};

int pictureCount(const TfrmCanvas& canvas) {
    int n = 0;
    const TDrawing& d = canvas.Presentation.Drawing;
    // Deleted objects stay in the drawing's list with a flag, so ObjectCount alone would count
    // them too.
    for (int i = 0; i < d.ObjectCount(); ++i) n += d.Object(i).Kind == dkPicture && !d.Object(i).Deleted;
    return n;
}

} // namespace

TEST(RegionCapture, YesGoesOnNoEndsCancelDrops) {
    const QImage screen = numberedPicture({1280, 800});
    struct Case {
        std::deque<int> answers;
        int regionsOffered;
        int placed;
        int questions;
    };
    // The No and Cancel rows offer one region more than they should use. A loop that wrongly went
    // on would take it and show up in the placed or question counts.
    const Case cases[] = {
        {{mrYes, mrNo}, 2, 2, 2}, // Yes: the next capture at once; No: that one is the last
        {{mrNo}, 2, 1, 1},
        {{mrCancel}, 2, 0, 1},
        {{}, 0, 0, 0}, // the right button: no question at all
    };
    for (const Case& c : cases) {
        TfrmCanvas canvas({});
        showAndSettle(canvas);
        // No delay and a fixed picture in place of a screen grab make the run independent of the
        // display.
        canvas.CaptureWaitMs = 0;
        canvas.CaptureSnapshot = [&] { return screen; };
        MsgAnswers boxes;
        boxes.answers = c.answers;
        // Must be running before CaptureRegions, which returns only after the last form and
        // question are done.
        FormDriver driver;
        for (int i = 0; i < c.regionsOffered; ++i) driver.regions.push_back(QRect(100 + 10 * i, 50, 300, 120));
        const int notes = canvas.Presentation.NoteCount();
        canvas.CaptureRegions();
        EXPECT_EQ(pictureCount(canvas), c.placed);
        EXPECT_EQ(boxes.texts.size(), c.questions);
        for (const QString& text : boxes.texts)
            EXPECT_EQ(text, QStringLiteral("Do you want to continue partial capture?"));
        EXPECT_EQ(canvas.Presentation.NoteCount(), notes) << "regions go onto the current note";
        EXPECT_TRUE(canvas.isVisible()) << "the main window comes back";
        if (c.placed > 0) {
            const TDrawing& d = canvas.Presentation.Drawing;
            // The guard on placed makes the last index valid. With two regions placed, the
            // selection still holds one object, the last.
            const TDrawObj& last = d.Object(d.ObjectCount() - 1);
            EXPECT_EQ(last.Kind, dkPicture);
            EXPECT_EQ(QSizeF(last.Bounds.Width, last.Bounds.Height), QSizeF(300, 120));
            EXPECT_EQ(canvas.Tools->CurrentTool, ToolSelect) << "the last region comes selected";
            EXPECT_EQ(canvas.Selection->Sel.SelList.size(), size_t(1));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// On-screen keyboard

TEST(OnScreenKeyboard, MissingProgramNamesThePackage) {
    QTemporaryDir empty;
    const QByteArray path = qgetenv("PATH");
    // With an empty folder as the whole PATH, no keyboard program can be found, whatever the
    // machine has installed.
    qputenv("PATH", empty.path().toLocal8Bit());
    MsgAnswers boxes;
    EXPECT_TRUE(OnScreenKeyboardCommand().isEmpty());
    EXPECT_FALSE(StartOnScreenKeyboard());
    // Restored before the assertion below, which leaves the test on failure and would otherwise
    // pass the empty PATH on to later tests.
    qputenv("PATH", path);
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts.first().contains(QStringLiteral("\"onboard\""))) << boxes.texts.first().toStdString();
}
