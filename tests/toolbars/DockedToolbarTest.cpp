// The docked toolbar in a host window of its own: placement, press and hold, sub-palettes,
// the pen-width pop-up, paging greys, the position menu and the page menu's enabling.
#include "base/Lang.h"
#include "base/Settings.h"
#include "draw/Drawing.h"
#include "toolbars/DockedToolbar.h"
#include "toolbars/ToolPictures.h"
#include "widgets/MsgBox.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

namespace {

// The expected places below follow from this size and the panels' thickness: the bottom row starts
// at 800 - 45 = 755, the right column at 1280 - 51 = 1229.
constexpr QSize HostSize(1280, 800);

// A small main window for the toolbar: two panels, the hold timer, the position menu and the
// shared tool state. Each hook set here writes a line into `calls`, so a test can see which
// command a click reached, with what number and in which order.
struct Host {
    TToolState tools; // outlives the window and its pop-ups
    QWidget window;
    QWidget* pnlTopBottom;
    QWidget* pnlLeftRight;
    QTimer* tmrBtn;
    QMenu pm1;
    QAction *mnuBottom, *mnuTop, *mnuLeft, *mnuRight, *mnuFloating;
    TDockedToolbar* bar;
    // The hook calls in the order they came. Placing the bar writes here too, so a test that
    // compares the whole list clears it first.
    QStringList calls;

    // The order matters: the hooks are set before the bar is built, and the menu actions are
    // handed over before they are connected. The state then starts at note 1 of 3, and the wait
    // for exposure lets the tests read visibility and screen positions.
    Host() {
        window.resize(HostSize);
        window.move(0, 0);
        pnlTopBottom = new QWidget(&window);
        pnlTopBottom->setFixedHeight(45);
        pnlLeftRight = new QWidget(&window);
        pnlLeftRight->setFixedWidth(51);
        tmrBtn = new QTimer(&window);
        tmrBtn->setInterval(300);
        mnuBottom = pm1.addAction("Bottom");
        mnuTop = pm1.addAction("Top");
        mnuLeft = pm1.addAction("Left");
        mnuRight = pm1.addAction("Right");
        mnuFloating = pm1.addAction("Floating");
        auto& h = tools.Hooks;
        h.NewNote = [this](int k) { calls << QStringLiteral("NewNote %1").arg(k); };
        h.ZoomCommand = [this](int k) { calls << QStringLiteral("Zoom %1").arg(k); };
        h.PreviousNote = [this] { calls << "Prev"; };
        h.NextNote = [this] { calls << "Next"; };
        h.ShowNoteList = [this] { calls << "NoteList"; };
        h.StartRecording = [this] { calls << "Rec"; };
        h.StopRecording = [this] { calls << "Stop"; };
        h.ImportOffice = [this] { calls << "Office"; };
        h.ShowClipart = [this] { calls << "Clipart"; };
        h.LoadImages = [this] { calls << "LoadImages"; };
        h.StoreFloatingPosition = [this] { calls << "StoreFloating"; };
        h.HideFloatingToolbar = [this] { calls << "HideRing"; };
        h.ShowFloatingToolbar = [this] { calls << "ShowRing"; };
        h.ToolbarPlaced = [this](int p) { calls << QStringLiteral("Placed %1").arg(p); };
        h.ShowMainMenu = [this](QPoint) { calls << "MainMenu"; };
        h.EnterWindowMode = [this](int k) { calls << QStringLiteral("WindowMode %1").arg(k); };
        bar = new TDockedToolbar(pnlTopBottom, pnlLeftRight, &tools, tmrBtn, &window);
        bar->PositionMenu = {mnuBottom, mnuTop, mnuLeft, mnuRight, mnuFloating};
        bar->ConnectPositionMenu();
        tools.ResetForPresentation(0);
        tools.NoteChanged(1, 3, "d_first");
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Runs before the members are destroyed, so the pop-ups are closed while the window and the
    // tool state still exist.
    ~Host() {
        bar->frmMenu->close();
        bar->frmPenWidth->close();
    }
    // Gives a widget's top left corner in window coordinates, the same ones PopupHostPos() uses,
    // so buttons and pop-ups can be compared directly.
    QPoint HostPos(QWidget* w) const { return w->mapTo(const_cast<QWidget*>(&window), QPoint(0, 0)); }
    // A pop-up is a window of its own, so its pos() is a screen position and has to be mapped back
    // into the host window.
    QPoint PopupHostPos(QWidget* popup) const { return window.mapFromGlobal(popup->pos()); }
    void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2)); }
};

// Settings, the language and the message box runner are global, so this fixture resets them around
// each test. A test that needs another setting changes it before it builds its Host.
class DockedToolbar : public ::testing::Test {
protected:
    void SetUp() override {
        ResetLanguage();
        Settings = TSettings();
    }
    // A runner set by a test may hold references to that test's local variables, which are gone by
    // now; it must not survive into the next test.
    void TearDown() override { SetMsgBoxRunner({}); }
};

// One toolbar position with what must be seen there: 1 bottom, 2 top, 3 left, 4 right, 5 floating.
struct PositionCase {
    int Position;
    bool RowShown, ColumnShown;
    QRect Geometry;         // of the shown bar
    const char* Arrow;      // arrow picture of the shown bar
    // A pointer to a member, because no Host exists when the cases are made. The test resolves it
    // against its own Host with h.*(c.Disabled).
    QAction* Host::*Disabled;
    const char* RingCall;
};

class PositionCases : public DockedToolbar, public ::testing::WithParamInterface<PositionCase> {};

// Places the bar once and checks the stored position, the shown panel, the arrows, the menu and
// the hooks; then places it at the same position again, which must call no hook.
TEST_P(PositionCases, PlacesTheRightBar) {
    const PositionCase c = GetParam();
    Host h;
    h.bar->SetToolbarPosition(c.Position);
    EXPECT_EQ(h.tools.ToolbarPosition, c.Position);
    EXPECT_EQ(Settings.Option.ToolPos, c.Position);
    EXPECT_EQ(h.pnlTopBottom->isVisible(), c.RowShown);
    EXPECT_EQ(h.pnlLeftRight->isVisible(), c.ColumnShown);
    if (c.RowShown) {
        EXPECT_EQ(h.pnlTopBottom->geometry(), c.Geometry);
        // ArrowButtons(0) are the arrows of the row, ArrowButtons(1) those of the column. The
        // arrows are compared for the shown bar alone.
        for (TImageButton* a : h.bar->ArrowButtons(0)) EXPECT_EQ(a->Pictures().Normal, c.Arrow);
    }
    if (c.ColumnShown) {
        EXPECT_EQ(h.pnlLeftRight->geometry(), c.Geometry);
        for (TImageButton* a : h.bar->ArrowButtons(1)) EXPECT_EQ(a->Pictures().Normal, c.Arrow);
    }
    // The item of the current position is disabled and the other four are enabled, so the menu
    // offers just the real changes.
    for (QAction* a : {h.mnuBottom, h.mnuTop, h.mnuLeft, h.mnuRight, h.mnuFloating})
        EXPECT_EQ(a->isEnabled(), a != h.*(c.Disabled)) << a->text().toStdString();
    EXPECT_TRUE(h.calls.contains(c.RingCall));
    // The report of the new position comes last, after the ring has been hidden or shown.
    EXPECT_EQ(h.calls.last(), QStringLiteral("Placed %1").arg(c.Position));
    // Placing again changes nothing.
    h.calls.clear();
    h.bar->SetToolbarPosition(c.Position);
    EXPECT_TRUE(h.calls.isEmpty());
}

// A docked position hides the ring and the floating one shows it. Position 5 has an empty
// rectangle and arrow name because both panels are hidden there and neither value is read.
INSTANTIATE_TEST_SUITE_P(
    Positions, PositionCases,
    ::testing::Values(PositionCase{1, true, false, QRect(0, 755, 1280, 45), "B", &Host::mnuBottom, "HideRing"},
                      PositionCase{2, true, false, QRect(0, 0, 1280, 45), "T", &Host::mnuTop, "HideRing"},
                      PositionCase{3, false, true, QRect(0, 0, 51, 800), "R", &Host::mnuLeft, "HideRing"},
                      PositionCase{4, false, true, QRect(1229, 0, 51, 800), "L", &Host::mnuRight, "HideRing"},
                      PositionCase{5, false, false, QRect(), "", &Host::mnuFloating, "ShowRing"}));

// The two arrays list the same controls in the same order. Each button is compared with the one
// before it, which allows gaps between groups but no overlap, and so the loop starts at 1.
TEST_F(DockedToolbar, RowIsARowAndColumnIsAColumn) {
    Host h;
    const TImageButton* row[] = {h.bar->btnPaper, h.bar->btnNoteUp, h.bar->btnSwapMode, h.bar->btnColor,
                                 h.bar->btnWidth, h.bar->btnPenTrans, h.bar->btnFigure, h.bar->btnEraser,
                                 h.bar->btnPrev, h.bar->btnNext, h.bar->btnSelect, h.bar->btnPaperList,
                                 h.bar->btnZoom, h.bar->btnRec, h.bar->btnStop};
    const TImageButton* col[] = {h.bar->btnPaperLR, h.bar->btnNoteUpLR, h.bar->btnSwapModeLR, h.bar->btnColorLR,
                                 h.bar->btnWidthLR, h.bar->btnPenTransLR, h.bar->btnFigureLR, h.bar->btnEraserLR,
                                 h.bar->btnPrevLR, h.bar->btnNextLR, h.bar->btnSelectLR, h.bar->btnPaperListLR,
                                 h.bar->btnZoomLR, h.bar->btnRecLR, h.bar->btnStopLR};
    for (size_t i = 1; i < std::size(row); ++i) {
        EXPECT_GE(row[i]->x(), row[i - 1]->x() + row[i - 1]->width());
        EXPECT_EQ(row[i]->y(), row[0]->y());
        EXPECT_GE(col[i]->y(), col[i - 1]->y() + col[i - 1]->height());
        EXPECT_EQ(col[i]->x(), 5);
        EXPECT_EQ(col[i]->width(), 40);
    }
    EXPECT_EQ(h.bar->btnFigure->size(), QSize(40, 36));
    EXPECT_EQ(h.bar->btnFigureUp->size(), QSize(11, 36));
    EXPECT_EQ(h.bar->btnFigureUpLR->size(), QSize(40, 11));
    EXPECT_EQ(h.bar->img1->size(), QSize(96, 45));
    EXPECT_EQ(h.bar->img2->size(), QSize(49, 70));
    // Both rows fit their panels as designed.
    EXPECT_LE(h.bar->btnViewVideo->geometry().right(), 966);
    EXPECT_LE(h.bar->btnViewVideoLR->geometry().bottom(), 800);
    // isVisibleTo() leaves the panel's own state out. Plain isVisible() would also be false just
    // because the panel is hidden, and would prove nothing about the button.
    EXPECT_FALSE(h.bar->btnViewVideo->isVisibleTo(h.pnlTopBottom));
    // Stop is grey until a recording runs.
    EXPECT_TRUE(h.bar->btnStop->Gray());
    EXPECT_FALSE(h.bar->btnRec->Gray());
    // The grey state was read on the row and is now read on the column: one change of the tool
    // state has to reach both bars.
    h.tools.SetRecording(true, false);
    EXPECT_FALSE(h.bar->btnStopLR->Gray());
    EXPECT_TRUE(h.bar->btnRecLR->Gray());
}

// Follows one press through the timer: the press starts it, its end opens the sub-palette and sets
// LongPress, and the release after that must not run the plain action as well. A short click then
// proves that the plain action still works.
TEST_F(DockedToolbar, HoldOpensSubPaletteAndSuppressesThePlainClick) {
    // Set before the Host is built. With this off the plain click reaches the erase hook directly;
    // the next test switches it on and counts the questions.
    Settings.Option.Eraser = false;
    Host h;
    h.bar->SetToolbarPosition(3); // the column: eraser kind 1 there (erase all)
    int erased = 0;
    h.tools.Hooks.EraseAllObjects = [&] { ++erased; };
    TImageButton* b = h.bar->btnEraserLR;
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(20, 18));
    EXPECT_TRUE(h.tmrBtn->isActive());
    EXPECT_EQ(h.tmrBtn->interval(), 300);
    // The timer runs 300 ms; the five seconds are only room for a slow machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.bar->frmMenu->isVisible(); }, 5000));
    EXPECT_TRUE(h.bar->LongPress);
    EXPECT_EQ(h.bar->frmMenu->Kind, SubPaletteEraser);
    // The palette is closed while the button is still down, so that the release goes to the button
    // and tests the suppression.
    h.bar->frmMenu->close();
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(20, 18));
    EXPECT_EQ(erased, 0);
    EXPECT_FALSE(h.tmrBtn->isActive());

    // A short click runs the plain action and opens nothing.
    h.Click(b);
    EXPECT_EQ(erased, 1);
    EXPECT_FALSE(h.bar->frmMenu->isVisible());
    EXPECT_FALSE(h.tmrBtn->isActive());
}

TEST_F(DockedToolbar, PlainClicksOfTheGroupButtons) {
    Settings.Option.Eraser = true;
    int asked = 0;
    // Counts the questions and answers No, so no real box opens and waits for a user.
    SetMsgBoxRunner([&](const QString&, TMsgDlgType, TMsgButtons) {
        ++asked;
        return mrNo;
    });
    Host h;
    h.bar->SetToolbarPosition(1);
    // Placing the bar has already logged its own calls; without this the empty list expected below
    // could not hold.
    h.calls.clear();
    // The row starts with kinds outside every range: eraser, select and zoom do nothing.
    h.Click(h.bar->btnEraser);
    h.Click(h.bar->btnSelect);
    h.Click(h.bar->btnZoom);
    h.Click(h.bar->btnColor);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(h.tools.CurrentTool, ToolFreePen);
    EXPECT_TRUE(h.calls.isEmpty());
    h.Click(h.bar->btnPaper);
    EXPECT_EQ(h.calls, QStringList{"NewNote 1"});
    // After choosing erase all (answered No) the eraser button asks on every plain click.
    h.tools.ChooseEraserKind(1);
    EXPECT_EQ(asked, 1);
    h.Click(h.bar->btnEraser);
    // Choosing the kind asked once, the plain click asks a second time: an answer of No does not
    // make the button forget its kind.
    EXPECT_EQ(asked, 2);
    h.tools.SetZoomKind(2);
    h.Click(h.bar->btnZoom);
    EXPECT_EQ(h.calls.last(), "Zoom 2");
    h.tools.ChooseSelectKind(2);
    // Another tool is chosen in between, so that ToolMoveAll below can only come from the click on
    // the select button.
    h.tools.SelectTool(ToolLine);
    h.Click(h.bar->btnSelect);
    EXPECT_EQ(h.tools.CurrentTool, ToolMoveAll);
    h.Click(h.bar->btnFigure); // back to the remembered figure (free pen)
    EXPECT_EQ(h.tools.CurrentTool, ToolFreePen);
    // The mode swap button switches whatever its kind (7 on the row) and hands it over.
    h.Click(h.bar->btnSwapMode);
    EXPECT_EQ(h.calls.last(), "WindowMode 7");
    EXPECT_EQ(h.tools.ScreenMode, ScreenModeWindow);
}

// One sub-palette at one bar position, with its number of items and whether the item with the
// highest Tag sits at the top.
struct PaletteCase {
    int Position;
    int Kind;
    int Items;
    // True for the bottom bar, whose palettes open upwards: item 1 then lies nearest to the bar
    // and the last item at the top.
    bool LastFirst;
};

class PaletteOrderCases : public DockedToolbar, public ::testing::WithParamInterface<PaletteCase> {};

// Opens the palette through its arrow button, as a user does, then checks three things: the number
// and size of the items, which of them is at the top, and that the palette touches the bar without
// covering it.
TEST_P(PaletteOrderCases, ItemsRunTowardsTheBarAndSitBesideIt) {
    const PaletteCase c = GetParam();
    Host h;
    h.bar->SetToolbarPosition(c.Position);
    const bool row = c.Position <= 2;
    // The arrow is found by its Tag, which holds the sub-palette kind. The check for null has to
    // come before the click.
    TImageButton* arrow = nullptr;
    for (TImageButton* a : h.bar->ArrowButtons(row ? 0 : 1))
        if (a->Tag == c.Kind) arrow = a;
    ASSERT_NE(arrow, nullptr);
    h.Click(arrow);
    TfrmMenu* m = h.bar->frmMenu;
    ASSERT_TRUE(m->isVisible());
    // Where the system does not offer the auto colour the colour palette has 16 items.
    const int n = c.Kind == SubPaletteColor && !h.tools.AutoColorOffered ? 16 : c.Items;
    ASSERT_EQ(m->Items.size(), n);
    // Items are 36 high with 8 pixels of border in all: 9 items make 9 * 36 + 8 = 332.
    EXPECT_EQ(m->size(), QSize(40, n * 36 + 8));
    // Slot order: the item at the top.
    const TImageButton* top = m->Items[0];
    for (TImageButton* it : m->Items)
        if (it->y() < top->y()) top = it;
    EXPECT_EQ(top->Tag, c.LastFirst ? n : 1);
    EXPECT_EQ(top->y(), 4);
    const QRect g(h.PopupHostPos(m), m->size());
    switch (c.Position) {
    case 1:
        EXPECT_EQ(g.left(), h.HostPos(arrow).x());
        // QRect::bottom() is the last row inside, so one more is the first row below. The panel
        // starts at 755: a palette 332 high covers 423 to 754.
        EXPECT_EQ(g.bottom() + 1, h.pnlTopBottom->y());
        break;
    case 2:
        EXPECT_EQ(g.left(), h.HostPos(arrow).x());
        EXPECT_EQ(g.top(), 45);
        break;
    case 3:
        EXPECT_EQ(g.left(), 51);
        break;
    case 4:
        EXPECT_EQ(g.right() + 1, h.pnlLeftRight->x());
        break;
    }
    // Beside a column the height depends on the kind: the figure palette has a fixed top, the
    // eraser and zoom palettes start a set distance above their arrow. The column begins at y 0,
    // so the arrow's y in its panel is also its y in the window.
    if (c.Position >= 3 && c.Kind == SubPaletteFigure) {
        EXPECT_EQ(g.top(), 180);
    }
    if (c.Position >= 3 && c.Kind == SubPaletteEraser) {
        EXPECT_EQ(g.top(), h.bar->btnEraserUpLR->y() - 40);
    }
    if (c.Position >= 3 && c.Kind == SubPaletteZoom) {
        EXPECT_EQ(g.top(), h.bar->btnZoomUpLR->y() - 110);
    }
}

// Each position appears twice with different kinds. The longest palette, 17 colours, is 17 * 36 +
// 8 = 620 high and still fits above the bottom row, from 135 to 754.
INSTANTIATE_TEST_SUITE_P(Places, PaletteOrderCases,
                         ::testing::Values(PaletteCase{1, SubPaletteFigure, 9, true}, PaletteCase{2, SubPaletteFigure, 9, false},
                                           PaletteCase{3, SubPaletteFigure, 9, false}, PaletteCase{4, SubPaletteEraser, 3, false},
                                           PaletteCase{1, SubPaletteColor, 17, true}, PaletteCase{3, SubPaletteZoom, 7, false},
                                           PaletteCase{2, SubPalettePaper, 9, false}, PaletteCase{4, SubPaletteSelect, 2, false}));

TEST_F(DockedToolbar, ChoosingAColourChangesEveryControlTogether) {
    Host h;
    h.bar->SetToolbarPosition(2);
    // Starts from a tool that does not draw, so that the free pen expected below shows that
    // choosing a colour also returns to the pen.
    h.tools.SelectTool(ToolSelect);
    h.Click(h.bar->btnColorUp);
    TfrmMenu* m = h.bar->frmMenu;
    ASSERT_TRUE(m->isVisible());
    // Items are counted from 0 and Tags from 1: index 9 carries Tag 10, and PenColorIndex takes
    // the index.
    TImageButton* red = m->Items[9];
    EXPECT_EQ(red->Tag, 10);
    EXPECT_EQ(red->toolTip(), "Red");
    const QImage before = h.bar->btnColor->CurrentImage();
    h.Click(red);
    EXPECT_FALSE(m->isVisible());
    // The pen colour keeps red in the lowest byte, so 0x0000FF is red and not blue.
    EXPECT_EQ(h.tools.PenColor, 0x0000FFu);
    EXPECT_EQ(h.tools.PenColorIndex, 9);
    EXPECT_EQ(h.tools.CurrentTool, ToolFreePen);
    for (TImageButton* b : {h.bar->btnColor, h.bar->btnColorLR}) {
        EXPECT_EQ(b->Pictures().Normal, "RED");
        EXPECT_EQ(b->toolTip(), "Red");
        EXPECT_EQ(b->Tag, 10);
    }
    // The picture really is red now: its centre pixel.
    const QImage after = h.bar->btnColor->CurrentImage();
    EXPECT_NE(after, before);
    const QRgb centre = after.pixel(20, 18);
    EXPECT_GT(qRed(centre), 200);
    EXPECT_LT(qGreen(centre), 60);
    EXPECT_LT(qBlue(centre), 60);
}

// The left or right column alone is visible here, yet the row must change too: both bars show one
// tool state, and the hidden one has to be right when it is placed next.
TEST_F(DockedToolbar, ChoosingAFigureShowsItOnBothRows) {
    Host h;
    h.bar->SetToolbarPosition(4);
    h.Click(h.bar->btnFigureUpLR);
    TImageButton* ellipse = h.bar->frmMenu->Items[5];
    EXPECT_EQ(ellipse->toolTip(), "Empty circle");
    h.Click(ellipse);
    EXPECT_EQ(h.tools.CurrentTool, ToolEllipse);
    for (TImageButton* b : {h.bar->btnFigure, h.bar->btnFigureLR}) {
        EXPECT_EQ(b->Pictures().Normal, "ELLIPSE_SELECT");
        EXPECT_EQ(b->Tag, 6);
        EXPECT_EQ(b->toolTip(), "Empty circle");
    }
    EXPECT_EQ(h.bar->btnFigureLR->CurrentImage(), ToolPicture("ELLIPSE_SELECT").toImage());
    // The eraser sub-palette shows, per item, the picture its tool shows on the button.
    h.Click(h.bar->btnEraserUpLR);
    EXPECT_EQ(h.bar->frmMenu->Items[1]->Pictures().Normal, "ERASERSEL");
    h.Click(h.bar->frmMenu->Items[1]);
    EXPECT_EQ(h.tools.CurrentTool, ToolEraseObject);
    EXPECT_EQ(h.bar->btnEraserLR->Pictures().Normal, "ERASERSEL_SELECT");
}

// On this note the move-all item stays in the palette but wears its disabled picture, also under
// the pointer. Clicking it falls back to plain select: the tool becomes ToolSelect and the
// remembered kind is 1.
TEST_F(DockedToolbar, MoveAllItemLooksDisabledOnNotesThatCannotExtend) {
    Host h;
    h.bar->SetToolbarPosition(1);
    h.tools.NoteChanged(2, 3, "e_english");
    h.Click(h.bar->btnSelUp);
    TImageButton* moveAll = h.bar->frmMenu->Items[1];
    EXPECT_EQ(moveAll->Pictures().Normal, "MOVEALL_DIS");
    EXPECT_EQ(moveAll->Pictures().Over, "MOVEALL_DIS");
    EXPECT_EQ(moveAll->toolTip(), "Unable to expand note");
    h.Click(moveAll);
    EXPECT_EQ(h.tools.CurrentTool, ToolSelect);
    EXPECT_EQ(h.tools.Rows[0].Kinds.Select, 1);
    // Mode sub-palette: window mode only while a screen recording runs.
    h.tools.SetRecording(true, true);
    h.Click(h.bar->btnSwapModeUp);
    EXPECT_EQ(h.bar->frmMenu->Items.size(), 1);
}

TEST_F(DockedToolbar, PaperAndZoomChoicesReachTheirCommands) {
    Host h;
    h.bar->SetToolbarPosition(2);
    // The first two Tags pass their number on to NewNote; 7, 8 and 9 each have a command of their
    // own. The palette is opened anew for each choice.
    const std::pair<int, const char*> paper[] = {{2, "NewNote 2"}, {6, "NewNote 6"}, {7, "Office"}, {8, "Clipart"}, {9, "LoadImages"}};
    for (auto [tag, call] : paper) {
        h.Click(h.bar->btnNoteUp);
        h.Click(h.bar->frmMenu->Items[tag - 1]);
        EXPECT_EQ(h.calls.last(), call);
    }
    h.Click(h.bar->btnZoomUp);
    h.Click(h.bar->frmMenu->Items[4]);
    EXPECT_EQ(h.calls.last(), "Zoom 5");
}

// The pop-up's scale runs against the width: value = 11 - width. Dragging from 10 to 4 takes the
// pen from 1 to 7, and the picture P7 follows on both bars while the button is still down.
TEST_F(DockedToolbar, PenWidthPopupSetsWidthOnBothRows) {
    Host h;
    h.bar->SetToolbarPosition(1);
    h.tools.SelectTool(ToolSelect);
    h.Click(h.bar->btnWidth);
    TfrmPenWidth* pop = h.bar->frmPenWidth;
    ASSERT_TRUE(pop->isVisible());
    EXPECT_EQ(pop->size(), QSize(48, 161));
    // The pop-up is 161 high and rests on the bottom row: its top is 755 - 161 = 594.
    EXPECT_EQ(h.PopupHostPos(pop), QPoint(h.HostPos(h.bar->btnWidth).x(), h.pnlTopBottom->y() - 161));
    EXPECT_EQ(pop->janTracker1->Value(), 10); // 11 - PenWidth 1
    TWidthTracker* t = pop->janTracker1;
    QTest::mousePress(t, Qt::LeftButton, {}, t->ThumbCentre(10));
    QTest::mouseMove(t, t->ThumbCentre(4));
    EXPECT_EQ(h.tools.PenWidth, 7);
    EXPECT_EQ(h.tools.CurrentTool, ToolSelect); // still dragging
    for (TImageButton* b : {h.bar->btnWidth, h.bar->btnWidthLR}) EXPECT_EQ(b->Pictures().Normal, "P7");
    QTest::mouseRelease(t, Qt::LeftButton, {}, t->ThumbCentre(4));
    // The width follows the drag at once, but the return to the pen waits for the release.
    EXPECT_EQ(h.tools.CurrentTool, ToolFreePen);
    pop->close();
    EXPECT_EQ(h.bar->btnWidthLR->CurrentImage(), ToolPicture("P7").toImage());

    // In the right column the pop-up sits left of it, level with the width arrow.
    h.bar->SetToolbarPosition(4);
    h.Click(h.bar->btnWidthLR);
    // The column starts at 1229 and the pop-up is 48 wide, so its left edge is at 1181.
    EXPECT_EQ(h.PopupHostPos(pop), QPoint(1229 - 48, h.bar->btnPenWidthUpLR->y() - 40));
    EXPECT_EQ(pop->janTracker1->Value(), 4);
}

// NoteChanged takes the note's number and the count. Previous is grey on the first note, Next on
// the last, and with a single note both are.
TEST_F(DockedToolbar, PagingButtonsGreyOnFirstAndLastNote) {
    Host h;
    h.bar->SetToolbarPosition(1);
    h.tools.NoteChanged(1, 2, "d_a");
    EXPECT_TRUE(h.bar->btnPrev->Gray());
    EXPECT_TRUE(h.bar->btnPrevLR->Gray());
    EXPECT_FALSE(h.bar->btnNext->Gray());
    // A grey picture really is grey, and a grey button swallows the click.
    const QImage grey = h.bar->btnPrev->CurrentImage();
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x) {
            const QRgb c = grey.pixel(x, y);
            EXPECT_TRUE(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c));
        }
    h.calls.clear();
    h.Click(h.bar->btnPrev);
    h.Click(h.bar->btnNext);
    // Both buttons were clicked, one call arrived: the grey one passed nothing on.
    EXPECT_EQ(h.calls, QStringList{"Next"});
    h.tools.NoteChanged(2, 2, "d_b");
    EXPECT_FALSE(h.bar->btnPrev->Gray());
    EXPECT_TRUE(h.bar->btnNextLR->Gray());
    h.tools.NoteChanged(1, 1, "d_c");
    EXPECT_TRUE(h.bar->btnPrev->Gray());
    EXPECT_TRUE(h.bar->btnNext->Gray());
}

// Transparency is switched on with the free pen, then the brush is chosen. Both buttons must be
// disabled and the transparency off, even after a further click; going back to the free pen
// enables the button again.
TEST_F(DockedToolbar, TransparentButtonGreyWithBrushPen) {
    Host h;
    h.bar->SetToolbarPosition(1);
    h.Click(h.bar->btnPenTrans);
    EXPECT_TRUE(h.tools.TransparentPen);
    EXPECT_EQ(h.bar->btnPenTransLR->Pictures().Normal, "TRANS_SELECT");
    h.tools.ChooseFigureKind(2);
    EXPECT_FALSE(h.bar->btnPenTrans->isEnabled());
    EXPECT_FALSE(h.bar->btnPenTransLR->isEnabled());
    EXPECT_EQ(h.bar->btnPenTrans->CurrentPictureName(), "TRANS_DIS");
    h.Click(h.bar->btnPenTrans);
    EXPECT_FALSE(h.tools.TransparentPen);
    h.tools.ChooseFigureKind(1);
    EXPECT_TRUE(h.bar->btnPenTrans->isEnabled());
    EXPECT_EQ(h.bar->btnPenTrans->Pictures().Up, "TRANS_UP");
    EXPECT_NE(h.bar->btnPenTrans->CurrentPictureName(), "TRANS_DIS");
}

TEST_F(DockedToolbar, PositionMenuStoresFloatingPlaceFirstAndShowsTheState) {
    Host h;
    h.bar->SetToolbarPosition(5);
    // A tool that placing has to replace, so that the return to the figure tool can be seen below.
    h.tools.SelectTool(ToolEraseRegion);
    h.calls.clear();
    h.mnuLeft->trigger();
    // An ASSERT, because the next two lines index into the list.
    ASSERT_GE(h.calls.size(), 2);
    // The ring's place has to be stored before the ring is hidden and the position changes.
    EXPECT_EQ(h.calls[0], "StoreFloating");
    EXPECT_EQ(h.calls[1], "HideRing");
    EXPECT_EQ(h.tools.ToolbarPosition, 3);
    // Placing reselects the figure tool, then the tool is shown again on the new bar.
    EXPECT_EQ(h.tools.CurrentTool, ToolFreePen);
    EXPECT_EQ(h.bar->btnFigureLR->Pictures().Normal, "FREEPEN_SELECT");
    h.calls.clear();
    h.mnuTop->trigger(); // not floating: nothing stored
    EXPECT_FALSE(h.calls.contains("StoreFloating"));
    h.mnuFloating->trigger();
    EXPECT_TRUE(h.calls.contains("ShowRing"));
    EXPECT_FALSE(h.pnlTopBottom->isVisible());
}

TEST_F(DockedToolbar, LogoOpensTheMainMenu) {
    Host h;
    h.bar->SetToolbarPosition(2);
    h.Click(h.bar->img1);
    EXPECT_EQ(h.calls.last(), "MainMenu");
}

// The largest allowed corner is 1280 - 185 = 1095 across and 800 - 185 = 615 down, so (1200, 700)
// becomes (1095, 615) and the limit itself is left alone. Negative coordinates pass unchanged.
TEST(ToolbarPlacement, FloatingPositionIsPulledInsideRightAndBottomOnly) {
    const QSize ring(185, 185), screen(1280, 800);
    EXPECT_EQ(ClampFloatingPosition({100, 100}, ring, screen), QPoint(100, 100));
    EXPECT_EQ(ClampFloatingPosition({1200, 700}, ring, screen), QPoint(1095, 615));
    EXPECT_EQ(ClampFloatingPosition({-50, -30}, ring, screen), QPoint(-50, -30));
    EXPECT_EQ(ClampFloatingPosition({1095, 615}, ring, screen), QPoint(1095, 615));
}

// A stored 0 gives the floating ring either way, and 3 or 4 pass through. The flag makes a
// difference for 9: with it the number is returned as it is, without it there is no position at
// all.
TEST(ToolbarPlacement, StartupPosition) {
    EXPECT_EQ(StartupToolbarPosition(true, 0), 5);
    EXPECT_EQ(StartupToolbarPosition(true, 3), 3);
    EXPECT_EQ(StartupToolbarPosition(true, 9), 9); // placed: no toolbar, common steps run
    EXPECT_EQ(StartupToolbarPosition(false, 0), 5);
    EXPECT_EQ(StartupToolbarPosition(false, 4), 4);
    EXPECT_EQ(StartupToolbarPosition(false, 9), std::nullopt);
}

// With the flag, 9 is recorded and reported although no panel shows. Without it nothing is placed,
// so the position stays 0; a second Host is needed because the first already holds 9.
TEST_F(DockedToolbar, OutOfRangePositionShowsNoBar) {
    Host h;
    h.bar->PlaceAtStartup(true, 9);
    EXPECT_EQ(h.tools.ToolbarPosition, 9);
    EXPECT_FALSE(h.pnlTopBottom->isVisible());
    EXPECT_FALSE(h.pnlLeftRight->isVisible());
    EXPECT_EQ(h.calls.last(), "Placed 9");
    // Both hosts live side by side, each with its own tool state and log.
    Host h2;
    h2.bar->PlaceAtStartup(false, 9);
    EXPECT_EQ(h2.tools.ToolbarPosition, 0);
    EXPECT_FALSE(h2.calls.contains("Placed 9"));
}

struct PopupCase {
    bool SelectionEmpty, ClipboardEmpty, HasObject;
};

class PopupMenuCases : public ::testing::TestWithParam<PopupCase> {};

TEST_P(PopupMenuCases, EnablingFollowsSelectionClipboardAndObjects) {
    const PopupCase c = GetParam();
    QMenu menu;
    TPopupMenuActions a;
    // Addresses of the action pointers, so that one loop can create an action for each and store
    // it in the struct.
    QAction** all[] = {&a.mnuCut, &a.mnuCopy, &a.mnuPaste, &a.mnuDelete, &a.mnuSelectAll,
                       &a.mnuBtF, &a.mnuBF, &a.mnuReset};
    for (QAction** p : all) {
        *p = menu.addAction("x");
        (*p)->setEnabled(!c.SelectionEmpty ? false : true); // the opposite of what it should get
    }
    EnablePopupMenu(a, c.SelectionEmpty, c.ClipboardEmpty, c.HasObject);
    // Six items depend on the selection, Paste on the clipboard alone and Select All on whether
    // the note has an object.
    for (QAction* s : {a.mnuCut, a.mnuCopy, a.mnuDelete, a.mnuBtF, a.mnuBF, a.mnuReset})
        EXPECT_EQ(s->isEnabled(), !c.SelectionEmpty);
    EXPECT_EQ(a.mnuPaste->isEnabled(), !c.ClipboardEmpty);
    EXPECT_EQ(a.mnuSelectAll->isEnabled(), c.HasObject);
}

// The last case has a selection but no object: the three inputs are taken as given and not derived
// from one another.
INSTANTIATE_TEST_SUITE_P(States, PopupMenuCases,
                         ::testing::Values(PopupCase{true, true, false}, PopupCase{false, true, true},
                                           PopupCase{true, false, true}, PopupCase{false, false, false}));

// Note 1 first gets a background, a note turn, an erased line and an erase-all entry, none of
// which counts as selectable. The stroke on note 2 must not count for note 1 either; a picture on
// note 1 then turns the answer.
TEST(PopupMenu, SelectableObjectsAreDrawnKindsNotErasedOnTheNote) {
    TDrawing d;
    const auto add = [&](DrawKind kind, int note, bool deleted) {
        TDrawObj o;
        o.Kind = kind;
        o.NoteNo = note;
        o.Deleted = deleted;
        d.AddObject(o);
    };
    add(dkBackground, 1, false);
    add(dkNoteTurn, 1, false);
    add(dkLine, 1, true);
    add(dkFreePen, 2, false);
    add(dkEraseAll, 1, false);
    EXPECT_FALSE(NoteHasSelectableObject(d, 1));
    EXPECT_TRUE(NoteHasSelectableObject(d, 2));
    add(dkPicture, 1, false);
    EXPECT_TRUE(NoteHasSelectableObject(d, 1));
    add(dkSingleArrow, 3, false);
    EXPECT_TRUE(NoteHasSelectableObject(d, 3));
}

} // namespace

namespace {

// Every picture any docked button or sub-palette item can show is compiled in, at its size.
TEST_F(DockedToolbar, EveryButtonAndItemPictureExists) {
    Host h;
    // Collects the names, so that one run reports all missing pictures, each of them once.
    QSet<QString> missing;
    int checked = 0;
    const auto check = [&](const TImageButton* b) {
        const TButtonPictures& p = b->Pictures();
        // Up to five pictures per button, one for each state. An empty name means the state has no
        // picture of its own and is skipped.
        for (const QString& n : {p.Normal, p.Over, p.Up, p.Down, p.Disabled}) {
            if (n.isEmpty()) continue;
            ++checked;
            const QPixmap pm = ToolPicture(n);
            if (pm.isNull()) missing.insert(n);
            else EXPECT_EQ(pm.size(), b->size()) << n.toStdString();
        }
    };
    // Repeated for each docked position because the arrow pictures change with it. findChildren()
    // also returns the buttons of the hidden panel.
    for (int p = 1; p <= 4; ++p) {
        h.bar->SetToolbarPosition(p);
        for (QWidget* panel : {h.pnlTopBottom, h.pnlLeftRight})
            for (const TImageButton* b : panel->findChildren<TImageButton*>()) check(b);
    }
    // Two note names with different prefixes, since the items are built from the state that
    // NoteChanged sets. Build() fills the palette without opening it.
    for (const QString note : {"d_plain", "m_music"})
        for (int kind = SubPalettePaper; kind <= SubPaletteMode; ++kind) {
            h.tools.NoteChanged(1, 2, note);
            h.bar->frmMenu->Build(kind, SubPaletteItems(kind, h.tools), false);
            for (const TImageButton* b : h.bar->frmMenu->Items) check(b);
        }
    // Guards against an empty pass: if the loops found no buttons or names, nothing would be
    // missing either.
    EXPECT_GT(checked, 400);
    EXPECT_TRUE(missing.isEmpty()) << QStringList(missing.values()).join(", ").toStdString();
}

} // namespace
