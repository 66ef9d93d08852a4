/*
 * Turns a choice of tool, colour, width, sub-kind or screen mode into what the two docked rows and
 * the floating ring show for it. Operations write the state, rebuild picture names and hint keys
 * from it and mark it dirty; the outermost Batch then emits `changed` once. SelectTool is the hub
 * that colour, width, figure, eraser and select choices lead to, and it returns the competing
 * groups to their idle look. Work outside the state goes through Hooks, called while the batch is
 * still open. The private helpers open no batch, so an operation that calls them must hold one.
 */
#include "toolbars/ToolState.h"

#include "base/Lang.h"
#include "base/Settings.h"
#include "base/SysUtils.h"
#include "widgets/MsgBox.h"

// Entry i must hold the same colour as PenPalette[i]: SetPenColor finds the index there and takes
// the names and hint from here. The low byte is red, so 0x000080 is maroon and 0x800000 is navy.
const std::array<TPaletteEntry, 17> PenPaletteTable = {{
    {0x000000, 905, "BLACK", "F_S_BLACK"},
    {0x000080, 906, "MAROON", "F_S_MAROON"},
    {0x008000, 907, "GREEN", "F_S_GREEN"},
    {0x008080, 908, "OLIVE", "F_S_OLIVE"},
    {0x800000, 909, "NAVY", "F_S_NAVY"},
    {0x800080, 910, "PURPLE", "F_S_PURPLE"},
    {0x808000, 911, "TEAL", "F_S_TEAL"},
    {0x808080, 912, "GRAY", "F_S_GRAY"},
    {0xC0C0C0, 913, "SILVER", "F_S_SILVER"},
    {0x0000FF, 914, "RED", "F_S_RED"},
    {0x00FF01, 915, "LIME", "F_S_LIME"},
    {0x00FFFF, 916, "YELLOW", "F_S_YELLOW"},
    {0xFF0000, 917, "BLUE", "F_S_BLUE"},
    {0xFF00FF, 918, "FUCHSIA", "F_S_FUCHSIA"},
    {0xFFFF00, 919, "AQUA", "F_S_AQUA"},
    {0xFFFFFF, 920, "WHITE", "F_S_WHITE"},
    {AutoColorValue, 953, "AUTOCOLOR", "F_S_AUTOCOLOR"},
}};

// The index is the figure kind minus 1 and also the tool code minus 2: kind 3 is code 4, LINE. The
// three figure tables must keep the same order, or a button gets another figure's picture or hint.
const std::array<const char*, 9> FigureBases = {
    "FREEPEN", "BRUSHPEN", "LINE", "RECTANGLE", "FILLRECTANGLE", "ELLIPSE", "FILLELLIPSE", "BARROW", "EARROW"};
const std::array<const char*, 9> FloatingFigureBases = {
    "F_S_PEN", "F_S_BRUSHPEN", "F_S_LINE", "F_S_RECTANGLE", "F_S_FILLRECTANGLE",
    "F_S_ELLIPSE", "F_S_FILLELLIPSE", "F_S_BARROW", "F_S_EARROW"};
// The brush pen's key, 959, lies outside the run 923 to 930, so the keys are looked up and not
// computed from the kind.
const std::array<int, 9> FigureHintKeys = {923, 959, 924, 925, 926, 927, 928, 929, 930};

namespace {

const char* const FloatingEraserItems[] = {"F_S_ERASERALL", "F_S_ERASERSELECT", "F_S_ERASERAREA"};

QString Suffixed(const QString& base, const char* suffix) { return base + QLatin1String(suffix); }

} // namespace

// "LINE" gives LINE, LINE_OVER, LINE_UP, LINE_DOWN. An empty `disabled` is not a missing picture:
// SetRowPictures then keeps the one the button already has.
TButtonPictures UnselectedSet(const QString& base, const QString& disabled) {
    return {base, Suffixed(base, "_OVER"), Suffixed(base, "_UP"), Suffixed(base, "_DOWN"), disabled};
}

// "LINE" gives LINE_SELECT, LINE_OVER, LINE_SELECT, LINE_DOWN: the selected picture also serves as
// the up picture, so no _UP picture is used here.
TButtonPictures SelectedSet(const QString& base, const QString& disabled) {
    const QString sel = Suffixed(base, "_SELECT");
    return {sel, Suffixed(base, "_OVER"), sel, Suffixed(base, "_DOWN"), disabled};
}

// Groups changes into one `changed` signal, however deeply the operations call each other.
class TToolState::Batch {
public:
    // Depth counts nested operations: SetPenColor calls ReselectFigureTool, which calls
    // SelectTool, and only the return of the first brings it back to 0.
    explicit Batch(TToolState* s) : m_s(s) { ++m_s->m_batchDepth; }
    ~Batch() {
        // The flag is cleared before the signal goes out. A slot that calls an operation thus
        // starts a new batch at depth 0, and its own changes raise a signal of their own.
        if (--m_s->m_batchDepth == 0 && m_s->m_dirty) {
            m_s->m_dirty = false;
            emit m_s->changed();
        }
    }
    // A copy would lower the depth once more than it was raised.
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

private:
    TToolState* m_s;
};

// No batch is needed here: nothing can be connected to the object yet, so the fields are written
// directly.
TToolState::TToolState(QObject* parent) : QObject(parent) {
    // The contrast colour samples the live screen: offered wherever the screen can be read.
    AutoColorOffered = ScreenPictureReadable();
    FloatingPenWidths = {Settings.Pen.FPenWidth1, Settings.Pen.FPenWidth2, Settings.Pen.FPenWidth3,
                         Settings.Pen.FPenWidth4};

    // The design-time tags: the top/bottom row's group buttons carry their sub-palette numbers,
    // which lie outside every group's range until a kind is chosen; the column starts at 1.
    Rows[0].Kinds = {1, 4, 5, 6, 7, 1};
    Rows[1].Kinds = {1, 1, 1, 1, 1, 1};
    // The ring keeps kinds of its own, starting on erase object and magnify region; the Choose
    // operations below write to Rows only.
    RingKinds = {1, 2, 3, 1, 1, 1};

    // A hint of 0 means no hint text, see DockedHint. Entries are stored by Group, so their order
    // in the list does not matter.
    struct Initial {
        TDockGroup Group;
        const char* Base;
        const char* Disabled;
        int Hint;
    };
    const Initial initial[] = {
        {TDockGroup::Paper, "ADDNOTE", "ADDNOTE_DIS", 901},
        {TDockGroup::ModeSwap, "WINMODE", "WINMODE_DIS", 951},
        {TDockGroup::Color, "BLACK", "BLACK_DIS", 905},
        {TDockGroup::Width, "P1", "P1_DIS", 921},
        {TDockGroup::Transparent, "TRANS", "TRANS_DIS", 922},
        {TDockGroup::Figure, "FREEPEN", "FREEPEN_DIS", 923},
        {TDockGroup::Eraser, "ERASERSEL", "ERASERSEL_DIS", 962},
        {TDockGroup::Zoom, "ZOOMIN", "ZOOMIN_DIS", 941},
        {TDockGroup::Select, "SELECT", "SELECT_DIS", 936},
        {TDockGroup::Prev, "PREV", "PREV_DIS", 934},
        {TDockGroup::Next, "NEXT", "NEXT_DIS", 935},
        {TDockGroup::NoteList, "NOTELIST", "NOTELIST_DIS", 937},
        {TDockGroup::Rec, "REC", "REC_DIS", 938},
        {TDockGroup::Stop, "STOP", "STOP_DIS", 940},
        {TDockGroup::ViewVideo, "VIEWVIDEO", "VIEWVIDEO_DIS", 0},
    };
    for (auto& row : Rows)
        for (const Initial& i : initial) {
            // The disabled names given here last: a later set without one keeps them.
            row.Pictures[size_t(i.Group)] = UnselectedSet(QLatin1String(i.Base), QLatin1String(i.Disabled));
            row.HintKey[size_t(i.Group)] = i.Hint;
        }

    for (const char* f : FloatingFigureBases) FloatingPictures.insert(QLatin1String(f), QLatin1String(f));
    for (const char* e : FloatingEraserItems) FloatingPictures.insert(QLatin1String(e), QLatin1String(e));
    for (const char* n : {"F_S_ZOOMRECT", "F_S_SELECT", "F_S_MOVEALL"})
        FloatingPictures.insert(QLatin1String(n), QLatin1String(n));
    for (int i = 0; i < 17; ++i) {
        // Where the screen cannot be read the auto colour item gets no entry at all. SetPenColor
        // skips it for the same reason, since SetFloating would add the key.
        if (i == AutoColor && !AutoColorOffered) continue;
        const QString b = QLatin1String(PenPaletteTable[size_t(i)].FloatingBase);
        FloatingPictures.insert(b, b);
    }
    for (int n = 0; n < 4; ++n) {
        // Names count from 1 while the arrays count from 0. No width is highlighted until
        // RefreshWidthPictures runs.
        FloatingWidthIdle[size_t(n)] = QStringLiteral("F_S_PENWIDTH%1").arg(n + 1);
        FloatingWidthDown[size_t(n)] = FloatingWidthIdle[size_t(n)] + QLatin1String("_SELECT");
    }
    // Must agree with the initial CurrentTool and TransparentPen, because SelectTool has not run
    // yet.
    RingCentre = CentrePicture(ToolFreePen, false);
}

// ---------------------------------------------------------------------------------------------
// Helpers

void TToolState::ClearSelectionAndRedraw() {
    // Only a selection that existed has outlines on screen; with none there is nothing to
    // take away, and a tool change must not cost a page repaint.
    const bool hadSelection = Hooks.ClearSelection ? Hooks.ClearSelection() : false;
    if (hadSelection && Hooks.RepaintPage) Hooks.RepaintPage();
}

void TToolState::SetRowPictures(int row, TDockGroup group, const TButtonPictures& pics) {
    TButtonPictures& slot = Rows[size_t(row)].Pictures[size_t(group)];
    // Read before the slot is overwritten, or the button's disabled picture would be lost with the
    // first set that names none.
    const QString disabled = pics.Disabled.isEmpty() ? slot.Disabled : pics.Disabled;
    slot = pics;
    slot.Disabled = disabled;
    Touch();
}

void TToolState::SetRowPictures(TDockGroup group, const TButtonPictures& pics) {
    SetRowPictures(0, group, pics);
    SetRowPictures(1, group, pics);
}

// Goes by the kind the row remembers, not by the tool in use, so the two rows can fall back to
// different figures.
void TToolState::ShowFigureUnselected(int row) {
    const int k = Rows[size_t(row)].Kinds.Figure;
    if (k >= 1 && k <= 9) SetRowPictures(row, TDockGroup::Figure, UnselectedSet(QLatin1String(FigureBases[size_t(k - 1)])));
}

// Kind 1 changes nothing on purpose of the flow in EraseAll: the ERASERALL picture set there
// survives the return to a drawing tool. The starting value 4 also leaves the button as it is.
void TToolState::ShowEraserUnselected(int row) {
    const int k = Rows[size_t(row)].Kinds.Eraser;
    if (k == 2) SetRowPictures(row, TDockGroup::Eraser, UnselectedSet(QStringLiteral("ERASERSEL")));
    else if (k == 3) SetRowPictures(row, TDockGroup::Eraser, UnselectedSet(QStringLiteral("ERASERFREESEL")));
}

// Unlike its neighbours this one sets a picture for any kind: 1 and values out of range, such as
// the starting 5, give ZOOMIN.
void TToolState::ShowZoomUnselected(int row) {
    const int k = Rows[size_t(row)].Kinds.Zoom;
    const char* base = k == 2 ? "ZOOMOUT" : k == 3 ? "ZOOMRECT" : "ZOOMIN";
    SetRowPictures(row, TDockGroup::Zoom, UnselectedSet(QLatin1String(base)));
}

// The starting value 6 matches neither kind and leaves the button as it is.
void TToolState::ShowSelectUnselected(int row) {
    const int k = Rows[size_t(row)].Kinds.Select;
    if (k == 1) SetRowPictures(row, TDockGroup::Select, UnselectedSet(QStringLiteral("SELECT")));
    else if (k == 2) SetRowPictures(row, TDockGroup::Select, UnselectedSet(QStringLiteral("MOVEALL")));
}

// The key stays the plain item name and only the value changes, so callers can look an item up
// without knowing whether it is selected.
void TToolState::SetFloating(const QString& item, bool selected) {
    FloatingPictures.insert(item, selected ? item + QLatin1String("_SELECT") : item);
    Touch();
}

void TToolState::FloatingFiguresIdle() {
    for (const char* f : FloatingFigureBases) SetFloating(QLatin1String(f), false);
}

void TToolState::FloatingErasersIdle() {
    for (const char* e : FloatingEraserItems) SetFloating(QLatin1String(e), false);
}

// Tools without a highlighter form carry the same name in both columns, so callers may pass the
// flag for any tool.
QString TToolState::CentrePicture(quint8 tool, bool transparent) {
    struct Row {
        quint8 Tool;
        const char* Plain;
        const char* Trans;
    };
    static constexpr Row table[] = {
        {ToolFreePen, "F_S_M_PEN", "F_S_M_TRANS_FREELINE"},
        {ToolBrushPen, "F_S_M_BRUSHPEN", "F_S_M_BRUSHPEN"},
        {ToolLine, "F_S_M_LINE", "F_S_M_TRANS_LINE"},
        {ToolRectangle, "F_S_M_RECTANGLE", "F_S_M_TRANS_RECT"},
        {ToolFillRectangle, "F_S_M_FILLRECTANGLE", "F_S_M_TRANS_FILLRECT"},
        {ToolEllipse, "F_S_M_ELLIPSE", "F_S_M_TRANS_CIRCLE"},
        {ToolFillEllipse, "F_S_M_FILLELLIPSE", "F_S_M_TRANS_FILLCIRCLE"},
        {ToolBothArrow, "F_S_M_BARROW", "F_S_M_TRANS_BARROW"},
        {ToolSingleArrow, "F_S_M_EARROW", "F_S_M_TRANS_SARROW"},
        {ToolSelect, "F_S_M_SELECT_MODE", "F_S_M_SELECT_MODE"},
        {ToolEraseObject, "F_S_M_ERASER_SELECT", "F_S_M_ERASER_SELECT"},
        {ToolEraseRegion, "F_S_M_ERASERAREA", "F_S_M_ERASERAREA"},
        {ToolZoomRect, "F_S_M_ZOOMRECT", "F_S_M_ZOOMRECT"},
        {ToolMoveAll, "F_S_M_MOVEALL", "F_S_M_MOVEALL"},
    };
    for (const Row& r : table)
        if (r.Tool == tool) return QLatin1String(transparent ? r.Trans : r.Plain);
    return {};
}

// ---------------------------------------------------------------------------------------------
// SelectTool

void TToolState::SelectTool(quint8 code) {
    // Each branch idles the competing groups, then marks its own. Sub-kinds are read here but not
    // stored; that is left to callers such as ChooseFigureKind.
    Batch batch(this);
    CurrentTool = code;
    Touch();

    // The brush pen has no highlighter form: switch it off and grey its buttons.
    if (code == ToolBrushPen) {
        // CurrentTool is already the brush pen, so this call leaves RingCentre alone and centre()
        // sets it below. Its nested batch sends no extra signal.
        SetTransparentPen(false);
        TransparentEnabled = false;
    } else {
        TransparentEnabled = true;
    }

    // Reads TransparentPen when it is called, which is after the brush pen has switched it off.
    const auto centre = [this, code] {
        RingCentre = CentrePicture(code, TransparentPen);
    };

    // A drawing code must lie in 2..10, as code - 2 indexes the figure tables. Code 5 gives index
    // 3: RECTANGLE_SELECT in both rows and F_S_RECTANGLE_SELECT on the palette.
    if (IsDrawingTool(code)) {
        for (int r = 0; r < 2; ++r) {
            ShowEraserUnselected(r);
            ShowZoomUnselected(r);
            ShowSelectUnselected(r);
        }
        FloatingErasersIdle();
        SetFloating(QStringLiteral("F_S_ZOOMRECT"), false);
        // All nine go idle before one is marked, or the figure used before would stay highlighted
        // beside the new one.
        FloatingFiguresIdle();
        SetRowPictures(TDockGroup::Figure, SelectedSet(QLatin1String(FigureBases[size_t(code - 2)])));
        SetFloating(QLatin1String(FloatingFigureBases[size_t(code - 2)]), true);
        SetFloating(QStringLiteral("F_S_SELECT"), false);
        centre();
        RingSegment = 6;
    } else if (code == ToolSelect || code == ToolMoveAll) {
        // Runs for both tools, so going from select to move all also drops the selection.
        ClearSelectionAndRedraw();
        for (int r = 0; r < 2; ++r) {
            ShowFigureUnselected(r);
            ShowEraserUnselected(r);
            ShowZoomUnselected(r);
        }
        FloatingFiguresIdle();
        FloatingErasersIdle();
        SetFloating(QStringLiteral("F_S_ZOOMRECT"), false);
        // The two tools share one docked button but have separate floating items, so exactly one
        // of those is marked.
        const bool select = code == ToolSelect;
        SetRowPictures(TDockGroup::Select, SelectedSet(select ? QStringLiteral("SELECT") : QStringLiteral("MOVEALL")));
        SetFloating(QStringLiteral("F_S_SELECT"), select);
        SetFloating(QStringLiteral("F_S_MOVEALL"), !select);
        centre();
        RingSegment = 2;
    } else if (code == ToolEraseObject || code == ToolEraseRegion) {
        for (int r = 0; r < 2; ++r) {
            ShowFigureUnselected(r);
            ShowZoomUnselected(r);
            ShowSelectUnselected(r);
        }
        FloatingFiguresIdle();
        // Idles all the floating eraser items first, so that changing from one eraser to the other
        // moves the mark.
        FloatingErasersIdle();
        SetFloating(QStringLiteral("F_S_ZOOMRECT"), false);
        const bool object = code == ToolEraseObject;
        SetRowPictures(TDockGroup::Eraser,
                       SelectedSet(object ? QStringLiteral("ERASERSEL") : QStringLiteral("ERASERFREESEL")));
        SetFloating(object ? QStringLiteral("F_S_ERASERSELECT") : QStringLiteral("F_S_ERASERAREA"), true);
        SetFloating(QStringLiteral("F_S_SELECT"), false);
        centre();
        RingSegment = 4;
        ClearSelectionAndRedraw();
    } else if (code == ToolZoomRect) {
        for (int r = 0; r < 2; ++r) {
            ShowFigureUnselected(r);
            ShowEraserUnselected(r);
            ShowSelectUnselected(r);
        }
        FloatingFiguresIdle();
        FloatingErasersIdle();
        SetRowPictures(TDockGroup::Zoom, SelectedSet(QStringLiteral("ZOOMRECT")));
        SetFloating(QStringLiteral("F_S_ZOOMRECT"), true);
        SetFloating(QStringLiteral("F_S_SELECT"), false);
        centre();
        RingSegment = 7;
    }
    // Codes 1, 12, 15, 17, 18 (image placing and the transient tools) leave every picture.

    if (code != ToolMoveAll) SetFloating(QStringLiteral("F_S_MOVEALL"), false);
}

// ---------------------------------------------------------------------------------------------
// Colour, transparency, width

void TToolState::SetPenColor(TColor value) {
    Batch batch(this);
    PenColor = value;
    for (int i = 0; i < 17; ++i) {
        if (i == AutoColor && !AutoColorOffered) continue;
        SetFloating(QLatin1String(PenPaletteTable[size_t(i)].FloatingBase), false);
    }
    // Only the 16 fixed colours are compared; any other value, 0x111111 included, counts as the
    // auto colour, while PenColor keeps the value given. 0x0000FF matches index 9: picture RED,
    // item F_S_RED, tag 10, hint 914.
    int index = AutoColor;
    for (int i = 0; i < 16; ++i)
        if (PenPalette[size_t(i)] == value) {
            index = i;
            break;
        }
    SetRowPictures(TDockGroup::Color, UnselectedSet(QLatin1String(PenPaletteTable[size_t(index)].DockedBase)));
    if (index != AutoColor || AutoColorOffered)
        SetFloating(QLatin1String(PenPaletteTable[size_t(index)].FloatingBase), true);
    PenColorIndex = index;
    // Must come before RefreshHints, which finds the colour hint through ColorTag.
    for (auto& row : Rows) row.ColorTag = index + 1;
    RefreshHints();
    // Choosing a colour always returns to drawing.
    ReselectFigureTool();
}

void TToolState::SetTransparentPen(bool on) {
    Batch batch(this);
    TransparentPen = on;
    SetRowPictures(TDockGroup::Transparent, on ? SelectedSet(QStringLiteral("TRANS"), QStringLiteral("TRANS_DIS"))
                                               : UnselectedSet(QStringLiteral("TRANS"), QStringLiteral("TRANS_DIS")));
    // The brush pen and the tools that are not figures are left out: their centre picture does not
    // depend on the flag.
    if (CurrentTool == ToolFreePen || (CurrentTool >= ToolLine && CurrentTool <= ToolSingleArrow))
        RingCentre = CentrePicture(CurrentTool, on);
    Touch();
}

void TToolState::ToggleTransparentPen() {
    // Guards the button only; SelectTool and ResetForPresentation call SetTransparentPen directly.
    if (CurrentTool == ToolBrushPen) return;
    SetTransparentPen(!TransparentPen);
}

void TToolState::RefreshWidthPictures() {
    Batch batch(this);
    for (int n = 0; n < 4; ++n) {
        // With widths 1, 3, 7, 10 and PenWidth 7 the third button is marked. A width held by none
        // of the four, such as 5, leaves these pictures unchanged.
        if (PenWidth != FloatingPenWidths[size_t(n)]) continue;
        // Each match first resets all four, so if two buttons hold the same width only the last
        // one ends up marked.
        for (int m = 0; m < 4; ++m) {
            FloatingWidthIdle[size_t(m)] = QStringLiteral("F_S_PENWIDTH%1").arg(m + 1);
            FloatingWidthDown[size_t(m)] = FloatingWidthIdle[size_t(m)] + QLatin1String("_SELECT");
        }
        FloatingWidthIdle[size_t(n)] = QStringLiteral("F_S_PENWIDTH%1_SELECT").arg(n + 1);
        // The marked button shows the selected picture both idle and pressed.
        FloatingWidthDown[size_t(n)] = FloatingWidthIdle[size_t(n)];
    }
    SetRowPictures(TDockGroup::Width, UnselectedSet(QStringLiteral("P%1").arg(PenWidth)));
}

void TToolState::SetPenWidth(int level, bool dragging) {
    Batch batch(this);
    // Out of range levels are clamped, 0 to 1 and 12 to 10, which keeps the picture names within
    // P1..P10.
    PenWidth = qBound(1, level, 10);
    RefreshWidthPictures();
    // Reselecting also clears the selection and may repaint the page, so it waits until the slider
    // is let go.
    if (!dragging) ReselectFigureTool();
}

void TToolState::SetFloatingPenWidth(int n) {
    // Other numbers are ignored, since n - 1 is used as an index.
    if (n < 1 || n > 4) return;
    SetPenWidth(FloatingPenWidths[size_t(n - 1)]);
}

// ---------------------------------------------------------------------------------------------
// Sub-kinds

void TToolState::ChooseFigureKind(int kind) {
    Batch batch(this);
    for (auto& row : Rows) row.Kinds.Figure = kind;
    Touch();
    // Kind 3 selects code 4, the line. A kind outside 1..9 is still remembered but selects no
    // tool.
    if (kind >= 1 && kind <= 9) SelectTool(quint8(kind + 1));
    RefreshHints();
    ClearSelectionAndRedraw();
}

// Returns 0 before the first placement, which callers must treat as no kind.
int TToolState::VisibleFigureKind() const {
    switch (ToolbarPosition) {
    case 1:
    case 2:
        return Rows[0].Kinds.Figure;
    case 3:
    case 4:
        return Rows[1].Kinds.Figure;
    case 5:
        return RingKinds.Figure;
    default:
        return 0;
    }
}

void TToolState::ReselectFigureTool() {
    Batch batch(this);
    // Depends on which toolbar is shown, as the rows and the ring may remember different figures.
    // With kind 0 the tool stays, but the selection is still cleared.
    const int kind = VisibleFigureKind();
    if (kind >= 1 && kind <= 9) SelectTool(quint8(kind + 1));
    ClearSelectionAndRedraw();
}

void TToolState::ChooseEraserKind(int kind) {
    Batch batch(this);
    // Stored before the switch, because EraseAll relies on kind 1 being in place when it reselects
    // a tool.
    for (auto& row : Rows) row.Kinds.Eraser = kind;
    Touch();
    switch (kind) {
    case 1:
        // The question is asked only when the option is on. After a refusal the tool and pictures
        // stay, but kind 1 remains remembered and its hint is set. The open batch holds `changed`
        // back until the answer.
        if (!Settings.Option.Eraser ||
            ShowMsg(LangText(u"Messages", 121), TMsgDlgType::Confirmation, TMsgButtons::YesNo) == mrYes)
            EraseAll();
        break;
    case 2:
        // SelectTool clears once more, but by then no selection is left, so the page is not
        // repainted twice.
        ClearSelectionAndRedraw();
        SelectTool(ToolEraseObject);
        break;
    case 3:
        ClearSelectionAndRedraw();
        SelectTool(ToolEraseRegion);
        break;
    default:
        break;
    }
    RefreshHints();
}

void TToolState::EraseAll() {
    Batch batch(this);
    // Taken first, since the next line replaces CurrentTool.
    const quint8 kept = CurrentTool;
    SelectTool(ToolEraseAll);
    if (Hooks.EraseAllObjects) Hooks.EraseAllObjects();
    // Has to follow the hook and precede the reselection: the drawing branch of SelectTool leaves
    // this picture alone while the eraser kind is 1.
    SetRowPictures(TDockGroup::Eraser, UnselectedSet(QStringLiteral("ERASERALL")));
    // Erasing everything ends in a drawing tool: a line tool comes back, while select or an eraser
    // gives way to the free pen.
    SelectTool(IsDrawingTool(kept) ? kept : quint8(ToolFreePen));
}

void TToolState::ChooseSelectKind(int kind) {
    Batch batch(this);
    // A page name starting with 'd' marks a note that can be extended; an empty name does not, so
    // it gives select.
    if (!NoteName.startsWith(QLatin1Char('d'))) {
        // Only plain and blackboard notes can be extended; anything else gives select.
        SetRowPictures(TDockGroup::Select, UnselectedSet(QStringLiteral("SELECT")));
        // Replaces the unselected set just written with the selected one. Both fall in one batch,
        // so listeners see only the second.
        SelectTool(ToolSelect);
        for (auto& row : Rows) row.Kinds.Select = 1;
    } else {
        if (kind == 1) {
            SetRowPictures(TDockGroup::Select, UnselectedSet(QStringLiteral("SELECT")));
            SelectTool(ToolSelect);
        } else if (kind == 2) {
            SetRowPictures(TDockGroup::Select, UnselectedSet(QStringLiteral("MOVEALL")));
            SelectTool(ToolMoveAll);
        }
        // Any other kind is stored too, but neither the tool nor the picture changes.
        for (auto& row : Rows) row.Kinds.Select = kind;
    }
    Touch();
    RefreshHints();
}

void TToolState::ChooseModeKind(int kind) {
    Batch batch(this);
    if (kind == 1) SetRowPictures(TDockGroup::ModeSwap, UnselectedSet(QStringLiteral("WINMODE")));
    else if (kind == 2) SetRowPictures(TDockGroup::ModeSwap, UnselectedSet(QStringLiteral("WINMODEINTELIGENT")));
    for (auto& row : Rows) row.Kinds.Mode = kind;
    Touch();
    RefreshHints();
    // Comes last, so the window hook finds the new kind and hints already in place.
    SwitchScreenMode(kind);
}

void TToolState::SwapScreenMode(int row) {
    Batch batch(this);
    // The row is clamped to 0 or 1 before it is used as an index.
    SwitchScreenMode(Rows[size_t(qBound(0, row, 1))].Kinds.Mode);
}

void TToolState::SwitchScreenMode(int modeKind) {
    Touch();
    if (ScreenMode == ScreenModeNote) {
        // Set before the hook runs, so code called from it already sees window mode. The way back
        // is different: NoteModeEntered sets the mode when leaving is done.
        ScreenMode = ScreenModeWindow;
        if (Hooks.EnterWindowMode) Hooks.EnterWindowMode(modeKind);
    } else if (Hooks.LeaveWindowMode) {
        Hooks.LeaveWindowMode(); // ends with NoteModeEntered()
    } else {
        NoteModeEntered(false);
    }
}

void TToolState::NoteModeEntered(bool objectHandedOver) {
    Batch batch(this);
    ScreenMode = ScreenModeNote;
    Touch();
    // Without an object, note mode starts with the free pen, and both docked rows forget their
    // earlier figure kind.
    if (objectHandedOver) SelectTool(ToolSelect);
    else ChooseFigureKind(1);
}

void TToolState::SetZoomKind(int kind) {
    Batch batch(this);
    for (auto& row : Rows) row.Kinds.Zoom = kind;
    Touch();
    RefreshHints();
}

void TToolState::SetZoomPictures(const QString& base) {
    // Changes the picture only. The next tool change that idles the zoom group draws it again from
    // Kinds.Zoom.
    Batch batch(this);
    SetRowPictures(TDockGroup::Zoom, UnselectedSet(base));
}

void TToolState::ResetForPresentation(int storedColorIndex) {
    // Holds all the steps together, so listeners see one change and not the states in between.
    Batch batch(this);
    NoteModeEntered(false);
    SelectTool(ToolFreePen);
    PenWidth = 1;
    RefreshWidthPictures();
    SetTransparentPen(false);
    // A stored index out of range is clamped, -1 to black and 20 to the auto colour, which
    // SetPenColor recognises by matching none of the first 16.
    const int index = qBound(0, storedColorIndex, 16);
    SetPenColor(PenPalette[size_t(index)]);
}

// ---------------------------------------------------------------------------------------------
// Notes, recording, hints

void TToolState::ApplyExtendable(bool extendable) {
    // The ring's move-all item stays in place with another hint, while the docked button, shared
    // with select, goes back to select. A note that can be extended leaves the docked kind alone.
    FloatingMoveAllEnabled = extendable;
    FloatingMoveAllHintKey = extendable ? 960 : 964;
    if (!extendable) {
        SetRowPictures(TDockGroup::Select, UnselectedSet(QStringLiteral("SELECT")));
        for (auto& row : Rows) {
            row.Kinds.Select = 1;
            row.HintKey[size_t(TDockGroup::Select)] = 936;
        }
    }
    Touch();
}

void TToolState::NoteChanged(int note, int count, const QString& pageName) {
    Batch batch(this);
    NoteNo = note;
    NoteCount = count;
    NoteName = pageName;
    ClearSelectionAndRedraw();
    ApplyExtendable(pageName.startsWith(QLatin1Char('d')));
    // On note 3 of 3 only next is grey; with a single note, or none, both are.
    PrevGrey = note <= 1;
    NextGrey = note >= count;
    Touch();
}

// Hands NoteName to a call that assigns it to itself, which leaves a QString unchanged.
void TToolState::RerunNoteHook() { NoteChanged(NoteNo, NoteCount, NoteName); }

void TToolState::SetRecording(bool recording, bool screenRecording) {
    Batch batch(this);
    Recording = recording;
    // Stopping clears this whatever the second argument says.
    ScreenRecording = recording && screenRecording;
    if (ScreenRecording) {
        // Only window mode is offered while the screen records: both docked mode buttons show
        // it, without leaving the mode the page is in.
        SetRowPictures(TDockGroup::ModeSwap, UnselectedSet(QStringLiteral("WINMODE")));
        for (auto& row : Rows) row.Kinds.Mode = 1;
        RefreshHints();
    }
    Touch();
}

void TToolState::SetViewVideoVisible(bool visible) {
    Batch batch(this);
    ViewVideoVisible = visible;
    Touch();
}

void TToolState::SetToolbarPositionValue(quint8 position) {
    Batch batch(this);
    // Only stores the value, but VisibleFigureKind reads it, so later colour and width changes
    // reselect the figure of the toolbar set here.
    ToolbarPosition = position;
    Touch();
}

void TToolState::RefreshHints() {
    Batch batch(this);
    for (auto& row : Rows) {
        auto& h = row.HintKey;
        const TGroupKinds& k = row.Kinds;
        // Paper 3 gives 903. For most groups a kind out of range keeps the hint already there, so
        // the starting values do not wipe the constructor's hints.
        if (k.Paper >= 1 && k.Paper <= 4) h[size_t(TDockGroup::Paper)] = 900 + k.Paper;
        if (k.Mode == 1) h[size_t(TDockGroup::ModeSwap)] = 951;
        else if (k.Mode == 2) h[size_t(TDockGroup::ModeSwap)] = 961;
        if (row.ColorTag >= 1 && row.ColorTag <= 17)
            h[size_t(TDockGroup::Color)] = PenPaletteTable[size_t(row.ColorTag - 1)].HintKey;
        if (k.Figure >= 1 && k.Figure <= 9) h[size_t(TDockGroup::Figure)] = FigureHintKeys[size_t(k.Figure - 1)];
        // Kinds 1 to 3 give 931 to 933, replacing the starting hint 962.
        if (k.Eraser >= 1 && k.Eraser <= 3) h[size_t(TDockGroup::Eraser)] = 930 + k.Eraser;
        // Zoom has a fallback instead: a kind outside 1..3, such as the starting 5, gives 941.
        h[size_t(TDockGroup::Zoom)] = k.Zoom == 1 ? 955 : k.Zoom == 2 ? 956 : k.Zoom == 3 ? 952 : 941;
        if (k.Select == 1) h[size_t(TDockGroup::Select)] = 936;
        else if (k.Select == 2) h[size_t(TDockGroup::Select)] = 960;
        h[size_t(TDockGroup::Width)] = 921;
        h[size_t(TDockGroup::Transparent)] = 922;
        h[size_t(TDockGroup::Prev)] = 934;
        h[size_t(TDockGroup::Next)] = 935;
        h[size_t(TDockGroup::NoteList)] = 937;
        h[size_t(TDockGroup::Rec)] = 938;
        h[size_t(TDockGroup::Stop)] = 940;
    }
    Touch();
}

QString TToolState::DockedHint(int row, TDockGroup group) const {
    // Row and group are used as indexes unchecked, so the row must be 0 or 1 and the group below
    // Count.
    const int key = Rows[size_t(row)].HintKey[size_t(group)];
    return key > 0 ? LangText(u"Hint", key) : QString();
}
