// Cost of one hit test and one rectangle query on a full-screen note of 2,000 free-pen
// strokes of 200 samples each (400,000 samples), some of them turned, plus figures. The
// goal is well under 2 ms per query: every object's Bounds is checked before its samples.
#include "draw/Drawing.h"
#include "draw/HitTest.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

constexpr QSize PageSize(1920, 1080);

struct TBenchNote {
    TDrawing Drawing;

    explicit TBenchNote(int strokes, int samples)
    {
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> px(0, PageSize.width() - 1), py(0, PageSize.height() - 1);
        std::uniform_real_distribution<double> turn(-0.4, 0.4);
        for (int i = 0; i < strokes; ++i) {
            TDrawObj o;
            o.Kind = i % 10 == 9 ? dkBrushPen : dkFreePen;
            o.NoteNo = 1;
            o.PageWidth = PageSize.width();
            o.PageHeight = PageSize.height();
            o.ShapeClass = 1;
            o.LineWidth = 3;
            if (i % 7 == 0)
                o.Angle = 30.0f;
            TDrawObj& stored = Drawing.AddObject(o);
            // A wandering scribble of about 3 pixels per sample.
            double x = px(rng), y = py(rng), dir = turn(rng) * 8;
            int minX = 1 << 30, minY = 1 << 30, maxX = -(1 << 30), maxY = -(1 << 30);
            for (int s = 0; s < samples; ++s) {
                dir += turn(rng);
                x = std::clamp(x + 3 * std::cos(dir), 0.0, PageSize.width() - 1.0);
                y = std::clamp(y + 3 * std::sin(dir), 0.0, PageSize.height() - 1.0);
                TPoints pt;
                pt.ObjId = stored.Id;
                pt.Step = std::uint8_t(s == 0 ? 1 : s == samples - 1 ? 3 : 2);
                pt.OrgPt = pt.CurPt = pt.BasePt = QPoint(int(x), int(y));
                Drawing.AddPoint(pt);
                minX = std::min(minX, int(x));
                maxX = std::max(maxX, int(x));
                minY = std::min(minY, int(y));
                maxY = std::max(maxY, int(y));
            }
            stored.Bounds = stored.OrgBounds =
                TSingleRect{float(minX), float(minY), float(maxX - minX), float(maxY - minY)};
        }
        for (int i = 0; i < 100; ++i) {
            TDrawObj f;
            f.Kind = DrawKind(dkLine + i % 7);
            f.NoteNo = 1;
            f.PageWidth = PageSize.width();
            f.PageHeight = PageSize.height();
            const QPoint a(px(rng), py(rng)), b(px(rng), py(rng));
            f.CurStart = a;
            f.CurEnd = b;
            f.Bounds = TSingleRect{float(std::min(a.x(), b.x())), float(std::min(a.y(), b.y())),
                                   float(std::abs(a.x() - b.x())), float(std::abs(a.y() - b.y()))};
            Drawing.AddObject(f);
        }
    }
};

TBenchNote& Note()
{
    static TBenchNote note(2000, 200);
    return note;
}

// Points at random on the page (on such a full note nearly all land on ink, found from
// the top).
void BM_HitTestRandom(benchmark::State& state)
{
    TBenchNote& n = Note();
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> px(0, PageSize.width() - 1), py(0, PageSize.height() - 1);
    int hits = 0;
    for (auto _ : state) {
        const TDrawObj* o = HitTest(n.Drawing, 1, PageSize, px(rng), py(rng));
        hits += o != nullptr;
        benchmark::DoNotOptimize(o);
    }
    state.counters["hit share"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_HitTestRandom)->Unit(benchmark::kMicrosecond);

// A point in a corner region that few strokes reach: most objects are tried and fail,
// some after their samples were walked.
void BM_HitTestNearMiss(benchmark::State& state)
{
    TBenchNote& n = Note();
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> d(0, 4);
    for (auto _ : state)
        benchmark::DoNotOptimize(HitTest(n.Drawing, 1, PageSize, d(rng), d(rng)));
}
BENCHMARK(BM_HitTestNearMiss)->Unit(benchmark::kMicrosecond);

// A point that misses every object (beyond the page): every object's box is tried.
void BM_HitTestOffPage(benchmark::State& state)
{
    TBenchNote& n = Note();
    for (auto _ : state)
        benchmark::DoNotOptimize(HitTest(n.Drawing, 1, PageSize, -500, -500));
}
BENCHMARK(BM_HitTestOffPage)->Unit(benchmark::kMicrosecond);

// Rectangle queries of a given side, selecting (nothing is changed).
void BM_ObjectsInRect(benchmark::State& state)
{
    TBenchNote& n = Note();
    const int side = int(state.range(0));
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> px(0, PageSize.width() - side), py(0, PageSize.height() - side);
    size_t found = 0;
    for (auto _ : state) {
        const QPoint a(px(rng), py(rng));
        const auto v = ObjectsInRect(n.Drawing, 1, PageSize, a, a + QPoint(side, side), TRectMode::Select);
        found += v.size();
        benchmark::DoNotOptimize(v.data());
    }
    state.counters["objects"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_ObjectsInRect)->Arg(20)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
