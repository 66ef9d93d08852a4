// The screen tools of the main window.
//   BM_ScreenCaptureToNote: the screen taken and made a new note after the current one, as
//   the ring's capture button does it, without the pause that lets the desktop repaint after
//   our windows step aside (CaptureWaitMs 0): hiding, grabbing, painting, writing the note.
//   BM_SpotlightIdleCpu / BM_BlindIdleCpu: processor time the program uses in 10 s of an open
//   spotlight or blind that nobody touches (getrusage; "cpu_ms" should stay near 0).
// Run it on a real X server (DISPLAY set, for example a private Xvfb with xcompmgr) to measure
// the real grab; without one the offscreen platform stands in.
#include "WindowBenchMain.h"
#include "desktop/SpotBlind.h"
#include "shell/Canvas.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <sys/resource.h>

namespace {

struct CanvasFixture {
    TfrmCanvas canvas{{}};
    CanvasFixture() {
        canvas.show();
        while (canvas.FirstShowPending()) QApplication::processEvents();
        QApplication::processEvents();
    }
};

double CpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

void IdleFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_ScreenCaptureToNote(benchmark::State& state) {
    CanvasFixture f;
    f.canvas.CaptureWaitMs = 0;
    for (auto _ : state) f.canvas.CaptureScreen();
    state.counters["notes"] = f.canvas.Presentation.NoteCount();
}
BENCHMARK(BM_ScreenCaptureToNote)->Unit(benchmark::kMillisecond)->Iterations(20);

void IdleCpu(benchmark::State& state, bool spotlight) {
    CanvasFixture f;
    (spotlight ? f.canvas.mnuSpotlight : f.canvas.mnuWarpScreen)->trigger();
    IdleFor(1000); // the spotlight's one re-centring after 500 ms is over
    double used = 0;
    for (auto _ : state) {
        const double before = CpuMs();
        IdleFor(10000);
        used = CpuMs() - before;
    }
    state.counters["cpu_ms"] = used;
    f.canvas.CloseSpotAndBlind();
}
void BM_SpotlightIdleCpu(benchmark::State& state) { IdleCpu(state, true); }
void BM_BlindIdleCpu(benchmark::State& state) { IdleCpu(state, false); }
BENCHMARK(BM_SpotlightIdleCpu)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_BlindIdleCpu)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) { return RunWindowBenchmarks(argc, argv); }
