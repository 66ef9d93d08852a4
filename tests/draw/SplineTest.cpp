/*
 * Checks a curve smoother that holds a window of the ten latest positions, newest in slot 9, and
 * returns their weighted mean. BeginCurve fills the window with the start point, NextPoint smooths
 * a move and then shifts the window, and EndPoint smooths a last position without shifting.
 * Weights, knots and rounding are tested on their own.
 */
#include "draw/Spline.h"

#include <gtest/gtest.h>

namespace {

TEST(SplineWeights, AreTheBernsteinWeightsAtPointEight)
{
    const float expected[SplineWindowSize] = {0.000001f, 0.000018f, 0.000295f, 0.002753f, 0.016515f,
                                              0.066060f, 0.176161f, 0.301990f, 0.301990f, 0.134218f};
    const auto& w = SplineWeights();
    double sum = 0;
    for (int j = 0; j < SplineWindowSize; ++j) {
        // The expected values are rounded to six decimals, so they may be off by 5e-7; the
        // tolerance sits just above that.
        EXPECT_NEAR(w[j], expected[j], 6e-7) << "weight " << j;
        sum += w[j];
    }
    EXPECT_NEAR(sum, 1.0, 1e-6);
}

TEST(SplineWeights, KnotsAreTenZerosThenEighteenOnes)
{
    const TSplineKnots k = MakeSplineKnots();
    for (int i = 0; i < SplineKnotCount; ++i)
        EXPECT_EQ(k[i], i < 10 ? 0.0f : 1.0f) << "knot " << i;
    EXPECT_EQ(TSpline().Knots, k);
}

TEST(Spline, FirstMoveOnlyWeighsTheNewestSlot)
{
    TSpline s;
    s.BeginCurve(100, 100);
    const QPointF p = s.NextPoint(110, 100);
    // Only slot 9 holds 110 when the mean is taken, the others still hold 100: 100 + 10 * 0.134218
    // = 101.34218.
    EXPECT_NEAR(p.x(), 101.34218, 1e-4);
    EXPECT_NEAR(p.y(), 100.0, 1e-4);
    EXPECT_EQ(RoundSplinePoint(p), QPoint(101, 100));

    // Shifted: the new position now sits in the two newest slots.
    EXPECT_EQ(s.Window[7], QPoint(100, 100));
    EXPECT_EQ(s.Window[8], QPoint(110, 100));
    EXPECT_EQ(s.Window[9], QPoint(110, 100));
    EXPECT_EQ(s.FillIndex, 9);
    EXPECT_EQ(s.LastInput, QPoint(110, 100));

    // The next move sees the first one in slot 8.
    const QPointF q = s.NextPoint(120, 100);
    EXPECT_NEAR(q.x(), 100 + 10 * 0.301990 + 20 * 0.134218, 1e-4);
}

TEST(Spline, RepeatedPositionIsReturnedAndLeavesTheWindowAlone)
{
    TSpline s;
    s.BeginCurve(100, 100);
    s.NextPoint(110, 104);
    const TSplineWindow before = s.Window;
    const QPointF again = s.NextPoint(110, 104);
    // The raw input comes back here; a smoothed value would fall short of 110.
    EXPECT_EQ(again, QPointF(110, 104));
    EXPECT_EQ(s.Window, before);
    EXPECT_EQ(s.LastInput, QPoint(110, 104));
}

TEST(Spline, BeginCurveFillsEverySlotAndASteadyPointStaysPut)
{
    TSpline s;
    s.NextPoint(7, 7);
    s.BeginCurve(-30, 45);
    for (const QPoint& p : s.Window)
        EXPECT_EQ(p, QPoint(-30, 45));
    EXPECT_EQ(s.FillIndex, 9);
    // With every slot equal, the smoothed point is the point itself (weights sum to one).
    EXPECT_EQ(RoundSplinePoint(s.EndPoint(-30, 45)), QPoint(-30, 45));
}

TEST(Spline, EndPointDoesNotShift)
{
    TSpline s;
    s.BeginCurve(0, 0);
    s.NextPoint(10, 0);
    const TSplineWindow before = s.Window;
    const QPointF e1 = s.EndPoint(40, 0);
    const QPointF e2 = s.EndPoint(40, 0);
    EXPECT_EQ(e1, e2); // no shift between the two calls
    // Slot 9 takes 40 and slot 8 keeps the 10 from the earlier move: 3.0199 + 5.36872 = 8.38862.
    EXPECT_NEAR(e1.x(), 10 * 0.301990 + 40 * 0.134218 + 0 * 0.0, 1e-3);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(s.Window[i], before[i]);
    EXPECT_EQ(s.Window[9], QPoint(40, 0));
}

TEST(Spline, RoundingIsHalfToEven)
{
    // Adding 0.5 and flooring would give 3 for the 2.5.
    EXPECT_EQ(RoundSplinePoint(QPointF(2.5, 3.5)), QPoint(2, 4));
    EXPECT_EQ(RoundSplinePoint(QPointF(-2.5, 101.34218)), QPoint(-2, 101));
}

} // namespace
