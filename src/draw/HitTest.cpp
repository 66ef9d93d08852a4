#include "draw/HitTest.h"

#include "draw/DrawRecord.h"
#include "draw/Drawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace {

struct TVec {
    double x = 0.0, y = 0.0;
};

TVec operator+(TVec a, TVec b) { return {a.x + b.x, a.y + b.y}; }
TVec operator-(TVec a, TVec b) { return {a.x - b.x, a.y - b.y}; }
TVec operator*(TVec a, double k) { return {a.x * k, a.y * k}; }
double Dot(TVec a, TVec b) { return a.x * b.x + a.y * b.y; }
double Cross(TVec a, TVec b) { return a.x * b.y - a.y * b.x; }
double Len(TVec a) { return std::hypot(a.x, a.y); }
TVec V(const QPoint& p) { return {double(p.x()), double(p.y())}; }

// Slack for the prefilter: rounding of the turned points and of the rotation centre.
constexpr double PrefilterSlack = 2.0;

// An axis-aligned box in doubles.
struct TBox {
    double l = 0, t = 0, r = 0, b = 0;
    bool Contains(TVec p) const { return p.x >= l && p.x <= r && p.y >= t && p.y <= b; }
    bool Intersects(const TBox& o) const { return o.l <= r && o.r >= l && o.t <= b && o.b >= t; }
    TBox Inflated(double d) const { return {l - d, t - d, r + d, b + d}; }
};

// An object's Bounds on the current page and its turn.
struct TFrame {
    double X = 0, Y = 0, W = 0, H = 0; // scaled, normalised (non-negative size)
    TVec Centre;                       // exact centre
    QPoint RoundCentre;                // centre rounded, for turning integer points
    double Cos = 1.0, Sin = 0.0;
    bool Turned = false;
    bool Valid = true;

    // Exact turn of a point about the exact centre, and back.
    TVec Turn(TVec p) const
    {
        if (!Turned)
            return p;
        const TVec d = p - Centre;
        return {Centre.x + Cos * d.x - Sin * d.y, Centre.y + Sin * d.x + Cos * d.y};
    }
    TVec Unturn(TVec p) const
    {
        if (!Turned)
            return p;
        const TVec d = p - Centre;
        return {Centre.x + Cos * d.x + Sin * d.y, Centre.y - Sin * d.x + Cos * d.y};
    }
    // Integer points (stroke samples, line ends) turn about the rounded centre.
    QPoint TurnPoint(const QPoint& p) const
    {
        if (!Turned)
            return p;
        const double dx = double(p.x()) - RoundCentre.x(), dy = double(p.y()) - RoundCentre.y();
        return QPoint(RoundHalfEven(RoundCentre.x() + Cos * dx - Sin * dy),
                      RoundHalfEven(RoundCentre.y() + Sin * dx + Cos * dy));
    }
    std::array<TVec, 4> Corners() const
    {
        return {Turn({X, Y}), Turn({X + W, Y}), Turn({X + W, Y + H}), Turn({X, Y + H})};
    }
    // The axis-aligned box around the turned Bounds.
    TBox Box() const
    {
        const auto c = Corners();
        TBox b{c[0].x, c[0].y, c[0].x, c[0].y};
        for (const TVec& p : c) {
            b.l = std::min(b.l, p.x);
            b.r = std::max(b.r, p.x);
            b.t = std::min(b.t, p.y);
            b.b = std::max(b.b, p.y);
        }
        return b;
    }
};

TFrame FrameOf(const TDrawObj& obj, const QSize& page)
{
    TFrame f;
    const TSingleRect b = ScaleToPage(obj.Bounds, obj, page);
    if (!std::isfinite(b.X) || !std::isfinite(b.Y) || !std::isfinite(b.Width) || !std::isfinite(b.Height)) {
        f.Valid = false;
        return f;
    }
    f.X = b.Width >= 0 ? b.X : double(b.X) + b.Width;
    f.Y = b.Height >= 0 ? b.Y : double(b.Y) + b.Height;
    f.W = std::fabs(double(b.Width));
    f.H = std::fabs(double(b.Height));
    f.Centre = {f.X + f.W / 2.0, f.Y + f.H / 2.0};
    f.RoundCentre = QPoint(RoundHalfEven(f.Centre.x), RoundHalfEven(f.Centre.y));
    if (std::isfinite(obj.Angle) && obj.Angle != 0.0f) {
        const double a = double(obj.Angle) * std::numbers::pi / 180.0;
        f.Cos = std::cos(a);
        f.Sin = std::sin(a);
        f.Turned = true;
    }
    return f;
}

bool IsAreaKind(DrawKind k)
{
    return k == dkPicture || k == dkRectangle || k == dkFillRectangle || k == dkEllipse || k == dkFillEllipse;
}
bool IsEllipseKind(DrawKind k) { return k == dkEllipse || k == dkFillEllipse; }
bool IsStrokeKind(DrawKind k) { return k == dkFreePen || k == dkBrushPen; }
bool IsLineKind(DrawKind k) { return k == dkLine || k == dkBothArrow || k == dkSingleArrow; }

// ---- point tests --------------------------------------------------------------------------

// On a segment drawn `h` to either side with flat caps. A segment of no length (a click
// stroke, a line shrunk to a point) counts as a dot of that radius, so it can still be hit.
bool OnSegment(TVec p, TVec a, TVec b, double h)
{
    const TVec d = b - a;
    const double l2 = Dot(d, d);
    if (l2 == 0.0)
        return Len(p - a) <= h;
    const double t = Dot(p - a, d) / l2;
    if (t < 0.0 || t > 1.0)
        return false;
    return std::fabs(Cross(d, p - a)) / std::sqrt(l2) <= h;
}

bool InConvex(TVec p, const TVec* poly, int n)
{
    // Inside (or on the edge of) a convex polygon of either winding.
    int sign = 0;
    for (int i = 0; i < n; ++i) {
        const double c = Cross(poly[(i + 1) % n] - poly[i], p - poly[i]);
        if (c == 0.0)
            continue;
        const int s = c > 0 ? 1 : -1;
        if (sign == 0)
            sign = s;
        else if (s != sign)
            return false;
    }
    return true;
}

// On the miter join at `v` between the segments a->v and v->b, drawn `h` to either side.
bool OnJoin(TVec p, TVec a, TVec v, TVec b, double h)
{
    const TVec d1 = v - a, d2 = b - v;
    const double l1 = Len(d1), l2 = Len(d2);
    if (l1 == 0.0 || l2 == 0.0)
        return false;
    const TVec u1 = d1 * (1.0 / l1), u2 = d2 * (1.0 / l2);
    const double cross = Cross(u1, u2);
    if (std::fabs(cross) < 1e-12)
        return false; // straight on (nothing to add) or turned right back (flat ends only)
    // The outer side of the turn.
    const double s = cross > 0 ? -1.0 : 1.0;
    const TVec o1{-u1.y * s, u1.x * s};
    const TVec o2{-u2.y * s, u2.x * s};
    const TVec p1 = v + o1 * h, p2 = v + o2 * h;
    const TVec m = o1 + o2;
    const double m2 = Dot(m, m);
    // Miter length over pen width is 1 / cos(turn / 2) = 2 / |o1 + o2|.
    if (m2 > 0.0 && 2.0 / std::sqrt(m2) <= HitMiterLimit) {
        const TVec tip = v + m * (2.0 * h / m2);
        const TVec quad[4] = {v, p1, tip, p2};
        return InConvex(p, quad, 4);
    }
    const TVec tri[3] = {v, p1, p2};
    return InConvex(p, tri, 3);
}

// On a polyline drawn `h` to either side (flat caps, miter joins).
bool OnPolyline(TVec p, const std::vector<TVec>& pts, double h)
{
    if (pts.empty())
        return false;
    if (pts.size() == 1)
        return Len(p - pts[0]) <= h;
    for (size_t i = 0; i + 1 < pts.size(); ++i)
        if (OnSegment(p, pts[i], pts[i + 1], h))
            return true;
    for (size_t i = 1; i + 1 < pts.size(); ++i)
        if (OnJoin(p, pts[i - 1], pts[i], pts[i + 1], h))
            return true;
    return false;
}

// Distance from a point to an ellipse with radii a, b > 0 centred on the origin (the
// trigonometry-free iteration of Chou; a few steps are far below a pixel).
double EllipseDistance(TVec p, double a, double b)
{
    const double px = std::fabs(p.x), py = std::fabs(p.y);
    double tx = std::numbers::sqrt2 / 2, ty = std::numbers::sqrt2 / 2;
    for (int i = 0; i < 4; ++i) {
        const double x = a * tx, y = b * ty;
        const double ex = (a * a - b * b) * tx * tx * tx / a;
        const double ey = (b * b - a * a) * ty * ty * ty / b;
        const double rx = x - ex, ry = y - ey;
        const double qx = px - ex, qy = py - ey;
        const double r = std::hypot(rx, ry);
        const double q = std::hypot(qx, qy);
        if (q == 0.0)
            break;
        tx = std::clamp((qx * r / q + ex) / a, 0.0, 1.0);
        ty = std::clamp((qy * r / q + ey) / b, 0.0, 1.0);
        const double t = std::hypot(tx, ty);
        tx /= t;
        ty /= t;
    }
    return std::hypot(px - a * tx, py - b * ty);
}

bool AreaHit(const TDrawObj& obj, const TFrame& f, TVec p)
{
    const TVec q = f.Unturn(p);
    switch (obj.Kind) {
    case dkPicture:
    case dkFillRectangle:
        return q.x >= f.X && q.x <= f.X + f.W && q.y >= f.Y && q.y <= f.Y + f.H;
    case dkRectangle: {
        const double h = HitOutlineReach;
        const bool inOuter = q.x >= f.X - h && q.x <= f.X + f.W + h && q.y >= f.Y - h && q.y <= f.Y + f.H + h;
        const bool inInner = q.x > f.X + h && q.x < f.X + f.W - h && q.y > f.Y + h && q.y < f.Y + f.H - h;
        return inOuter && !inInner;
    }
    case dkFillEllipse: {
        const double a = f.W / 2, b = f.H / 2;
        if (a <= 0.0 || b <= 0.0)
            return false;
        const double nx = (q.x - f.Centre.x) / a, ny = (q.y - f.Centre.y) / b;
        return nx * nx + ny * ny <= 1.0;
    }
    case dkEllipse: {
        const double a = f.W / 2, b = f.H / 2;
        const TVec d = q - f.Centre;
        if (a <= 0.0 || b <= 0.0) // flattened to the segment along its longer side
            return OnSegment(q, {f.Centre.x - a, f.Centre.y - b}, {f.Centre.x + a, f.Centre.y + b},
                             HitOutlineReach);
        return EllipseDistance(d, a, b) <= HitOutlineReach;
    }
    default:
        return false;
    }
}

// Places stroke samples on the page: scaled, then turned. Most objects were made on a page
// of the current size and are not turned; their samples are taken as they are.
struct TSamplePlacer {
    const TDrawObj& Obj;
    const QSize& Page;
    const TFrame& F;
    bool Plain;
    TSamplePlacer(const TDrawObj& obj, const QSize& page, const TFrame& f)
        : Obj(obj), Page(page), F(f),
          Plain(!f.Turned &&
                (obj.PageWidth == page.width() || obj.PageWidth <= 0 || page.width() <= 0) &&
                (obj.PageHeight == page.height() || obj.PageHeight <= 0 || page.height() <= 0))
    {
    }
    QPoint operator()(const QPoint& p) const { return Plain ? p : F.TurnPoint(ScaleToPage(p, Obj, Page)); }
};

// The points of a stroke's polyline: samples of steps 1 and 2, then the step-3 sample. Empty
// when the stroke has no step-3 sample.
std::vector<TVec> StrokePolyline(const TDrawObj& obj, const TDrawing& drawing, const QSize& page,
                                 const TFrame& f)
{
    std::vector<TVec> pts;
    const auto& list = drawing.PointList();
    const auto& idx = drawing.SampleIndices(obj.Id);
    pts.reserve(idx.size());
    const TSamplePlacer place(obj, page, f);
    bool ended = false;
    for (std::int32_t i : idx) {
        const TPoints& s = list[size_t(i)];
        if (s.Step != 1 && s.Step != 2 && s.Step != 3)
            continue;
        const TVec v = V(place(s.CurPt));
        // Repeated points add no length; dropping them keeps the joins well defined.
        if (pts.empty() || pts.back().x != v.x || pts.back().y != v.y)
            pts.push_back(v);
        if (s.Step == 3) {
            ended = true;
            break;
        }
    }
    if (!ended)
        pts.clear();
    return pts;
}

// How far outside its turned Bounds an object can be hit.
double HitReach(DrawKind k)
{
    if (k == dkRectangle || k == dkEllipse)
        return HitOutlineReach;
    if (IsStrokeKind(k))
        return HitLineReach * HitMiterLimit; // a miter tip reaches this far at most
    if (IsLineKind(k))
        return HitLineReach;
    return 0.0;
}

// ---- rectangle tests ----------------------------------------------------------------------

// Whether two convex polygons overlap (separating axes; edges of no length give no axis).
bool ConvexOverlap(const TVec* a, int na, const TVec* b, int nb)
{
    const auto separated = [&](TVec axis) {
        double amin = 1e300, amax = -1e300, bmin = 1e300, bmax = -1e300;
        for (int i = 0; i < na; ++i) {
            const double d = Dot(a[i], axis);
            amin = std::min(amin, d);
            amax = std::max(amax, d);
        }
        for (int i = 0; i < nb; ++i) {
            const double d = Dot(b[i], axis);
            bmin = std::min(bmin, d);
            bmax = std::max(bmax, d);
        }
        return amax < bmin || bmax < amin;
    };
    for (const auto& [poly, n] : {std::pair{a, na}, std::pair{b, nb}})
        for (int i = 0; i < n; ++i) {
            const TVec e = poly[(i + 1) % n] - poly[i];
            if (e.x == 0.0 && e.y == 0.0)
                continue;
            if (separated({-e.y, e.x}))
                return false;
        }
    // Degenerate polygons (points, segments) need the plain axes as well.
    return !separated({1, 0}) && !separated({0, 1});
}

bool InBox(TVec p, const TBox& r) { return r.Contains(p); }

// Whether the rectangle overlaps the turned inscribed ellipse.
bool EllipseOverlapsRect(const TFrame& f, const TBox& r)
{
    const double a = f.W / 2, b = f.H / 2;
    const TVec rc[4] = {{r.l, r.t}, {r.r, r.t}, {r.r, r.b}, {r.l, r.b}};
    // The rectangle in the frame of the unit circle.
    TVec q[4];
    for (int i = 0; i < 4; ++i) {
        const TVec u = f.Unturn(rc[i]) - f.Centre;
        q[i] = {u.x / a, u.y / b};
    }
    if (InConvex({0, 0}, q, 4))
        return true;
    for (int i = 0; i < 4; ++i) {
        const TVec s = q[i], e = q[(i + 1) % 4];
        const TVec d = e - s;
        const double l2 = Dot(d, d);
        const double t = l2 > 0 ? std::clamp(Dot(TVec{0, 0} - s, d) / l2, 0.0, 1.0) : 0.0;
        if (Len(s + d * t) <= 1.0)
            return true;
    }
    return false;
}

bool InsideArea(const TDrawObj& obj, const TFrame& f, TVec p)
{
    const TVec q = f.Unturn(p);
    if (IsEllipseKind(obj.Kind)) {
        const double a = f.W / 2, b = f.H / 2;
        if (a <= 0.0 || b <= 0.0)
            return false;
        const double nx = (q.x - f.Centre.x) / a, ny = (q.y - f.Centre.y) / b;
        return nx * nx + ny * ny <= 1.0;
    }
    return q.x >= f.X && q.x <= f.X + f.W && q.y >= f.Y && q.y <= f.Y + f.H;
}

bool AreaOverlapsRect(const TDrawObj& obj, const TFrame& f, const TBox& r)
{
    if (IsEllipseKind(obj.Kind) && f.W > 0.0 && f.H > 0.0)
        return EllipseOverlapsRect(f, r);
    // Rectangles, and ellipses flattened to a segment or a point.
    const auto c = f.Corners();
    const TVec rc[4] = {{r.l, r.t}, {r.r, r.t}, {r.r, r.b}, {r.l, r.b}};
    return ConvexOverlap(c.data(), 4, rc, 4);
}

// Liang-Barsky: whether the segment a-b meets the box.
bool SegmentMeetsBox(TVec a, TVec b, const TBox& r)
{
    double t0 = 0.0, t1 = 1.0;
    const TVec d = b - a;
    const double p[4] = {-d.x, d.x, -d.y, d.y};
    const double q[4] = {a.x - r.l, r.r - a.x, a.y - r.t, r.b - a.y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    return true;
}

TBox BoxOf(const QRect& r)
{
    return {double(r.left()), double(r.top()), double(r.right()), double(r.bottom())};
}

bool Candidate(const TDrawObj& obj, int currentNote)
{
    return !obj.Deleted && obj.NoteNo == currentNote && obj.Kind >= dkPicture && obj.Kind <= dkSingleArrow;
}

} // namespace

QPoint RotatePoint(const QPoint& p, const QPoint& c, double angle)
{
    const double a = angle * std::numbers::pi / 180.0;
    const double cs = std::cos(a), sn = std::sin(a);
    const double dx = double(p.x()) - c.x(), dy = double(p.y()) - c.y();
    return QPoint(RoundHalfEven(c.x() + cs * dx - sn * dy), RoundHalfEven(c.y() + sn * dx + cs * dy));
}

QPoint ObjectRotationCentre(const TDrawObj& obj, const QSize& page)
{
    return FrameOf(obj, page).RoundCentre;
}

std::array<QPointF, 4> ObjectArea(const TDrawObj& obj, const QSize& page)
{
    const TFrame f = FrameOf(obj, page);
    std::array<QPointF, 4> out{};
    if (!f.Valid)
        return out;
    const auto c = f.Corners();
    for (size_t i = 0; i < 4; ++i)
        out[i] = QPointF(c[i].x, c[i].y);
    return out;
}

bool ObjectHit(const TDrawObj& obj, const TDrawing& drawing, const QSize& page, const QPoint& pt)
{
    if (obj.Kind < dkPicture || obj.Kind > dkSingleArrow)
        return false;
    const TFrame f = FrameOf(obj, page);
    if (!f.Valid)
        return false;
    const TVec p = V(pt);
    // Lines are not bound to their Bounds as tightly as the rest: test them directly.
    if (IsLineKind(obj.Kind)) {
        const TVec s = V(f.TurnPoint(ScaleToPage(obj.CurStart, obj, page)));
        const TVec e = V(f.TurnPoint(ScaleToPage(obj.CurEnd, obj, page)));
        return OnSegment(p, s, e, HitLineReach);
    }
    if (!f.Box().Inflated(HitReach(obj.Kind) + PrefilterSlack).Contains(p))
        return false;
    if (IsAreaKind(obj.Kind))
        return AreaHit(obj, f, p);
    return OnPolyline(p, StrokePolyline(obj, drawing, page, f), HitLineReach);
}

bool ObjectInRect(const TDrawObj& obj, const TDrawing& drawing, const QSize& page, const QRect& rect,
                  TRectMode mode)
{
    if (obj.Kind < dkPicture || obj.Kind > dkSingleArrow)
        return false;
    if (mode == TRectMode::Erase && obj.Kind == dkPicture)
        return false;
    const TFrame f = FrameOf(obj, page);
    if (!f.Valid)
        return false;
    const TBox r = BoxOf(rect);

    if (IsLineKind(obj.Kind)) {
        const TVec s = V(f.TurnPoint(ScaleToPage(obj.CurStart, obj, page)));
        const TVec e = V(f.TurnPoint(ScaleToPage(obj.CurEnd, obj, page)));
        return InBox(s, r) || InBox(e, r) || SegmentMeetsBox(s, e, r);
    }
    if (!f.Box().Inflated(PrefilterSlack).Intersects(r))
        return false;
    if (IsAreaKind(obj.Kind)) {
        if (!AreaOverlapsRect(obj, f, r))
            return false;
        if (mode == TRectMode::Erase && (obj.Kind == dkRectangle || obj.Kind == dkEllipse)) {
            // An outline goes only when the rectangle crosses it, not when it lies wholly
            // inside the figure.
            const TVec rc[4] = {{r.l, r.t}, {r.r, r.t}, {r.r, r.b}, {r.l, r.b}};
            return std::any_of(std::begin(rc), std::end(rc), [&](TVec c) { return !InsideArea(obj, f, c); });
        }
        return true;
    }
    // Strokes: any sample inside.
    const auto& list = drawing.PointList();
    const TSamplePlacer place(obj, page, f);
    for (std::int32_t i : drawing.SampleIndices(obj.Id)) {
        if (InBox(V(place(list[size_t(i)].CurPt)), r))
            return true;
    }
    return false;
}

const TDrawObj* HitTest(const TDrawing& drawing, int currentNote, const QSize& page, int x, int y)
{
    const QPoint p(x, y);
    for (int i = drawing.ObjectCount() - 1; i >= 0; --i) {
        const TDrawObj& obj = drawing.Object(i);
        if (Candidate(obj, currentNote) && ObjectHit(obj, drawing, page, p))
            return &obj;
    }
    return nullptr;
}

TDrawObj* HitTest(TDrawing& drawing, int currentNote, const QSize& page, int x, int y)
{
    return const_cast<TDrawObj*>(HitTest(std::as_const(drawing), currentNote, page, x, y));
}

std::vector<TDrawObj*> ObjectsInRect(TDrawing& drawing, int currentNote, const QSize& page, const QPoint& a,
                                     const QPoint& b, TRectMode mode)
{
    const QRect r = QRect(a, b).normalized();
    std::vector<TDrawObj*> out;
    for (int i = drawing.ObjectCount() - 1; i >= 0; --i) {
        TDrawObj& obj = drawing.Object(i);
        if (Candidate(obj, currentNote) && ObjectInRect(obj, drawing, page, r, mode))
            out.push_back(&obj);
    }
    return out;
}
