// Live ink cost per pointer move: one smoothing step, painting into a full-screen page bitmap
// and the rectangle to copy to the screen. Goal: under 0.5 ms per 10-pixel move at width 10.

#include "draw/SmoothPen.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>

namespace {

// Times the pen classes directly, without a window, by feeding them computed pointer positions and
// painting into an image the size of a full screen. Three benchmarks handle one pointer move per
// iteration and change to a new stroke every 150 moves; the fourth handles a whole stroke per
// iteration. A stroke follows a fixed order: settings, begin, points, end. After painting, the
// changed rectangle is taken from the pen, and the live cases also work out the area a window
// would copy. DoNotOptimize keeps the compiler from dropping results nobody uses.
constexpr int PageW = 1920;
constexpr int PageH = 1080;
constexpr int MovePx = 10;
constexpr int MovesPerStroke = 150;

QImage MakePage()
{
    QImage page(PageW, PageH, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    return page;
}

// Pointer positions: 10-pixel moves, a gentle wave so the smoother has work to do.
QPoint PointerAt(int move, int row)
{
    // x runs from 40 at move 0 to 40 + 149 * 10 = 1530 at move 149, and move 150 is back at 40.
    const int x = 40 + (move % MovesPerStroke) * MovePx;
    // The 20 rows start at y 60 to 1010, and every 7 moves the line shifts by 4 pixels, so y peaks
    // at 1014, inside the 1080-pixel page.
    const int y = 60 + (row % 20) * 50 + ((move / 7) % 2) * 4;
    return QPoint(x, y);
}

// The screen rectangle the window copies: the stroke box grown by 20 pixels.
QRect ScreenRect(QRect& strokeBox, const QPoint& p)
{
    // The caller's box is enlarged for the next move, while the 20-pixel margin goes only into the
    // returned copy; storing it too would widen the box by 40 pixels on every move.
    strokeBox = strokeBox.united(QRect(p, QSize(1, 1)));
    return strokeBox.adjusted(-20, -20, 20, 20);
}

// Width comes from the Arg list. Changing strokes happens inside the timed loop, so its cost is
// spread over the moves.
void BM_LiveFreePen(benchmark::State& state)
{
    QImage page = MakePage();
    // Locals are destroyed in reverse order: the pen first, then the painter, then the image the
    // painter draws on. Keep this declaration order.
    QPainter pageGraphics(&page);
    pageGraphics.setRenderHint(QPainter::Antialiasing);
    TSmoothPen pen(&page);
    const int width = int(state.range(0));
    int move = 0;
    int row = 0;
    QRect strokeBox;
    for (auto _ : state) {
        // True at move 0 as well, where there is no earlier stroke to end.
        if (move % MovesPerStroke == 0) {
            if (move > 0)
                pen.EndStroke(PointerAt(move - 1, row).x(), PointerAt(move - 1, row).y(), true);
            // Advanced only after EndStroke, which still needs the old row; the first stroke
            // therefore lies on row 1.
            ++row;
            const QPoint start = PointerAt(move, row);
            pen.StrokeColor = 0x202020;
            pen.BaseWidth = width;
            pen.SmoothMode = smLine;
            pen.DrawLive = true;
            pen.DabMode = false;
            pen.CurWidth = 0;
            pen.BeginStroke(&pageGraphics, start.x(), start.y());
            strokeBox = QRect(start, QSize(1, 1));
        }
        const QPoint p = PointerAt(move + 1, row);
        pen.CurWidth = 0;
        pen.AddPoint(p.x(), p.y());
        pen.PrevWidth = 0;
        benchmark::DoNotOptimize(pen.TakeDirtyRect());
        benchmark::DoNotOptimize(ScreenRect(strokeBox, p));
        ++move;
    }
    // The iteration count is not a multiple of 150 in general, so a stroke is usually still open
    // here.
    pen.DropStroke();
    // One item is one pointer move, which gives a moves-per-second rate.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LiveFreePen)->Arg(3)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond);

// Same loop as the free pen, but with smBrush, dabs on and a width set for every point.
void BM_LiveTabletBrush(benchmark::State& state)
{
    QImage page = MakePage();
    QPainter pageGraphics(&page);
    pageGraphics.setRenderHint(QPainter::Antialiasing);
    TSmoothPen pen(&page);
    const int width = int(state.range(0));
    // For width 10 this is 21, used for every move, so the brush is measured at a constant wide
    // setting.
    const double fullWidth = width * 2.1; // full pressure
    int move = 0;
    int row = 0;
    QRect strokeBox;
    for (auto _ : state) {
        if (move % MovesPerStroke == 0) {
            if (move > 0)
                pen.EndStroke(PointerAt(move - 1, row).x(), PointerAt(move - 1, row).y(), true);
            ++row;
            const QPoint start = PointerAt(move, row);
            pen.StrokeColor = 0x202020;
            pen.BaseWidth = width;
            pen.SmoothMode = smBrush;
            pen.DrawLive = true;
            pen.DabMode = true;
            pen.CurWidth = 0;
            pen.BeginStroke(&pageGraphics, start.x(), start.y());
            strokeBox = QRect(start, QSize(1, 1));
        }
        const QPoint p = PointerAt(move + 1, row);
        pen.CurWidth = fullWidth;
        pen.AddPoint(p.x(), p.y());
        // Set after AddPoint, so it serves as the previous width for the next move.
        pen.PrevWidth = fullWidth;
        benchmark::DoNotOptimize(pen.TakeDirtyRect());
        benchmark::DoNotOptimize(ScreenRect(strokeBox, p));
        ++move;
    }
    pen.DropStroke();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LiveTabletBrush)->Arg(3)->Arg(10)->Unit(benchmark::kMicrosecond);

void BM_SpeedBrush(benchmark::State& state)
{
    QImage page = MakePage();
    QPainter pageGraphics(&page);
    // Handed to the brush in PenDown, so it is declared first and outlives it.
    TSpline interpolator;
    TSpeedBrush brush;
    const int width = int(state.range(0));
    int move = 0;
    int row = 0;
    QRect strokeBox;
    for (auto _ : state) {
        if (move % MovesPerStroke == 0) {
            if (move > 0)
                brush.PenUp(PointerAt(move - 1, row).x(), PointerAt(move - 1, row).y());
            // As in the pen loops, PenUp must see the old row before it advances.
            ++row;
            const QPoint start = PointerAt(move, row);
            brush.PenDown(&page, &pageGraphics, interpolator, start.x(), start.y(), 0x202020, width);
            strokeBox = QRect(start, QSize(1, 1));
        }
        const QPoint p = PointerAt(move + 1, row);
        benchmark::DoNotOptimize(brush.Move(p.x(), p.y()));
        benchmark::DoNotOptimize(brush.TakeDirtyRect());
        benchmark::DoNotOptimize(ScreenRect(strokeBox, p));
        ++move;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpeedBrush)->Arg(10)->Unit(benchmark::kMicrosecond);

// Repainting a stored 150-move free-pen stroke (collected into one path, drawn at the end).
void BM_RepaintFreePenStroke(benchmark::State& state)
{
    QImage page = MakePage();
    QPainter pageGraphics(&page);
    pageGraphics.setRenderHint(QPainter::Antialiasing);
    TSmoothPen pen(&page);
    int row = 0;
    for (auto _ : state) {
        ++row;
        const QPoint start = PointerAt(0, row);
        pen.StrokeColor = 0x202020;
        pen.BaseWidth = 10;
        pen.SmoothMode = smLine;
        // Unlike the live cases, the points are gathered and painted when the stroke ends.
        pen.DrawLive = false;
        pen.DabMode = false;
        pen.BeginStroke(&pageGraphics, start.x(), start.y());
        // The start plus moves 1 to 149 make 150 positions; EndStroke then repeats the last one.
        for (int m = 1; m < MovesPerStroke; ++m) {
            const QPoint p = PointerAt(m, row);
            pen.AddPoint(p.x(), p.y());
        }
        const QPoint end = PointerAt(MovesPerStroke - 1, row);
        pen.EndStroke(end.x(), end.y(), false);
        benchmark::DoNotOptimize(pen.TakeDirtyRect());
    }
    // An item here is a whole stroke, so these times do not compare directly with the per-move
    // ones above.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RepaintFreePenStroke)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Must run before QGuiApplication, which picks its platform plugin on construction.
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows; anything left is reported and stops the run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
