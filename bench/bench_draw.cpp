// Speed of the drawing engine core: full repaint of a note and the record streams.
//
//   RepaintNote/FreePen        one note of 1,000 opaque free-pen strokes x 200 samples, 1920 x 1080
//   RepaintNote/Presentation50 the same note inside a presentation of 50 such notes
//   RepaintNote/Highlighter, RepaintNote/MouseBrush   the other stroke painters
//   Records/WriteRead/0,1,2    100,000 sample records and 10,000 object records: out and back
//                              in, out only, in only
#include "draw/DrawRecord.h"
#include "draw/Drawing.h"
#include "draw/Page.h"
#include "notes/RecordStream.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int kStrokes = 1000;
constexpr int kSamples = 200;
const QSize kPage(1920, 1080);

// Appends one note: a background object and kStrokes strokes of kSamples samples each. A
// stroke is a gently curving path of about 4 pixels per sample (a hand writing at a normal
// pace, as the pointer reports it: whole pixels).
void addNote(TDrawing& d, int noteNo, DrawKind kind, bool transparent, QRandomGenerator& rng) {
    TDrawObj bg;
    bg.Kind = dkBackground;
    bg.NoteNo = noteNo;
    bg.PageWidth = kPage.width();
    bg.PageHeight = kPage.height();
    bg.NoteName = QStringLiteral("none.bmp");
    d.AddObject(bg);
    for (int s = 0; s < kStrokes; ++s) {
        TDrawObj o;
        o.Kind = kind;
        o.NoteNo = noteNo;
        o.PageWidth = kPage.width();
        o.PageHeight = kPage.height();
        o.ShapeClass = 1;
        o.Color = rng.bounded(0x1000000);
        o.LineWidth = transparent ? 8 : 3;
        o.Transparent = transparent;
        o.Time = 0;
        TDrawObj& stored = d.AddObject(o);
        double x = rng.bounded(kPage.width()), y = rng.bounded(kPage.height());
        double heading = rng.bounded(6.2832);
        QPoint p{int(x), int(y)};
        int minX = p.x(), maxX = p.x(), minY = p.y(), maxY = p.y();
        for (int i = 0; i < kSamples; ++i) {
            TPoints pt;
            pt.ObjId = stored.Id;
            pt.Step = std::uint8_t(i == 0 ? 1 : (i + 1 == kSamples ? 3 : 2));
            pt.Width = float(1.0 + rng.bounded(4.0));
            pt.OrgPt = pt.CurPt = pt.BasePt = p;
            d.AddPoint(pt);
            heading += rng.bounded(0.6) - 0.3;
            x += 4.0 * std::cos(heading);
            y += 4.0 * std::sin(heading);
            if (x < 0 || x >= kPage.width() || y < 0 || y >= kPage.height()) {
                heading += 3.1416;
                x = std::clamp(x, 0.0, kPage.width() - 1.0);
                y = std::clamp(y, 0.0, kPage.height() - 1.0);
            }
            p = QPoint(int(x), int(y));
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
            minY = std::min(minY, p.y());
            maxY = std::max(maxY, p.y());
        }
        stored.Bounds = stored.OrgBounds =
            TSingleRect{float(minX), float(minY), float(maxX - minX), float(maxY - minY)};
    }
}

void repaint(benchmark::State& state, int notes, DrawKind kind, bool transparent) {
    TDrawing drawing;
    QRandomGenerator rng(42);
    for (int n = 1; n <= notes; ++n) addNote(drawing, n, kind, transparent, rng);
    TPage page;
    page.CreatePageBitmap(kPage);
    const int current = (notes + 1) / 2;
    for (auto _ : state) {
        page.RepaintNote(drawing, current);
        benchmark::DoNotOptimize(page.PageBitmap.constBits());
    }
    state.counters["objects"] = drawing.ObjectCount();
    state.counters["samples"] = drawing.PointCount();
}

void BM_RepaintNote_FreePen(benchmark::State& state) { repaint(state, 1, dkFreePen, false); }
void BM_RepaintNote_Presentation50(benchmark::State& state) { repaint(state, 50, dkFreePen, false); }
void BM_RepaintNote_Highlighter(benchmark::State& state) { repaint(state, 1, dkFreePen, true); }
void BM_RepaintNote_MouseBrush(benchmark::State& state) { repaint(state, 1, dkBrushPen, false); }

void BM_Records_WriteRead(benchmark::State& state) {
    TDrawing drawing;
    for (int i = 0; i < 10000; ++i) {
        TDrawObj o;
        o.Kind = dkFreePen;
        o.NoteNo = 1 + i / 1000;
        o.NoteName = QStringLiteral("20240101120000123.bmp");
        drawing.AddObject(o);
    }
    for (int i = 0; i < 100000; ++i) {
        TPoints p;
        p.ObjId = i / 10;
        p.Step = 2;
        p.PressWidth = 0.5L * (i % 17);
        p.CurPt = p.OrgPt = p.BasePt = QPoint(i % 1920, i % 1080);
        drawing.AddPoint(p);
    }
    TDrawing back;
    const int mode = int(state.range(0)); // 0 write and read, 1 write only, 2 read only
    const QByteArray objBytes = DrawListToBytes(drawing);
    const QByteArray ptsBytes = PointListToBytes(drawing);
    for (auto _ : state) {
        if (mode != 2) {
            const QByteArray objs = DrawListToBytes(drawing);
            const QByteArray pts = PointListToBytes(drawing);
            benchmark::DoNotOptimize(objs.constData());
            benchmark::DoNotOptimize(pts.constData());
        }
        if (mode != 1) {
            LoadDrawingFromBytes(back, objBytes, ptsBytes);
            benchmark::DoNotOptimize(back.PointCount());
        }
    }
    state.counters["bytes"] = double(drawing.ObjectCount()) * DrawRecordSize + double(drawing.PointCount()) * PtsRecordSize;
}

} // namespace

BENCHMARK(BM_RepaintNote_FreePen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintNote_Presentation50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintNote_Highlighter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintNote_MouseBrush)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Records_WriteRead)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Painting text and images needs a GUI application; no window is shown.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
