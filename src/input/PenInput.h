#pragma once
// TPenInput: pointer input of the page control and the two stroke tools.
//
// Every press, move and release on the page control `pb` arrives here (pbMouseDown,
// pbMouseMove, pbMouseUp) and is routed by the current tool. The free pen and the brush pen
// are handled here: the stroke object is appended to DrawList at pen-down (its Id is fixed
// before the first sample), every sample goes to PointList, the ink is smoothed and painted
// piece by piece into PageBitmap, and only the rectangle drawn on is sent to the screen, so a
// move costs the same on an empty note as on a full one. At pen-up the stroke gets its end
// point, bounds and corners.
//
// The other tools (figures, pictures, selection, erasers, zoom rectangle, move all) come in
// through the hooks of TPenInputHost; an empty hook does nothing.
//
// Not a window: the main window owns one, forwards the page control's mouse and tablet events
// and fills the host with what lives outside (presentation, page, tool state, screen update,
// pop-up menu, cursor). Coordinates are page-bitmap pixels = page-control coordinates.

#include "draw/DrawObj.h"
#include "draw/SmoothPen.h"
#include "draw/ToolCodes.h"

#include <QCursor>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <functional>

class QMouseEvent;
class QPainter;
class QTabletEvent;
class TPage;
class TPresentation;
class TTabletPen;


// PenColorIndex of the automatic contrast colour.
inline constexpr int AutoColorIndex = 16;

// The tool state the page input reads, taken afresh for every event.
struct TPenTools {
    int CurrentTool = ToolFreePen;
    TColor PenColor = 0;        // 0x00BBGGRR
    int PenColorIndex = 0;      // 16: AutoColor
    int PenWidth = 1;           // 1..10, page pixels
    bool TransparentPen = false; // highlighter
    int ToolbarPosition = 5;    // 1 bottom, 2 top, 3 left, 4 right, 5 floating
};

// The page input's view of the window's tool state (TToolState or anything with these members):
//     host.Tools = [this] { return PenToolsOf(*Tools); };
template <class TState>
TPenTools PenToolsOf(const TState& s)
{
    return TPenTools{int(s.CurrentTool), TColor(s.PenColor), int(s.PenColorIndex), int(s.PenWidth),
                     bool(s.TransparentPen), int(s.ToolbarPosition)};
}

// A page event for the tools handled elsewhere: position in page-bitmap pixels and the keys held.
using TPageToolHook = std::function<void(int x, int y, Qt::KeyboardModifiers shift)>;

// Everything the page input needs from outside. References are fixed at construction; every
// hook is optional.
struct TPenInputHost {
    TPenInputHost(TPresentation& presentation, TPage& page)
        : Presentation(presentation), Page(page) {}

    TPresentation& Presentation; // DrawList/PointList, CurrentNote, recording state, modified flag
    TPage& Page;                 // PageBitmap, PageGraphics, Smoother, Interpolator, painters
    TTabletPen* Tablet = nullptr; // null: every stroke is a mouse stroke

    // The current tool state.
    std::function<TPenTools()> Tools;
    // Scroll position of the page view (stored in each object's ScrollX/ScrollY).
    std::function<QPoint()> ScrollPosition;
    // Show this rectangle of PageBitmap on the page control (page-control coordinates); at
    // once (repaint) or when the event loop gets there (update).
    std::function<void(const QRect& rect, bool immediately)> UpdateScreen;
    // Open the page's pop-up menu at this screen position.
    std::function<void(const QPoint& globalPos)> OpenPopupMenu;
    // The page control's cursor.
    std::function<void(const QCursor& cursor)> SetCursor;
    // The automatic contrast colour; ::PickContrastColor() when empty.
    std::function<TColor()> PickContrastColor;

    // Recording hooks, called only while a lecture records.
    // Pen-down: the new stroke was appended (recording header and an empty detail entry).
    std::function<void(const TDrawObj& stroke)> RecordStrokeBegin;
    // A sample as the timeline takes it (the mouse brush pen reports the raw pointer position).
    std::function<void(const TPoints& sample)> RecordSample;
    // Pen-up: the finished stroke (fills the last detail entry).
    std::function<void(const TDrawObj& stroke)> RecordStrokeEnd;

    // Tools handled by other parts of the program.
    TPageToolHook PlaceImage;                        // tool 1, press
    TPageToolHook FigureDown, FigureMove, FigureUp;  // tools 4..10
    TPageToolHook SelectDown, SelectMove, SelectUp;  // tool 11
    TPageToolHook EraseObjectDown;                   // tool 13, press
    TPageToolHook EraseRegionDown, EraseRegionMove, EraseRegionUp; // tool 14
    TPageToolHook ZoomRectDown, ZoomRectMove, ZoomRectUp;          // tool 16
    TPageToolHook MoveAllDown, MoveAllMove, MoveAllUp;             // tool 27
    // Hover with no button held, after the tool's cursor was set (tools other than 27): the
    // selection handles may set another cursor and HitHandle.
    // Returns true when it set a cursor of its own.
    std::function<bool(int x, int y, Qt::KeyboardModifiers shift)> HoverHandles;
    // Hover while the floating toolbar is shown: close its palettes and light the ring segment
    // of the current tool's group (0 when the tool belongs to none).
    std::function<void(int segment)> FloatingHover;
    // After every pen-up: the navigator redraws its view frame over the whole page.
    std::function<void()> NavigatorRefresh;
};

class TPenInput {
public:
    explicit TPenInput(const TPenInputHost& host);
    ~TPenInput();
    TPenInput(const TPenInput&) = delete;
    TPenInput& operator=(const TPenInput&) = delete;

    TPenInputHost Host;

    // ---- events of the page control ------------------------------------------------------------
    void pbMouseDown(QMouseEvent* e);
    void pbMouseMove(QMouseEvent* e);
    void pbMouseUp(QMouseEvent* e);
    // Every tablet event of the page control (leave it unaccepted so Qt sends the mouse event).
    void TabletEvent(QTabletEvent* e);

    // The same with plain values (programmatic presses such as placing a picture).
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& pos,
                   const QPoint& globalPos);
    void MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, const QPoint& pos);
    void MouseUp(Qt::MouseButton button, const QPoint& pos);

    // ---- painting ------------------------------------------------------------------------------
    // Paints the highlighter preview over the screen copy; the page control's paint calls it
    // after copying PageBitmap (and before the selection frame and note number).
    void PaintPreview(QPainter& screen) const;
    // Call when PageBitmap is replaced or resized (paging, zoom, opening a project) and before
    // the presentation is discarded: a running stroke is ended where it got to, without more
    // ink, and any other drag is dropped.
    void CancelInput();

    // ---- pointer state -------------------------------------------------------------------------
    QPoint DownPoint;          // where the left button went down
    QPoint DragPoint;          // last rubber-band / stroke position
    bool PenIsDown = false;    // a left-button press on the page is in progress
    struct TStrokeBox {
        std::int32_t MaxX = 0, MaxY = 0, MinX = 0, MinY = 0;
    } StrokeBox;               // raw pointer positions of the running stroke
    QPoint FirstPoint;         // first point of a highlighter stroke
    TColor StrokeAutoColor = 0; // the colour picked for the current stroke under AutoColor
    int HitHandle = -1;        // selection handle under the pointer, -1 none
    std::int32_t LastPressure = 0; // last non-zero tablet pressure; kept between strokes

    // The stroke being drawn (its Id in DrawList), -1 when none.
    std::int32_t StrokeId() const { return FStrokeId; }
    bool TabletStroke() const { return FTabletStroke; }
    // The speed brush of the mouse brush pen (its width carries over to the next stroke).
    TSpeedBrush SpeedBrush;
    THighlighterPreview Preview;

    // Width of a tablet sample: PenWidth * 2.1 * pressure / maxPressure (uncapped).
    static long double PressureWidth(int penWidth, std::int32_t pressure, std::int32_t maxPressure);
    // Ring segment of the floating toolbar that a tool belongs to, 0 for none.
    static int ToolSegment(int tool);

private:
    TPenTools Tools() const;
    double Clock() const;
    bool Recording() const;
    TColor StrokeColor(const TPenTools& tools);
    void ResetStrokeBox(const QPoint& p);
    void WidenStrokeBox(const QPoint& p);
    QRect StrokeBoxRect() const;
    TDrawObj* StrokeObj();
    void AbandonStroke();
    void AddSample(std::uint8_t step, const QPoint& pt, long double pressWidth, float width, const QPoint& raw);
    void FinishStrokeObject(TDrawObj& obj, const QPoint& start, const QPoint& end);
    void EndStrokeRecord(const TDrawObj& obj);
    QRect PaintClickDot(const QPoint& p);
    QPainter* LivePainter();
    TSmoothPen* LiveSmoother();
    bool SpeedBrushLive() const;
    void Update(const QRect& rect, bool immediately);
    void Hover(const TPenTools& tools, const QPoint& pos, Qt::KeyboardModifiers shift);

    TDrawObj& BeginStroke(DrawKind kind, bool tablet, const QPoint& start);
    void BeginFreePen(const TPenTools& tools, const QPoint& p);
    void FreePenSample(const QPoint& p);
    void EndFreePen(const QPoint& p);
    void BeginBrushPen(const TPenTools& tools, const QPoint& p);
    void BrushPenSample(const QPoint& p);
    void EndBrushPen(const QPoint& p);

    std::int32_t FStrokeId = -1;
    DrawKind FStrokeKind = dkFreePen;
    QPoint FStrokeStart;       // the first sample's point
    TColor FStrokeColor = 0;
    int FStrokePenWidth = 1;   // PenWidth at pen-down, kept for the whole stroke
    bool FStrokeTransparent = false;
    bool FTabletStroke = false;
    bool FDrawLive = false;    // the stroke still draws into PageBitmap
    const void* FStrokeInterpolator = nullptr; // the page's Interpolator the speed brush runs on
    bool FSpeedBrushReady = false;
    int FDownTool = 0;         // the tool the press was dispatched to
    int FCursorKind = 0;       // the tool cursor last set on the page control
};
