#include "draw/StrokeRaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// ---- coverage ------------------------------------------------------------------------------

void TStrokeRaster::Begin(const QSize& size) { Begin(size, QRect(QPoint(0, 0), size)); }

void TStrokeRaster::Begin(const QSize& size, const QRect& area) {
    Forget(); // with the old geometry: leaves every cell and span empty
    FWidth = std::max(0, size.width());
    FHeight = std::max(0, size.height());
    FArea = area.intersected(QRect(0, 0, FWidth, FHeight));
    if (FArea.isEmpty()) FArea = QRect();
    const size_t cells = size_t(std::max(0, FArea.width())) * size_t(std::max(0, FArea.height()));
    if (FCoverage.size() < cells) FCoverage.resize(cells, 0);
    const size_t rows = size_t(std::max(0, FArea.height()));
    if (FRowMin.size() < rows) {
        FRowMin.resize(rows, std::numeric_limits<int>::max());
        FRowMax.resize(rows, -1);
    }
    FTop = FArea.isEmpty() ? 0 : FArea.top() + FArea.height();
    FBottom = -1;
}

void TStrokeRaster::Forget() {
    for (int y = FTop; y <= FBottom; ++y) {
        const size_t r = size_t(y - FArea.top());
        if (FRowMax[r] >= FRowMin[r]) {
            std::uint8_t* row = FCoverage.data() + r * size_t(FArea.width()) - FArea.left();
            std::fill(row + FRowMin[r], row + FRowMax[r] + 1, std::uint8_t(0));
        }
        FRowMin[r] = std::numeric_limits<int>::max();
        FRowMax[r] = -1;
    }
    FTop = FArea.isEmpty() ? 0 : FArea.top() + FArea.height();
    FBottom = -1;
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
    if (FArea.isEmpty()) return;
    if (!std::isfinite(from.x()) || !std::isfinite(from.y()) || !std::isfinite(to.x()) || !std::isfinite(to.y()))
        return;
    if (!std::isfinite(width)) return;
    const double r = std::max(width, 1.0) / 2.0;
    // Only the part of the segment that can reach the target matters; a wild end point must
    // not make the pieces below countless.
    QPointF a = from, b = to;
    const double m = r + 2.0;
    if (!clipSegment(a, b, FArea.left() - m, FArea.top() - m, FArea.left() + FArea.width() + m,
                     FArea.top() + FArea.height() + m))
        return;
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
    const int x0 = std::max(FArea.left(), int(std::floor(std::min(a.x(), b.x()) - reachR)));
    const int x1 = std::min(FArea.right(), int(std::ceil(std::max(a.x(), b.x()) + reachR)));
    const int y0 = std::max(FArea.top(), int(std::floor(std::min(a.y(), b.y()) - reachR)));
    const int y1 = std::min(FArea.bottom(), int(std::ceil(std::max(a.y(), b.y()) + reachR)));
    if (x0 > x1 || y0 > y1) return;
    const double len2 = dx * dx + dy * dy;
    const double inv = len2 > 0 ? 1.0 / len2 : 0.0;
    const double reach2 = reachR * reachR;
    const double inner = reachR - 1.0; // closer than this: full coverage, no square root
    const double inner2 = inner > 0 ? inner * inner : -1.0;
    // The anti-aliased rim, reachR - d for inner2 < d2 < reach2, from a table over d2 (built
    // once per pen width). Near the centre of a thin pen d changes too fast in d2 for a table.
    const bool useTable = FSameWidthRun && inner >= 0.5;
    double edgeScale = 0.0;
    if (useTable) {
        if (FEdgeReach != reachR) {
            FEdgeReach = reachR;
            FEdge.resize(EdgeSteps + 1);
            const double step = (reach2 - inner2) / EdgeSteps;
            for (int i = 0; i <= EdgeSteps; ++i) {
                const double d2m = std::min(reach2, inner2 + (i + 0.5) * step);
                const double cov = reachR - std::sqrt(d2m);
                FEdge[size_t(i)] = std::uint8_t(std::clamp(int(cov * 255.0 + 0.5), 0, 255));
            }
        }
        edgeScale = EdgeSteps / (reach2 - inner2);
    }
    FTop = std::min(FTop, y0);
    FBottom = std::max(FBottom, y1);
    const double len = std::sqrt(len2);
    for (int y = y0; y <= y1; ++y) {
        const double py = y + 0.5 - a.y();
        // The capsule is convex, so its cut with this row is one interval: the union of the
        // cuts of the two end discs and of the band between them (x relative to a).
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        auto disc = [&](double cx, double cy) {
            const double h2 = reach2 - cy * cy;
            if (h2 <= 0) return;
            const double h = std::sqrt(h2);
            lo = std::min(lo, cx - h);
            hi = std::max(hi, cx + h);
        };
        disc(0.0, py);
        disc(dx, py - dy);
        if (len2 > 0) {
            double bl = -std::numeric_limits<double>::infinity(), bh = -bl;
            bool empty = false;
            // 0 <= t <= 1 along the segment.
            if (dx != 0) {
                double u = (-py * dy) / dx, v = (len2 - py * dy) / dx;
                if (u > v) std::swap(u, v);
                bl = std::max(bl, u);
                bh = std::min(bh, v);
            } else if (py * dy < 0 || py * dy > len2) {
                empty = true;
            }
            // Within reach across the segment.
            if (dy != 0) {
                double u = (py * dx - reachR * len) / dy, v = (py * dx + reachR * len) / dy;
                if (u > v) std::swap(u, v);
                bl = std::max(bl, u);
                bh = std::min(bh, v);
            } else if (std::abs(py) >= reachR) {
                empty = true;
            }
            if (!empty && bl <= bh) {
                lo = std::min(lo, bl);
                hi = std::max(hi, bh);
            }
        }
        if (!(lo <= hi)) continue;
        // Pixels whose centres lie inside, one more on each side for rounding.
        const int xs = std::max(x0, int(std::floor(a.x() + lo - 0.5)));
        const int xe = std::min(x1, int(std::ceil(a.x() + hi - 0.5)));
        if (xs > xe) continue;
        const size_t r = size_t(y - FArea.top());
        // Indexed by the page's x: the row's first cell is column FArea.left().
        std::uint8_t* row = FCoverage.data() + r * size_t(FArea.width()) - FArea.left();
        int& rowMin = FRowMin[r];
        int& rowMax = FRowMax[r];
        rowMin = std::min(rowMin, xs);
        rowMax = std::max(rowMax, xe);
        for (int x = xs; x <= xe; ++x) {
            const double px = x + 0.5 - a.x();
            double t = (px * dx + py * dy) * inv;
            t = t < 0 ? 0 : (t > 1 ? 1 : t);
            const double ex = px - t * dx, ey = py - t * dy;
            const double d2 = ex * ex + ey * ey;
            if (d2 >= reach2) continue;
            int c;
            if (d2 <= inner2) {
                c = 255;
            } else if (useTable) {
                c = FEdge[size_t((d2 - inner2) * edgeScale)];
                if (c == 0) continue;
            } else {
                const float cov = float(reachR) - std::sqrt(float(d2));
                c = cov >= 1.0f ? 255 : int(cov * 255.0f + 0.5f);
                if (c <= 0) continue;
            }
            std::uint8_t& cell = row[x];
            if (c > cell) cell = std::uint8_t(c);
        }
    }
}

void TStrokeRaster::AddPolyline(const QPointF* points, int count, double width) {
    if (count <= 0) return;
    // Every segment has the same width: the rim table pays off.
    FSameWidthRun = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{FSameWidthRun};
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

namespace {

// Each byte of a packed ARGB value times a / 255, rounded (two channels per multiply).
inline std::uint32_t byteMul(std::uint32_t x, std::uint32_t a) {
    std::uint32_t t = (x & 0xFF00FFu) * a;
    t = (t + ((t >> 8) & 0xFF00FFu) + 0x800080u) >> 8;
    t &= 0xFF00FFu;
    x = ((x >> 8) & 0xFF00FFu) * a;
    x = x + ((x >> 8) & 0xFF00FFu) + 0x800080u;
    x &= 0xFF00FF00u;
    return x | t;
}

} // namespace

void TStrokeRaster::Composite(QImage& target, const QColor& color) {
    if (FBottom < FTop) return;
    if (Supports(target) && target.width() == FWidth && target.height() == FHeight) {
        const std::uint32_t opaqueMask = target.format() == QImage::Format_RGB32 ? 0xFF000000u : 0u;
        // Premultiplied source.
        const std::uint32_t src = qPremultiply(color.rgba());
        const bool solid = qAlpha(src) == 255;
        std::uint8_t* bits = target.bits();
        const qsizetype bpl = target.bytesPerLine();
        // Row by row over the spans the stroke touched: the page is walked in memory order.
        for (int y = FTop; y <= FBottom; ++y) {
            const size_t r = size_t(y - FArea.top());
            const int x0 = FRowMin[r], x1 = FRowMax[r];
            if (x1 < x0) continue;
            std::uint8_t* cov = FCoverage.data() + r * size_t(FArea.width()) - FArea.left();
            std::uint32_t* px = reinterpret_cast<std::uint32_t*>(bits + y * bpl);
            // The next rows' pixels are far apart in memory: ask for them early.
            for (int ahead = 1; ahead <= 2 && y + ahead <= FBottom; ++ahead) {
                const size_t rn = r + size_t(ahead);
                if (FRowMax[rn] >= FRowMin[rn]) {
                    const std::uint32_t* next =
                        reinterpret_cast<const std::uint32_t*>(bits + (y + ahead) * bpl) + FRowMin[rn];
                    for (int k = 0; k <= FRowMax[rn] - FRowMin[rn]; k += 16) __builtin_prefetch(next + k);
                }
            }
            for (int x = x0; x <= x1; ++x) {
                // Skip empty stretches eight cells at a time.
                while (x + 8 <= x1 + 1) {
                    std::uint64_t eight;
                    std::memcpy(&eight, cov + x, 8);
                    if (eight != 0) break;
                    x += 8;
                }
                if (x > x1) break;
                const std::uint32_t c = cov[x];
                if (c == 0) continue;
                if (c == 255 && solid) {
                    px[x] = src;
                } else {
                    // Source over destination, the source scaled by the coverage.
                    const std::uint32_t sc = byteMul(src, c);
                    px[x] = (sc + byteMul(px[x], 255 - (sc >> 24))) | opaqueMask;
                }
            }
        }
    }
    Forget();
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
