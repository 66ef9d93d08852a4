#pragma once
// Smoothing of pointer positions.
//
// A freehand stroke is not drawn through the raw pointer positions: each new position is
// replaced by a point on the degree-9 Bezier curve over the last ten positions, taken at
// t = 0.8. The ink therefore trails the pointer slightly and has no corners. TSpline does
// this for the mouse brush pen (the page's Interpolator); TSmoothPen (SmoothPen.h) uses the
// same weights for the free pen and the tablet brush pen.

#include <QPoint>
#include <QPointF>

#include <array>

// Number of positions a smoothed point is taken over.
inline constexpr int SplineWindowSize = 10;
// Knot vector length: 10 zeros followed by 18 ones.
inline constexpr int SplineKnotCount = 28;

using TSplineWindow = std::array<QPoint, SplineWindowSize>;
using TSplineKnots = std::array<float, SplineKnotCount>;

// The knot vector of the order-10 B-spline the weights come from: 10 x 0.0, 18 x 1.0.
TSplineKnots MakeSplineKnots();

// Weights B0 (oldest) .. B9 (newest): C(9, j) * 0.8^j * 0.2^(9 - j), evaluated by the
// Cox-de Boor recursion over MakeSplineKnots() at 0.8 and kept in single precision.
const std::array<float, SplineWindowSize>& SplineWeights();

// S = sum of Bj * Pj over the window, oldest first; integer coordinates times single
// weights, result in single precision (returned widened to double).
QPointF SmoothWindow(const TSplineWindow& window);

// Nearest integer point, halves to even.
QPoint RoundSplinePoint(const QPointF& p);

// Smooths the positions of the mouse brush pen.
class TSpline {
public:
    TSpline();

    // Starts a curve: every window slot holds (x, y).
    void BeginCurve(int x, int y);

    // The smoothed point for the next position. A position equal to the last one is returned
    // unchanged and leaves the window alone.
    QPointF NextPoint(int x, int y);

    // The smoothed point for the last position of a curve (the window is not shifted).
    QPointF EndPoint(int x, int y);

    QPoint LastInput;            // the last position given
    int FillIndex = SplineWindowSize - 1; // slot that takes the next position
    TSplineWindow Window{};      // the last ten positions, oldest first
    TSplineKnots Knots{};        // set at creation
};
