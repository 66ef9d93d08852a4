// The floating ring and its palettes: shapes, pictures, every palette button's effect on the
// tool state, opening and closing palettes, dragging the ring, press and hold, the top-most
// band around dialogs; and, under a real X server with a compositor, what the shaped windows
// look like over a white window.
#include "base/Lang.h"
#include "base/Settings.h"
#include "CanvasTestSupport.h"
#include "toolbars/FloatMain.h"
#include "widgets/MsgBox.h"

#include "TestSupport.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <cmath>

using namespace FloatGeo;

namespace {

// The offscreen platform says, for every shaped or raised window, that it cannot do that;
// those notes are not what these tests look at.
const bool g_quiet = canvastest::QuietOffscreenPlatformNotes();

struct Ring {
    TToolState tools;
    QMenu pm1;
    std::unique_ptr<TFloatingToolbar> floating;
    TfrmFloatMain* ring = nullptr;
    QStringList calls;
    QList<TMsgDlgType> boxes;

    Ring() {
        Settings = DefaultSettings();
        Settings.Position.FloatingX = 300;
        Settings.Position.FloatingY = 200;
        LanguageId = 1033;
        pm1.addAction(QStringLiteral("New"));
        auto& h = tools.Hooks;
        h.NewNote = [this](int k) { calls << QStringLiteral("NewNote %1").arg(k); };
        h.ZoomCommand = [this](int k) { calls << QStringLiteral("Zoom %1").arg(k); };
        h.PreviousNote = [this] { calls << "Prev"; };
        h.NextNote = [this] { calls << "Next"; };
        h.ShowNoteList = [this] { calls << "NoteList"; };
        h.StartRecording = [this] { calls << "Rec"; };
        h.StopRecording = [this] { calls << "Stop"; };
        h.ToggleVideoPreview = [this] { calls << "Video"; };
        h.ImportOffice = [this] { calls << "Office"; };
        h.ShowClipart = [this] { calls << "Clipart"; };
        h.LoadImages = [this] { calls << "LoadImages"; };
        h.EraseAllObjects = [this] { calls << "EraseAll"; };
        h.EnterWindowMode = [this](int kind) { calls << QStringLiteral("WindowMode %1").arg(kind); };
        SetMsgBoxRunner([this](const QString&, TMsgDlgType kind, TMsgButtons) {
            boxes << kind;
            return mrYes;
        });
        floating = CreateFloatingWindows(&tools, &pm1);
        ring = floating->frmFloatMain;
        ring->ScreenSize = [] { return QSize(1280, 800); };
        tools.NoteChanged(1, 3, QStringLiteral("d_20240101"));
        tools.SetToolbarPositionValue(5);
        tools.ResetForPresentation(0);
        ring->ShowAtFloatingPosition();
        ring->Starting = false;
    }
    ~Ring() {
        pm1.hide();
        SetMsgBoxRunner({});
        SetFloatToolbarHooks({}, {});
    }

    // A point inside a wedge (where its glyph sits), in the wedge button's coordinates.
    static QPoint WedgePoint(int segment) {
        const int w = WedgeOfSegment(segment);
        return (Polar(RingCentre, GlyphRadius, WedgeCentreAngle(w)) - QPointF(WedgeRect(w).topLeft())).toPoint();
    }
    void ClickSegment(int segment) {
        TRegionButton* b = segment == SegmentPrev ? ring->btnPrev
                           : segment == SegmentNext ? ring->btnNext
                                                    : ring->SegmentButton(segment);
        QTest::mouseClick(b, Qt::LeftButton, {}, WedgePoint(segment));
    }
    TFloatPalette* Palette(int p) const { return ring->Palettes[size_t(p - 1)]; }
    // Opens the palette through its ring segment and clicks one of its buttons in the middle.
    void ClickItem(int palette, const char* name) {
        if (!Palette(palette)->isVisible()) ClickSegment(palette);
        TRegionButton* b = Palette(palette)->Button(QLatin1String(name));
        ASSERT_NE(b, nullptr) << name;
        ASSERT_TRUE(b->isVisible()) << name;
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() / 2, b->height() / 2));
    }
};

// Sends a mouse move with the buttons held and an explicit screen position.
void MoveTo(QWidget* w, QPoint local, QPoint global, Qt::MouseButtons buttons = Qt::LeftButton) {
    QMouseEvent e(QEvent::MouseMove, QPointF(local), QPointF(global), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

TEST(FloatRegion, RegionIsEveryPixelUnlikeTheTopLeftOne) {
    QImage img(6, 3, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    img.setPixel(1, 0, qRgba(255, 0, 0, 255));
    img.setPixel(2, 0, qRgba(255, 0, 0, 255));
    img.setPixel(4, 0, qRgba(0, 0, 0, 1)); // faint, but not the key colour
    img.setPixel(0, 2, qRgba(0, 0, 255, 255));
    const QRegion r = RegionFromPicture(img);
    EXPECT_EQ(r.rectCount(), 3);
    for (QPoint in : {QPoint(1, 0), QPoint(2, 0), QPoint(4, 0), QPoint(0, 2)}) EXPECT_TRUE(r.contains(in)) << in.x() << "," << in.y();
    for (QPoint out : {QPoint(0, 0), QPoint(3, 0), QPoint(5, 0), QPoint(2, 1), QPoint(1, 2)})
        EXPECT_FALSE(r.contains(out)) << out.x() << "," << out.y();
    // An opaque key colour works the same way: a white picture with a black dot.
    QImage white(4, 4, QImage::Format_RGB32);
    white.fill(Qt::white);
    white.setPixel(2, 2, qRgb(0, 0, 0));
    EXPECT_EQ(RegionFromPicture(white), QRegion(2, 2, 1, 1));
}

TEST(FloatArt, EveryPictureTheWindowsUseIsBuiltAndShaped) {
    // Backgrounds: the ring and the palettes are round, clear in the corners.
    const QImage ring = FloatPicture(RingBackground()).toImage();
    ASSERT_EQ(ring.size(), QSize(RingSize, RingSize));
    EXPECT_EQ(qAlpha(ring.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(ring.pixel(RingSize - 1, RingSize - 1)), 0);
    EXPECT_EQ(qAlpha(ring.pixel(92, 20)), 255); // on the disc
    for (int p = 1; p <= 7; ++p) {
        const QImage bg = FloatPicture(PaletteBackground(p)).toImage();
        ASSERT_EQ(bg.size(), QSize(PaletteSize, PaletteSize)) << p;
        EXPECT_EQ(qAlpha(bg.pixel(0, 0)), 0) << p;
        // The centre is left to the ring; the first button's place is on the band.
        EXPECT_EQ(qAlpha(bg.pixel(120, 120)), 0) << p;
        const QRect slot = SlotRect(p, 0);
        EXPECT_EQ(qAlpha(bg.pixel(slot.center())), 255) << p;
    }
    // Segments in all their looks; paging wedges with a disabled look.
    for (int s = 1; s <= 9; ++s)
        for (const char* suffix : {"", "_OVER", "_DOWN"}) {
            const QString name = SegmentBase(s) + QLatin1String(suffix);
            EXPECT_EQ(FloatPicture(name).size(), WedgeRect(WedgeOfSegment(s)).size()) << qPrintable(name);
        }
    for (int s = 1; s <= 7; ++s) EXPECT_TRUE(FloatPictureExists(SegmentBase(s) + "_SEL"));
    EXPECT_TRUE(FloatPictureExists(QStringLiteral("F_PREV_DIS")));
    // Every palette item with its hover, pressed, selected and disabled pictures, sized for the rim.
    for (int p = 1; p <= 7; ++p) {
        const TFloatItemList list = PaletteItems(p);
        for (int i = 0; i < list.Count; ++i)
            for (const char* suffix : {"", "_OVER", "_DOWN", "_SELECT", "_DIS"}) {
                const QString name = QLatin1String(list.Items[i].Picture) + QLatin1String(suffix);
                EXPECT_EQ(FloatPicture(name).width(), PaletteItemSize(p)) << qPrintable(name);
            }
    }
    // The centre pictures come from the toolbar family.
    EXPECT_FALSE(FloatPicture(QStringLiteral("F_S_M_PEN")).isNull());
    // A selected segment is the accent colour where an idle one is light.
    const QPoint in = Ring::WedgePoint(6) + QPoint(0, 14);
    EXPECT_GT(qBlue(FloatPicture("F_FIGURE_SEL").toImage().pixel(in)), 200);
    EXPECT_LT(qRed(FloatPicture("F_FIGURE_SEL").toImage().pixel(in)), 80);
    EXPECT_GT(qRed(FloatPicture("F_FIGURE").toImage().pixel(in)), 230);
}

TEST(FloatRing, WindowsAreMadeInOrderShapedAndTheRingAlone) {
    Ring r;
    const TFloatingToolbar& f = *r.floating;
    EXPECT_EQ(r.ring->size(), QSize(185, 185));
    for (TFloatPalette* p : r.ring->Palettes) {
        EXPECT_EQ(p->size(), QSize(239, 239));
        EXPECT_FALSE(p->IsTopmost());
        EXPECT_TRUE(p->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(p->testAttribute(Qt::WA_TranslucentBackground));
        EXPECT_FALSE(p->mask().contains(QPoint(0, 0)));
        EXPECT_FALSE(p->isVisible());
    }
    EXPECT_TRUE(r.ring->IsTopmost());
    EXPECT_TRUE(r.ring->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(r.ring->isVisible());
    EXPECT_FALSE(r.ring->mask().contains(QPoint(2, 2)));
    EXPECT_TRUE(r.ring->mask().contains(QPoint(92, 15)));
    EXPECT_EQ(r.ring->pos(), QPoint(300, 200));
    EXPECT_EQ(f.frmFloatColor->objectName(), "frmFloatColor");
    EXPECT_EQ(r.ring->imgMain->geometry(), QRect(57, 57, 71, 71));
    EXPECT_EQ(r.ring->imgMain->Picture, "F_S_M_PEN");
    // The ring's own kinds at start: figure 1, eraser 2, zoom 3, select 1.
    EXPECT_EQ(r.ring->btnFigure->Tag, 1);
    EXPECT_EQ(r.ring->btnEraser->Tag, 2);
    EXPECT_EQ(r.ring->btnZoom->Tag, 3);
    EXPECT_EQ(r.ring->btnPenMode->Tag, 1);
    // Hints from the language table.
    EXPECT_EQ(r.ring->btnColor->toolTip(), "Pen Color & Thickness");
    EXPECT_EQ(f.frmFloatZoom->btnZoom400->toolTip(), "400%");
    // Closing is refused.
    r.ring->close();
    EXPECT_TRUE(r.ring->isVisible());
}

TEST(FloatRing, OpeningAPaletteLaysItAroundTheRingAndLightsItsSegment) {
    Ring r;
    r.ClickSegment(PColor);
    TFloatPalette* colour = r.Palette(PColor);
    ASSERT_TRUE(colour->isVisible());
    EXPECT_EQ(colour->pos(), r.ring->pos() - QPoint(28, 28));
    EXPECT_EQ(r.ring->ActiveSegment(), 1);
    EXPECT_EQ(r.ring->SegmentButton(PColor)->PicIdle, "F_COLOR_SEL");
    EXPECT_EQ(r.ring->SegmentButton(PFigure)->PicIdle, "F_FIGURE");

    // The next palette takes the place; the figure segment also chooses the ring's figure kind.
    r.tools.SelectTool(ToolSelect);
    r.ClickSegment(PFigure);
    EXPECT_FALSE(colour->isVisible());
    EXPECT_TRUE(r.Palette(PFigure)->isVisible());
    EXPECT_EQ(r.tools.CurrentTool, ToolFreePen);

    // The pointer over the page closes every palette; the segment follows the tool's group.
    r.ring->FloatingHover(4);
    EXPECT_FALSE(r.ring->AnyPaletteOpen());
    EXPECT_EQ(r.ring->ActiveSegment(), 4);
    r.ring->FloatingHover(0);
    EXPECT_EQ(r.ring->ActiveSegment(), 4);

    // While a project opens the ring's buttons do nothing.
    bool opening = true;
    r.ring->OpeningProject = [&] { return opening; };
    r.ClickSegment(PZoom);
    EXPECT_FALSE(r.Palette(PZoom)->isVisible());
    EXPECT_TRUE(r.calls.isEmpty());
}

struct ItemCase {
    int Palette;
    const char* Button;
    std::function<void(TToolState&)> Before;
    std::function<void(const Ring&)> Check;
};

TEST(FloatRing, EveryPaletteButtonActsOnTheToolState) {
    const std::vector<ItemCase> cases = {
        {PColor, "btnRed", {}, [](const Ring& r) {
             EXPECT_EQ(r.tools.PenColor, 0x0000FFu);
             EXPECT_EQ(r.tools.PenColorIndex, 9);
             EXPECT_EQ(r.Palette(PColor)->Button("btnRed")->PicIdle, "F_S_RED_SELECT");
             EXPECT_EQ(r.Palette(PColor)->Button("btnBlack")->PicIdle, "F_S_BLACK");
         }},
        {PColor, "btnAutoColor",
         [](TToolState& t) {
             t.AutoColorOffered = true; // offered wherever the system is not reported as "Vista"
             t.SelectTool(t.CurrentTool);
         },
         [](const Ring& r) {
             EXPECT_EQ(r.tools.PenColorIndex, 16);
             EXPECT_EQ(r.Palette(PColor)->Button("btnAutoColor")->PicIdle, "F_S_AUTOCOLOR_SELECT");
         }},
        {PColor, "btnPenWidth3", {}, [](const Ring& r) {
             EXPECT_EQ(r.tools.PenWidth, 7);
             EXPECT_EQ(r.Palette(PColor)->Button("btnPenWidth3")->PicIdle, "F_S_PENWIDTH3_SELECT");
         }},
        {PPen, "btnSelect", {}, [](const Ring& r) {
             EXPECT_EQ(r.tools.CurrentTool, ToolSelect);
             EXPECT_EQ(r.ring->btnPenMode->Tag, 1);
             EXPECT_EQ(r.ring->ActiveSegment(), 2);
         }},
        {PPen, "btnMoveAll", {}, [](const Ring& r) {
             EXPECT_EQ(r.tools.CurrentTool, ToolMoveAll);
             EXPECT_EQ(r.ring->btnPenMode->Tag, 2);
             EXPECT_EQ(r.ring->imgMain->Picture, "F_S_M_MOVEALL");
         }},
        {PPen, "btnSwapModeInteligent", {}, [](const Ring& r) {
             EXPECT_EQ(r.calls.last(), "WindowMode 2");
             EXPECT_EQ(Settings.Position.FloatingX, r.ring->x());
         }},
        {PFigure, "btnLine", {}, [](const Ring& r) {
             EXPECT_EQ(r.tools.CurrentTool, ToolLine);
             EXPECT_EQ(r.ring->btnFigure->Tag, 3);
             EXPECT_EQ(r.ring->imgMain->Picture, "F_S_M_LINE");
         }},
        {PFigure, "btnPenTrans", {}, [](const Ring& r) {
             EXPECT_TRUE(r.tools.TransparentPen);
             EXPECT_EQ(r.ring->imgMain->Picture, "F_S_M_TRANS_FREELINE");
             EXPECT_EQ(r.Palette(PFigure)->Button("btnPenTrans")->PicIdle, "F_S_TRANS_SELECT");
         }},
        {PEraser, "btnEraserArea", {}, [](const Ring& r) {
             EXPECT_EQ(r.tools.CurrentTool, ToolEraseRegion);
             EXPECT_EQ(r.ring->btnEraser->Tag, 3);
         }},
        {PEraser, "btnEraserAll", {}, [](const Ring& r) {
             EXPECT_TRUE(r.calls.contains("EraseAll"));
             EXPECT_EQ(r.ring->btnEraser->Tag, 2); // erase all leaves the ring's kind
         }},
        {PNote, "btnBlackBoard", {}, [](const Ring& r) { EXPECT_EQ(r.calls.last(), "NewNote 2"); }},
        {PNote, "btnGlyphNote", {}, [](const Ring& r) { EXPECT_EQ(r.calls.last(), "NewNote 6"); }},
        {PNote, "btnOffice", {}, [](const Ring& r) { EXPECT_EQ(r.calls.last(), "Office"); }},
        {PNote, "btnClipart", {}, [](const Ring& r) { EXPECT_EQ(r.calls.last(), "Clipart"); }},
        {PNote, "btnNoteList", {}, [](const Ring& r) { EXPECT_EQ(r.calls.last(), "NoteList"); }},
        {PNote, "btnLoadImage", {}, [](const Ring& r) { EXPECT_EQ(r.calls.last(), "LoadImages"); }},
        {PRec, "btnRec", {}, [](const Ring& r) { EXPECT_EQ(r.calls.last(), "Rec"); }},
        {PRec, "btnStop", [](TToolState& t) { t.SetRecording(true, false); },
         [](const Ring& r) {
             EXPECT_EQ(r.calls.last(), "Stop");
             EXPECT_FALSE(r.Palette(PRec)->Button("btnRec")->isEnabled());
         }},
        {PZoom, "btnZoom200", {}, [](const Ring& r) {
             EXPECT_EQ(r.calls.last(), "Zoom 5");
             EXPECT_EQ(r.ring->btnZoom->Tag, 0);
             EXPECT_EQ(r.tools.CurrentTool, ToolFreePen);
         }},
        {PZoom, "btnZoomRect", {}, [](const Ring& r) {
             EXPECT_EQ(r.calls.last(), "Zoom 3");
             EXPECT_EQ(r.ring->btnZoom->Tag, 3);
         }},
    };
    for (const ItemCase& c : cases) {
        SCOPED_TRACE(c.Button);
        Ring r;
        if (c.Before) c.Before(r.tools);
        r.ClickItem(c.Palette, c.Button);
        c.Check(r);
    }
}

TEST(FloatRing, ZoomButtonStartsMagnifyRegionOnlyWhileThatIsItsKind) {
    Ring r;
    r.ClickSegment(PZoom); // kind 3 at start
    EXPECT_EQ(r.calls, QStringList{"Zoom 3"});
    r.ClickItem(PZoom, "btnZoom400");
    r.ring->FloatingHover(6);
    r.calls.clear();
    r.ClickSegment(PZoom); // a fixed zoom was chosen last: the palette only opens
    EXPECT_TRUE(r.calls.isEmpty());
    EXPECT_TRUE(r.Palette(PZoom)->isVisible());
}

TEST(FloatRing, StateShownOnTheButtons) {
    Ring r;
    // Move all is offered only on notes that can be extended.
    r.tools.NoteChanged(2, 3, QStringLiteral("m_music"));
    EXPECT_FALSE(r.Palette(PPen)->Button("btnMoveAll")->isEnabled());
    EXPECT_EQ(r.Palette(PPen)->Button("btnMoveAll")->toolTip(), "Unable to expand note");
    // Paging: previous disabled on the first note, next on the last.
    r.tools.NoteChanged(1, 3, QStringLiteral("d_a"));
    EXPECT_FALSE(r.ring->btnPrev->isEnabled());
    EXPECT_TRUE(r.ring->btnNext->isEnabled());
    r.ClickSegment(SegmentNext);
    EXPECT_EQ(r.calls, QStringList{"Next"});
    // A screen recording hides intelligent mode; the brush pen greys the highlighter button.
    r.tools.SetRecording(true, true);
    EXPECT_TRUE(r.Palette(PPen)->Button("btnSwapModeInteligent")->isHidden());
    r.tools.ChooseFigureKind(2);
    EXPECT_FALSE(r.Palette(PFigure)->Button("btnPenTrans")->isEnabled());
    // The capture button is hidden; the video preview button too until a video lecture.
    EXPECT_TRUE(r.Palette(PNote)->Button("btnCapture")->isHidden());
    EXPECT_TRUE(r.Palette(PRec)->Button("btnViewVideo")->isHidden());
}

// While the view-video button is hidden the record palette is two slots long, centred on the
// record segment, with no empty slot; when a video lecture offers the preview it grows to three.
TEST(FloatRing, RecordPaletteHasNoEmptySlot) {
    Ring r;
    r.ClickSegment(PRec);
    auto* rec = static_cast<TfrmFloatRec*>(r.Palette(PRec));
    ASSERT_TRUE(rec->isVisible());
    struct Layout {
        bool video;
        int places;
        const char* background;
    };
    for (const Layout l : {Layout{false, 2, "F_PAL_REC_2"}, Layout{true, 3, "F_PAL_REC"}, Layout{false, 2, "F_PAL_REC_2"}}) {
        SCOPED_TRACE(l.places);
        r.tools.SetViewVideoVisible(l.video);
        EXPECT_EQ(rec->LayoutPlaces(), l.places);
        EXPECT_EQ(rec->Background, QLatin1String(l.background));
        EXPECT_EQ(rec->btnViewVideo->isVisible(), l.video);
        const QList<TRegionButton*> shown = l.video ? QList<TRegionButton*>{rec->btnRec, rec->btnStop, rec->btnViewVideo}
                                                    : QList<TRegionButton*>{rec->btnRec, rec->btnStop};
        for (int i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i]->pos(), SlotRect(PRec, i, l.places).topLeft()) << i;
            EXPECT_TRUE(rec->mask().contains(SlotRect(PRec, i, l.places).center())) << i;
        }
        // The band ends where its last shown button ends: beyond it the window is clear.
        const QPointF beyond = Polar(PaletteCentre, ItemRadius, SlotAngle(PRec, l.places, l.places) + 6);
        EXPECT_FALSE(rec->mask().contains(beyond.toPoint()));
        // Centred on the record segment.
        const double mid = (SlotAngle(PRec, 0, l.places) + SlotAngle(PRec, l.places - 1, l.places)) / 2;
        EXPECT_NEAR(mid, WedgeCentreAngle(WedgeOfSegment(PRec)), 1e-9);
    }
}

// The percent labels of the zoom palette are drawn at a size that can be read: a line of text
// about 20 px wide, at least 5 rows of it 15 px or wider (squeezed under a magnifier glyph the
// label was one such row).
TEST(FloatArt, ZoomPercentLabelsAreLegible) {
    for (const char* name : {"F_S_ZOOM100", "F_S_ZOOM200", "F_S_ZOOM300", "F_S_ZOOM400"}) {
        const QImage img = FloatPicture(QLatin1String(name)).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(img.width(), ItemSize) << name;
        // Rows whose ink (dark opaque pixels inside the button's disc, away from its rim) runs
        // across most of the button: the rows of the text line.
        const QPointF c(img.width() / 2.0, img.height() / 2.0);
        int textRows = 0;
        for (int y = 0; y < img.height(); ++y) {
            int left = img.width(), right = -1;
            for (int x = 0; x < img.width(); ++x) {
                const QRgb p = img.pixel(x, y);
                if (std::hypot(x + 0.5 - c.x(), y + 0.5 - c.y()) > ItemSize / 2.0 - 2.5) continue;
                if (qAlpha(p) > 200 && qGray(p) < 120) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
            if (right - left + 1 >= 15) ++textRows;
        }
        EXPECT_GE(textRows, 5) << name;
    }
}

TEST(FloatRing, DraggingTheCentreMovesTheRingAndItsPaletteAndStoresThePlace) {
    Ring r;
    r.ClickSegment(PNote);
    TCentrePicture* c = r.ring->imgMain;
    const QPoint press(35, 35);
    const QPoint g0 = c->mapToGlobal(press);
    QTest::mousePress(c, Qt::LeftButton, {}, press);
    for (int i = 1; i <= 5; ++i) MoveTo(c, press, g0 + QPoint(-20 * i, 12 * i));
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(press), QPointF(g0 + QPoint(-100, 60)), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(c, &up);
    EXPECT_EQ(r.ring->pos(), QPoint(200, 260));
    EXPECT_EQ(Settings.Position.FloatingX, 200);
    EXPECT_EQ(Settings.Position.FloatingY, 260);
    EXPECT_EQ(r.Palette(PNote)->pos(), QPoint(172, 232));
    QTest::qWait(400);
    EXPECT_FALSE(r.pm1.isVisible()); // a drag opens no menu
}

TEST(FloatRing, PressAndHoldOpensTheMenuAShortPressDoesNot) {
    Ring r;
    TCentrePicture* c = r.ring->imgMain;
    QTest::mousePress(c, Qt::LeftButton, {}, QPoint(35, 35));
    QTest::mouseRelease(c, Qt::LeftButton, {}, QPoint(35, 35), 50);
    QTest::qWait(400);
    EXPECT_FALSE(r.pm1.isVisible());
    EXPECT_FALSE(r.ring->LongPress);

    QTest::mousePress(c, Qt::LeftButton, {}, QPoint(35, 35));
    QTest::qWait(400);
    EXPECT_TRUE(r.ring->LongPress);
    EXPECT_TRUE(r.pm1.isVisible());
    QTest::mouseRelease(c, Qt::LeftButton, {}, QPoint(35, 35));
    r.pm1.hide();

    QTest::mousePress(c, Qt::RightButton, {}, QPoint(35, 35));
    EXPECT_TRUE(r.pm1.isVisible());
}

TEST(FloatRing, PlacementStartsAtTheStoredPlacePulledInsideAndStoresOnlyAfterStartUp) {
    Ring r;
    Settings.Position.FloatingX = 1250;
    Settings.Position.FloatingY = 790;
    r.ring->ShowAtFloatingPosition();
    EXPECT_EQ(r.ring->pos(), QPoint(1280 - 185, 800 - 185));
    Settings.Position.FloatingX = -100; // off the left edge stays
    Settings.Position.FloatingY = 10;
    r.ring->Starting = true;
    r.ring->ShowAtFloatingPosition();
    EXPECT_EQ(r.ring->pos(), QPoint(-100, 10));
    r.ring->move(50, 60);
    EXPECT_EQ(Settings.Position.FloatingX, -100); // not stored while starting
    r.ring->Starting = false;
    r.ring->move(70, 80);
    EXPECT_EQ(Settings.Position.FloatingX, 70);
    // Docked: the ring and its palettes hide.
    r.ClickSegment(PColor);
    r.tools.Hooks.HideFloatingToolbar();
    EXPECT_FALSE(r.ring->isVisible());
    EXPECT_FALSE(r.ring->AnyPaletteOpen());
}

TEST(FloatRing, DialogsTakeTheRingOutOfTheTopBandAndPutItBack) {
    Ring r;
    int navigator = 0;
    RegisterFloatToolbarHooks(*r.floating, [&] { ++navigator; });
    FloatToolbarNormal();
    EXPECT_FALSE(r.ring->IsTopmost());
    EXPECT_TRUE(r.ring->isVisible());
    EXPECT_EQ(r.ring->pos(), QPoint(300, 200));
    FloatToolbarTopmost();
    EXPECT_TRUE(r.ring->IsTopmost());
    EXPECT_TRUE(r.ring->isVisible());
    EXPECT_EQ(navigator, 1);
    // Docked, the ring is left alone.
    r.tools.SetToolbarPositionValue(1);
    FloatToolbarNormal();
    EXPECT_TRUE(r.ring->IsTopmost());
    // A message box runs between the two.
    r.tools.SetToolbarPositionValue(5);
    bool topmostDuringBox = true;
    SetMsgBoxRunner([&](const QString&, TMsgDlgType, TMsgButtons) {
        topmostDuringBox = r.ring->IsTopmost();
        return mrOk;
    });
    ShowMsg(QStringLiteral("x"), TMsgDlgType::Information, TMsgButtons::Ok);
    EXPECT_FALSE(topmostDuringBox);
    EXPECT_TRUE(r.ring->IsTopmost());
}

// ---------------------------------------------------------------------------------------------
// Under a real X server with a compositor: the ring and an open palette over a white window.

namespace {

QProcessEnvironment EnvFor(const testsupport::XvfbServer& x) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.display());
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

bool WaitForFile(const QString& path, int ms) {
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(path)) {
        if (t.elapsed() > ms) return false;
        QThread::msleep(50);
    }
    return true;
}

} // namespace

// The window side of the real-window check: runs only as the child of the test below.
TEST(FloatRealWindow, ShowRingChild) {
    const QByteArray dir = qgetenv("CHALKON_FLOAT_SHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "runs as the child of FloatRealWindow.RingAndPaletteAreShapedOverAWhiteWindow";
    QWidget white(nullptr, Qt::FramelessWindowHint);
    QPalette pal = white.palette();
    pal.setColor(QPalette::Window, Qt::white);
    white.setPalette(pal);
    white.setAutoFillBackground(true);
    white.setGeometry(0, 0, 1280, 800);
    white.show();
    Ring r;
    r.ring->ShowAtFloatingPosition();
    r.ClickSegment(PColor);
    r.ring->raise();
    QTest::qWait(800);
    QFile ready(QString::fromLocal8Bit(dir) + "/ready");
    ASSERT_TRUE(ready.open(QIODevice::WriteOnly));
    ready.close();
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(QString::fromLocal8Bit(dir) + "/done") && t.elapsed() < 30000) QTest::qWait(50);
}

TEST(FloatRealWindow, RingAndPaletteAreShapedOverAWhiteWindow) {
    if (!qEnvironmentVariableIsEmpty("CHALKON_FLOAT_SHOT_DIR")) GTEST_SKIP();
    testsupport::XvfbServer::Options o;
    o.width = 1280;
    o.height = 800;
    o.compositor = true;
    testsupport::XvfbServer x(o);
    ASSERT_TRUE(x.running());
    const QString dir = testsupport::freshTempDir(QStringLiteral("floatshot"));
    QProcess child;
    QProcessEnvironment env = EnvFor(x);
    env.insert(QStringLiteral("CHALKON_FLOAT_SHOT_DIR"), dir);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=FloatRealWindow.ShowRingChild")});
    ASSERT_TRUE(child.waitForStarted(5000));
    ASSERT_TRUE(WaitForFile(dir + "/ready", 30000)) << "the child never showed the ring";
    QThread::msleep(1000);

    QProcess grab;
    grab.setProcessEnvironment(EnvFor(x));
    grab.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
    grab.waitForFinished(20000);
    const QImage shot = QImage::fromData(grab.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
    QFile done(dir + "/done");
    ASSERT_TRUE(done.open(QIODevice::WriteOnly));
    done.close();
    child.waitForFinished(20000);
    ASSERT_FALSE(shot.isNull());
    // Kept for a look: <build>/tests/float_ring_shot.png
    shot.save(QCoreApplication::applicationDirPath() + "/float_ring_shot.png");

    // The ring sits at (300, 200), the colour palette around it at (272, 172).
    const QPoint ring(300, 200), palette(272, 172);
    const QRgb white = qRgb(255, 255, 255);
    // The corners of both windows' boxes are the white window below: no frame, no black.
    for (QPoint p : {palette + QPoint(1, 1), palette + QPoint(237, 1), palette + QPoint(1, 237),
                     palette + QPoint(237, 237), palette + QPoint(20, 20), palette + QPoint(218, 218)})
        EXPECT_EQ(shot.pixel(p), white) << p.x() << "," << p.y();
    // Nothing dark anywhere outside the shapes: scan the palette box outside its outer circle.
    int dark = 0;
    const QPointF c = QPointF(palette) + QPointF(PaletteCentre, PaletteCentre);
    for (int y = palette.y(); y < palette.y() + PaletteSize; ++y)
        for (int x = palette.x(); x < palette.x() + PaletteSize; ++x) {
            const double d = std::hypot(x + 0.5 - c.x(), y + 0.5 - c.y());
            if (d > BandOuter + 6 && qGray(shot.pixel(x, y)) < 200) ++dark;
        }
    EXPECT_EQ(dark, 0);
    // The ring's disc and a selected segment are there.
    EXPECT_NE(shot.pixel(ring + QPoint(92, 92 - 70)), white);
    const QRgb sel = shot.pixel(ring + WedgeRect(WedgeOfSegment(PColor)).topLeft() + Ring::WedgePoint(PColor) +
                                QPoint(0, 12));
    EXPECT_GT(qBlue(sel), 180);
    EXPECT_LT(qRed(sel), 100);
}
