// Memory over a long lecture: the real main window records a video lecture (sound from a
// private PulseAudio server, a generated 640x480 25 fps picture, the preview window on screen)
// for CHALKON_BENCH_MINUTES minutes (10 unless set) and samples its resident memory every
// ten seconds. A streamed recording must not grow with its length.
//
// Reported: resident memory before the start, after 1 minute, at the end, the peak, the
// growth per minute after the first minute, the CPU share of the capture threads, and the
// length of the media written. The samples go to the standard error output as they come.
#include "LectureBench.h"
#include "WindowBenchMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

void runEventLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_VideoLectureMemory(benchmark::State& state) {
    const int minutes = qEnvironmentVariableIsSet("CHALKON_BENCH_MINUTES")
                            ? std::max(1, qEnvironmentVariableIntValue("CHALKON_BENCH_MINUTES"))
                            : 10;
    for (auto _ : state) {
        lecturebench::TLectureSetup setup;
        TfrmCanvas canvas{{}};
        canvas.show();
        while (canvas.FirstShowPending()) QApplication::processEvents();
        const double before = lecturebench::rssMiB();
        if (!setup.Start(canvas)) {
            state.SkipWithError(setup.error.toStdString().c_str());
            return;
        }
        const lecturebench::TCpuClock cpu;
        double atOneMinute = 0;
        for (int s = 10; s <= minutes * 60; s += 10) {
            runEventLoop(10000);
            const double rss = lecturebench::rssMiB();
            if (s == 60) atOneMinute = rss;
            std::fprintf(stderr, "%4d s  media %7.1f s  VmRSS %7.1f MiB\n", s,
                         lecturebench::TLectureSetup::MediaSeconds(canvas), rss);
            if (canvas.Presentation.RecordingState != TRecordingState::Lecture) break;
        }
        const double atEnd = lecturebench::rssMiB();
        state.counters["rss_before_MiB"] = before;
        state.counters["rss_1min_MiB"] = atOneMinute;
        state.counters["rss_end_MiB"] = atEnd;
        state.counters["rss_peak_MiB"] = lecturebench::rssMiB("VmHWM:");
        state.counters["growth_MiB_per_min"] = minutes > 1 ? (atEnd - atOneMinute) / (minutes - 1) : 0;
        state.counters["cpu_capture"] = cpu.captureShare();
        state.counters["cpu_ui_thread"] = cpu.mainShare();
        state.counters["media_s"] = lecturebench::TLectureSetup::MediaSeconds(canvas);
        state.counters["still_recording"] = canvas.Presentation.LectureRecording();
        state.SetIterationTime(cpu.seconds());
        lecturebench::TLectureSetup::Stop(canvas);
    }
}
BENCHMARK(BM_VideoLectureMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) { return RunWindowBenchmarks(argc, argv); }
