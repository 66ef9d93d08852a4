#include "input/EraserInput.h"

#include "base/Lang.h"
#include "base/Settings.h"
#include "draw/Drawing.h"
#include "draw/HitTest.h"
#include "draw/Page.h"
#include "notes/Presentation.h"
#include "widgets/MsgBox.h"

#include <QPainter>

namespace {

// The kinds erase all takes: strokes and figures (the tool numbers 11, 13 and 14 that share
// the range never occur as kinds). Pictures and backgrounds stay.
bool ErasedByEraseAll(DrawKind k)
{
    return (k >= dkFreePen && k <= 11) || k == 13 || k == 14;
}

} // namespace

TEraserInput::TEraserInput(const TEraserInputHost& host)
    : Host(host)
{
}

bool TEraserInput::Recording() const
{
    return Host.Presentation.LectureRecording();
}

double TEraserInput::Clock() const
{
    return Recording() ? Host.Presentation.RecordingClock : 0.0;
}

void TEraserInput::Update(const QRect& rect, bool immediately)
{
    const QRect r = rect.intersected(Host.Page.PageBitmap.rect());
    if (!r.isEmpty() && Host.UpdateScreen)
        Host.UpdateScreen(r, immediately);
}

void TEraserInput::Refresh()
{
    if (Host.RefreshPage) {
        Host.RefreshPage(true, true);
        return;
    }
    Host.Page.RepaintNote(Host.Presentation.Drawing, Host.Presentation.CurrentNote);
    Update(Host.Page.PageBitmap.rect(), true);
}

void TEraserInput::PaintOverlay(QPainter& screen) const
{
    Band.Paint(screen);
}

void TEraserInput::CancelInput()
{
    Update(Band.End(), false);
    FRegionDrag = false;
    HitObj = nullptr;
}

// ---- erase one object -----------------------------------------------------------------------

TDrawObj* TEraserInput::EraseObject(TDrawObj& obj)
{
    if (obj.Kind == dkPicture || obj.Deleted)
        return nullptr;
    obj.Deleted = true;
    return &AppendEraseEvent(obj);
}

TDrawObj& TEraserInput::AppendEraseEvent(const TDrawObj& erased)
{
    TPresentation& pres = Host.Presentation;
    TDrawObj ev; // the defaults of InitDrawObj
    ev.Kind = dkErase;
    ev.Action = daErased;
    ev.Time = Clock();
    ev.RefId = erased.Id;
    ev.NoteNo = pres.CurrentNote;
    ev.NoteName = pres.CurrentNoteName;
    TDrawObj& stored = pres.Drawing.AddObject(ev);
    if (Recording() && Host.RecordErase)
        Host.RecordErase(stored);
    return stored;
}

void TEraserInput::EraseObjectDown(int x, int y)
{
    DownPoint = DragPoint = QPoint(x, y);
    TPresentation& pres = Host.Presentation;
    HitObj = HitTest(pres.Drawing, pres.CurrentNote, Host.Page.PageBitmap.size(), x, y);
    if (!HitObj || HitObj->Kind == dkPicture)
        return;
    // The page is repainted without the object before the event goes into the list.
    HitObj->Deleted = true;
    Refresh();
    AppendEraseEvent(*HitObj);
    HitObj = nullptr;
}

// ---- erase region ---------------------------------------------------------------------------

void TEraserInput::EraseRegionDown(int x, int y)
{
    Update(Band.End(), false);
    DownPoint = DragPoint = QPoint(x, y);
    Band.Begin(TRubberBand::bsRect, DownPoint);
    FRegionDrag = true;
}

void TEraserInput::EraseRegionMove(int x, int y)
{
    if (!FRegionDrag)
        return;
    DragPoint = QPoint(x, y);
    Update(Band.Move(DragPoint), false);
}

void TEraserInput::EraseRegionUp(int /*x*/, int /*y*/)
{
    if (!FRegionDrag)
        return;
    FRegionDrag = false;
    Update(Band.End(), false);
    // The region is the rectangle as the outline last showed it, up to the last move.
    EraseRegion(DownPoint, DragPoint);
}

int TEraserInput::EraseRegion(const QPoint& a, const QPoint& b)
{
    TPresentation& pres = Host.Presentation;
    const std::vector<TDrawObj*> found =
        ObjectsInRect(pres.Drawing, pres.CurrentNote, Host.Page.PageBitmap.size(), a, b, TRectMode::Erase);
    int erased = 0;
    // Pointers into DrawList stay valid while events are appended (it only grows at the end).
    for (TDrawObj* obj : found)
        erased += EraseObject(*obj) != nullptr;
    Refresh();
    return erased;
}

// ---- erase all ------------------------------------------------------------------------------

bool TEraserInput::ConfirmEraseAll()
{
    return !Settings.Option.Eraser ||
           ShowMsg(LangText(u"Messages", 121), TMsgDlgType::Confirmation, TMsgButtons::YesNo) == mrYes;
}

bool TEraserInput::EraseAllCommand()
{
    if (!ConfirmEraseAll())
        return false;
    EraseAll();
    return true;
}

void TEraserInput::EraseAll()
{
    TPresentation& pres = Host.Presentation;
    bool any = false;
    for (TDrawObj& obj : pres.Drawing.Objects()) {
        if (obj.NoteNo == pres.CurrentNote && !obj.Deleted && ErasedByEraseAll(obj.Kind)) {
            obj.Deleted = true;
            any = true;
        }
    }
    // A selection must never hold erased objects.
    if (any && Host.ClearSelection)
        Host.ClearSelection();
    Refresh();

    TDrawObj ev; // the defaults of InitDrawObj
    ev.Kind = dkEraseAll;
    ev.NoteNo = pres.CurrentNote;
    ev.Time = Clock();
    const QPoint scroll = Host.ScrollPosition ? Host.ScrollPosition() : QPoint();
    ev.ScrollX = scroll.x();
    ev.ScrollY = scroll.y();
    ev.NoteName = pres.CurrentNoteName;
    TDrawObj& stored = pres.Drawing.AddObject(ev);
    if (Recording() && Host.RecordEraseAll)
        Host.RecordEraseAll(stored);
}
