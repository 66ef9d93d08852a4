// Window mode.
//   BM_WinModeInkMove: ink on the desktop overlay at 1920 x 1080, one hook move message and
//   then the event loop that paints it (the same measure as the page's BM_CanvasMove).
//   BM_WinModeEnter: from the mode button (ChooseModeKind, as the mode palette calls it) until
//   the overlay is mapped and exposed; leaving again is not timed. Run it with DISPLAY set
//   (Xvfb + xcompmgr) to time a real X server; offscreen it times the program's own part.
#include "WindowBenchMain.h"
#include "desktop/WinMode.h"
#include "shell/Canvas.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QWindow>

#include <cmath>
#include <cstdlib>

namespace {

QPoint PathPoint(long i) {
    const long perStroke = 150;
    const long k = i % perStroke;
    const int row = int((i / perStroke) % 10);
    return QPoint(40 + int(k * 12), 60 + row * 96 + int(std::lround(24 * std::sin(k * 0.15))));
}

void BM_WinModeInkMove(benchmark::State& state) {
    TfrmWinMode overlay(2, 0x000000, 3);
    overlay.ShowOverlay();
    overlay.setGeometry(0, 0, 1920, 1080);
    QApplication::processEvents();
    long i = 0;
    auto at = [](QPoint p) { return TMouseHookEvent{p.x(), p.y(), 0, 0}; };
    overlay.HookPress(at(PathPoint(0)));
    for (auto _ : state) {
        ++i;
        if (i % 150 == 0) {
            state.PauseTiming();
            overlay.HookRelease(at(PathPoint(i - 1)));
            if (i % 3000 == 0) overlay.EraseAll();
            overlay.HookPress(at(PathPoint(i)));
            QApplication::processEvents();
            state.ResumeTiming();
            continue;
        }
        overlay.HookMove(at(PathPoint(i)));
        QApplication::processEvents();
    }
    overlay.HookRelease(at(PathPoint(i)));
    overlay.CloseForLeave();
}

void BM_WinModeEnter(benchmark::State& state) {
    TfrmCanvas canvas{{}};
    canvas.show();
    while (canvas.FirstShowPending()) QApplication::processEvents();
    QApplication::processEvents();
    for (auto _ : state) {
        canvas.Tools->ChooseModeKind(2);
        while (!canvas.frmWinMode || !canvas.frmWinMode->windowHandle() || !canvas.frmWinMode->windowHandle()->isExposed())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        state.PauseTiming();
        canvas.Tools->ChooseModeKind(2); // back to the notes
        for (int k = 0; k < 20; ++k) QApplication::processEvents();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_WinModeInkMove)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_WinModeEnter)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

} // namespace

int main(int argc, char** argv) { return RunWindowBenchmarks(argc, argv); }
