// The tool state: tool selection, colours, highlighter, widths, sub-kinds, erase all, the
// note hook, and the pictures every control shows for them.
#include "base/Lang.h"
#include "base/Settings.h"
#include "toolbars/ToolPictures.h"
#include "toolbars/ToolState.h"
#include "widgets/MsgBox.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

// A tool state as the program has it after start-up with the toolbar at the bottom, with
// counting hooks.
struct Fixture {
    // The hooks below capture the address of this fixture, so a test must keep it in place as a
    // local for as long as the state can call them.
    TToolState s;
    bool selection = false;
    // The hooks are installed before the constructor's start-up calls, so those calls count too. A
    // test that needs a count for one operation alone clears the counter first.
    int clears = 0, repaints = 0, eraseAlls = 0, windowModes = 0, lastWindowKind = 0;

    explicit Fixture(quint8 position = 1, int colorIndex = 0) {
        // Reports whether there was a selection and drops it, so a second call in a row returns
        // false. The state uses the answer to decide on a repaint, which is why tests set
        // `selection` by hand.
        s.Hooks.ClearSelection = [this] {
            ++clears;
            const bool had = selection;
            selection = false;
            return had;
        };
        s.Hooks.RepaintPage = [this] { ++repaints; };
        s.Hooks.EraseAllObjects = [this] { ++eraseAlls; };
        s.Hooks.EnterWindowMode = [this](int kind) {
            ++windowModes;
            lastWindowKind = kind;
        };
        s.SetToolbarPositionValue(position);
        s.ResetForPresentation(colorIndex);
        // Note 1 of 3, with a name starting "d_". That prefix is what lets a test choose move all
        // (select kind 2) without calling NoteChanged itself first.
        s.NoteChanged(1, 3, QStringLiteral("d_20240101120000000"));
    }
    // Gives a reference rather than a snapshot. A test that compares before and after has to copy
    // the result.
    const TButtonPictures& Docked(TDockGroup g, int row = 0) const { return s.DockedPictures(row, g); }
};

class ToolState : public ::testing::Test {
protected:
    // Language and settings are global. Hints are compared as English text and the erase-all
    // question depends on an option, so each test starts from fresh values instead of what the
    // previous one left.
    void SetUp() override {
        ResetLanguage();
        Settings = TSettings();
    }
    // A test may install a runner whose lambda refers to its own local variables. Removing it here
    // keeps a later message box from calling into a finished test.
    void TearDown() override { SetMsgBoxRunner({}); }
};

TEST_F(ToolState, StartStateIsFreePenWidthOneStoredColour) {
    // The second argument is a zero-based palette index: 9 is the row with red.
    Fixture f(1, 9);
    EXPECT_EQ(f.s.CurrentTool, ToolFreePen);
    EXPECT_EQ(f.s.PenWidth, 1);
    EXPECT_FALSE(f.s.TransparentPen);
    EXPECT_EQ(f.s.PenColorIndex, 9);
    // The low byte is red: 0x0000FF shows as "RED" here, and 0xFF0000 shows as "BLUE" in the
    // colour cases below.
    EXPECT_EQ(f.s.PenColor, 0x0000FFu);
    EXPECT_EQ(f.s.ScreenMode, ScreenModeNote);
    // Row 0 is the docked horizontal row and row 1 the docked column. They keep separate pictures
    // and kinds, so whatever applies to both is checked on both.
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(f.Docked(TDockGroup::Figure, row).Normal, "FREEPEN_SELECT");
        EXPECT_EQ(f.Docked(TDockGroup::Color, row).Normal, "RED");
        EXPECT_EQ(f.Docked(TDockGroup::Width, row).Normal, "P1");
        EXPECT_EQ(f.Docked(TDockGroup::Transparent, row).Normal, "TRANS");
        EXPECT_EQ(f.s.Rows[size_t(row)].Kinds.Figure, 1);
        EXPECT_EQ(f.s.DockedHint(row, TDockGroup::Color), "Red");
    }
    // The design-time kinds: the row's lie outside every range, the column's are 1.
    EXPECT_EQ(f.s.Rows[0].Kinds.Eraser, 4);
    EXPECT_EQ(f.s.Rows[0].Kinds.Zoom, 5);
    EXPECT_EQ(f.s.Rows[0].Kinds.Select, 6);
    EXPECT_EQ(f.s.Rows[0].Kinds.Mode, 7);
    EXPECT_EQ(f.s.Rows[1].Kinds.Eraser, 1);
    EXPECT_EQ(f.s.RingCentre, "F_S_M_PEN");
    // The ring segment follows the group of the tool: 6 for figures, 2 for select and move all, 4
    // for the erasers, 7 for zoom region, as the cases below show.
    EXPECT_EQ(f.s.RingSegment, 6);
}

// SelectTool by code: which group shows selected, the ring segment, centre and floating items.
struct SelectCase {
    quint8 Code;
    const char* Figure;    // docked figure button's normal picture afterwards
    const char* Eraser;
    const char* Zoom;
    const char* Select;
    int Segment;
    const char* Centre;
    const char* FloatingSelected; // the floating item lit, or ""
    bool ClearsSelection;
};

// Taking the parameter interface alongside ToolState, rather than a bare test class, keeps SetUp
// and TearDown running for every case.
class SelectToolCases : public ToolState, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(SelectToolCases, PicturesFollowTheTool) {
    const SelectCase c = GetParam();
    Fixture f;
    // Remembered kinds that have pictures: eraser region, zoom out, move all.
    for (auto& row : f.s.Rows) {
        // Written straight into the rows, without a method that refreshes pictures. The tool
        // changes that follow are what bring these kinds onto the buttons.
        row.Kinds.Eraser = 3;
        row.Kinds.Zoom = 2;
        row.Kinds.Select = 2;
    }
    // The line is neither the start tool nor the remembered figure. So "LINE_SELECT" afterwards
    // means that the tested tool left the pictures alone, and "FREEPEN" means that they were
    // rebuilt from the remembered kind 1.
    f.s.SelectTool(ToolLine);
    // Set after the line is chosen, so that only the tested call can find and drop the selection.
    f.selection = true;
    // The calls so far may already have asked to clear. The repaint count is not reset, so the
    // check at the end also requires start-up and choosing the line to have repainted nothing.
    f.clears = 0;
    f.s.SelectTool(c.Code);
    EXPECT_EQ(f.s.CurrentTool, c.Code);
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(f.Docked(TDockGroup::Figure, row).Normal, c.Figure) << int(c.Code);
        EXPECT_EQ(f.Docked(TDockGroup::Eraser, row).Normal, c.Eraser) << int(c.Code);
        EXPECT_EQ(f.Docked(TDockGroup::Zoom, row).Normal, c.Zoom) << int(c.Code);
        EXPECT_EQ(f.Docked(TDockGroup::Select, row).Normal, c.Select) << int(c.Code);
    }
    EXPECT_EQ(f.s.RingSegment, c.Segment);
    EXPECT_EQ(f.s.RingCentre, c.Centre);
    int lit = 0;
    // An item is lit when its picture is its own key plus "_SELECT". F_S_BLACK is left out because
    // it shows the current colour, index 0 in this fixture, and so is lit whatever the tool.
    for (auto it = f.s.FloatingPictures.cbegin(); it != f.s.FloatingPictures.cend(); ++it)
        if (it.value() == it.key() + "_SELECT" && it.key() != "F_S_BLACK") {
            ++lit;
            EXPECT_EQ(it.key(), c.FloatingSelected);
        }
    // The name check in the loop never runs if nothing is lit, so the count is needed to make that
    // case fail.
    EXPECT_EQ(lit, *c.FloatingSelected ? 1 : 0);
    // How often the hook is called is left open; it only matters whether it was called at all.
    EXPECT_EQ(f.clears > 0, c.ClearsSelection) << int(c.Code);
    // The page is repainted only to take away outlines that were there.
    EXPECT_EQ(f.repaints, c.ClearsSelection ? 1 : 0);
}

// A selected button follows the tool and not the remembered kind: with eraser kind 3 stored,
// ToolEraseObject still shows "ERASERSEL_SELECT", and with select kind 2 stored, ToolSelect shows
// "SELECT_SELECT". The idle groups show their stored kinds. Only select, move all and the two
// erasers drop the selection.
INSTANTIATE_TEST_SUITE_P(
    Codes, SelectToolCases,
    ::testing::Values(
        SelectCase{ToolFreePen, "FREEPEN_SELECT", "ERASERFREESEL", "ZOOMOUT", "MOVEALL", 6, "F_S_M_PEN", "F_S_PEN", false},
        SelectCase{ToolFillEllipse, "FILLELLIPSE_SELECT", "ERASERFREESEL", "ZOOMOUT", "MOVEALL", 6, "F_S_M_FILLELLIPSE", "F_S_FILLELLIPSE", false},
        SelectCase{ToolSingleArrow, "EARROW_SELECT", "ERASERFREESEL", "ZOOMOUT", "MOVEALL", 6, "F_S_M_EARROW", "F_S_EARROW", false},
        // Select/move all/erasers/zoom region show the figure group by its remembered kind
        // (free pen after start), not the last figure tool.
        SelectCase{ToolSelect, "FREEPEN", "ERASERFREESEL", "ZOOMOUT", "SELECT_SELECT", 2, "F_S_M_SELECT_MODE", "F_S_SELECT", true},
        SelectCase{ToolMoveAll, "FREEPEN", "ERASERFREESEL", "ZOOMOUT", "MOVEALL_SELECT", 2, "F_S_M_MOVEALL", "F_S_MOVEALL", true},
        SelectCase{ToolEraseObject, "FREEPEN", "ERASERSEL_SELECT", "ZOOMOUT", "MOVEALL", 4, "F_S_M_ERASER_SELECT", "F_S_ERASERSELECT", true},
        SelectCase{ToolEraseRegion, "FREEPEN", "ERASERFREESEL_SELECT", "ZOOMOUT", "MOVEALL", 4, "F_S_M_ERASERAREA", "F_S_ERASERAREA", true},
        SelectCase{ToolZoomRect, "FREEPEN", "ERASERFREESEL", "ZOOMRECT_SELECT", "MOVEALL", 7, "F_S_M_ZOOMRECT", "F_S_ZOOMRECT", false},
        // Transient tools and image placing leave every picture as the line left it.
        SelectCase{ToolEraseAll, "LINE_SELECT", "ERASERFREESEL", "ZOOMOUT", "MOVEALL", 6, "F_S_M_LINE", "F_S_LINE", false},
        SelectCase{ToolZoomIn, "LINE_SELECT", "ERASERFREESEL", "ZOOMOUT", "MOVEALL", 6, "F_S_M_LINE", "F_S_LINE", false},
        SelectCase{ToolImage, "LINE_SELECT", "ERASERFREESEL", "ZOOMOUT", "MOVEALL", 6, "F_S_M_LINE", "F_S_LINE", false}));

TEST_F(ToolState, ChangingToolWithoutSelectionNeverRepaintsThePage) {
    Fixture f;
    f.repaints = 0;
    // `selection` is false throughout, so the clear hook answers false even for the tools that
    // call it. The path crosses from figures to select, eraser and zoom and back.
    for (quint8 code : {ToolLine, ToolSelect, ToolEraseObject, ToolMoveAll, ToolZoomRect, ToolFreePen}) f.s.SelectTool(code);
    f.s.ChooseFigureKind(4);
    f.s.SetPenColor(0xFF0000);
    f.s.SetPenWidth(6);
    EXPECT_EQ(f.repaints, 0);
}

TEST_F(ToolState, EveryOperationSignalsOnce) {
    Fixture f;
    // Attached after the fixture is built, so start-up signals are not counted. The counts below
    // add up, one more for each operation, even where one public method works through others.
    QSignalSpy spy(&f.s, &TToolState::changed);
    f.s.SetPenColor(0x008000); // colour, hints, reselect, select tool: one signal
    EXPECT_EQ(spy.count(), 1);
    f.s.ChooseFigureKind(7);
    EXPECT_EQ(spy.count(), 2);
    f.s.ResetForPresentation(3);
    EXPECT_EQ(spy.count(), 3);
}

struct ColorCase {
    TColor Value;
    // Zero-based palette row; 16 is the auto colour, which also takes any value not found in the
    // other rows.
    int Index;
    const char* Docked;
    const char* Hint;
};

class SetPenColorCases : public ToolState, public ::testing::WithParamInterface<ColorCase> {};

TEST_P(SetPenColorCases, FindsThePaletteRowOrFallsBackToAutoColour) {
    const ColorCase c = GetParam();
    Fixture f;
    // Starting from an eraser gives the last check something to prove, since the free pen would
    // already be the tool after start-up.
    f.s.SelectTool(ToolEraseRegion);
    f.s.SetPenColor(c.Value);
    // The colour is stored as given even when no row matches: 0x123456 stays 0x123456 while the
    // index becomes 16.
    EXPECT_EQ(f.s.PenColor, c.Value);
    EXPECT_EQ(f.s.PenColorIndex, c.Index);
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(f.Docked(TDockGroup::Color, row).Normal, c.Docked);
        EXPECT_EQ(f.Docked(TDockGroup::Color, row).Over, QString(c.Docked) + "_OVER");
        // The tag counts from 1 and the index from 0, so red with index 9 has tag 10.
        EXPECT_EQ(f.s.Rows[size_t(row)].ColorTag, c.Index + 1);
        EXPECT_EQ(f.s.DockedHint(row, TDockGroup::Color), c.Hint);
    }
    // The floating auto-colour item exists only where the auto colour is offered.
    const QString floating = QString::fromLatin1(PenPaletteTable[size_t(c.Index)].FloatingBase);
    if (c.Index != AutoColor || f.s.AutoColorOffered) {
        EXPECT_EQ(f.s.FloatingPictures.value(floating), floating + "_SELECT");
    } else {
        EXPECT_FALSE(f.s.FloatingPictures.contains(floating));
    }
    // Black was lit at start-up, so this also shows that choosing another colour puts the old item
    // out.
    EXPECT_EQ(f.s.FloatingPictures.value("F_S_BLACK"), c.Index == 0 ? "F_S_BLACK_SELECT" : "F_S_BLACK");
    // Choosing a colour returns to drawing.
    EXPECT_EQ(f.s.CurrentTool, ToolFreePen);
}

// The match is exact. 0x00FF01 is lime in row 10, but 0x00FF00, one less, falls to row 16.
INSTANTIATE_TEST_SUITE_P(Values, SetPenColorCases,
                         ::testing::Values(ColorCase{0x000000, 0, "BLACK", "Black"},
                                           ColorCase{0x00FF01, 10, "LIME", "Green"},
                                           ColorCase{0x00FF00, 16, "AUTOCOLOR", "Auto pen color"},
                                           ColorCase{0x111111, 16, "AUTOCOLOR", "Auto pen color"},
                                           ColorCase{0x123456, 16, "AUTOCOLOR", "Auto pen color"},
                                           ColorCase{0xFFFFFF, 15, "WHITE", "White"},
                                           ColorCase{0xFF0000, 12, "BLUE", "Blue"}));

TEST_F(ToolState, BrushPenSwitchesHighlighterOffAndGreysItsButtons) {
    Fixture f;
    f.s.ToggleTransparentPen();
    EXPECT_TRUE(f.s.TransparentPen);
    EXPECT_EQ(f.Docked(TDockGroup::Transparent).Normal, "TRANS_SELECT");
    EXPECT_EQ(f.s.RingCentre, "F_S_M_TRANS_FREELINE");

    // Figure kind 2 is the brush pen. Choosing it has to switch off a highlighter that is on, not
    // merely block the button.
    f.s.ChooseFigureKind(2);
    EXPECT_EQ(f.s.CurrentTool, ToolBrushPen);
    EXPECT_FALSE(f.s.TransparentPen);
    EXPECT_FALSE(f.s.TransparentEnabled);
    EXPECT_EQ(f.Docked(TDockGroup::Transparent).Normal, "TRANS");
    EXPECT_EQ(f.Docked(TDockGroup::Transparent).Disabled, "TRANS_DIS");
    f.s.ToggleTransparentPen(); // ignored while the brush pen is the tool
    EXPECT_FALSE(f.s.TransparentPen);

    // Leaving the brush pen makes the button usable again but does not bring back the earlier
    // highlighter; it has to be toggled anew.
    f.s.ChooseFigureKind(3);
    EXPECT_TRUE(f.s.TransparentEnabled);
    EXPECT_FALSE(f.s.TransparentPen);
    f.s.ToggleTransparentPen();
    EXPECT_EQ(f.s.RingCentre, "F_S_M_TRANS_LINE");
}

TEST_F(ToolState, EraseAllAnsweredNoChangesNothingAndAsksAgain) {
    // With this option on, erase all asks first.
    Settings.Option.Eraser = true;
    int asked = 0;
    // Stands in for the dialog and answers No. It refers to the local `asked`, so it is valid only
    // until this test ends.
    SetMsgBoxRunner([&](const QString& text, TMsgDlgType, TMsgButtons buttons) {
        ++asked;
        EXPECT_EQ(text, "Do you want to delete all?");
        EXPECT_EQ(buttons, TMsgButtons::YesNo);
        return mrNo;
    });
    Fixture f;
    // Kind 5 is the filled rectangle, not the start tool, so a wrong fall back to the free pen
    // would be noticed.
    f.s.ChooseFigureKind(5);
    // A copy, because the reference from Docked would show the later state and compare equal to
    // itself.
    const TButtonPictures before = f.Docked(TDockGroup::Eraser);
    f.s.ChooseEraserKind(1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(f.eraseAlls, 0);
    EXPECT_EQ(f.s.CurrentTool, ToolFillRectangle);
    EXPECT_EQ(f.Docked(TDockGroup::Eraser), before);
    // The choice is remembered despite the No: row 0 goes from its design-time 4 to 1 and its hint
    // changes, while the picture and the tool stay.
    EXPECT_EQ(f.s.Rows[0].Kinds.Eraser, 1);
    EXPECT_EQ(f.s.Rows[1].Kinds.Eraser, 1);
    EXPECT_EQ(f.s.DockedHint(0, TDockGroup::Eraser), "Erase all");
}

struct EraseAllCase {
    quint8 Before;
    quint8 After;
};

class EraseAllCases : public ToolState, public ::testing::WithParamInterface<EraseAllCase> {};

TEST_P(EraseAllCases, ReturnsToTheDrawingToolOrTheFreePen) {
    Settings.Option.Eraser = false; // no question
    Fixture f;
    f.s.SelectTool(GetParam().Before);
    // Erase all does not stay as the tool. The hook runs once, then the state goes back to a
    // figure tool: from the line to the line, but from select, move all or the region eraser to
    // the free pen.
    f.s.ChooseEraserKind(1);
    EXPECT_EQ(f.eraseAlls, 1);
    EXPECT_EQ(f.s.CurrentTool, GetParam().After);
    for (int row = 0; row < 2; ++row) {
        // The plain picture and not a selected one, since the tool has already moved on; the
        // pressed picture follows the new kind as well.
        EXPECT_EQ(f.Docked(TDockGroup::Eraser, row).Normal, "ERASERALL");
        EXPECT_EQ(f.Docked(TDockGroup::Eraser, row).Down, "ERASERALL_DOWN");
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, EraseAllCases,
                         ::testing::Values(EraseAllCase{ToolSelect, ToolFreePen}, EraseAllCase{ToolLine, ToolLine},
                                           EraseAllCase{ToolBrushPen, ToolBrushPen},
                                           EraseAllCase{ToolEraseRegion, ToolFreePen},
                                           EraseAllCase{ToolMoveAll, ToolFreePen}));

struct SelectKindCase {
    const char* NoteName;
    // 1 asks for select, 2 for move all.
    int Asked;
    quint8 Tool;
    int Stored;
    const char* Picture;
};

class ChooseSelectKindCases : public ToolState, public ::testing::WithParamInterface<SelectKindCase> {};

TEST_P(ChooseSelectKindCases, MoveAllOnlyOnExtendableNotes) {
    const SelectKindCase c = GetParam();
    Fixture f;
    f.s.NoteChanged(2, 3, QString::fromLatin1(c.NoteName));
    f.s.ChooseSelectKind(c.Asked);
    EXPECT_EQ(f.s.CurrentTool, c.Tool);
    // When move all is refused, the rows store 1 and not the 2 that was asked for, so the button
    // and a later use agree with the tool in force.
    EXPECT_EQ(f.s.Rows[0].Kinds.Select, c.Stored);
    EXPECT_EQ(f.s.Rows[1].Kinds.Select, c.Stored);
    EXPECT_EQ(f.Docked(TDockGroup::Select).Normal, c.Picture);
}

// The start of the note's name decides. "d_" allows move all; "m_", "i_" and an empty name turn a
// request for 2 into 1.
INSTANTIATE_TEST_SUITE_P(
    Notes, ChooseSelectKindCases,
    ::testing::Values(SelectKindCase{"d_20240101", 2, ToolMoveAll, 2, "MOVEALL_SELECT"},
                      SelectKindCase{"d_20240101", 1, ToolSelect, 1, "SELECT_SELECT"},
                      SelectKindCase{"m_20240101", 2, ToolSelect, 1, "SELECT_SELECT"},  // music note
                      SelectKindCase{"i_20240101", 2, ToolSelect, 1, "SELECT_SELECT"},  // imported page
                      SelectKindCase{"", 2, ToolSelect, 1, "SELECT_SELECT"}));

TEST_F(ToolState, NoteHookGreysPagingAndResetsMoveAll) {
    Fixture f;
    f.s.ChooseSelectKind(2);
    // Notes count from 1. Previous is grey on the first note and next on the last, so a single
    // note greys both.
    struct {
        int Note, Count;
        bool Prev, Next;
    } cases[] = {{1, 1, true, true}, {1, 3, true, false}, {2, 3, false, false}, {3, 3, false, true}};
    // One fixture serves all the cases, so the flags must be cleared again as well as set: next is
    // grey at 1/1 and must not be at 1/3.
    for (auto c : cases) {
        f.s.NoteChanged(c.Note, c.Count, "d_x");
        EXPECT_EQ(f.s.PrevGrey, c.Prev) << c.Note << "/" << c.Count;
        EXPECT_EQ(f.s.NextGrey, c.Next) << c.Note << "/" << c.Count;
    }
    EXPECT_TRUE(f.s.FloatingMoveAllEnabled);
    EXPECT_EQ(f.s.Rows[0].Kinds.Select, 2);
    // A note that cannot be extended takes back the stored move all: the kind drops from 2 to 1,
    // and hint and picture follow without a further choice by the user.
    f.s.NoteChanged(2, 3, "g_graph");
    EXPECT_FALSE(f.s.FloatingMoveAllEnabled);
    EXPECT_EQ(f.s.FloatingMoveAllHintKey, 964);
    EXPECT_EQ(f.s.Rows[0].Kinds.Select, 1);
    EXPECT_EQ(f.s.DockedHint(0, TDockGroup::Select), "Select object");
    EXPECT_EQ(f.Docked(TDockGroup::Select).Normal, "SELECT");
}

TEST_F(ToolState, PagingWhileErasingLeavesFreePenAndKeepsKinds) {
    Fixture f;
    // Kind 6 is the ellipse. The calls after it give colour, width and eraser values unlike those
    // at start-up, so a reset while paging would show.
    f.s.ChooseFigureKind(6);
    f.s.SetPenColor(0x0000FF);
    f.s.SetPenWidth(4);
    f.s.ChooseEraserKind(3);
    // What paging does: the note hook, then the free pen.
    f.s.NoteChanged(2, 3, "d_next");
    f.s.SelectTool(ToolFreePen);
    EXPECT_EQ(f.s.CurrentTool, ToolFreePen);
    // The button shows the tool in use, although the kind checked next is still 6.
    EXPECT_EQ(f.Docked(TDockGroup::Figure).Normal, "FREEPEN_SELECT");
    EXPECT_EQ(f.s.Rows[0].Kinds.Figure, 6); // the remembered kind survives
    EXPECT_EQ(f.s.PenColorIndex, 9);
    EXPECT_EQ(f.s.PenWidth, 4);
    EXPECT_EQ(f.Docked(TDockGroup::Eraser).Normal, "ERASERFREESEL");
    // Reselecting returns to the remembered figure.
    f.s.ReselectFigureTool();
    EXPECT_EQ(f.s.CurrentTool, ToolEllipse);
}

TEST_F(ToolState, ReselectUsesTheVisibleToolbarsKind) {
    // At position 5 the ring is the visible toolbar, and it keeps its own kinds apart from the
    // docked rows.
    Fixture f(5);
    f.s.ChooseFigureKind(8); // docked rows only
    f.s.SelectTool(ToolSelect);
    f.s.ReselectFigureTool();
    EXPECT_EQ(f.s.CurrentTool, ToolFreePen); // the ring's own kind, 1
    f.s.RingKinds.Figure = 4;
    f.s.ReselectFigureTool();
    EXPECT_EQ(f.s.CurrentTool, ToolRectangle);
    // Back at a docked position the rows' kind counts again: the 8 chosen at the start gives the
    // double arrow, whatever the ring holds.
    f.s.SetToolbarPositionValue(3);
    f.s.ReselectFigureTool();
    EXPECT_EQ(f.s.CurrentTool, ToolBothArrow);
}

struct WidthCase {
    // The widths the four floating buttons stand for; button n has entry n - 1.
    std::array<int, 4> Floating;
    int Width;
    int Lit; // 1..4, 0 none
};

class FloatingWidthCases : public ToolState, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(FloatingWidthCases, LastMatchingButtonStaysLit) {
    const WidthCase c = GetParam();
    Fixture f;
    f.s.FloatingPenWidths = c.Floating;
    // Gives the buttons a known state for the new widths. With {1, 3, 7, 10} this lights button 1.
    f.s.SetPenWidth(1);
    const auto idleBefore = f.s.FloatingWidthIdle;
    f.s.SetPenWidth(c.Width);
    EXPECT_EQ(f.Docked(TDockGroup::Width).Normal, QStringLiteral("P%1").arg(c.Width));
    // A width that no button has changes none of them. With {1, 3, 7, 10} and width 5, button 1
    // stays lit from the width 1 set above.
    if (c.Lit == 0) {
        EXPECT_EQ(f.s.FloatingWidthIdle, idleBefore);
        return;
    }
    for (int n = 1; n <= 4; ++n) {
        const QString plain = QStringLiteral("F_S_PENWIDTH%1").arg(n);
        // With {2, 5, 5, 9} and width 5 both button 2 and button 3 match. The later one wins, and
        // button 2 must be plain.
        EXPECT_EQ(f.s.FloatingWidthIdle[size_t(n - 1)], n == c.Lit ? plain + "_SELECT" : plain);
        EXPECT_EQ(f.s.FloatingWidthDown[size_t(n - 1)], plain + "_SELECT");
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, FloatingWidthCases,
                         ::testing::Values(WidthCase{{1, 3, 7, 10}, 5, 0}, WidthCase{{1, 3, 7, 10}, 7, 3},
                                           WidthCase{{1, 3, 7, 10}, 10, 4}, WidthCase{{2, 5, 5, 9}, 5, 3}));

TEST_F(ToolState, WidthWhileDraggingDoesNotReselect) {
    Fixture f;
    f.s.SelectTool(ToolSelect);
    // The second argument says that the width is still being dragged: the value is taken over at
    // once, but the tool stays.
    f.s.SetPenWidth(8, true);
    EXPECT_EQ(f.s.PenWidth, 8);
    EXPECT_EQ(f.s.CurrentTool, ToolSelect);
    // The width is already 8, yet the call must still return to drawing, so an early exit for an
    // unchanged width would break the end of a drag.
    f.s.SetPenWidth(8, false);
    EXPECT_EQ(f.s.CurrentTool, ToolFreePen);
    // Widths above the range are cut to 10.
    f.s.SetPenWidth(42);
    EXPECT_EQ(f.s.PenWidth, 10);
}

TEST_F(ToolState, ModeKindSwitchesScreenModeAndHandsKindToOverlay) {
    Fixture f;
    f.s.ChooseModeKind(2);
    EXPECT_EQ(f.s.ScreenMode, ScreenModeWindow);
    EXPECT_EQ(f.lastWindowKind, 2);
    EXPECT_EQ(f.Docked(TDockGroup::ModeSwap, 0).Normal, "WINMODEINTELIGENT");
    EXPECT_EQ(f.Docked(TDockGroup::ModeSwap, 1).Normal, "WINMODEINTELIGENT");
    EXPECT_EQ(f.s.DockedHint(1, TDockGroup::ModeSwap), "Intelligente mode");
    // Back: note mode picks the free pen again (no object handed over).
    f.s.ChooseFigureKind(5);
    // Entering note mode also resets the remembered figure to 1, unlike SelectTool(ToolFreePen),
    // which keeps it. That is why kind 5 was chosen just before.
    f.s.ChooseModeKind(1);
    EXPECT_EQ(f.s.ScreenMode, ScreenModeNote);
    EXPECT_EQ(f.s.CurrentTool, ToolFreePen);
    EXPECT_EQ(f.s.Rows[0].Kinds.Figure, 1);
    // Returning with an object handed over selects it.
    f.s.ChooseModeKind(1);
    f.s.NoteModeEntered(true);
    EXPECT_EQ(f.s.CurrentTool, ToolSelect);
}

TEST_F(ToolState, HintsFollowKindsAndLeaveOutOfRangeAlone) {
    Fixture f;
    EXPECT_EQ(f.s.DockedHint(0, TDockGroup::Eraser), "Eraser"); // kind 4: as designed
    EXPECT_EQ(f.s.DockedHint(0, TDockGroup::Zoom), "Magnifier");
    // The column starts with zoom kind 1, which is in range and has a hint of its own; the row
    // starts with 5 and keeps the general one.
    EXPECT_EQ(f.s.DockedHint(1, TDockGroup::Zoom), "Magnifying");
    f.s.ChooseFigureKind(9);
    EXPECT_EQ(f.s.DockedHint(0, TDockGroup::Figure), "Single arrow");
    f.s.ChooseFigureKind(12); // no such figure: hint and tool stay
    EXPECT_EQ(f.s.DockedHint(0, TDockGroup::Figure), "Single arrow");
    EXPECT_EQ(f.s.CurrentTool, ToolSingleArrow);
    f.s.ChooseEraserKind(2);
    EXPECT_EQ(f.s.DockedHint(0, TDockGroup::Eraser), "Erase object");
    f.s.SetZoomKind(3);
    EXPECT_EQ(f.s.DockedHint(0, TDockGroup::Zoom), "Magnifying selected region");
    EXPECT_EQ(f.s.DockedHint(0, TDockGroup::Width), "Pen thickness");
}

// Every picture name the state can put on a control is compiled in, at its size.
TEST_F(ToolState, EveryPictureTheStateNamesExists) {
    // Otherwise choosing eraser kind 1 below would open the question.
    Settings.Option.Eraser = false;
    QSet<QString> names;
    Fixture f;
    // Reads whatever the state shows at the moment of the call, so it has to run after each change
    // whose pictures are wanted. Duplicates vanish in the set.
    const auto collect = [&] {
        for (const auto& row : f.s.Rows)
            for (const auto& p : row.Pictures)
                for (const QString& n : {p.Normal, p.Over, p.Up, p.Down, p.Disabled})
                    if (!n.isEmpty()) names.insert(n);
        for (const QString& v : f.s.FloatingPictures) names.insert(v);
        names.insert(f.s.RingCentre);
        for (const QString& n : f.s.FloatingWidthIdle) names.insert(n);
    };
    for (int k = 1; k <= 9; ++k) {
        f.s.ChooseFigureKind(k);
        collect();
        // Whichever way the highlighter stood, toggling gives the other one, so each figure is
        // collected with and without it. For the brush pen the toggle is ignored.
        f.s.ToggleTransparentPen();
        collect();
    }
    for (int i = 0; i < 17; ++i) {
        f.s.SetPenColor(PenPalette[size_t(i)]);
        collect();
    }
    for (int w = 1; w <= 10; ++w) {
        f.s.SetPenWidth(w);
        collect();
    }
    // Going to zoom region and back to the line refreshes the zoom group, so the collection after
    // it sees the idle picture for kind k.
    for (int k = 1; k <= 3; ++k) {
        f.s.ChooseEraserKind(k);
        collect();
        f.s.SetZoomKind(k);
        f.s.SelectTool(ToolZoomRect);
        f.s.SelectTool(ToolLine);
        collect();
    }
    for (int k = 1; k <= 2; ++k) {
        f.s.ChooseSelectKind(k);
        collect();
        f.s.ChooseModeKind(k);
        collect();
        f.s.ChooseModeKind(k);
    }
    // Collects the selected pictures. The loop above gathers nothing while zoom region is the
    // tool, so that one is first picked up here.
    for (quint8 t : {ToolSelect, ToolMoveAll, ToolEraseObject, ToolEraseRegion, ToolZoomRect}) {
        f.s.SelectTool(t);
        collect();
    }
    // Keeps the checks below from passing merely because little or nothing was collected.
    EXPECT_GT(names.size(), 150);
    for (const QString& n : names) {
        EXPECT_TRUE(ToolPictureExists(n)) << n.toStdString();
        const QPixmap pm = ToolPicture(n);
        // The longer prefix must be tested first, because a ring centre name also starts with
        // "F_S_": F_S_M_PEN is 71 by 71, F_S_PEN 36 by 36 and FREEPEN 40 by 36.
        const QSize expected = n.startsWith("F_S_M_") ? QSize(71, 71) : n.startsWith("F_S_") ? QSize(36, 36) : QSize(40, 36);
        EXPECT_EQ(pm.size(), expected) << n.toStdString();
    }
    // Lookup ignores case.
    EXPECT_FALSE(ToolPicture("FreePen_Over").isNull());
    // An unknown name gives a null pixmap, not a substitute picture.
    EXPECT_TRUE(ToolPicture("NO_SUCH_PICTURE").isNull());
}

// The pictures themselves: selected is the accent tile, disabled is grey, over is tinted.
TEST_F(ToolState, PictureVariantsDifferAsDesigned) {
    // ARGB32 keeps colour channels unmultiplied by alpha, so the comparisons below read true
    // values even on half-transparent pixels.
    const QImage normal = ToolPicture("LINE").toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage select = ToolPicture("LINE_SELECT").toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage over = ToolPicture("LINE_OVER").toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage dis = ToolPicture("LINE_DIS").toImage().convertToFormat(QImage::Format_ARGB32);
    // A corner of the tile (inside the rounding) shows the variant's background.
    const QPoint edge(20, 2);
    // The point is halfway across the 40 pixel width and near the top, clear of the drawn line.
    // The plain picture has no background there.
    EXPECT_EQ(qAlpha(normal.pixel(edge)), 0);
    EXPECT_GT(qBlue(select.pixel(edge)), 200);
    EXPECT_LT(qRed(select.pixel(edge)), 80);
    EXPECT_GT(qAlpha(over.pixel(edge)), 200);
    int inked = 0;
    for (int y = 0; y < dis.height(); ++y)
        for (int x = 0; x < dis.width(); ++x) {
            const QRgb c = dis.pixel(x, y);
            // A fully transparent pixel shows no colour, so its channels say nothing about
            // greyness.
            if (qAlpha(c) == 0) continue;
            ++inked;
            EXPECT_EQ(qRed(c), qGreen(c));
            EXPECT_EQ(qGreen(c), qBlue(c));
        }
    // Without this an empty picture would pass, as the loop would have compared nothing.
    EXPECT_GT(inked, 20);
}

} // namespace
