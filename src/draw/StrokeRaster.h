#pragma once
// Fast anti-aliased painting of wide polylines with round caps and round joins.
//
// Repainting a note draws hundreds of thousands of short stroke pieces. QPainter strokes a
// wide polyline by building its outline with arcs at every join and filling that outline,
// which costs microseconds per point. A polyline with round caps and joins is exactly the
// union of round-ended segments ("capsules"), so here each capsule's coverage is computed
// per pixel and the union is kept as the largest coverage seen; the stroke is then blended
// once with its colour. A half-transparent stroke therefore does not darken where it
// crosses itself, as a single painted path does not.
//
// TPolylineCapture lets code written against QPainter (the smoother) hand its polylines
// over: a paint device whose engine only records polylines, with pen and transform.

#include <QColor>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPen>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <QTransform>

#include <cstdint>
#include <memory>
#include <vector>

class TStrokeRaster {
public:
    // Starts a stroke on a target of this size (coverage outside it is dropped).
    void Begin(const QSize& size);
    // The same when the stroke is known to lie within `area`: coverage is then kept for that
    // area only (small, so it stays in the cache); anything outside it is dropped.
    void Begin(const QSize& size, const QRect& area);
    // A segment with round ends, `width` across (below 1: one pixel, as a cosmetic pen).
    void AddSegment(const QPointF& a, const QPointF& b, double width);
    // Consecutive segments through the points; a single point gives a round dot.
    void AddPolyline(const QPointF* points, int count, double width);
    // Blends the stroke's coverage with `color` (its alpha scales the coverage) onto the
    // target and forgets the stroke. The target must be ARGB32_Premultiplied or RGB32.
    void Composite(QImage& target, const QColor& color);
    // Whether Composite can paint on this image.
    static bool Supports(const QImage& target);
    bool IsEmpty() const { return FBottom < FTop; }

private:
    void AddCapsule(const QPointF& a, const QPointF& b, double r);
    void Forget();

    int FWidth = 0;   // target size
    int FHeight = 0;
    QRect FArea;      // the part of the target coverage is kept for
    std::vector<std::uint8_t> FCoverage; // coverage of the stroke so far, 0..255 per pixel
    std::vector<int> FRowMin;            // per row of FArea: the span (page x) that may hold coverage
    std::vector<int> FRowMax;
    int FTop = 0;                        // rows FTop..FBottom hold spans
    int FBottom = -1;
    static constexpr int EdgeSteps = 2048;
    std::vector<std::uint8_t> FEdge;     // rim coverage by squared distance, for FEdgeReach
    double FEdgeReach = -1.0;
    bool FSameWidthRun = false;          // inside AddPolyline: many capsules of one width
};

// A paint device that records polylines instead of drawing them.
class TPolylineCapture : public QPaintDevice {
public:
    struct Polyline {
        QPolygonF Points;   // device coordinates (the painter's transform applied)
        double Width = 0.0; // pen width
        QColor Color;
    };

    explicit TPolylineCapture(const QSize& size);
    ~TPolylineCapture() override;

    QPaintEngine* paintEngine() const override;
    // Everything recorded since the last Clear().
    const std::vector<Polyline>& Polylines() const;
    // True when something was drawn that is not a round-capped, round-joined solid polyline
    // under a rotation or translation; the caller then paints the usual way.
    bool Unsupported() const;
    void Clear();

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    class Engine;
    QSize FSize;
    std::unique_ptr<Engine> FEngine;
};
