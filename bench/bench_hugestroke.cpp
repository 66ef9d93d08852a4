// Memory and time of repainting one enormous stroke: 400,000 samples (20 MB of records),
// once as handwriting (a few pixels per sample) and once with every sample far from the
// last (a hostile file, or a sweep across the page). The counter "peak_MB" is the growth of
// the process's peak resident memory over the repaint; it must follow the samples, not the
// stroke's length times its width.
#include "draw/Drawing.h"
#include "draw/Page.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <sys/resource.h>

namespace {

constexpr int kSamples = 400000;
const QSize kPage(1920, 1080);

long peakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void makeStroke(TDrawing& d, bool farApart) {
    TDrawObj o;
    o.Kind = dkFreePen;
    o.NoteNo = 1;
    o.PageWidth = kPage.width();
    o.PageHeight = kPage.height();
    o.ShapeClass = 1;
    o.LineWidth = 10;
    TDrawObj& stored = d.AddObject(o);
    for (int i = 0; i < kSamples; ++i) {
        TPoints pt;
        pt.ObjId = stored.Id;
        pt.Step = std::uint8_t(i == 0 ? 1 : (i + 1 == kSamples ? 3 : 2));
        const QPoint p = farApart ? QPoint((i % 2) ? kPage.width() - 1 : 0, (i * 7) % kPage.height())
                                  : QPoint(100 + (i / 4) % 1700, 100 + (i / 6800) * 10 % 900);
        pt.OrgPt = pt.CurPt = pt.BasePt = p;
        d.AddPoint(pt);
    }
    TDrawObj& s = d.Object(stored.Id);
    s.Bounds = {0, 0, float(kPage.width()), float(kPage.height())};
}

void BM_RepaintHugeStroke(benchmark::State& state) {
    TDrawing d;
    makeStroke(d, state.range(0) != 0);
    TPage page;
    page.CreatePageBitmap(kPage);
    const long before = peakKb();
    for (auto _ : state) {
        page.RepaintNote(d, 1);
        benchmark::DoNotOptimize(page.PageBitmap.constBits());
    }
    state.counters["peak_MB"] = double(peakKb() - before) / 1024.0;
}
BENCHMARK(BM_RepaintHugeStroke)->Arg(0)->Arg(1)->ArgNames({"far_apart"})->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
