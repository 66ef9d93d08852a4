// Cost of a tool change as the user sees it: the tool state changes, both docked bars take
// their new pictures and the shown bar repaints the buttons that changed. The page is not
// involved: a tool change must not repaint it.
#include "toolbars/DockedToolbar.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>

#include <cstdlib>

namespace {

struct Bench {
    TToolState tools;
    QWidget window;
    QTimer timer;
    TDockedToolbar* bar;
    int pageRepaints = 0;
    Bench() {
        window.resize(1920, 1080);
        auto* row = new QWidget(&window);
        row->setFixedHeight(45);
        auto* col = new QWidget(&window);
        col->setFixedWidth(51);
        tools.Hooks.ClearSelection = [] { return false; };
        tools.Hooks.RepaintPage = [this] { ++pageRepaints; };
        bar = new TDockedToolbar(row, col, &tools, &timer, &window);
        tools.ResetForPresentation(0);
        tools.NoteChanged(1, 3, "d_x");
        bar->SetToolbarPosition(1);
        window.show();
        QApplication::processEvents();
    }
};

void BM_SelectTool(benchmark::State& state) {
    Bench b;
    const quint8 codes[] = {ToolLine, ToolSelect, ToolEraseObject, ToolZoomRect, ToolMoveAll, ToolFreePen};
    size_t i = 0;
    for (auto _ : state) {
        b.tools.SelectTool(codes[i++ % std::size(codes)]);
        QApplication::processEvents(); // the buttons' repaints
    }
    state.counters["page_repaints"] = b.pageRepaints;
}
BENCHMARK(BM_SelectTool)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SetPenColor(benchmark::State& state) {
    Bench b;
    size_t i = 0;
    for (auto _ : state) {
        b.tools.SetPenColor(PenPalette[i++ % 16]);
        QApplication::processEvents();
    }
    state.counters["page_repaints"] = b.pageRepaints;
}
BENCHMARK(BM_SetPenColor)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
