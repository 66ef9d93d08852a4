/*
 * Turns presses, moves and releases on the page into selecting, moving, resizing and rotating
 * drawn objects, and paints the selection frame and drag outlines over the screen copy. A
 * select-tool drag shows only an outline while the button is held; the release commits the change
 * and repaints the page. Move All instead steps the objects themselves at every move. The geometry
 * and the selection live in Sel, which works from its own copy of page size, note and recording
 * state, so SyncContext renews that copy at the start of event handlers and menu commands.
 * CancelDrag ends whatever drag is running before another action begins.
 */
#include "input/SelectionInput.h"

#include "base/SysUtils.h"
#include "draw/Page.h"
#include "notes/Presentation.h"
#include "toolbars/ToolState.h"
#include "widgets/Cursors.h"

#include <QAction>
#include <QFont>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The drag outlines invert what lies under their dots, as a not-xor pen did: visible on any
// paper, and gone when the page copy is shown again.
void SetOutlinePen(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, false);
    // The result depends on the destination alone, so the pen colour below has no effect on the
    // pixels; the pen only chooses which dots are inverted.
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    // Width 0 makes a cosmetic pen, one pixel wide whatever the painter's scale.
    QPen pen(Qt::black, 0, Qt::DotLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
}

// Codes without a case of their own, Menu and None among them, get the pointing hand.
QCursor HandleCursor(int code) {
    switch (code) {
    case SelHandle::TopLeft:
    case SelHandle::BottomRight: return QCursor(Qt::SizeFDiagCursor);
    case SelHandle::TopRight:
    case SelHandle::BottomLeft: return QCursor(Qt::SizeBDiagCursor);
    case SelHandle::Rotate: return CustomCursor(2);
    case SelHandle::Inside: return QCursor(Qt::SizeAllCursor);
    default: return QCursor(Qt::PointingHandCursor);
    }
}

// True when either axis differs by more than 10 pixels: from (100,100), (110,110) is still a
// click, (111,100) is a drag. Move and rotate use it so that a shaky click leaves the objects as
// they were.
bool BeyondThreshold(const QPoint& down, int x, int y) {
    return std::abs(down.x() - x) > 10 || std::abs(down.y() - y) > 10;
}

} // namespace

TSelectionInput::TSelectionInput(const TSelectionHost& host) : Host(host), Sel(host.Presentation.Drawing) {
    // Both lambdas look the hook up in Host when they are called, so one that is empty now and
    // assigned later still takes effect.
    Sel.RecordObject = [this](const TDrawObj& o, int action) {
        if (Host.RecordObject) Host.RecordObject(o, action);
    };
    Sel.RecordSample = [this](const TPoints& s, int action) {
        if (Host.RecordSample) Host.RecordSample(s, action);
    };
}

void TSelectionInput::SyncContext() {
    const TPresentation& pres = Host.Presentation;
    const QSize page = Host.Page.PageBitmap.size();
    if (page.isValid()) Sel.PageSize = page;
    // Without a base size the current page size stands in; Sel.PageSize has to be renewed first
    // for that fallback to be up to date.
    Sel.BasePageSize = Host.Page.BasePageSize.isValid() ? Host.Page.BasePageSize : Sel.PageSize;
    Sel.CurrentNote = pres.CurrentNote;
    Sel.CurrentNoteName = pres.CurrentNoteName;
    Sel.Recording = pres.LectureRecording();
    Sel.Clock = pres.RecordingClock;
    // The page was zoomed or replaced under a selection: outlines and frame follow.
    if (!Sel.IsEmpty() && Sel.Frame.Shown && Sel.Frame.Page != Sel.PageSize) Sel.Rescale();
}

// With no hook the select tool is assumed, so the frame is drawn as usual.
int TSelectionInput::Tool() const { return Host.CurrentTool ? Host.CurrentTool() : ToolSelect; }

void TSelectionInput::Update(const QRect& r) {
    // An outline may be dragged beyond the page; the part outside is cut off and a strip wholly
    // outside is dropped.
    const QRect c = r.intersected(QRect(QPoint(0, 0), Host.Page.PageBitmap.size()));
    if (!c.isEmpty() && Host.UpdateScreen) Host.UpdateScreen(c, false);
}

// Only the pixels along the edges change: each edge goes to the screen as a thin strip, a
// slanted one in up to 8 pieces (more pieces cover fewer pixels, but every piece costs the
// screen update more than the pixels it saves).
void TSelectionInput::InvalidatePolygon(const std::array<QPoint, 4>& poly) {
    for (size_t i = 0; i < 4; ++i) {
        const QPoint a = poly[i], b = poly[(i + 1) % 4];
        const int dx = b.x() - a.x(), dy = b.y() - a.y();
        const int longest = std::max(std::abs(dx), std::abs(dy));
        // A nearly level or upright edge fits one thin strip. Otherwise there is one piece per 32
        // pixels of the longer side: a (100,40) slant gets 100/32 = 3 pieces, a 600 pixel one is
        // held to 8.
        const int n = (std::abs(dx) <= 2 || std::abs(dy) <= 2) ? 1 : std::clamp(longest / 32, 1, 8);
        QPoint prev = a;
        for (int k = 1; k <= n; ++k) {
            // Computed from the edge's start each time, so rounding does not add up and the last
            // piece ends exactly on b. For (0,0) to (100,40) the joints are (33,13), (66,26) and
            // (100,40).
            const QPoint next(a.x() + dx * k / n, a.y() + dy * k / n);
            // An edge may run left or up, hence normalized; the margin of 2 leaves room for the
            // line's width and the rounded joints.
            Update(QRect(prev, next).normalized().adjusted(-2, -2, 2, 2));
            prev = next;
        }
    }
}

void TSelectionInput::ShowOutline(bool shown) {
    // The old place is invalidated before FShownOutline is overwritten, otherwise its dots would
    // stay on the screen. Calling again with true therefore moves the outline.
    if (FOutlineShown) InvalidatePolygon(FShownOutline);
    FOutlineShown = shown;
    if (shown) {
        FShownOutline = Sel.CurrentOutline();
        InvalidatePolygon(FShownOutline);
    }
}

QRect TSelectionInput::RubberRect() const {
    // Sorts the corners so that a drag in any direction works: down at (50,80) and drag to
    // (20,100) gives (20,80) to (50,100), both corners included.
    return QRect(QPoint(std::min(DownPoint.x(), DragPoint.x()), std::min(DownPoint.y(), DragPoint.y())),
                 QPoint(std::max(DownPoint.x(), DragPoint.x()), std::max(DownPoint.y(), DragPoint.y())));
}

void TSelectionInput::ShowRubber(bool shown) {
    const auto invalidate = [this](const QRect& r) {
        // The corners go round the rectangle in order, because InvalidatePolygon takes each
        // neighbouring pair as an edge.
        InvalidatePolygon({r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()});
    };
    // As in ShowOutline, the rectangle last shown is invalidated before the new one replaces it.
    if (FRubberShown) invalidate(FShownRubber);
    FRubberShown = shown;
    if (shown) {
        FShownRubber = RubberRect();
        invalidate(FShownRubber);
    }
}

void TSelectionInput::RefreshPage(bool repaint, bool updateNow) {
    SyncContext();
    // The frame is renewed before the page is shown, since the paint that follows draws it. Under
    // Move All a filled selection gets no new frame.
    if (!Sel.IsEmpty() && Tool() != ToolMoveAll) Sel.UpdateFrame();
    else if (Sel.IsEmpty()) Sel.Frame = TSelFrame{};
    // repaint is true where objects changed and the bitmap must be painted anew, false where its
    // pixels are already right and only the screen has to follow.
    if (Host.RefreshPage) Host.RefreshPage(repaint, updateNow);
    else Host.Page.RefreshPage(repaint, updateNow, Host.Presentation.Drawing, Host.Presentation.CurrentNote);
}

// ---------------------------------------------------------------------------------------------
// select tool

void TSelectionInput::SelectDown(int x, int y, Qt::KeyboardModifiers shift) {
    SyncContext();
    // Comes before the handle test and before DownPoint changes, so a drag left over from an
    // earlier press is closed with its own values.
    CancelDrag();
    DownPoint = QPoint(x, y);
    // The handle under the press, as the hover there would have found it.
    HitHandle = Sel.TestHandles(x, y);
    // Handles win over objects: a press inside the frame drags the present selection even if
    // another object lies there.
    switch (HitHandle) {
    case SelHandle::TopLeft:
    case SelHandle::TopRight:
    case SelHandle::BottomRight:
    case SelHandle::BottomLeft:
        DragMode = SelDrag::Resize;
        DragOrigin = DownPoint;
        ShowOutline(true);
        return;
    case SelHandle::Rotate:
        DragMode = SelDrag::Rotate;
        // Kept so that a release within the threshold, or CancelDrag, can put the angle back.
        FPressGroupAngle = Sel.GroupAngle;
        ShowOutline(true);
        return;
    case SelHandle::Inside:
        DragMode = SelDrag::Move;
        DragOrigin = DownPoint;
        ShowOutline(true);
        return;
    case SelHandle::Menu:
        // The press is ended before the menu opens, so no drag is pending while the menu is up.
        // DragMode is still None from CancelDrag.
        HitHandle = SelHandle::None;
        if (Host.EndPress) Host.EndPress();
        if (Host.OpenPopupMenu) Host.OpenPopupMenu(Host.CursorPos ? Host.CursorPos() : QCursor::pos());
        return;
    default:
        break;
    }
    HitObj = Sel.HitTest(x, y);
    // An exact comparison: Shift together with Ctrl counts as a plain press.
    const bool withShift = shift == Qt::ShiftModifier;
    const auto startMove = [&] {
        DragMode = SelDrag::Move;
        DragOrigin = DownPoint;
        // A group's outline starts from its frame, so callers run RefreshPage, and with it
        // UpdateFrame, before startMove.
        if (Sel.IsGroup()) Sel.GroupCorners = Sel.GroupFrame;
        ShowOutline(true);
    };
    // A plain press replaces the selection with the object hit and can go straight on into a move.
    if (HitObj && !withShift) {
        Sel.ClearSelection();
        Sel.SelectObject(*HitObj);
        RefreshPage(false, true);
        startMove();
    } else if (HitObj) {
        // Shift on an object that is already selected keeps the selection and starts no drag.
        if (Sel.IsSelected(HitObj)) return;
        Sel.SelectObject(*HitObj);
        RefreshPage(false, true);
        startMove();
    } else {
        // A press on empty paper drops the selection and only arms the rubber band; nothing is
        // drawn until the first move.
        if (!Sel.IsEmpty()) {
            Sel.ClearSelection();
            RefreshPage(false, true);
        }
        DragPoint = DownPoint;
        FRubberDrag = true;
    }
}

void TSelectionInput::SelectMove(int x, int y, Qt::KeyboardModifiers /*shift*/) {
    SyncContext();
    switch (DragMode) {
    case SelDrag::Move:
        // The outline follows from the first pixel on; the threshold is applied only at release,
        // in SelectUp.
        Sel.MoveLive(x, y, DragOrigin);
        ShowOutline(true);
        break;
    case SelDrag::Resize:
        // When ResizeLive returns false the outline last shown stays in place.
        if (Sel.ResizeLive(x, y, HitHandle)) ShowOutline(true);
        break;
    case SelDrag::Rotate:
        // Near the press point a tiny movement would turn the outline by a large angle, so
        // rotation waits for the threshold.
        if (!BeyondThreshold(DownPoint, x, y)) break;
        Sel.RotateLive(x, y);
        ShowOutline(true);
        break;
    default:
        if (FRubberDrag) {
            DragPoint = QPoint(x, y);
            ShowRubber(true);
        }
        break;
    }
}

void TSelectionInput::SelectUp(int x, int y, Qt::KeyboardModifiers /*shift*/) {
    SyncContext();
    const int mode = DragMode;
    // Cleared before any refresh, because PaintSelectionFrame looks at DragMode; the copy in mode
    // decides what to commit.
    DragMode = SelDrag::None;
    ShowOutline(false);
    if (FRubberShown) ShowRubber(false);
    const bool rubber = FRubberDrag;
    FRubberDrag = false;
    if (Sel.IsEmpty()) {
        // The rectangle ends at the last move's DragPoint, not at the release position, so it
        // matches the rubber band shown.
        if (rubber && Sel.SelectInRect(DownPoint, DragPoint) > 0) {
            // Selecting changes nothing on the page itself: showing it again draws the frame.
            RefreshPage(false, true);
        }
        return;
    }
    switch (mode) {
    case SelDrag::Move:
        if (BeyondThreshold(DownPoint, x, y)) {
            Sel.MoveCommit(x, y, DragOrigin);
            RefreshPage(true, true);
        } else {
            Sel.ResetOutline();
            RefreshPage(false, false);
        }
        break;
    case SelDrag::Resize:
        // Resize has no threshold: the release position is committed however short the drag was.
        Sel.ResizeCommit(x, y, HitHandle);
        RefreshPage(true, true);
        break;
    case SelDrag::Rotate:
        if (BeyondThreshold(DownPoint, x, y)) {
            Sel.RotateCommit(x, y);
            RefreshPage(true, true);
        } else {
            // The angle goes back first, so that ResetOutline works with the value from before the
            // press.
            Sel.GroupAngle = FPressGroupAngle;
            Sel.ResetOutline();
            RefreshPage(false, false);
        }
        break;
    default:
        break;
    }
}

bool TSelectionInput::HoverHandles(int x, int y, Qt::KeyboardModifiers /*shift*/) {
    SyncContext();
    if (Sel.IsEmpty()) {
        HitHandle = SelHandle::None;
        return false;
    }
    HitHandle = Sel.TestHandles(x, y);
    // With a selection present a cursor is set even away from the handles, and the true result
    // tells the caller so.
    if (Host.SetCursor) Host.SetCursor(HandleCursor(HitHandle));
    return true;
}

void TSelectionInput::CancelDrag() {
    // A Move All drag cut short keeps the objects where its last step put them.
    if (FMoveAllActive) {
        FMoveAllActive = false;
        FMoveAllLayered = false;
        FMoveAllBase = QImage();
        FMoveAllLayer = QImage();
        // Repeats the last step with the final flag set, from the DragOrigin of that drag.
        if (!Sel.IsEmpty()) Sel.MoveAllStep(FMoveAllLast.x(), FMoveAllLast.y(), DragOrigin, true);
    }
    if (DragMode == SelDrag::Rotate) Sel.GroupAngle = FPressGroupAngle;
    if (DragMode != SelDrag::None) Sel.ResetOutline();
    DragMode = SelDrag::None;
    FRubberDrag = false;
    if (FOutlineShown) ShowOutline(false);
    if (FRubberShown) ShowRubber(false);
}

// ---------------------------------------------------------------------------------------------
// Move All

void TSelectionInput::MoveAllDown(int x, int y, Qt::KeyboardModifiers /*shift*/) {
    SyncContext();
    CancelDrag();
    // Set only after CancelDrag, which may still need the previous origin to close an unfinished
    // Move All.
    DragOrigin = QPoint(x, y);
    Sel.ClearSelection();
    // Shows the page without a frame before the whole note is selected for the drag.
    RefreshPage(false, true);
    Sel.SelectNoteObjects();
    FMoveAllActive = true;
    // Until the first move the last position is the origin, so a cancel at this point means an
    // offset of zero.
    FMoveAllLast = DragOrigin;
    FMoveAllLayered = !Sel.IsEmpty() && PrepareMoveAllLayers();
}

// Every object of the note moves by the same offset, so the repainted note is the paper
// with the objects' picture laid over it at that offset. Painting the objects onto a clear
// picture and laying it over the paper gives the same pixels as painting them onto the
// paper (blending over is associative); the release repaints the note from its objects.
// A note without a background object has no paper of its own to paint: it is repainted in
// full at every step.
bool TSelectionInput::PrepareMoveAllLayers() {
    TPage& page = Host.Page;
    const TDrawing& d = Host.Presentation.Drawing;
    const int note = Host.Presentation.CurrentNote;
    if (page.PageBitmap.isNull()) return false;
    bool paper = false;
    for (const TDrawObj& o : d.DrawList())
        if (o.NoteNo == note && !o.Deleted && o.Kind == dkBackground) paper = true;
    if (!paper) return false;
    page.EndPageGraphics();
    FMoveAllBase = QImage(page.PageBitmap.size(), QImage::Format_ARGB32_Premultiplied);
    // White lies under the backgrounds, so a background that leaves pixels uncovered shows white
    // paper.
    FMoveAllBase.fill(Qt::white);
    for (const TDrawObj& o : d.DrawList())
        if (o.NoteNo == note && !o.Deleted && o.Kind == dkBackground) page.PaintBackground(FMoveAllBase, o);
    FMoveAllLayer = QImage(page.PageBitmap.size(), QImage::Format_ARGB32_Premultiplied);
    // Clear where no object paints, so the paper shows through. Painting in DrawList order keeps
    // the stacking of the objects.
    FMoveAllLayer.fill(Qt::transparent);
    for (const TDrawObj& o : d.DrawList())
        if (o.NoteNo == note && !o.Deleted && o.Kind != dkBackground) page.PaintObject(FMoveAllLayer, o, d);
    return true;
}

void TSelectionInput::ComposeMoveAll(int x, int y) {
    TPage& page = Host.Page;
    // Qt allows one active painter per image, so the page's own has to end before p opens on
    // PageBitmap.
    page.EndPageGraphics();
    {
        QPainter p(&page.PageBitmap);
        // Source replaces every pixel and so wipes out the previous step's objects; the layer is
        // then blended on top.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, FMoveAllBase);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // The offset is counted from the press, not from the last step: origin (100,100) and
        // pointer (130,90) put the layer at (30,-10).
        p.drawImage(x - DragOrigin.x(), y - DragOrigin.y(), FMoveAllLayer);
    }
    // Drawn after p is destroyed at the end of its block, and on top of the objects, so the logo
    // does not move with them.
    page.DrawLogo(page.PageBitmap);
}

void TSelectionInput::MoveAllMove(int x, int y, Qt::KeyboardModifiers /*shift*/) {
    SyncContext();
    if (!FMoveAllActive || Sel.IsEmpty()) return;
    // Remembered for CancelDrag, which gets no pointer position of its own.
    FMoveAllLast = QPoint(x, y);
    Sel.MoveAllStep(x, y, DragOrigin, false);
    if (FMoveAllLayered) {
        // The bitmap is complete after composing, so the refresh need not repaint; without layers
        // the whole note is painted from its objects.
        ComposeMoveAll(x, y);
        RefreshPage(false, true);
    } else {
        RefreshPage(true, true);
    }
}

void TSelectionInput::MoveAllUp(int x, int y, Qt::KeyboardModifiers /*shift*/) {
    SyncContext();
    // Copied first, because the state and both page-sized images are released even when there is
    // nothing to move.
    const bool active = FMoveAllActive;
    FMoveAllActive = false;
    FMoveAllLayered = false;
    FMoveAllBase = QImage();
    FMoveAllLayer = QImage();
    if (!active || Sel.IsEmpty()) return;
    Sel.MoveAllStep(x, y, DragOrigin, true);
    RefreshPage(true, true);
}

// ---------------------------------------------------------------------------------------------
// painting

void TSelectionInput::PaintSelectionFrame(QPainter& screen) {
    SyncContext();
    // Objects selected from outside (a dropped picture) get their frame at the first paint.
    if (!Sel.IsEmpty() && !Sel.Frame.Shown && DragMode == SelDrag::None && !FOutlineShown && Tool() != ToolMoveAll)
        Sel.UpdateFrame();
    const bool frame = !Sel.IsEmpty() && Sel.Frame.Shown && Tool() != ToolMoveAll;
    if (!frame && !FOutlineShown && !FRubberShown) return;
    screen.save();
    if (frame) {
        screen.save();
        // Pixel centres of the page lie at whole coordinates: a 1-pixel line along them covers
        // one row of pixels instead of two half-covered ones.
        screen.translate(0.5, 0.5);
        screen.setRenderHint(QPainter::Antialiasing, true);
        screen.setPen(QPen(QColor(0, 0, 0), 1.0));
        // Holds the region being repainted; an empty one means no restriction, and visible then
        // lets everything through.
        screen.setBrush(Qt::NoBrush);
        // During a drag only strips along the outline are repainted: the frame's edges and
        // handles outside them are left alone.
        const QRegion clip = screen.paintEngine() ? screen.paintEngine()->systemClip() : QRegion();
        const auto visible = [&clip](const QRectF& r) {
            // The margin also matters for level and upright edges: their rectangle has no height
            // or width and would intersect nothing, but grows to 5 pixels here.
            return clip.isEmpty() || clip.intersects(r.toAlignedRect().adjusted(-2, -2, 3, 3));
        };
        const QPolygonF& frameOutline = Sel.Frame.Outline;
        for (int i = 0; i < frameOutline.size(); ++i) {
            const QLineF edge(frameOutline[i], frameOutline[(i + 1) % frameOutline.size()]);
            if (visible(QRectF(edge.p1(), edge.p2()).normalized())) screen.drawLine(edge);
        }
        for (const TSelFrame::THandle& h : Sel.Frame.Handles) {
            const QRectF sq(h.Square);
            if (!visible(sq)) continue;
            // Set again for every handle, since the menu handle leaves a red pen behind.
            screen.setPen(QPen(QColor(0, 0, 0), 1.0));
            switch (h.Code) {
            case SelHandle::Rotate:
                screen.setBrush(QColor(0, 255, 0));
                screen.drawEllipse(sq);
                break;
            case SelHandle::Menu: {
                screen.setBrush(QColor(0, 255, 255));
                screen.drawRect(sq);
                QFont f(QStringLiteral("Tahoma"));
                f.setPixelSize(10);
                f.setStyleStrategy(QFont::NoAntialias);
                screen.setFont(f);
                screen.setPen(QColor(255, 0, 0));
                screen.drawText(sq, Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("M"));
                break;
            }
            default:
                screen.setBrush(QColor(255, 255, 255));
                screen.drawRect(sq);
                break;
            }
        }
        // Drops the half-pixel shift and the antialiasing, so the drag outlines below are drawn at
        // whole coordinates.
        screen.restore();
    }
    if (FOutlineShown || FRubberShown) {
        SetOutlinePen(screen);
        if (FOutlineShown) {
            // Uses the stored outline rather than asking Sel again, so the dots fall inside the
            // strips ShowOutline invalidated.
            const QPoint pts[4] = {FShownOutline[0], FShownOutline[1], FShownOutline[2], FShownOutline[3]};
            screen.drawPolygon(pts, 4);
        }
        if (FRubberShown) screen.drawRect(FShownRubber);
    }
    screen.restore();
}

// ---------------------------------------------------------------------------------------------
// selection for the rest of the window

void TSelectionInput::SelectObject(TDrawObj& obj) {
    SyncContext();
    // Nothing is refreshed here; the caller has to show the page for the frame to appear.
    Sel.SelectObject(obj);
}

bool TSelectionInput::ClearSelection() {
    // The drag is closed while its objects are still selected, because ending a Move All needs
    // them.
    CancelDrag();
    HitHandle = SelHandle::None;
    return Sel.ClearSelection();
}

// ---------------------------------------------------------------------------------------------
// pop-up menu

TPopupEnabling TSelectionInput::PopupEnabling() {
    SyncContext();
    TPopupEnabling e;
    const bool any = !Sel.IsEmpty();
    e.Cut = e.Copy = e.Delete = e.Reset = any;
    // The order commands only where they would change the page.
    e.BringToFront = Sel.CanChangeOrder(TSelOrder::BringToFront);
    e.BringForward = Sel.CanChangeOrder(TSelOrder::BringForward);
    e.SendToBack = Sel.CanChangeOrder(TSelOrder::SendToBack);
    e.SendBackward = Sel.CanChangeOrder(TSelOrder::SendBackward);
    // Depends on the copy list alone, so pasting works with nothing selected.
    e.Paste = !Sel.CopyList.empty();
    e.SelectAll = Sel.CanSelectAll();
    return e;
}

void TSelectionInput::mnuPopupPopup(const TPopupActions& a) {
    const TPopupEnabling e = PopupEnabling();
    const auto set = [](QAction* act, bool on) {
        // An action may be null and is then skipped.
        if (act) act->setEnabled(on);
    };
    set(a.Cut, e.Cut);
    set(a.Copy, e.Copy);
    set(a.Paste, e.Paste);
    set(a.Delete, e.Delete);
    set(a.SelectAll, e.SelectAll);
    set(a.BtF, e.BringToFront);
    set(a.BF, e.BringForward);
    set(a.StB, e.SendToBack);
    set(a.SB, e.SendBackward);
    set(a.Reset, e.Reset);
    // The press that opened the menu ends here, and with it any drag.
    CancelDrag();
    if (Host.EndPress) Host.EndPress();
}

void TSelectionInput::mnuCutClick() {
    SyncContext();
    CancelDrag();
    // The page is repainted only if something was cut.
    if (Sel.CopySelection(true)) RefreshPage(true, true);
}

void TSelectionInput::mnuCopyClick() {
    SyncContext();
    // Objects and page stay as they are, so there is no refresh and a running drag is not
    // cancelled.
    Sel.CopySelection(false);
}

void TSelectionInput::mnuPasteClick() {
    SyncContext();
    // Checked before the tool is switched, so an empty copy list leaves the current tool alone.
    if (Sel.CopyList.empty()) return;
    CancelDrag();
    if (Host.SelectTool) Host.SelectTool(ToolSelect);
    // SelectTool runs code of the window that may change what Sel has copied, so the context is
    // taken again before pasting.
    SyncContext();
    if (Sel.PasteClipboard() > 0) RefreshPage(true, true);
}

void TSelectionInput::mnuDeleteClick() {
    SyncContext();
    CancelDrag();
    if (Sel.DeleteSelection()) RefreshPage(true, true);
}

void TSelectionInput::mnuSelectAllClick() {
    SyncContext();
    ClearSelection();
    if (Host.SelectTool) Host.SelectTool(ToolSelect);
    SyncContext();
    // Only the frame is new, so the bitmap is shown again without repainting.
    if (Sel.SelectAll() > 0) RefreshPage(false, true);
}

void TSelectionInput::Order(TSelOrder order) {
    SyncContext();
    CancelDrag();
    // An order that changes nothing returns false and costs no repaint.
    if (Sel.ChangeOrder(order)) RefreshPage(true, true);
}

void TSelectionInput::mnuBtFClick() { Order(TSelOrder::BringToFront); }
void TSelectionInput::mnuBFClick() { Order(TSelOrder::BringForward); }
void TSelectionInput::mnuStBClick() { Order(TSelOrder::SendToBack); }
void TSelectionInput::mnuSBClick() { Order(TSelOrder::SendBackward); }

void TSelectionInput::mnuResetClick() {
    SyncContext();
    CancelDrag();
    if (Sel.ResetShape()) RefreshPage(true, true);
}
