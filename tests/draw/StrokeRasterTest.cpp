// The coverage raster against QPainter's own round-capped, round-joined strokes, and the
// polyline capture device.
#include "draw/StrokeRaster.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QRandomGenerator>

#include <cmath>
#include <vector>

namespace {

struct Diff {
    double mean = 0;   // mean absolute difference per channel, 0..255
    int max = 0;       // largest difference of any channel
    int bigPixels = 0; // pixels differing by more than 64 in a channel
};

// Walks the area of a, so b must be at least as large, and a must not be empty because the sum is
// divided by its size. Alpha is ignored. Channel differences of 10, 70 and 90 give m = 90, count
// as one big pixel and add 170 to the sum.
Diff compare(const QImage& a, const QImage& b) {
    Diff d;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int dr = std::abs(qRed(p) - qRed(q)), dg = std::abs(qGreen(p) - qGreen(q)),
                      db = std::abs(qBlue(p) - qBlue(q));
            const int m = std::max({dr, dg, db});
            d.max = std::max(d.max, m);
            if (m > 64) ++d.bigPixels;
            sum += dr + dg + db;
        }
    d.mean = sum / (3.0 * a.width() * a.height());
    return d;
}

QImage blank(QSize s) {
    QImage img(s, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    return img;
}

// Random walk in steps of 5 whose heading turns by at most 0.4 radians at a time. The area must be
// more than 40 wide and high, or the bounds for the random start are not positive. Clamping keeps
// the walk 5 away from the borders.
std::vector<QPointF> wavyLine(QRandomGenerator& rng, int n, QSize area) {
    std::vector<QPointF> pts;
    double x = 20 + rng.bounded(area.width() - 40), y = 20 + rng.bounded(area.height() - 40);
    double h = rng.bounded(6.28);
    for (int i = 0; i < n; ++i) {
        pts.emplace_back(int(x), int(y));
        h += rng.bounded(0.8) - 0.4;
        x = std::clamp(x + 5 * std::cos(h), 5.0, area.width() - 5.0);
        y = std::clamp(y + 5 * std::sin(h), 5.0, area.height() - 5.0);
    }
    return pts;
}

} // namespace

TEST(StrokeRaster, MatchesQPainterRoundPolylines) {
    // The fixed seed repeats the same lines on every run. All cases draw from this one generator,
    // so adding or reordering cases changes the lines of those after them.
    QRandomGenerator rng(7);
    const QSize size(240, 180);
    struct Case {
        double width;
        int alpha;
    };
    // Qt draws a pen of width 0 as a one pixel line, and the raster has to match that too.
    for (const Case& c : std::vector<Case>{{1, 255}, {3, 255}, {8, 127}, {15, 255}, {0, 255}}) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " alpha " << c.alpha);
        const std::vector<QPointF> pts = wavyLine(rng, 60, size);
        const QColor color(200, 30, 90, c.alpha);
        QImage qt = blank(size);
        {
            // The block ends the painter before the image is compared.
            QPainter p(&qt);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(color, c.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(pts.data(), int(pts.size()));
        }
        QImage mine = blank(size);
        TStrokeRaster raster;
        raster.Begin(size);
        raster.AddPolyline(pts.data(), int(pts.size()), c.width);
        raster.Composite(mine, color);
        const Diff d = compare(qt, mine);
        EXPECT_LT(d.mean, 1.0);
        EXPECT_LT(d.bigPixels, 40); // only anti-aliased edge pixels may differ noticeably
        EXPECT_TRUE(raster.IsEmpty());
    }
}

TEST(StrokeRaster, UnionDoesNotDarkenOverlapsAndDotsAreRound) {
    const QSize size(100, 100);
    QImage img = blank(size);
    TStrokeRaster raster;
    raster.Begin(size);
    // Drawn as one polyline, this also has a diagonal leg from (90, 50) to (50, 10). The first and
    // last legs cross at (50, 50), while (30, 50) lies on the first leg alone.
    const QPointF cross[] = {{10, 50}, {90, 50}, {50, 10}, {50, 90}};
    raster.AddPolyline(cross, 4, 10);
    raster.Composite(img, QColor(0, 0, 255, 127));
    EXPECT_EQ(img.pixel(50, 50), img.pixel(30, 50));
    // One blend over white leaves 255 - 127 = 128 in red; a second would leave about 64.
    EXPECT_NEAR(qRed(img.pixel(30, 50)), 128, 2);

    QImage dot = blank(size);
    // A single point yields a disc, here of radius 10 about the middle of pixel (50, 50).
    const QPointF one[] = {{50.5, 50.5}};
    raster.Begin(size);
    raster.AddPolyline(one, 1, 20);
    raster.Composite(dot, QColor(Qt::black));
    EXPECT_EQ(qRed(dot.pixel(50, 50)), 0);
    EXPECT_EQ(qRed(dot.pixel(50, 41)), 0);     // 9 from the centre
    EXPECT_EQ(qRed(dot.pixel(50, 38)), 255);   // 12 from the centre
    // Both pixels lie 7 * sqrt(2) = 9.9 from the centre, on the partly covered rim.
    EXPECT_EQ(dot.pixel(57, 57), dot.pixel(43, 43));
}

TEST(StrokeRaster, WildCoordinatesAreClippedNotWalked) {
    const QSize size(50, 50);
    QImage img = blank(size);
    TStrokeRaster raster;
    raster.Begin(size);
    raster.AddSegment(QPointF(-1e15, 25), QPointF(1e15, 25), 4);
    raster.AddSegment(QPointF(NAN, 1), QPointF(3, 3), 4);
    raster.AddSegment(QPointF(1e9, 1e9), QPointF(2e9, 2e9), 4);
    raster.AddSegment(QPointF(10, 10), QPointF(20, 20), INFINITY);
    raster.Composite(img, QColor(Qt::black));
    EXPECT_EQ(qRed(img.pixel(0, 25)), 0);
    EXPECT_EQ(qRed(img.pixel(49, 25)), 0);
    // The long segment covers only y 23 to 27, so this pixel stays white as long as the NaN,
    // far-off and infinitely wide segments add nothing to it.
    EXPECT_EQ(qRed(img.pixel(25, 10)), 255);
}

TEST(PolylineCapture, RecordsTransformedPolylinesAndFlagsTheRest) {
    TPolylineCapture cap(QSize(100, 100));
    {
        QPainter p(&cap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(1, 2, 3), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.translate(50, 50);
        p.rotate(90);
        p.translate(-50, -50);
        // The transform set last applies first: (60, 50) moves to (10, 0), turns to (0, 10) and
        // ends at (50, 60). Rotation keeps lengths, so the width stays 5.
        const QPointF pts[] = {{60, 50}, {70, 50}};
        p.drawPolyline(pts, 2);
    }
    ASSERT_FALSE(cap.Unsupported());
    ASSERT_EQ(cap.Polylines().size(), 1u);
    const auto& line = cap.Polylines()[0];
    EXPECT_DOUBLE_EQ(line.Width, 5.0);
    EXPECT_EQ(line.Color, QColor(1, 2, 3));
    ASSERT_EQ(line.Points.size(), 2);
    EXPECT_NEAR(line.Points[0].x(), 50, 1e-9);
    EXPECT_NEAR(line.Points[0].y(), 60, 1e-9);
    EXPECT_NEAR(line.Points[1].y(), 70, 1e-9);

    cap.Clear();
    {
        QPainter p(&cap);
        p.setPen(QPen(Qt::black, 5, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        p.drawLine(0, 0, 10, 10);
    }
    EXPECT_TRUE(cap.Unsupported());
    cap.Clear();
    {
        QPainter p(&cap);
        p.setPen(QPen(Qt::black, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Under this scale the pen of 5 would cover 10 device pixels.
        p.scale(2, 2);
        const QPointF pts[] = {{1, 1}, {2, 2}};
        p.drawPolyline(pts, 2);
    }
    EXPECT_TRUE(cap.Unsupported()); // a scale would change the width
    cap.Clear();
    {
        QPainter p(&cap);
        p.drawEllipse(QRectF(0, 0, 5, 5));
    }
    EXPECT_TRUE(cap.Unsupported());
}
