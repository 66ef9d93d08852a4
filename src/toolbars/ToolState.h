#pragma once
// The tool state: the current tool, pen colour, width and highlighter mode, the sub-kind each
// tool group remembers, and the pictures and hints every tool control shows for them.
//
// One instance lives on the main window. The docked toolbar, the floating ring and its
// palettes and the sub-palettes change it only through the operations below, and redraw
// themselves from it when `changed` fires, so every control shows the same picture. The
// drawing engine reads CurrentTool on each pointer event and PenColor/PenWidth/TransparentPen
// when an object starts.
//
// The state owns no window. What the operations must do outside it (clear the selection,
// erase everything, switch to window mode, zoom, page through notes, ...) goes through
// `Hooks`, which the main window fills; an empty hook does nothing.
//
//   Tools = new TToolState(this);
//   Tools->Hooks.ClearSelection = [this] { return Selection.Clear(); };
//   connect(Tools, &TToolState::changed, ...);
//   Tools->ResetForPresentation(Settings.Pen.Color);
#include "draw/DrawObj.h"
#include "draw/ToolCodes.h"

#include <QHash>
#include <QObject>
#include <QPoint>
#include <QString>

#include <array>
#include <functional>

// ---- Screen modes ----
inline constexpr int ScreenModeWindow = 1;
inline constexpr int ScreenModeNote = 3;

// ---- Pen palette ----
struct TPaletteEntry {
    TColor Value;              // 0x00BBGGRR
    int HintKey;               // section `Hint` of the language file
    const char* DockedBase;    // picture base of the docked colour button and sub-palette item
    const char* FloatingBase;  // picture base of the floating colour palette item
};
inline constexpr int AutoColor = 16;
inline constexpr TColor AutoColorValue = 0x111111;
// The 17 pen colours in palette order. Lime is 0x00FF01: 0x00FF00 is the overlay's
// transparent key colour and must never be drawn.
extern const std::array<TPaletteEntry, 17> PenPaletteTable;
inline constexpr std::array<TColor, 17> PenPalette = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080, 0xC0C0C0,
    0x0000FF, 0x00FF01, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF, AutoColorValue};

// Picture bases of the figure kinds 1..9 (docked and floating) and their hint keys.
extern const std::array<const char*, 9> FigureBases;
extern const std::array<const char*, 9> FloatingFigureBases;
extern const std::array<int, 9> FigureHintKeys;

// The picture set of a docked image button.
struct TButtonPictures {
    QString Normal, Over, Up, Down, Disabled;
    bool operator==(const TButtonPictures&) const = default;
};
// base / base_OVER / base_UP / base_DOWN, disabled picture kept as it is.
TButtonPictures UnselectedSet(const QString& base, const QString& disabled = {});
// base_SELECT (normal and up) / base_OVER / base_DOWN.
TButtonPictures SelectedSet(const QString& base, const QString& disabled = {});

// The docked tool groups whose pictures or hints follow the state.
enum class TDockGroup {
    Paper, ModeSwap, Color, Width, Transparent, Figure, Eraser, Zoom, Select,
    Prev, Next, NoteList, Rec, Stop, ViewVideo, Count
};
inline constexpr int DockGroupCount = int(TDockGroup::Count);

// Remembered sub-kinds of one set of group buttons (a docked row, or the floating ring).
struct TGroupKinds {
    int Figure = 1;  // 1 free pen .. 9 single arrow
    int Eraser = 1;  // 1 erase all, 2 erase object, 3 erase region
    int Zoom = 1;    // 1 zoom in, 2 zoom out, 3 magnify region
    int Select = 1;  // 1 select, 2 move all
    int Mode = 1;    // 1 window mode, 2 intelligent mode
    int Paper = 1;   // design-time tag of the paper button
};

// What one docked row shows: its kinds, and per group the picture set and hint key.
struct TDockRowState {
    TGroupKinds Kinds;
    std::array<TButtonPictures, DockGroupCount> Pictures{};
    std::array<int, DockGroupCount> HintKey{};
    int ColorTag = 1; // PenColorIndex + 1
};

// Everything the window must do around the tool state. Every hook is optional.
struct TToolHooks {
    // Clears the selection; returns whether anything was selected (only then does the page
    // need repainting, to take the outlines away).
    std::function<bool()> ClearSelection;
    // Repaints the whole page on screen (after the selection outlines went away).
    std::function<void()> RepaintPage;
    // Marks every erasable object of the current note erased, repaints, and appends the
    // erase-all action (with its recording header while note recording runs).
    std::function<void()> EraseAllObjects;
    // Window mode: entering hands the overlay its kind; leaving ends with NoteModeEntered().
    std::function<void(int modeKind)> EnterWindowMode;
    std::function<void()> LeaveWindowMode;
    // Zoom command 1..7 (zoom in, out, magnify region, 100/200/300/400 %).
    std::function<void(int code)> ZoomCommand;
    // Notes: a new note of paper kind 1..6, previous/next note, the note list dialog.
    std::function<void(int paperKind)> NewNote;
    std::function<void()> PreviousNote, NextNote, ShowNoteList;
    // Import an office document, open the clipart gallery, load images.
    std::function<void()> ImportOffice, ShowClipart, LoadImages;
    // Recording: start, stop, show or hide the video preview.
    std::function<void()> StartRecording, StopRecording, ToggleVideoPreview;
    // The main menu (pm1) at a screen position.
    std::function<void(QPoint globalPos)> ShowMainMenu;
    // Floating ring: take its current left/top as the floating position; hide it with its
    // palettes; show it top-most at a (clamped) position.
    std::function<void()> StoreFloatingPosition;
    std::function<void()> HideFloatingToolbar;
    std::function<void()> ShowFloatingToolbar;
    // After every toolbar placement: scroll ranges, whole-page repaint, stroke renderers.
    std::function<void(int position)> ToolbarPlaced;
};

class TToolState : public QObject {
    Q_OBJECT
public:
    explicit TToolState(QObject* parent = nullptr);

    // ---- State (read freely; change only through the operations) ----
    quint8 CurrentTool = ToolFreePen;
    TColor PenColor = 0x000000;
    int PenColorIndex = 0;
    int PenWidth = 1;           // level 1..10
    bool TransparentPen = false;
    quint8 SavedTool = ToolFreePen;
    int ScreenMode = ScreenModeNote;
    quint8 ToolbarPosition = 0; // 0 before the first placement, then 1..5
    std::array<int, 4> FloatingPenWidths{1, 3, 7, 10};
    bool AutoColorOffered = true; // where the live screen can be read (ScreenPictureReadable)
    bool ScreenRecording = false; // the mode sub-palette offers window mode only
    bool Recording = false;       // record greyed, stop enabled
    bool ViewVideoVisible = false; // the video preview button (video lectures only)

    // The two docked rows: [0] the top/bottom row, [1] the left/right column.
    std::array<TDockRowState, 2> Rows;
    // The floating ring's own remembered kinds (figure 1, eraser 2, zoom 3, select 1).
    TGroupKinds RingKinds;
    // Transparent buttons enabled (docked pair and the floating figure palette's).
    bool TransparentEnabled = true;
    // Paging: previous/next grey in the docked rows, disabled on the ring.
    bool PrevGrey = false, NextGrey = false;
    // Current note as the note hook last reported it.
    int NoteNo = 0, NoteCount = 0;
    QString NoteName;

    // Floating ring and palettes: item base name ("F_S_PEN") -> picture shown now
    // ("F_S_PEN" or "F_S_PEN_SELECT"); the centre picture; the active segment 0..7.
    QHash<QString, QString> FloatingPictures;
    QString RingCentre;
    int RingSegment = 0;
    bool FloatingMoveAllEnabled = true;
    int FloatingMoveAllHintKey = 960;
    // The floating width buttons' pictures: idle/up and down for n = 1..4.
    std::array<QString, 4> FloatingWidthIdle{}, FloatingWidthDown{};

    TToolHooks Hooks;

    // ---- Operations ----
    void SelectTool(quint8 code);
    void SetPenColor(TColor value);
    void SetTransparentPen(bool on);
    // The transparent buttons: toggles, except while the brush pen is the tool.
    void ToggleTransparentPen();
    void ChooseFigureKind(int kind);
    void ChooseEraserKind(int kind);
    void ChooseSelectKind(int kind);
    void ChooseModeKind(int kind);
    // Stores ZoomKind on both docked zoom buttons (zoom commands call it).
    void SetZoomKind(int kind);
    // Loads `base` / _OVER / _UP / _DOWN onto both docked zoom buttons ("ZOOMIN" after a
    // fixed zoom).
    void SetZoomPictures(const QString& base);
    void ReselectFigureTool();
    void RefreshWidthPictures();
    void EraseAll();
    // Width entry points (pop-up slider, floating width buttons). `dragging` true while the
    // pop-up's slider is still held: then the drawing tool is not reselected yet.
    void SetPenWidth(int level, bool dragging = false);
    void SetFloatingPenWidth(int n); // n = 1..4

    // The docked mode-swap button: switches screen mode with the row's kind.
    void SwapScreenMode(int row);
    // Note mode was entered (at start, new or opened project, back from window mode).
    void NoteModeEntered(bool objectHandedOver = false);
    // At start, on a new project and after opening one: note mode, free pen, width 1, no
    // highlighter, the stored pen colour index.
    void ResetForPresentation(int storedColorIndex);

    // The note hook: the current note changed (1-based number, note count, page name).
    void NoteChanged(int note, int count, const QString& pageName);
    void RerunNoteHook();

    // Recording: record/stop swap their grey states; screen recordings hide intelligent mode.
    void SetRecording(bool recording, bool screenRecording);

    void SetViewVideoVisible(bool visible);
    // Stores the toolbar position (the docked toolbar places the bars).
    void SetToolbarPositionValue(quint8 position);

    // Refreshes the hints of both docked rows from their kinds.
    void RefreshHints();

    // The remembered figure kind of the toolbar now shown.
    int VisibleFigureKind() const;
    // Hint text of a docked group in a row.
    QString DockedHint(int row, TDockGroup group) const;
    const TButtonPictures& DockedPictures(int row, TDockGroup group) const {
        return Rows[size_t(row)].Pictures[size_t(group)];
    }
    // The ring's centre picture for a tool and highlighter flag; empty for tools without one.
    static QString CentrePicture(quint8 tool, bool transparent);

signals:
    // Fires once at the end of every operation that changed anything shown.
    void changed();

private:
    class Batch;
    friend class Batch;
    void Touch() { m_dirty = true; }
    void ClearSelectionAndRedraw();
    void ShowFigureUnselected(int row);
    void ShowEraserUnselected(int row);
    void ShowZoomUnselected(int row);
    void ShowSelectUnselected(int row);
    void SetRowPictures(TDockGroup group, const TButtonPictures& pics);
    void SetRowPictures(int row, TDockGroup group, const TButtonPictures& pics);
    void SetFloating(const QString& item, bool selected);
    void FloatingFiguresIdle();
    void FloatingErasersIdle();
    void ApplyExtendable(bool extendable);
    void SwitchScreenMode(int modeKind);

    int m_batchDepth = 0;
    bool m_dirty = false;
};
