#include "draw/Spline.h"

#include <cmath>

namespace {

constexpr int SplineOrder = SplineWindowSize; // degree 9
constexpr double SplineParameter = 0.8;       // where on the curve the smoothed point lies

// Cox-de Boor: the basis functions of the given order over the knots at t. With 10 zeros and
// 18 ones these are the Bernstein polynomials of degree 9, so only the first ten are non-zero.
std::array<float, SplineWindowSize> EvaluateWeights(const TSplineKnots& knots, double t)
{
    constexpr int count = SplineKnotCount - 1;
    std::array<double, count> basis{};
    for (int i = 0; i < count; ++i)
        basis[i] = (knots[i] <= t && t < knots[i + 1]) ? 1.0 : 0.0;

    for (int k = 2; k <= SplineOrder; ++k) {
        for (int i = 0; i + k < SplineKnotCount; ++i) {
            double value = 0.0;
            const double leftSpan = double(knots[i + k - 1]) - knots[i];
            if (leftSpan != 0.0)
                value += (t - knots[i]) / leftSpan * basis[i];
            const double rightSpan = double(knots[i + k]) - knots[i + 1];
            if (rightSpan != 0.0)
                value += (knots[i + k] - t) / rightSpan * basis[i + 1];
            basis[i] = value;
        }
    }

    std::array<float, SplineWindowSize> weights{};
    for (int j = 0; j < SplineWindowSize; ++j)
        weights[j] = float(basis[j]);
    return weights;
}

} // namespace

TSplineKnots MakeSplineKnots()
{
    TSplineKnots knots{};
    for (int i = 0; i < SplineKnotCount; ++i)
        knots[i] = i < SplineOrder ? 0.0f : 1.0f;
    return knots;
}

const std::array<float, SplineWindowSize>& SplineWeights()
{
    static const std::array<float, SplineWindowSize> weights =
        EvaluateWeights(MakeSplineKnots(), SplineParameter);
    return weights;
}

QPointF SmoothWindow(const TSplineWindow& window)
{
    const auto& w = SplineWeights();
    double sx = 0.0;
    double sy = 0.0;
    for (int j = 0; j < SplineWindowSize; ++j) {
        sx += double(window[j].x()) * double(w[j]);
        sy += double(window[j].y()) * double(w[j]);
    }
    return QPointF(float(sx), float(sy));
}

QPoint RoundSplinePoint(const QPointF& p)
{
    // nearbyint follows the default rounding mode: to nearest, halves to even.
    return QPoint(int(std::nearbyint(p.x())), int(std::nearbyint(p.y())));
}

TSpline::TSpline()
    : Knots(MakeSplineKnots())
{
}

void TSpline::BeginCurve(int x, int y)
{
    LastInput = QPoint(x, y);
    Window.fill(LastInput);
    FillIndex = SplineWindowSize - 1;
}

QPointF TSpline::NextPoint(int x, int y)
{
    const QPoint input(x, y);
    if (input == LastInput)
        return QPointF(input);

    Window[FillIndex] = input;
    const QPointF s = SmoothWindow(Window);
    for (int i = 0; i < SplineWindowSize - 1; ++i)
        Window[i] = Window[i + 1];
    FillIndex = SplineWindowSize - 1;
    LastInput = input;
    return s;
}

QPointF TSpline::EndPoint(int x, int y)
{
    Window[FillIndex] = QPoint(x, y);
    return SmoothWindow(Window);
}
