#include "input/PenInput.h"

#include "base/SysUtils.h"
#include "draw/Drawing.h"
#include "draw/Page.h"
#include "input/Tablet.h"
#include "notes/Presentation.h"
#include "widgets/Cursors.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTabletEvent>

#include <algorithm>
#include <array>

namespace {

// Extra pixels around a stroke's box when it is shown at pen-up.
constexpr int ShowMargin = 20;
// The highlighter is this much wider than the pen width.
constexpr int HighlighterExtra = 5;
// The tablet brush is at most this many times the pen width.
constexpr long double PressureWidthFactor = 2.1L;
// Keys that make a held left button count as not drawing.
constexpr Qt::KeyboardModifiers NotDrawingKeys = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;

// Which kind of cursor the page shows while hovering with a tool.
enum TCursorKind { ckNone = 0, ckPen, ckCross, ckHand, ckSizeAll };

TCursorKind ToolCursor(int tool)
{
    switch (tool) {
    case ToolFreePen:
    case ToolBrushPen:
        return ckPen;
    case ToolEraseRegion:
    case ToolZoomRect:
        return ckCross;
    case ToolSelect:
    case ToolEraseObject:
        return ckHand;
    case ToolMoveAll:
        return ckSizeAll;
    default:
        return IsFigureTool(tool) ? ckCross : ckNone;
    }
}

void Call(const TPageToolHook& hook, const QPoint& p, Qt::KeyboardModifiers shift)
{
    if (hook)
        hook(p.x(), p.y(), shift);
}

} // namespace

TPenInput::TPenInput(const TPenInputHost& host)
    : Host(host)
{
}

TPenInput::~TPenInput() = default;

// ---------------------------------------------------------------------------------------------
// small helpers

TPenTools TPenInput::Tools() const
{
    return Host.Tools ? Host.Tools() : TPenTools{};
}

bool TPenInput::Recording() const
{
    return Host.Presentation.LectureRecording();
}

double TPenInput::Clock() const
{
    return Recording() ? Host.Presentation.RecordingClock : 0.0;
}

long double TPenInput::PressureWidth(int penWidth, std::int32_t pressure, std::int32_t maxPressure)
{
    if (maxPressure <= 0)
        return 0.0L;
    return (long double)penWidth * PressureWidthFactor * pressure / maxPressure;
}

int TPenInput::ToolSegment(int tool)
{
    if (IsDrawingTool(tool))
        return 6;
    if (tool == ToolSelect || tool == ToolMoveAll)
        return 2;
    if (tool >= ToolEraseAll && tool <= ToolEraseRegion)
        return 4;
    if (IsZoomTool(tool))
        return 7;
    return 0;
}

TColor TPenInput::StrokeColor(const TPenTools& tools)
{
    if (tools.PenColorIndex != AutoColorIndex)
        return tools.PenColor;
    // Picked once at pen-down: the stroke keeps it even when the screen changes under it.
    StrokeAutoColor = Host.PickContrastColor ? Host.PickContrastColor() : TColor(::PickContrastColor());
    return StrokeAutoColor;
}

void TPenInput::ResetStrokeBox(const QPoint& p)
{
    StrokeBox = TStrokeBox{p.x(), p.y(), p.x(), p.y()};
}

void TPenInput::WidenStrokeBox(const QPoint& p)
{
    StrokeBox.MaxX = std::max(StrokeBox.MaxX, std::int32_t(p.x()));
    StrokeBox.MaxY = std::max(StrokeBox.MaxY, std::int32_t(p.y()));
    StrokeBox.MinX = std::min(StrokeBox.MinX, std::int32_t(p.x()));
    StrokeBox.MinY = std::min(StrokeBox.MinY, std::int32_t(p.y()));
}

QRect TPenInput::StrokeBoxRect() const
{
    return QRect(QPoint(StrokeBox.MinX, StrokeBox.MinY), QPoint(StrokeBox.MaxX, StrokeBox.MaxY))
        .adjusted(-ShowMargin, -ShowMargin, ShowMargin, ShowMargin);
}

TDrawObj* TPenInput::StrokeObj()
{
    if (FStrokeId < 0)
        return nullptr;
    // The stroke is still the object it was at pen-down (a discarded presentation may have
    // given its id to another object meanwhile).
    TDrawing& d = Host.Presentation.Drawing;
    TDrawObj* obj = d.FindObject(FStrokeId);
    if (!obj || obj->Kind != FStrokeKind || obj->ShapeClass != 1 || d.SampleCount(FStrokeId) == 0
        || d.Point(d.SampleIndices(FStrokeId).front()).OrgPt != FStrokeStart) {
        FStrokeId = -1;
        return nullptr;
    }
    return obj;
}

void TPenInput::AddSample(std::uint8_t step, const QPoint& pt, long double pressWidth, float width,
                          const QPoint& raw)
{
    TPoints s;
    // The owner is the stroke itself, even when an event (a scroll while recording) was
    // appended to DrawList after it.
    s.ObjId = FStrokeId;
    s.Time = Clock();
    s.Step = step;
    s.PressWidth = pressWidth;
    s.Width = width;
    s.OrgPt = s.CurPt = s.BasePt = pt;
    Host.Presentation.Drawing.AddPoint(s);
    if (Recording() && Host.RecordSample) {
        s.OrgPt = s.CurPt = s.BasePt = raw;
        Host.RecordSample(s);
    }
}

void TPenInput::Update(const QRect& rect, bool immediately)
{
    const QRect r = rect.intersected(Host.Page.PageBitmap.rect());
    if (r.isEmpty() || !Host.UpdateScreen)
        return;
    Host.UpdateScreen(r, immediately);
}

QPainter* TPenInput::LivePainter()
{
    if (!FDrawLive)
        return nullptr;
    QPainter* g = Host.Page.PageGraphics();
    return g && g->isActive() ? g : nullptr;
}

TSmoothPen* TPenInput::LiveSmoother()
{
    TSmoothPen* sm = Host.Page.Smoother.get();
    QPainter* g = LivePainter();
    // A smoother made anew (the page tools were reset) has lost the stroke.
    if (!sm || !g || !sm->InStroke())
        return nullptr;
    // Another painter may have closed and reopened the page's painter meanwhile.
    sm->TargetGraphics = g;
    return sm;
}

void TPenInput::CancelInput()
{
    // Nothing more is drawn: the painters of the stroke belonged to the old bitmap.
    FDrawLive = false;
    SpeedBrush.BrushGraphics = nullptr;
    if (!PenIsDown)
        return;
    if (FDownTool == ToolFreePen || FDownTool == ToolBrushPen) {
        // The stroke ends where it got to, so it is stored whole (last sample, bounds).
        MouseUp(Qt::LeftButton, DragPoint);
    } else {
        PenIsDown = false;
        if (Host.Tablet)
            Host.Tablet->FlushQueue();
    }
}

void TPenInput::AbandonStroke()
{
    // The stroke's object is gone (the presentation was discarded): let go of everything the
    // stroke held, draw and store nothing more.
    if (Preview.Active())
        Update(Preview.PenUp(), true);
    if (TSmoothPen* sm = Host.Page.Smoother.get(); sm && sm->InStroke())
        sm->DropStroke();
    SpeedBrush.BrushGraphics = nullptr;
    FSpeedBrushReady = false;
    FDrawLive = false;
    FStrokeId = -1;
    if (Host.Tablet)
        Host.Tablet->PenStroke = false;
}

void TPenInput::PaintPreview(QPainter& screen) const
{
    Preview.Paint(screen);
}

// ---------------------------------------------------------------------------------------------
// events

void TPenInput::pbMouseDown(QMouseEvent* e)
{
    MouseDown(e->button(), e->modifiers(), e->position().toPoint(), e->globalPosition().toPoint());
}

void TPenInput::pbMouseMove(QMouseEvent* e)
{
    MouseMove(e->buttons(), e->modifiers(), e->position().toPoint());
}

void TPenInput::pbMouseUp(QMouseEvent* e)
{
    MouseUp(e->button(), e->position().toPoint());
}

void TPenInput::TabletEvent(QTabletEvent* e)
{
    if (Host.Tablet && e)
        Host.Tablet->TabletEvent(*e);
}

void TPenInput::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& pos,
                          const QPoint& globalPos)
{
    if (button == Qt::RightButton) {
        if (Host.OpenPopupMenu)
            Host.OpenPopupMenu(globalPos);
        return;
    }
    if (button != Qt::LeftButton)
        return;

    const TPenTools tools = Tools();
    const int tool = tools.CurrentTool;
    const bool strokeTool = tool == ToolFreePen || tool == ToolBrushPen;
    // A drag with Shift, Ctrl or Alt held is hover for the pens; starting a stroke here would
    // join the press and the release point with ink at pen-up.
    if (strokeTool && (shift & NotDrawingKeys)) {
        if (Host.Tablet)
            Host.Tablet->FlushQueue();
        return;
    }
    // A press while a stroke still runs (its release was lost to another window) ends that
    // stroke first, at the last point it reached.
    if (PenIsDown)
        MouseUp(Qt::LeftButton, DragPoint);

    DownPoint = pos;
    DragPoint = pos;
    Host.Presentation.SetModified();
    PenIsDown = true;
    FDownTool = tool;
    if (tool != ToolBrushPen && Host.Tablet)
        Host.Tablet->FlushQueue();

    switch (tool) {
    case ToolImage:
        Call(Host.PlaceImage, pos, shift);
        break;
    case ToolFreePen:
        BeginFreePen(tools, pos);
        break;
    case ToolBrushPen:
        BeginBrushPen(tools, pos);
        break;
    case ToolSelect:
        Call(Host.SelectDown, pos, shift);
        break;
    case ToolEraseObject:
        Call(Host.EraseObjectDown, pos, shift);
        break;
    case ToolEraseRegion:
        Call(Host.EraseRegionDown, pos, shift);
        break;
    case ToolZoomRect:
        Call(Host.ZoomRectDown, pos, shift);
        break;
    case ToolMoveAll:
        Call(Host.MoveAllDown, pos, shift);
        break;
    default:
        if (IsFigureTool(tool))
            Call(Host.FigureDown, pos, shift);
        break;
    }
}

void TPenInput::MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, const QPoint& pos)
{
    const TPenTools tools = Tools();
    if (!PenIsDown && tools.ToolbarPosition == 5 && Host.FloatingHover)
        Host.FloatingHover(ToolSegment(tools.CurrentTool));
    if (!PenIsDown || buttons != Qt::LeftButton || (shift & NotDrawingKeys)) {
        Hover(tools, pos, shift);
        return;
    }

    // The drag goes on with the tool it started with.
    switch (FDownTool) {
    case ToolFreePen:
        FreePenSample(pos);
        break;
    case ToolBrushPen:
        BrushPenSample(pos);
        break;
    case ToolSelect:
        Call(Host.SelectMove, pos, shift);
        break;
    case ToolEraseRegion:
        Call(Host.EraseRegionMove, pos, shift);
        break;
    case ToolZoomRect:
        Call(Host.ZoomRectMove, pos, shift);
        break;
    case ToolMoveAll:
        Call(Host.MoveAllMove, pos, shift);
        break;
    default:
        if (IsFigureTool(FDownTool))
            Call(Host.FigureMove, pos, shift);
        break;
    }
}

void TPenInput::MouseUp(Qt::MouseButton button, const QPoint& pos)
{
    if (button != Qt::LeftButton)
        return;
    if (!PenIsDown) {
        if (Host.Tablet)
            Host.Tablet->FlushQueue();
        return;
    }
    PenIsDown = false;
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    switch (FDownTool) {
    case ToolFreePen:
        EndFreePen(pos);
        break;
    case ToolBrushPen:
        EndBrushPen(pos);
        break;
    case ToolSelect:
        Call(Host.SelectUp, pos, none);
        break;
    case ToolEraseRegion:
        Call(Host.EraseRegionUp, pos, none);
        break;
    case ToolZoomRect:
        Call(Host.ZoomRectUp, pos, none);
        break;
    case ToolMoveAll:
        Call(Host.MoveAllUp, pos, none);
        break;
    default:
        if (IsFigureTool(FDownTool))
            Call(Host.FigureUp, pos, none);
        break;
    }
    // Packets nobody read (the release, a free-pen stroke drawn with the tablet) must not make
    // the next press a tablet stroke.
    if (Host.Tablet)
        Host.Tablet->FlushQueue();
    if (Host.NavigatorRefresh)
        Host.NavigatorRefresh();
}

void TPenInput::Hover(const TPenTools& tools, const QPoint& pos, Qt::KeyboardModifiers shift)
{
    const int tool = tools.CurrentTool;
    const TCursorKind kind = ToolCursor(tool);
    if (kind != ckNone && kind != FCursorKind && Host.SetCursor) {
        switch (kind) {
        case ckPen: Host.SetCursor(CustomCursor(1)); break;
        case ckCross: Host.SetCursor(QCursor(Qt::CrossCursor)); break;
        case ckHand: Host.SetCursor(QCursor(Qt::PointingHandCursor)); break;
        case ckSizeAll: Host.SetCursor(QCursor(Qt::SizeAllCursor)); break;
        case ckNone: break;
        }
        FCursorKind = kind;
    }
    // The selection handles may show their own cursor; the tool's is set again afterwards.
    if (tool != ToolMoveAll && Host.HoverHandles && Host.HoverHandles(pos.x(), pos.y(), shift))
        FCursorKind = ckNone;
}

// ---------------------------------------------------------------------------------------------
// strokes

TDrawObj& TPenInput::BeginStroke(DrawKind kind, bool tablet, const QPoint& start)
{
    TPresentation& pres = Host.Presentation;
    TDrawObj obj; // the defaults of InitDrawObj
    obj.Kind = kind;
    obj.Time = Clock();
    obj.NoteNo = pres.CurrentNote;
    obj.PageWidth = Host.Page.PageBitmap.width();
    obj.PageHeight = Host.Page.PageBitmap.height();
    obj.ShapeClass = 1;
    obj.TabletStroke = tablet;
    const QPoint scroll = Host.ScrollPosition ? Host.ScrollPosition() : QPoint();
    obj.ScrollX = scroll.x();
    obj.ScrollY = scroll.y();
    obj.NoteName = pres.CurrentNoteName;
    TDrawObj& stored = pres.Drawing.AddObject(obj);
    FStrokeId = stored.Id;
    FStrokeKind = kind;
    FStrokeStart = start;
    FTabletStroke = tablet;
    if (Recording() && Host.RecordStrokeBegin)
        Host.RecordStrokeBegin(stored);
    return stored;
}

void TPenInput::FinishStrokeObject(TDrawObj& obj, const QPoint& start, const QPoint& end)
{
    obj.OrgStart = obj.CurStart = start;
    obj.OrgEnd = obj.CurEnd = end;
    const float x0 = float(StrokeBox.MinX), y0 = float(StrokeBox.MinY);
    const float x1 = float(StrokeBox.MaxX), y1 = float(StrokeBox.MaxY);
    obj.Bounds = obj.OrgBounds = TSingleRect{x0, y0, x1 - x0, y1 - y0};
    obj.Color = FStrokeColor;
    obj.Angle = 0.0f;
    obj.OrgCorners = obj.Corners = std::array<TSinglePoint, 4>{
        TSinglePoint{x0, y0}, TSinglePoint{x1, y0}, TSinglePoint{x1, y1}, TSinglePoint{x0, y1}};
    obj.Transparent = FStrokeTransparent;
}

void TPenInput::EndStrokeRecord(const TDrawObj& obj)
{
    if (Recording() && Host.RecordStrokeEnd)
        Host.RecordStrokeEnd(obj);
    FStrokeId = -1;
}

QRect TPenInput::PaintClickDot(const QPoint& p)
{
    QPainter* g = LivePainter();
    if (!g)
        return QRect();
    // The dot takes the stroke's colour, so the screen shows what a repaint of it will show.
    return PaintLiveDot(*g, p.x(), p.y(), FStrokeColor, FStrokePenWidth);
}

// ---- free pen -------------------------------------------------------------------------------

void TPenInput::BeginFreePen(const TPenTools& tools, const QPoint& p)
{
    BeginStroke(dkFreePen, false, p);
    AddSample(1, p, 0.0L, 0.0f, p);
    ResetStrokeBox(p);
    FStrokeColor = StrokeColor(tools);
    FStrokePenWidth = std::max(1, tools.PenWidth);
    FStrokeTransparent = tools.TransparentPen;
    FDrawLive = true;

    if (!FStrokeTransparent) {
        TSmoothPen* sm = Host.Page.Smoother.get();
        QPainter* g = LivePainter();
        if (sm && g) {
            sm->StrokeColor = FStrokeColor;
            sm->BaseWidth = FStrokePenWidth;
            sm->SmoothMode = smLine;
            sm->DrawLive = true;
            sm->DabMode = false;
            sm->CurWidth = 0;
            sm->PrevWidth = 0;
            sm->BeginStroke(g, p.x(), p.y());
            sm->TakeDirtyRect();
        }
    } else {
        Preview.PenDown(p.x(), p.y(), FStrokeColor, FStrokePenWidth);
        FirstPoint = p;
    }
}

void TPenInput::FreePenSample(const QPoint& p)
{
    if (!StrokeObj())
        return;
    DragPoint = p;
    WidenStrokeBox(p);
    AddSample(2, p, 0.0L, 0.0f, p);
    if (!FStrokeTransparent) {
        if (TSmoothPen* sm = LiveSmoother()) {
            sm->CurWidth = 0;
            sm->AddPoint(p.x(), p.y());
            sm->PrevWidth = 0;
            Update(sm->TakeDirtyRect(), false);
        }
    } else {
        Update(Preview.Move(p.x(), p.y()), false);
    }
}

void TPenInput::EndFreePen(const QPoint& p)
{
    if (!StrokeObj()) {
        AbandonStroke();
        return;
    }
    AddSample(3, p, 0.0L, 0.0f, p);
    WidenStrokeBox(p);
    TDrawObj* obj = StrokeObj();
    if (!FStrokeTransparent) {
        FinishStrokeObject(*obj, DownPoint, p);
        obj->LineWidth = FStrokePenWidth;
    } else {
        FinishStrokeObject(*obj, FirstPoint, p);
        obj->LineWidth = FStrokePenWidth + HighlighterExtra;
    }
    EndStrokeRecord(*obj);

    QRect shown = StrokeBoxRect();
    if (!FStrokeTransparent) {
        if (TSmoothPen* sm = LiveSmoother()) {
            sm->EndStroke(p.x(), p.y(), true);
            shown = shown.united(sm->TakeDirtyRect());
        }
        if (p == DownPoint)
            shown = shown.united(PaintClickDot(p));
    } else {
        // The finished stroke replaces the preview: painted into the page as a repaint would.
        shown = shown.united(Preview.PenUp());
        if (FDrawLive)
            Host.Page.PaintFreePen(Host.Page.PageBitmap, *obj, Host.Presentation.Drawing);
    }
    FDrawLive = false;
    Update(shown, true);
}

// ---- brush pen ------------------------------------------------------------------------------

bool TPenInput::SpeedBrushLive() const
{
    // The speed brush smooths through the page's Interpolator; when the page tools were made
    // anew at another place the brush must not touch the old one.
    return FSpeedBrushReady && Host.Page.Interpolator && Host.Page.Interpolator.get() == FStrokeInterpolator;
}

void TPenInput::BeginBrushPen(const TPenTools& tools, const QPoint& p)
{
    // Packets queued since the last stroke (the press) make this a tablet stroke; they are
    // used up here.
    bool tablet = false;
    if (TTabletPen* t = Host.Tablet) {
        t->PenStroke = !t->PacketsGet(TTabletPen::PacketBatch).empty();
        tablet = t->PenStroke;
    }
    BeginStroke(dkBrushPen, tablet, p);
    ResetStrokeBox(p);
    // The first sample holds the brush width the previous brush stroke ended with.
    AddSample(1, p, 0.0L, SpeedBrush.BrushWidth, p);
    FStrokeColor = StrokeColor(tools);
    FStrokePenWidth = std::max(1, tools.PenWidth);
    FStrokeTransparent = tools.TransparentPen;
    FDrawLive = true;
    FSpeedBrushReady = false;

    QPainter* g = LivePainter();
    if (tablet) {
        TSmoothPen* sm = Host.Page.Smoother.get();
        if (sm && g) {
            sm->StrokeColor = FStrokeColor;
            sm->BaseWidth = FStrokePenWidth;
            sm->SmoothMode = smBrush;
            sm->DrawLive = true;
            sm->DabMode = true;
            sm->CurWidth = 0;
            sm->PrevWidth = 0;
            sm->BeginStroke(g, p.x(), p.y());
            sm->TakeDirtyRect();
        }
    } else if (g && Host.Page.Interpolator) {
        SpeedBrush.PenDown(&Host.Page.PageBitmap, g, *Host.Page.Interpolator, p.x(), p.y(), FStrokeColor,
                           FStrokePenWidth);
        SpeedBrush.TakeDirtyRect();
        FStrokeInterpolator = Host.Page.Interpolator.get();
        FSpeedBrushReady = true;
    }
}

void TPenInput::BrushPenSample(const QPoint& p)
{
    if (!StrokeObj())
        return;
    DragPoint = p;
    WidenStrokeBox(p);
    if (FTabletStroke) {
        std::array<TTabletPacket, TTabletPen::PacketBatch> packets;
        const int n = Host.Tablet ? Host.Tablet->PacketsGet(int(packets.size()), packets.data()) : 0;
        const std::int32_t maxPressure = Host.Tablet ? Host.Tablet->MaxPressure : 1024;
        const long double cap = (long double)FStrokePenWidth * PressureWidthFactor;
        TSmoothPen* sm = LiveSmoother();
        // Every packet of the move adds the same point once, with its own pressure.
        for (int i = 0; i < n; ++i) {
            if (packets[size_t(i)].NormalPressure != 0)
                LastPressure = packets[size_t(i)].NormalPressure;
            const long double w = PressureWidth(FStrokePenWidth, LastPressure, maxPressure);
            AddSample(2, p, w, SpeedBrush.BrushWidth, p);
            if (sm) {
                sm->CurWidth = double(std::min(w, cap));
                sm->AddPoint(p.x(), p.y());
                sm->PrevWidth = sm->CurWidth;
            }
        }
        if (sm)
            Update(sm->TakeDirtyRect(), false);
        return;
    }

    if (SpeedBrushLive()) {
        // The page's painter may have been closed and reopened by a painter meanwhile.
        SpeedBrush.BrushGraphics = LivePainter();
        const TBrushSample s = SpeedBrush.Move(p.x(), p.y());
        AddSample(2, s.Pt, 0.0L, s.Width, p);
        Update(SpeedBrush.TakeDirtyRect(), false);
    } else {
        AddSample(2, p, 0.0L, SpeedBrush.BrushWidth, p);
    }
}

void TPenInput::EndBrushPen(const QPoint& p)
{
    if (!StrokeObj()) {
        AbandonStroke();
        return;
    }
    WidenStrokeBox(p);
    QRect shown = StrokeBoxRect();
    if (FTabletStroke) {
        AddSample(3, p, 0.0L, SpeedBrush.BrushWidth, p);
        if (TSmoothPen* sm = LiveSmoother()) {
            sm->EndStroke(p.x(), p.y(), true);
            shown = shown.united(sm->TakeDirtyRect());
        }
        if (Host.Tablet)
            Host.Tablet->PenStroke = false;
    } else if (SpeedBrushLive()) {
        // The piece from the last point to the end point is not drawn.
        SpeedBrush.BrushGraphics = LivePainter();
        const TBrushSample s = SpeedBrush.PenUp(p.x(), p.y());
        AddSample(3, s.Pt, 0.0L, s.Width, p);
    } else {
        SpeedBrush.BrushGraphics = nullptr;
        AddSample(3, p, 0.0L, SpeedBrush.BrushWidth, p);
    }
    FSpeedBrushReady = false;

    TDrawObj* obj = StrokeObj();
    FinishStrokeObject(*obj, DownPoint, p);
    if (FTabletStroke)
        obj->LineWidth = FStrokePenWidth;
    // A click leaves a dot of the pen width; the stored width lets a repaint draw it again.
    const bool click = p == DownPoint;
    if (click)
        obj->LineWidth = FStrokePenWidth;
    EndStrokeRecord(*obj);
    if (click)
        shown = shown.united(PaintClickDot(p));
    FDrawLive = false;
    Update(shown, true);
}
