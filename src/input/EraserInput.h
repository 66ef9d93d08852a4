#pragma once
// TEraserInput: erase object (tool 13), erase region (tool 14) and erase all.
//
// Nothing is ever removed from DrawList: an erased object gets Deleted = 1 and an erase
// event naming it (dkErase, RefId = its Id) is appended, so that a playback can erase it at
// the right moment; erase all appends one dkEraseAll event for the note. Ids stay equal to
// list indices. Pictures are never taken by the eraser tools (only cut or deleted), nor by
// erase all.
//
// Not a window: the main window owns one and connects it to the page input's hooks:
//     pen.EraseObjectDown = [e](int x, int y, auto) { e->EraseObjectDown(x, y); };
//     pen.EraseRegionDown/Move/Up alike;
//     tools.Hooks.EraseAllObjects = [e] { e->EraseAll(); };
// The region's outline is drawn over the screen copy by PaintOverlay.

#include "draw/DrawObj.h"
#include "input/FigureInput.h"

#include <QPoint>
#include <QRect>

#include <functional>
#include <vector>

class QPainter;
class TPage;
class TPresentation;

// Everything the erasers need from outside. References are fixed at construction; every hook
// is optional.
struct TEraserInputHost {
    TEraserInputHost(TPresentation& presentation, TPage& page) : Presentation(presentation), Page(page) {}

    TPresentation& Presentation; // DrawList, CurrentNote, recording state
    TPage& Page;                 // PageBitmap (its size scales the objects), repaint

    // Scroll position of the page view (stored in the erase-all event).
    std::function<QPoint()> ScrollPosition;
    // Update this page-control rectangle from PageBitmap (and the overlays).
    std::function<void(const QRect& rect, bool immediately)> UpdateScreen;
    // Repaint the note into PageBitmap (when `repaint`) and show the visible page, at once
    // when `updateNow`. Page.RefreshPage with the screen update above when empty.
    std::function<void(bool repaint, bool updateNow)> RefreshPage;
    // Erase all took objects that may be selected: the selection must let them go.
    std::function<void()> ClearSelection;
    // While a lecture records: an erase event was appended (header with its id and time,
    // and a detail entry with kind and action 24, RefId, its id and time, PlainPaper and the
    // note name).
    std::function<void(const TDrawObj& eraseEvent)> RecordErase;
    // While a lecture records: the erase-all event was appended (header only).
    std::function<void(const TDrawObj& eraseAllEvent)> RecordEraseAll;
};

class TEraserInput {
public:
    explicit TEraserInput(const TEraserInputHost& host);

    TEraserInputHost Host;

    // ---- the page input's hooks -----------------------------------------------------------
    // Tool 13: erases the topmost object under (x, y) unless it is a picture.
    void EraseObjectDown(int x, int y);
    // Tool 14: a dotted rectangle from the press to the last move; the release erases
    // every object it takes.
    void EraseRegionDown(int x, int y);
    void EraseRegionMove(int x, int y);
    void EraseRegionUp(int x, int y);

    // ---- operations -----------------------------------------------------------------------
    // Marks the object erased and appends its erase event; nothing for pictures (and for an
    // object already erased). Returns the event, or null when nothing was erased. Does not
    // repaint.
    TDrawObj* EraseObject(TDrawObj& obj);
    // Erases every object of the current note that the rectangle (corners in any order)
    // takes in erase mode, then repaints and shows the page. Returns how many were erased.
    int EraseRegion(const QPoint& a, const QPoint& b);
    // Erases every stroke and figure of the current note (pictures and backgrounds stay),
    // repaints, and appends the erase-all event.
    void EraseAll();
    // The erase-all question ("Do you want to delete all?") when the eraser confirmation
    // setting is on; true when erasing may go ahead.
    static bool ConfirmEraseAll();
    // Asks as the setting says, then erases all. For callers that do not go through the tool
    // state's eraser choice (which asks by itself).
    bool EraseAllCommand();
    // The page bitmap was replaced or a drag was dropped: the outline goes, nothing is erased.
    void CancelInput();

    // ---- painting -------------------------------------------------------------------------
    // The region's outline over the screen copy; the page control's paint calls it after
    // copying PageBitmap.
    void PaintOverlay(QPainter& screen) const;

    // ---- state ----------------------------------------------------------------------------
    TDrawObj* HitObj = nullptr; // the object found by the last press; cleared after the erase
    QPoint DownPoint;
    QPoint DragPoint;
    TRubberBand Band;

private:
    bool Recording() const;
    double Clock() const;
    void Update(const QRect& rect, bool immediately);
    void Refresh();
    TDrawObj& AppendEraseEvent(const TDrawObj& erased);

    bool FRegionDrag = false;
};
