#include "draw/StrokeRaster.h"

#include <algorithm>
#include <cmath>

// ---- coverage ------------------------------------------------------------------------------

void TStrokeRaster::Begin(const QSize& size) {
    const int w = std::max(0, size.width());
    const int h = std::max(0, size.height());
    if (w != FWidth || h != FHeight) {
        FWidth = w;
        FHeight = h;
        FCoverage.assign(size_t(w) * size_t(h), 0);
        FTouched.clear();
    } else {
        for (std::int32_t i : FTouched) FCoverage[size_t(i)] = 0;
        FTouched.clear();
    }
}

namespace {

// Clips the segment a-b to the rectangle [x0, x1] x [y0, y1] (Liang-Barsky). False when
// nothing of it lies inside.
bool clipSegment(QPointF& a, QPointF& b, double x0, double y0, double x1, double y1) {
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    double t0 = 0.0, t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - x0, x1 - a.x(), a.y() - y0, y1 - a.y()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
        }
    }
    const QPointF a0 = a;
    a = QPointF(a0.x() + t0 * dx, a0.y() + t0 * dy);
    b = QPointF(a0.x() + t1 * dx, a0.y() + t1 * dy);
    return true;
}

} // namespace

void TStrokeRaster::AddSegment(const QPointF& from, const QPointF& to, double width) {
    if (FWidth == 0 || FHeight == 0) return;
    if (!std::isfinite(from.x()) || !std::isfinite(from.y()) || !std::isfinite(to.x()) || !std::isfinite(to.y()))
        return;
    if (!std::isfinite(width)) return;
    const double r = std::max(width, 1.0) / 2.0;
    // Only the part of the segment that can reach the target matters; a wild end point must
    // not make the pieces below countless.
    QPointF a = from, b = to;
    const double m = r + 2.0;
    if (!clipSegment(a, b, -m, -m, FWidth + m, FHeight + m)) return;
    // Long segments are cut into short ones: the union of the pieces is the same capsule,
    // and short pieces keep the scanned boxes close to the ink.
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double len = std::sqrt(dx * dx + dy * dy);
    const double maxPiece = std::max(8.0, 2.0 * r);
    const int n = len > maxPiece ? int(std::ceil(len / maxPiece)) : 1;
    QPointF prev = a;
    for (int i = 1; i <= n; ++i) {
        const QPointF next = i == n ? b : QPointF(a.x() + dx * i / n, a.y() + dy * i / n);
        AddCapsule(prev, next, r);
        prev = next;
    }
}

void TStrokeRaster::AddCapsule(const QPointF& a, const QPointF& b, double r) {
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double reachR = r + 0.5; // coverage falls from 1 to 0 over the last pixel
    const int x0 = std::max(0, int(std::floor(std::min(a.x(), b.x()) - reachR)));
    const int x1 = std::min(FWidth - 1, int(std::ceil(std::max(a.x(), b.x()) + reachR)));
    const int y0 = std::max(0, int(std::floor(std::min(a.y(), b.y()) - reachR)));
    const int y1 = std::min(FHeight - 1, int(std::ceil(std::max(a.y(), b.y()) + reachR)));
    if (x0 > x1 || y0 > y1) return;
    const double len2 = dx * dx + dy * dy;
    const double inv = len2 > 0 ? 1.0 / len2 : 0.0;
    const double reach2 = reachR * reachR;
    const double inner = reachR - 1.0; // closer than this: full coverage, no square root
    const double inner2 = inner > 0 ? inner * inner : -1.0;
    for (int y = y0; y <= y1; ++y) {
        const double py = y + 0.5 - a.y();
        std::uint8_t* row = FCoverage.data() + size_t(y) * size_t(FWidth);
        const std::int32_t rowBase = std::int32_t(size_t(y) * size_t(FWidth));
        for (int x = x0; x <= x1; ++x) {
            const double px = x + 0.5 - a.x();
            double t = (px * dx + py * dy) * inv;
            t = t < 0 ? 0 : (t > 1 ? 1 : t);
            const double ex = px - t * dx, ey = py - t * dy;
            const double d2 = ex * ex + ey * ey;
            if (d2 >= reach2) continue;
            int c;
            if (d2 <= inner2) {
                c = 255;
            } else {
                const double cov = reachR - std::sqrt(d2);
                c = cov >= 1.0 ? 255 : int(cov * 255.0 + 0.5);
                if (c <= 0) continue;
            }
            std::uint8_t& cell = row[x];
            if (cell == 0) FTouched.push_back(rowBase + x);
            if (c > cell) cell = std::uint8_t(c);
        }
    }
}

void TStrokeRaster::AddPolyline(const QPointF* points, int count, double width) {
    if (count <= 0) return;
    // Repeated points add nothing to a round-joined polyline, and a run of points on one
    // straight line is one segment: both are folded before painting.
    QPointF start = points[0];
    QPointF end = start;
    bool haveSegment = false;
    for (int i = 1; i < count; ++i) {
        const QPointF q = points[i];
        if (q == end) continue;
        if (haveSegment) {
            const double ux = end.x() - start.x(), uy = end.y() - start.y();
            const double vx = q.x() - start.x(), vy = q.y() - start.y();
            const double wx = q.x() - end.x(), wy = q.y() - end.y();
            const double vlen = std::sqrt(vx * vx + vy * vy);
            const bool forward = ux * wx + uy * wy > 0;
            // Distance of the old end from the new line start-q below 1/64 pixel.
            if (forward && std::abs(ux * vy - uy * vx) <= vlen * (1.0 / 64.0)) {
                end = q;
                continue;
            }
            AddSegment(start, end, width);
            start = end;
        }
        end = q;
        haveSegment = true;
    }
    AddSegment(start, end, width); // a single point gives a dot
}

bool TStrokeRaster::Supports(const QImage& target) {
    return !target.isNull() &&
           (target.format() == QImage::Format_ARGB32_Premultiplied || target.format() == QImage::Format_RGB32);
}

void TStrokeRaster::Composite(QImage& target, const QColor& color) {
    if (FTouched.empty()) return;
    if (Supports(target) && target.width() == FWidth && target.height() == FHeight) {
        const bool opaqueFormat = target.format() == QImage::Format_RGB32;
        const std::uint32_t sa = std::uint32_t(color.alpha());
        // Premultiplied source colour.
        const std::uint32_t sr = (std::uint32_t(color.red()) * sa + 127) / 255;
        const std::uint32_t sg = (std::uint32_t(color.green()) * sa + 127) / 255;
        const std::uint32_t sb = (std::uint32_t(color.blue()) * sa + 127) / 255;
        std::uint8_t* bits = target.bits();
        const qsizetype bpl = target.bytesPerLine();
        const bool packed = bpl == qsizetype(FWidth) * 4;
        for (std::int32_t i : FTouched) {
            const std::uint32_t cov = FCoverage[size_t(i)];
            std::uint32_t* px = packed ? reinterpret_cast<std::uint32_t*>(bits) + i
                                       : reinterpret_cast<std::uint32_t*>(bits + (i / FWidth) * bpl) + i % FWidth;
            const std::uint32_t d = *px;
            // Source over destination with the source scaled by the coverage.
            const std::uint32_t ka = (sa * cov + 127) / 255; // effective source alpha
            const std::uint32_t inv = 255 - ka;
            auto ch = [&](std::uint32_t s, int shift) {
                const std::uint32_t dc = (d >> shift) & 0xFF;
                return std::min<std::uint32_t>(255, (s * cov + 127) / 255 + (dc * inv + 127) / 255);
            };
            const std::uint32_t a = opaqueFormat ? 255 : ch(sa, 24);
            *px = (a << 24) | (ch(sr, 16) << 16) | (ch(sg, 8) << 8) | ch(sb, 0);
        }
    }
    for (std::int32_t i : FTouched) FCoverage[size_t(i)] = 0;
    FTouched.clear();
}

// ---- polyline capture ----------------------------------------------------------------------

class TPolylineCapture::Engine : public QPaintEngine {
public:
    Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& st) override {
        if (st.state() & QPaintEngine::DirtyPen) Pen = st.pen();
        if (st.state() & QPaintEngine::DirtyTransform) Transform = st.transform();
    }

    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        if (mode != PolylineMode || !PenOk()) {
            Unsupported = true;
            return;
        }
        Polyline line;
        line.Points.reserve(count);
        for (int i = 0; i < count; ++i) line.Points.append(Transform.map(points[i]));
        line.Width = Pen.widthF();
        line.Color = Pen.color();
        Lines.push_back(std::move(line));
    }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override {
        QPolygonF f;
        f.reserve(count);
        for (int i = 0; i < count; ++i) f.append(QPointF(points[i]));
        drawPolygon(f.constData(), count, mode);
    }
    void drawPoints(const QPointF* points, int count) override {
        for (int i = 0; i < count; ++i) drawPolygon(points + i, 1, PolylineMode);
    }
    void drawPoints(const QPoint* points, int count) override {
        for (int i = 0; i < count; ++i) {
            const QPointF p(points[i]);
            drawPolygon(&p, 1, PolylineMode);
        }
    }
    void drawPath(const QPainterPath&) override { Unsupported = true; }
    void drawRects(const QRectF*, int) override { Unsupported = true; }
    void drawRects(const QRect*, int) override { Unsupported = true; }
    void drawEllipse(const QRectF&) override { Unsupported = true; }
    void drawEllipse(const QRect&) override { Unsupported = true; }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { Unsupported = true; }
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override { Unsupported = true; }
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
        Unsupported = true;
    }
    void drawTextItem(const QPointF&, const QTextItem&) override { Unsupported = true; }

    bool PenOk() const {
        if (Pen.style() != Qt::SolidLine || Pen.capStyle() != Qt::RoundCap || Pen.joinStyle() != Qt::RoundJoin)
            return false;
        if (Pen.brush().style() != Qt::SolidPattern) return false;
        // Only turns and shifts keep a round pen round and its width unchanged.
        const QTransform& t = Transform;
        if (t.type() > QTransform::TxRotate) return false;
        const double det = t.m11() * t.m22() - t.m12() * t.m21();
        return std::abs(det - 1.0) < 1e-6;
    }

    QPen Pen;
    QTransform Transform;
    std::vector<Polyline> Lines;
    bool Unsupported = false;
};

TPolylineCapture::TPolylineCapture(const QSize& size) : FSize(size), FEngine(std::make_unique<Engine>()) {}

TPolylineCapture::~TPolylineCapture() = default;

QPaintEngine* TPolylineCapture::paintEngine() const { return FEngine.get(); }

const std::vector<TPolylineCapture::Polyline>& TPolylineCapture::Polylines() const { return FEngine->Lines; }

bool TPolylineCapture::Unsupported() const { return FEngine->Unsupported; }

void TPolylineCapture::Clear() {
    FEngine->Lines.clear();
    FEngine->Unsupported = false;
}

int TPolylineCapture::metric(PaintDeviceMetric m) const {
    switch (m) {
    case PdmWidth: return FSize.width();
    case PdmHeight: return FSize.height();
    case PdmWidthMM: return FSize.width() * 254 / 960;
    case PdmHeightMM: return FSize.height() * 254 / 960;
    case PdmNumColors: return 0;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return 96;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
    default: return 0;
    }
}
