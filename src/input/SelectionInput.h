#pragma once
// TSelectionInput: the select tool and the Move All tool on the page, and the page's pop-up
// menu commands that act on the selection and the clipboard.
//
// The geometry lives in TSelection (draw/Selection.h); this class decides what a press, a
// move and a release do, shows the selection frame and the drag outlines over the screen copy
// of the page (never in PageBitmap), sets the handle cursors and runs the menu commands.
// While a select drag runs only the outline changes and only the strips along its old and
// new edges are sent to the screen; the objects change once, at the release. Move All
// changes the objects and repaints the note at every pointer step.
//
// Not a window: the main window owns one and wires it to the page input and the page
// control's paint:
//   host.SelectDown = [this](int x, int y, auto s) { Selection->SelectDown(x, y, s); };  (...)
//   Page.pbPaint(p, r, info, [this](QPainter& g) { ...; Selection->PaintSelectionFrame(g); });

#include "draw/Selection.h"

#include <QCursor>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <array>
#include <functional>

class QAction;
class QPainter;
class TPage;
class TPresentation;

// Everything the selection needs from outside. Every hook is optional.
struct TSelectionHost {
    TSelectionHost(TPresentation& presentation, TPage& page) : Presentation(presentation), Page(page) {}

    TPresentation& Presentation; // DrawList/PointList, CurrentNote, recording state
    TPage& Page;                 // PageBitmap (its size is the pointer's coordinate space)

    // CurrentTool of the tool state (11 select, 27 move all ...).
    std::function<int()> CurrentTool;
    // Update this rectangle of the page control (page-control coordinates) from PageBitmap:
    // at once, or when the event loop gets there.
    std::function<void(const QRect& rect, bool immediately)> UpdateScreen;
    // The window's RefreshPage: optionally repaint the note, then show the visible area.
    // Empty: TPage::RefreshPage on the presentation.
    std::function<void(bool repaint, bool updateNow)> RefreshPage;
    // The page control's cursor.
    std::function<void(const QCursor& cursor)> SetCursor;
    // Open the page's pop-up menu at this screen position.
    std::function<void(const QPoint& globalPos)> OpenPopupMenu;
    // The pointer's screen position; QCursor::pos() when empty.
    std::function<QPoint()> CursorPos;
    // SelectTool of the tool state (which clears the selection); paste and select all make
    // the select tool current.
    std::function<void(quint8 tool)> SelectTool;
    // The press on the page ends here (the page input's PenIsDown := false).
    std::function<void()> EndPress;
    // Recording hooks, called only while a lecture records: the samples of a changed stroke
    // and the changed or new object, with the action code (19 move or reset, 20 resize,
    // 21 rotate, 28 pasted).
    std::function<void(const TPoints& sample, int action)> RecordSample;
    std::function<void(const TDrawObj& obj, int action)> RecordObject;
};

// The pop-up menu's actions that follow the selection and the clipboard.
struct TPopupActions {
    QAction* Cut = nullptr;
    QAction* Copy = nullptr;
    QAction* Paste = nullptr;
    QAction* Delete = nullptr;
    QAction* SelectAll = nullptr;
    QAction* BtF = nullptr; // bring to front
    QAction* BF = nullptr;  // bring forward
    QAction* Reset = nullptr;
    QAction* StB = nullptr; // send to back
    QAction* SB = nullptr;  // send backward
};

// Which pop-up items are enabled now.
struct TPopupEnabling {
    bool Cut = false, Copy = false, Paste = false, Delete = false, SelectAll = false, BringToFront = false,
         BringForward = false, Reset = false, SendToBack = false, SendBackward = false;
};

// Drag modes of the select tool.
namespace SelDrag {
inline constexpr int None = 0;
inline constexpr int Move = 1;
inline constexpr int Resize = 2;
inline constexpr int Rotate = 3;
} // namespace SelDrag

class TSelectionInput {
public:
    explicit TSelectionInput(const TSelectionHost& host);
    TSelectionInput(const TSelectionInput&) = delete;
    TSelectionInput& operator=(const TSelectionInput&) = delete;

    TSelectionHost Host;
    TSelection Sel; // SelList, group state, clipboard

    // ---- pointer state -------------------------------------------------------------------------
    int HitHandle = SelHandle::None;
    int DragMode = SelDrag::None;
    QPoint DragOrigin;
    QPoint DownPoint;
    QPoint DragPoint;
    TDrawObj* HitObj = nullptr;

    // ---- page input hooks (TPenInputHost) -----------------------------------------------------
    void SelectDown(int x, int y, Qt::KeyboardModifiers shift);
    void SelectMove(int x, int y, Qt::KeyboardModifiers shift);
    void SelectUp(int x, int y, Qt::KeyboardModifiers shift);
    void MoveAllDown(int x, int y, Qt::KeyboardModifiers shift);
    void MoveAllMove(int x, int y, Qt::KeyboardModifiers shift);
    void MoveAllUp(int x, int y, Qt::KeyboardModifiers shift);
    // Hover without a button: the handle under the pointer and its cursor. Returns true when
    // it set a cursor (something is selected).
    bool HoverHandles(int x, int y, Qt::KeyboardModifiers shift);

    // ---- painting ------------------------------------------------------------------------------
    // Over the screen copy of the page, after PageBitmap was copied: the selection frame
    // (unless Move All is the tool), the outline of a running drag and the selection
    // rectangle. Never draws into PageBitmap.
    void PaintSelectionFrame(QPainter& screen);

    // ---- for the rest of the window ------------------------------------------------------------
    // Adds an object to the selection (a dropped picture, an object back from window mode);
    // call RefreshPage after.
    void SelectObject(TDrawObj& obj);
    // Empties the selection and drops a running drag; returns whether anything was selected
    // (the tool state's ClearSelection hook).
    bool ClearSelection();
    // Drops a running drag without changing anything (page replaced, zoom, menu opened).
    void CancelDrag();
    // Lays the frame out anew, then the window's RefreshPage.
    void RefreshPage(bool repaint, bool updateNow);
    bool IsSelected(const TDrawObj* obj) const { return Sel.IsSelected(obj); }

    // ---- pop-up menu ---------------------------------------------------------------------------
    TPopupEnabling PopupEnabling();
    // When mnuPopup is about to show: enables its items and ends the press that opened it.
    void mnuPopupPopup(const TPopupActions& actions);
    void mnuCutClick();
    void mnuCopyClick();
    void mnuPasteClick();
    void mnuDeleteClick();
    void mnuSelectAllClick();
    void mnuBtFClick();
    void mnuBFClick();
    void mnuStBClick();
    void mnuSBClick();
    void mnuResetClick();

    // What the screen shows over the page now (for tests and the paint).
    bool OutlineShown() const { return FOutlineShown; }
    const std::array<QPoint, 4>& ShownOutline() const { return FShownOutline; }
    bool RubberShown() const { return FRubberShown; }
    QRect RubberRect() const;

private:
    void SyncContext();
    int Tool() const;
    void ShowOutline(bool shown);
    void ShowRubber(bool shown);
    void InvalidatePolygon(const std::array<QPoint, 4>& poly);
    void Update(const QRect& r);
    void Order(TSelOrder order);
    bool PrepareMoveAllLayers();
    void ComposeMoveAll(int x, int y);

    bool FOutlineShown = false;
    std::array<QPoint, 4> FShownOutline{};
    bool FRubberShown = false;
    QRect FShownRubber;
    bool FRubberDrag = false;     // the press started a selection rectangle
    float FPressGroupAngle = 0.0f; // GroupAngle when a rotate drag began
    // Move All: the note's paper and its objects painted apart once at the press, so that a
    // step only lays the objects' picture over the paper at the pointer's offset.
    bool FMoveAllActive = false;  // a Move All drag runs
    QPoint FMoveAllLast;          // where its last step went
    bool FMoveAllLayered = false;
    QImage FMoveAllBase, FMoveAllLayer;
};
