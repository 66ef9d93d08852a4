#pragma once
// The docked toolbar: a row of image buttons in `pnlTopBottom` for the top and bottom screen
// edges and a column in `pnlLeftRight` for the left and right edges; at most one is shown,
// neither while the floating ring is in use. Both drive the tool state and redraw from it.
//
// A group button (paper, mode swap, colour, figure, eraser, select, zoom) acts on a plain
// click and opens its sub-palette when held for 300 ms (`tmrBtn`) or when its arrow button
// is clicked. The width buttons open the pen-width pop-up.
//
//   DockedBar = new TDockedToolbar(pnlTopBottom, pnlLeftRight, Tools, tmrBtn, this);
//   DockedBar->PositionMenu = {mnuBottom, mnuTop, mnuLeft, mnuRight, mnuFloating};
//   DockedBar->ConnectPositionMenu();
//   DockedBar->PlaceAtStartup(Settings.Option.RememberToolPos, Settings.Option.ToolPos);
#include "toolbars/ImageButton.h"
#include "toolbars/PenWidth.h"
#include "toolbars/SubPalette.h"
#include "toolbars/ToolState.h"

#include <QObject>
#include <QPointer>
#include <QSize>

#include <array>
#include <functional>
#include <optional>

class QAction;
class QMenu;
class QTimer;

// The position items of the main menu, by position code.
struct TPositionMenu {
    QAction* Bottom = nullptr; // 1
    QAction* Top = nullptr;    // 2
    QAction* Left = nullptr;   // 3
    QAction* Right = nullptr;  // 4
    QAction* Floating = nullptr; // 5
};

// Where the ring goes when floating is chosen: pulled left and up so that it does not stick
// out past the right or bottom edge (a position off the left or top edge stays).
QPoint ClampFloatingPosition(QPoint stored, QSize ring, QSize screen);

// The placement at start-up: with `RememberToolPos` on, the stored value (0 meaning 5); with it
// off, the same for 0..5 and no placement for anything else.
std::optional<int> StartupToolbarPosition(bool rememberToolPos, int toolPos);

class TDockedToolbar : public QObject {
    Q_OBJECT
public:
    static constexpr int RowHeight = 45;
    static constexpr int ColumnWidth = 51;

    // Builds both bars into the panels (hidden until placed). `tmrBtn` is the main window's
    // 300 ms press-and-hold timer; with none a private one is made.
    TDockedToolbar(QWidget* pnlTopBottom, QWidget* pnlLeftRight, TToolState* tools, QTimer* tmrBtn,
                   QObject* parent = nullptr);

    QWidget* pnlTopBottom;
    QWidget* pnlLeftRight;
    TToolState* Tools;
    QTimer* tmrBtn;

    // Row (top/bottom).
    TImageButton *img1 = nullptr, *btnPaper = nullptr, *btnNoteUp = nullptr, *btnSwapMode = nullptr,
                 *btnSwapModeUp = nullptr, *btnColor = nullptr, *btnColorUp = nullptr, *btnWidth = nullptr,
                 *btnPenWidthUp = nullptr, *btnPenTrans = nullptr, *btnFigure = nullptr, *btnFigureUp = nullptr,
                 *btnEraser = nullptr, *btnEraserUp = nullptr, *btnPrev = nullptr, *btnNext = nullptr,
                 *btnSelect = nullptr, *btnSelUp = nullptr, *btnPaperList = nullptr, *btnZoom = nullptr,
                 *btnZoomUp = nullptr, *btnRec = nullptr, *btnStop = nullptr, *btnViewVideo = nullptr;
    // Column (left/right).
    TImageButton *img2 = nullptr, *btnPaperLR = nullptr, *btnNoteUpLR = nullptr, *btnSwapModeLR = nullptr,
                 *btnSwapModeUpLR = nullptr, *btnColorLR = nullptr, *btnColorUpLR = nullptr, *btnWidthLR = nullptr,
                 *btnPenWidthUpLR = nullptr, *btnPenTransLR = nullptr, *btnFigureLR = nullptr,
                 *btnFigureUpLR = nullptr, *btnEraserLR = nullptr, *btnEraserUpLR = nullptr, *btnPrevLR = nullptr,
                 *btnNextLR = nullptr, *btnSelectLR = nullptr, *btnSelUpLR = nullptr, *btnPaperListLR = nullptr,
                 *btnZoomLR = nullptr, *btnZoomUpLR = nullptr, *btnRecLR = nullptr, *btnStopLR = nullptr,
                 *btnViewVideoLR = nullptr;

    TfrmMenu* frmMenu = nullptr;
    TfrmPenWidth* frmPenWidth = nullptr;

    TPositionMenu PositionMenu;
    // The main menu the logos open at the pointer (`pm1`); Hooks.ShowMainMenu takes precedence.
    QMenu* MainMenu = nullptr;
    // The screen the bars stretch over, in the panels' parent's coordinates; the parent's
    // size unless set.
    std::function<QSize()> ScreenSize;

    // ---- Placement ----
    void SetToolbarPosition(int position);
    // A position item of the menu: stores the ring's place first when it floats, places the
    // bar, re-runs the note hook and reselects the current tool so the new bar shows the state.
    void PositionMenuClick(int position);
    void ConnectPositionMenu();
    void PlaceAtStartup(bool rememberToolPos, int toolPos);

    // ---- Pop-ups ----
    // Rebuilds the sub-palette for kind 1..7 and places it beside `pressed` / the bar.
    void ShowSubPalette(int kind, TImageButton* pressed);
    void ShowPenWidth(TImageButton* clicked);
    // The action of a sub-palette choice.
    void SubPaletteChoice(int kind, int tag);

    // Shows the tool state on every button (connected to Tools->changed).
    void Refresh();

    // Press and hold.
    TImageButton* PressedButton = nullptr;
    bool LongPress = false;
    void tmrBtnTimer();

    // The button of a group in a row (0 the row, 1 the column).
    TImageButton* GroupButton(int row, TDockGroup group) const { return m_group[size_t(row)][size_t(group)]; }
    // The eight arrow buttons of a row.
    std::array<TImageButton*, 8> ArrowButtons(int row) const;

private:
    enum class Role { Logo, Group, Arrow, Width, Trans, Prev, Next, PaperList, Rec, Stop, ViewVideo };
    struct Info {
        int Row = 0;
        Role Kind = Role::Group;
        TDockGroup Group = TDockGroup::Count;
        int SubPalette = 0;
    };
    TImageButton* Make(QWidget* panel, const char* name, int row, Role role, TDockGroup group, int subPalette);
    void BuildRow();
    void BuildColumn();
    void OnMouseDown(TImageButton* b, Qt::MouseButton button, QPoint globalPos);
    void OnMouseUp(TImageButton* b, Qt::MouseButton button);
    void OnClicked(TImageButton* b);
    void PlainClick(TImageButton* b);
    void ColumnArrow(int kind);
    int ColumnPaletteTop(int kind) const;
    QWidget* Host() const;
    QSize Screen() const;
    QPoint ToGlobal(QPoint hostPos) const;

    QHash<TImageButton*, Info> m_info;
    std::array<std::array<TImageButton*, DockGroupCount>, 2> m_group{};
};

// The page's right-click menu.
struct TPopupMenuActions {
    QAction *mnuCut = nullptr, *mnuCopy = nullptr, *mnuPaste = nullptr, *mnuDelete = nullptr,
            *mnuSelectAll = nullptr, *mnuBtF = nullptr, *mnuBF = nullptr, *mnuReset = nullptr,
            *mnuStB = nullptr, *mnuSB = nullptr;
};
// Enables its items as it opens: cut, copy, delete, the two order commands and reset with a
// selection; paste with something on the clipboard; select all when the note has an object
// to select.
void EnablePopupMenu(const TPopupMenuActions& menu, bool selectionEmpty, bool clipboardEmpty,
                     bool noteHasSelectableObject);
// Whether note `noteNo` has an object of kind 1..10 that is not erased.
class TDrawing;
bool NoteHasSelectableObject(const TDrawing& drawing, int noteNo);
