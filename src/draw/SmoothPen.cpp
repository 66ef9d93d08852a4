#include "draw/SmoothPen.h"

#include <algorithm>
#include <cmath>

namespace {

// The smallest step count that still counts as a move; below it the ink jumps onto the
// smoothed point instead of ending one step beyond it.
constexpr double MinStepCount = 0.6;
// Keeps n above zero when the smoothed point has not moved.
constexpr double StepEpsilon = 0.000001;
// Alpha of one tablet dab; overlapping dabs build up the ink.
constexpr int DabAlpha = 90;
// Alpha of the highlighter.
constexpr int HighlightAlpha = 127;
// Extra pixels around a drawn shape that anti-aliasing may touch.
constexpr double AntiAliasMargin = 2.0;
// Bounds of the dab picture cache; larger dabs are rasterised directly.
constexpr qsizetype MaxDabSprites = 8192;
constexpr double MaxSpriteDiameter = 128.0;

// Device-pixel rectangle covering a logical rectangle drawn through the painter.
QRect DeviceRect(const QPainter* graphics, const QRectF& logical)
{
    if (logical.isNull())
        return QRect();
    const QRectF mapped = graphics ? graphics->transform().mapRect(logical) : logical;
    // Samples far off the page (up to the integer range) give areas whose integer width is
    // not representable; nothing outside this range is ever on a page, so keep to it.
    static constexpr double limit = 1 << 24;
    if (!std::isfinite(mapped.left()) || !std::isfinite(mapped.top()) || !std::isfinite(mapped.right()) ||
        !std::isfinite(mapped.bottom()))
        return QRect();
    const auto keep = [](double v) { return std::clamp(v, -limit, limit); };
    return QRectF(QPointF(keep(mapped.left()), keep(mapped.top())), QPointF(keep(mapped.right()), keep(mapped.bottom())))
        .toAlignedRect();
}

QRectF SegmentRect(const QPointF& a, const QPointF& b, double halfWidth)
{
    const double margin = halfWidth + AntiAliasMargin;
    return QRectF(QPointF(std::min(a.x(), b.x()) - margin, std::min(a.y(), b.y()) - margin),
                  QPointF(std::max(a.x(), b.x()) + margin, std::max(a.y(), b.y()) + margin));
}

// Union that treats a null rectangle as empty (QRectF::united ignores only null ones, and a
// zero-size rectangle from a single point would otherwise be lost).
void Grow(QRectF& into, const QRectF& r)
{
    into = into.isNull() ? r : into.united(r);
}

} // namespace

QColor InkColor(TColor color, int alpha)
{
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF), alpha);
}

double DabDiameter(double q)
{
    return q * (2.4 - q / 25.0) + 1.0;
}

// ---------------------------------------------------------------------------------------------
// TSmoothPen

TSmoothPen::TSmoothPen(QImage* target, TDirtyCallback onDirty)
    : Target(target)
    , Knots(MakeSplineKnots())
    , HostWindow(std::move(onDirty))
{
}

TSmoothPen::~TSmoothPen()
{
    Release();
}

void TSmoothPen::Release()
{
    StrokePath.clear();
    StrokePen = QPen();
    TargetGraphics = nullptr;
    OwnGraphics.reset();
}

void TSmoothPen::BeginStroke(QPainter* graphics, int x, int y)
{
    // A stroke that was never ended (a stored tablet stroke ignores its last sample) must not
    // leave its painter behind.
    Release();

    FirstStep = true;
    LastInput = QPoint(x, y);
    Window.fill(LastInput);
    FillIndex = SplineWindowSize - 1;
    DrawPos = QPointF(x, y);

    if (graphics) {
        TargetGraphics = graphics;
    } else if (Target && !Target->isNull()) {
        OwnGraphics = std::make_unique<QPainter>(Target);
        if (OwnGraphics->isActive())
            TargetGraphics = OwnGraphics.get();
        else
            OwnGraphics.reset();
    }
    if (TargetGraphics)
        TargetGraphics->setRenderHint(QPainter::Antialiasing, true);

    PathEnd = QPointF(x, y);
    StrokePath.clear();
    StrokePath.append(PathEnd);
    StrokePen = QPen(InkColor(StrokeColor), BaseWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (TargetGraphics && DrawLive) {
        TargetGraphics->setPen(StrokePen);
        TargetGraphics->setBrush(Qt::NoBrush);
    }
}

void TSmoothPen::StepMode()
{
    const QPointF s = SmoothWindow(Window);
    if (SmoothMode == smLine)
        LineStep(s);
    else
        BrushStep(s);
}

void TSmoothPen::AddPoint(int x, int y)
{
    Window[FillIndex] = QPoint(x, y);
    if (FirstStep)
        PrevWidth = CurWidth / 2;
    // The painter may be shared with other drawing between moves.
    if (TargetGraphics && DrawLive) {
        TargetGraphics->setPen(StrokePen);
        TargetGraphics->setBrush(Qt::NoBrush);
    }
    StepMode();
    for (int i = 0; i < SplineWindowSize - 1; ++i)
        Window[i] = Window[i + 1];
    FillIndex = SplineWindowSize - 1;
    FirstStep = false;
    LastInput = QPoint(x, y);
    ReportDirty();
}

void TSmoothPen::EndStroke(int x, int y, bool keep)
{
    AddPoint(x, y);
    Window[FillIndex] = QPoint(x, y);
    const QPointF last(x, y);
    if (!DabMode) {
        StepMode();
        AddPiece(last);
    }
    PathEnd = last;

    // A click collects a single point (repeated points add nothing to the path): it is drawn
    // too, as the dot below.
    if (!keep && !DrawLive && TargetGraphics && !StrokePath.isEmpty()) {
        TargetGraphics->setPen(StrokePen);
        TargetGraphics->setBrush(Qt::NoBrush);
        const QRectF box = StrokePath.boundingRect();
        // A path that never moved (a click) is still a dot of the pen width.
        if (box.width() == 0 && box.height() == 0)
            TargetGraphics->drawPoint(box.topLeft());
        else
            TargetGraphics->drawPolyline(StrokePath);
        Grow(CallDirty, box.adjusted(-BaseWidth / 2.0 - AntiAliasMargin, -BaseWidth / 2.0 - AntiAliasMargin,
                                     BaseWidth / 2.0 + AntiAliasMargin, BaseWidth / 2.0 + AntiAliasMargin));
    }
    ReportDirty();
    Release();

    CurWidth = 0.0;
    PrevWidth = 0.0;
    DrawLive = false;
}

void TSmoothPen::DropStroke()
{
    ReportDirty();
    Release();
    CurWidth = 0.0;
    PrevWidth = 0.0;
    DrawLive = false;
}

void TSmoothPen::LineStep(const QPointF& s)
{
    const QPointF d = s - DrawPos;
    const double n = std::max(std::abs(d.x()), std::abs(d.y())) + StepEpsilon;
    const QPointF step = d / n;
    const double h = BaseWidth / 2.0;
    const double firstR = h - std::trunc(h);

    QPointF p = DrawPos;
    for (int k = 0; k < n; ++k) {
        // One real segment to p, then zero-length pieces that the round caps draw as dots:
        // trunc(h) + 1 pieces in all.
        for (double r = firstR; r <= h; r += 1.0)
            AddPiece(p);
        p += step;
    }
    DrawPos = n < MinStepCount ? s : p;
}

void TSmoothPen::BrushStep(const QPointF& s)
{
    const double dw = CurWidth - PrevWidth;
    const double sign = dw >= 0 ? 1.0 : -1.0;
    const double half = std::abs(dw) / 2;

    const QPointF d = s - DrawPos;
    const double n = std::max(std::abs(d.x()), std::abs(d.y())) + StepEpsilon;
    const QPointF step = d / n;

    // The radius moves from half the previous width to half the current width on the way.
    double r = PrevWidth / 2;
    const double rstep = half / n;

    if (DabMode && TargetGraphics) {
        TargetGraphics->setPen(Qt::NoPen);
        TargetGraphics->setBrush(InkColor(StrokeColor, DabAlpha));
        // Dabs are blended from pre-rendered pictures when the painter only shifts by whole
        // pixels and blends normally (live input); a rotated repaint rasterises each ellipse.
        const QTransform& t = TargetGraphics->transform();
        DabSpritesPlain = t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx())
            && t.dy() == std::floor(t.dy())
            && TargetGraphics->compositionMode() == QPainter::CompositionMode_SourceOver
            && TargetGraphics->testRenderHint(QPainter::Antialiasing);
        if (DabSpriteColor != StrokeColor || DabSprites.size() > MaxDabSprites) {
            DabSprites.clear();
            DabSpriteColor = StrokeColor;
        }
    }
    QPointF p = DrawPos;
    for (int k = 0; k < n; ++k) {
        for (double q = r - std::trunc(r); q <= r; q += 1.0)
            Dab(p, q);
        r += sign * rstep;
        p += step;
    }
    DrawPos = n < MinStepCount ? s : p;
}

void TSmoothPen::AddPiece(const QPointF& p)
{
    if (DrawLive) {
        if (TargetGraphics) {
            // A zero-length piece is a dot of the pen width (the round caps); Qt draws no
            // caps for a zero-length line, so it is drawn as a point of the pen.
            if (p == PathEnd)
                TargetGraphics->drawPoint(p);
            else
                TargetGraphics->drawLine(QLineF(PathEnd, p));
            Grow(CallDirty, SegmentRect(PathEnd, p, BaseWidth / 2.0));
        }
    } else {
        AppendToPath(p);
    }
    PathEnd = p;
}

void TSmoothPen::AppendToPath(const QPointF& p)
{
    // The smoother walks pixel by pixel and repeats each point for the round caps; for the
    // collected path those are the same line. A repeated point adds nothing, and a point
    // that carries on straight in the direction of the last piece only moves that piece's
    // end (a polyline with round joins is the union of its pieces, and the union of two
    // collinear pieces end to end is one piece). So the path holds one point per change of
    // direction, never one per pixel of length: a long stroke's memory follows its samples.
    const qsizetype n = StrokePath.size();
    if (n >= 1 && StrokePath[n - 1] == p)
        return;
    if (n >= 2) {
        const QPointF a = StrokePath[n - 1] - StrokePath[n - 2];
        const QPointF b = p - StrokePath[n - 1];
        const double cross = a.x() * b.y() - a.y() * b.x();
        const double dot = a.x() * b.x() + a.y() * b.y();
        const double scale = std::hypot(a.x(), a.y()) * std::hypot(b.x(), b.y());
        if (dot > 0 && std::abs(cross) <= 1e-9 * scale) {
            StrokePath[n - 1] = p;
            return;
        }
    }
    StrokePath.append(p);
}

void TSmoothPen::Dab(const QPointF& p, double q)
{
    if (!DabMode) {
        AddPiece(p);
        return;
    }
    if (!TargetGraphics)
        return;
    const double diameter = DabDiameter(q);
    // The dab's bounding square has its top-left corner at p: dabs of growing size spread
    // down and to the right of the ink point.
    const QRectF square(p.x(), p.y(), diameter, diameter);
    if (DabSpritesPlain && diameter <= MaxSpriteDiameter) {
        const qint64 qx = qint64(std::floor(p.x() * 4 + 0.5));
        const qint64 qy = qint64(std::floor(p.y() * 4 + 0.5));
        const int eighths = int(std::lround(diameter * 8));
        const QImage& sprite = DabSprite(eighths, int(qx & 3), int(qy & 3));
        TargetGraphics->drawImage(QPoint(int(qx >> 2), int(qy >> 2)), sprite);
    } else {
        TargetGraphics->drawEllipse(square);
    }
    Grow(CallDirty, square.adjusted(-AntiAliasMargin, -AntiAliasMargin, AntiAliasMargin, AntiAliasMargin));
}

const QImage& TSmoothPen::DabSprite(int diameterEighths, int fracX, int fracY)
{
    const quint32 key = (quint32(diameterEighths) << 4) | (quint32(fracX) << 2) | quint32(fracY);
    auto it = DabSprites.constFind(key);
    if (it != DabSprites.constEnd())
        return *it;

    const double d = diameterEighths / 8.0;
    const double fx = fracX / 4.0;
    const double fy = fracY / 4.0;
    QImage sprite(int(std::ceil(fx + d)) + 1, int(std::ceil(fy + d)) + 1,
                  QImage::Format_ARGB32_Premultiplied);
    sprite.fill(Qt::transparent);
    {
        QPainter g(&sprite);
        g.setRenderHint(QPainter::Antialiasing, true);
        g.setPen(Qt::NoPen);
        g.setBrush(InkColor(DabSpriteColor, DabAlpha));
        g.drawEllipse(QRectF(fx, fy, d, d));
    }
    return *DabSprites.insert(key, sprite);
}

void TSmoothPen::ReportDirty()
{
    if (CallDirty.isNull())
        return;
    const QRect device = DeviceRect(TargetGraphics, CallDirty);
    CallDirty = QRectF();
    Grow(Dirty, QRectF(device));
    if (HostWindow)
        HostWindow(device);
}

QRect TSmoothPen::TakeDirtyRect()
{
    ReportDirty(); // a step called on its own leaves its area pending
    const QRect r = Dirty.toAlignedRect();
    Dirty = QRectF();
    return r;
}

// ---------------------------------------------------------------------------------------------
// TSpeedBrush

TSpeedBrush::~TSpeedBrush()
{
    Release();
}

void TSpeedBrush::Release()
{
    BrushGraphics = nullptr;
    OwnGraphics.reset();
    BrushPen = QPen();
}

void TSpeedBrush::PenDown(QImage* page, QPainter* graphics, TSpline& interpolator, int x, int y,
                          TColor color, int penWidth)
{
    Release();
    if (graphics) {
        BrushGraphics = graphics;
    } else if (page && !page->isNull()) {
        OwnGraphics = std::make_unique<QPainter>(page);
        if (OwnGraphics->isActive())
            BrushGraphics = OwnGraphics.get();
        else
            OwnGraphics.reset();
    }
    if (BrushGraphics)
        BrushGraphics->setRenderHint(QPainter::Antialiasing, true);

    BrushPen = QPen(InkColor(color), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    BrushMaxWidth = float(penWidth + 2);
    BrushWidth = 0.3f * float(penWidth);
    BrushPen.setWidthF(0.3f * BrushWidth);
    PrevPoint = QPoint(x, y);
    MoveCount = 0;
    Interpolator = &interpolator;
    Interpolator->BeginCurve(x, y);
}

TBrushSample TSpeedBrush::Move(int x, int y)
{
    // 1. The width follows the speed of the previous move; the first six moves swell in.
    if (MoveCount <= 5)
        BrushWidth = BrushWidth * 1.1f;
    else if (LastStep < 10)
        BrushWidth = BrushWidth + 0.7f;
    else if (BrushWidth > 1 && BrushWidth < 2)
        BrushWidth = BrushWidth - 0.1f;
    else
        BrushWidth = BrushWidth - 0.3f;
    BrushWidth = std::min(BrushWidth, BrushMaxWidth);
    if (BrushWidth < 1)
        BrushWidth = 1;

    // 2. The smoothed point.
    const QPoint q = Interpolator ? RoundSplinePoint(Interpolator->NextPoint(x, y)) : QPoint(x, y);
    CurPoint = q;
    LastStep = std::hypot(double(q.x() - PrevPoint.x()), double(q.y() - PrevPoint.y()));

    // 3. The segment gets the width of the move before; the new width waits for the next one.
    if (BrushGraphics) {
        BrushGraphics->setPen(BrushPen);
        if (q == PrevPoint)
            BrushGraphics->drawPoint(q); // round caps of a zero-length segment
        else
            BrushGraphics->drawLine(PrevPoint, q);
        const QRectF box = SegmentRect(PrevPoint, q, BrushPen.widthF() / 2);
        Grow(Dirty, QRectF(DeviceRect(BrushGraphics, box)));
    }
    BrushPen.setWidthF(BrushWidth);
    PrevPoint = q;

    // 4. The caller stores the sample.
    ++MoveCount;
    return TBrushSample{q, BrushWidth};
}

TBrushSample TSpeedBrush::PenUp(int x, int y)
{
    // The piece from the last point to the end point is not drawn.
    const QPoint q = Interpolator ? RoundSplinePoint(Interpolator->EndPoint(x, y)) : QPoint(x, y);
    Release();
    return TBrushSample{q, BrushWidth};
}

QRect TSpeedBrush::TakeDirtyRect()
{
    const QRect r = Dirty.toAlignedRect();
    Dirty = QRectF();
    return r;
}

// ---------------------------------------------------------------------------------------------
// THighlighterPreview

void THighlighterPreview::PenDown(int x, int y, TColor color, int penWidth)
{
    PreviewPen = QPen(InkColor(color, HighlightAlpha), penWidth + 5, Qt::SolidLine, Qt::FlatCap,
                      Qt::RoundJoin);
    PrevPoint = QPoint(x, y);
    Points.clear();
    Points.append(PrevPoint);
    PreviewActive = true;
}

QRect THighlighterPreview::Move(int x, int y)
{
    if (!PreviewActive)
        return QRect();
    const QPoint p(x, y);
    const QRect r = SegmentRect(PrevPoint, p, PreviewPen.widthF() / 2).toAlignedRect();
    Points.append(p);
    PrevPoint = p;
    return r;
}

QRect THighlighterPreview::PenUp()
{
    const QRect r = Bounds();
    PreviewActive = false;
    Points.clear();
    return r;
}

QRect THighlighterPreview::Bounds() const
{
    if (Points.isEmpty())
        return QRect();
    const double margin = PreviewPen.widthF() / 2 + AntiAliasMargin;
    return QRectF(Points.boundingRect()).adjusted(-margin, -margin, margin, margin).toAlignedRect();
}

void THighlighterPreview::Paint(QPainter& screen) const
{
    if (!PreviewActive || Points.size() < 2)
        return;
    screen.save();
    // Drawn straight onto the screen copy without smoothing of the edges, as a quick sketch.
    screen.setRenderHint(QPainter::Antialiasing, false);
    screen.setPen(PreviewPen);
    screen.setBrush(Qt::NoBrush);
    const bool clipped = screen.hasClipping();
    const QRectF clip = clipped ? screen.clipBoundingRect() : QRectF();
    const double halfWidth = PreviewPen.widthF() / 2;
    // Each segment is drawn on its own, as it was when the pointer moved: where segments
    // meet, the half-transparent ink overlaps.
    for (qsizetype i = 1; i < Points.size(); ++i) {
        const QPoint a = Points[i - 1];
        const QPoint b = Points[i];
        if (clipped && !clip.intersects(SegmentRect(a, b, halfWidth)))
            continue;
        screen.drawLine(a, b);
    }
    screen.restore();
}

// ---------------------------------------------------------------------------------------------

QRect PaintLiveDot(QPainter& graphics, int x, int y, TColor color, int penWidth)
{
    const int c = std::max(1, int(std::nearbyint(penWidth / 2.0)));
    const QRectF circle(x - c / 2, y - c / 2, c, c);
    graphics.save();
    graphics.setRenderHint(QPainter::Antialiasing, true);
    graphics.setPen(QPen(InkColor(color), c));
    graphics.setBrush(Qt::NoBrush);
    graphics.drawEllipse(circle);
    const double margin = c / 2.0 + AntiAliasMargin;
    const QRect drawn = DeviceRect(&graphics, circle.adjusted(-margin, -margin, margin, margin));
    graphics.restore();
    return drawn;
}
