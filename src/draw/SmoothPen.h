#pragma once
// Smooth ink: the free pen, the tablet brush pen, the mouse (speed) brush pen, the
// highlighter preview and the dot left by a click.
//
// Everything here paints into a QImage (the page bitmap) through a QPainter with
// anti-aliasing, or, for the highlighter preview, onto a painter of the screen. Nothing here
// knows a window: what was drawn is reported as a rectangle in page pixels (through a
// callback and/or TakeDirtyRect) so the window can copy just that part to the screen.
//
// Colours are Windows values 0x00BBGGRR; they become ARGB only when painted.

#include "draw/Spline.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QPointF>
#include <QPolygon>
#include <QPolygonF>
#include <QRect>
#include <QRectF>

#include <cstdint>
#include <functional>
#include <memory>

// Windows colour value 0x00BBGGRR (the same alias as in DrawObj.h).
using TColor = std::uint32_t;

// TSmoothPen::SmoothMode values.
inline constexpr std::uint8_t smBrush = 0; // dabs or pieces whose width follows CurWidth
inline constexpr std::uint8_t smLine = 1;  // free pen: pieces of BaseWidth

// 0x00BBGGRR with the given alpha as a QColor.
QColor InkColor(TColor color, int alpha = 255);

// Diameter of a tablet dab of radius q: q * (2.4 - q / 25) + 1.
double DabDiameter(double q);

// Called with the page-pixel rectangle that a call has just drawn on.
using TDirtyCallback = std::function<void(const QRect&)>;

// The page's Smoother: smooths and draws the free pen and the tablet brush pen, live while the
// pointer moves, or collected into one path when a stored stroke is repainted.
//
// Live use (pointer input):
//     pen.StrokeColor = c; pen.BaseWidth = w; pen.SmoothMode = smLine; pen.DrawLive = true;
//     pen.DabMode = false; pen.CurWidth = 0;
//     pen.BeginStroke(&pageGraphics, x, y);      // or nullptr: the pen opens its own painter on Target
//     each move: pen.CurWidth = 0; pen.AddPoint(x, y); pen.PrevWidth = 0;
//     pen-up:    pen.EndStroke(x, y, true);
//     after each call: QRect r = pen.TakeDirtyRect();   // page pixels, empty when nothing drawn
// Tablet brush: SmoothMode = smBrush, DabMode = true; per packet CurWidth = w; AddPoint; PrevWidth = w.
// Repaint: DrawLive = false, ..., EndStroke(x, y, false) draws the collected path.
class TSmoothPen {
public:
    explicit TSmoothPen(QImage* target = nullptr, TDirtyCallback onDirty = {});
    ~TSmoothPen();
    TSmoothPen(const TSmoothPen&) = delete;
    TSmoothPen& operator=(const TSmoothPen&) = delete;

    // Starts a stroke at (x, y). graphics: the painter to draw through (its transform, such as
    // an object's rotation, applies); nullptr opens a painter on Target for this stroke.
    // Set StrokeColor, BaseWidth, SmoothMode, DrawLive, DabMode and the widths first.
    void BeginStroke(QPainter* graphics, int x, int y);
    // One new position: one step of the current mode towards the smoothed point.
    void AddPoint(int x, int y);
    // Last position: adds it, takes one more step and (line pieces) reaches (x, y) exactly.
    // keep = false draws the collected path (repaint); live strokes end with keep = true.
    // The path, the pen and any painter the pen opened are released either way.
    void EndStroke(int x, int y, bool keep);
    // Releases the stroke without adding a point or drawing the path (a stored tablet stroke
    // whose last sample is not drawn).
    void DropStroke();
    bool InStroke() const { return TargetGraphics != nullptr; }

    // One step of each mode towards the smoothed point s (AddPoint passes SmoothWindow(Window)).
    void LineStep(const QPointF& s);
    void BrushStep(const QPointF& s);

    // Union of everything drawn since the last call, in page pixels (the target's device
    // pixels, after the painter's transform); empty when nothing was drawn.
    QRect TakeDirtyRect();

    // Where the stroke is bound.
    QImage* Target = nullptr;
    TSplineKnots Knots{};
    bool FirstStep = true;           // nothing added since BeginStroke
    QPoint LastInput;                // the last position given
    int FillIndex = SplineWindowSize - 1;
    TSplineWindow Window{};          // the last ten positions, oldest first
    QPointF DrawPos;                 // where the ink has got to
    QPainter* TargetGraphics = nullptr; // painter drawn through (null outside a stroke)
    QPolygonF StrokePath;            // collected pieces when not drawing live
    TColor StrokeColor = 0;
    int BaseWidth = 1;               // the stroke's pen width in pixels
    double PrevWidth = 0.0;          // width at the previous point (brush mode)
    double CurWidth = 0.0;           // width at the point being added (brush mode)
    TDirtyCallback HostWindow;       // told about each drawn rectangle (may be empty)
    std::uint8_t SmoothMode = smLine;
    QPointF PathEnd;                 // the last point a piece went to
    QPen StrokePen;
    bool DrawLive = false;           // draw each piece at once (live) instead of at EndStroke
    bool DabMode = false;            // tablet brush: filled dabs instead of line pieces

private:
    void StepMode();
    void AddPiece(const QPointF& p);
    // Adds a point to the collected path (repaint), merging repeats and straight runs.
    void AppendToPath(const QPointF& p);
    void Dab(const QPointF& p, double q);
    const QImage& DabSprite(int diameterEighths, int fracX, int fracY);
    void MarkDirty(const QRectF& logical);
    void ReportDirty();
    void Release();

    std::unique_ptr<QPainter> OwnGraphics; // painter opened on Target when none was given
    // Pre-rendered dabs (one colour) by diameter in 1/8 pixel and position in 1/4 pixel:
    // blending a small picture costs a fraction of rasterising an anti-aliased ellipse.
    QHash<quint32, QImage> DabSprites;
    TColor DabSpriteColor = 0;
    bool DabSpritesPlain = false; // this step's painter maps pixels to pixels
    QRectF Dirty;                          // pending dirty area, device pixels
    QRectF CallDirty;                      // drawn during the current call, for HostWindow
};

// One sample the speed brush asks the caller to store: the smoothed point and the brush width.
struct TBrushSample {
    QPoint Pt;
    float Width = 0.0f;
};

// The mouse brush pen: the width follows the pointer's speed (slow thickens up to
// PenWidth + 2, fast thins down to 1), the positions are smoothed by the page's Interpolator.
// Each segment is drawn with the width computed one move earlier. BrushWidth and LastStep keep
// their values between strokes (the first sample of the next stroke stores the old width).
//
//     brush.PenDown(page, &pageGraphics /* or nullptr */, interpolator, x, y, color, PenWidth);
//     each move: TBrushSample s = brush.Move(x, y);   // store s as a Step 2 sample
//     pen-up:    TBrushSample s = brush.PenUp(x, y);  // store s as a Step 3 sample
//     after each call: QRect r = brush.TakeDirtyRect();
class TSpeedBrush {
public:
    TSpeedBrush() = default;
    ~TSpeedBrush();
    TSpeedBrush(const TSpeedBrush&) = delete;
    TSpeedBrush& operator=(const TSpeedBrush&) = delete;

    void PenDown(QImage* page, QPainter* graphics, TSpline& interpolator, int x, int y,
                 TColor color, int penWidth);
    TBrushSample Move(int x, int y);
    TBrushSample PenUp(int x, int y);
    bool InStroke() const { return BrushGraphics != nullptr; }
    QRect TakeDirtyRect();

    float BrushWidth = 0.0f;
    float BrushMaxWidth = 0.0f;
    int MoveCount = 0;
    double LastStep = 0.0;    // distance between the last two smoothed points
    QPoint PrevPoint;
    QPoint CurPoint;
    QPainter* BrushGraphics = nullptr;
    QPen BrushPen;

private:
    void Release();

    TSpline* Interpolator = nullptr;
    std::unique_ptr<QPainter> OwnGraphics;
    QRectF Dirty;
};

// The highlighter preview: the raw, unsmoothed stroke at alpha 127, width PenWidth + 5, flat
// caps. It lives over the screen copy of the page only; the page bitmap is never touched. The
// page control's paint event calls Paint after copying the page, so the preview survives
// repaints; at pen-up the finished stroke is painted into the page instead.
class THighlighterPreview {
public:
    void PenDown(int x, int y, TColor color, int penWidth);
    // Adds the segment to (x, y); returns the page-pixel rectangle to update on screen.
    QRect Move(int x, int y);
    // Ends the preview; returns the rectangle it covered (to repaint from the page).
    QRect PenUp();
    bool Active() const { return PreviewActive; }
    // Paints every segment so far, each drawn on its own as on a screen, in page-control
    // coordinates.
    void Paint(QPainter& screen) const;
    QRect Bounds() const;

    QPen PreviewPen;
    QPoint PrevPoint;
    QPolygon Points;          // positions since pen-down

private:
    bool PreviewActive = false;
};

// The dot a click without movement leaves (free pen, brush pen): an anti-aliased opaque circle
// outline of diameter c = round(penWidth / 2) (at least 1), top-left at the point - c div 2,
// pen width c. Returns the rectangle drawn on, in device pixels.
QRect PaintLiveDot(QPainter& graphics, int x, int y, TColor color, int penWidth);
