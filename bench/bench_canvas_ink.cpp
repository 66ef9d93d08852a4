// Live ink through the real main window: a mouse move delivered to the page control of
// TfrmCanvas, with everything the window does per move (sample, ink into the page bitmap,
// screen update request, note number layer kept in place).
//   BM_CanvasMove: one move, then the event loop paints what it drew.
//   BM_CanvasBurst: a burst of 2,000 moves with no event loop in between (a fast stroke on a
//   busy machine), then one pass of the event loop; the time is per move. The screen is
//   updated once for the burst, not once per move.
//   ...Recording: the same while an audio or video lecture records (the lecture state): every
//   move also appends a recorded point to the lecture's timeline.
//   BM_CanvasMoveVideoLecture: BM_CanvasMove while a video lecture really records (sound from
//   a private PulseAudio server, a generated 640x480 25 fps picture, its preview window
//   painted on the event loop). Counters: the CPU share of the whole process, of the
//   user-interface thread, and of the capture threads (the difference: grabbing, converting,
//   encoding, writing), 1.0 being one core; and the seconds of media written meanwhile.
#include "LectureBench.h"
#include "shell/Canvas.h"
#include "WindowBenchMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>

namespace {

QPoint PathPoint(long i) {
    const long perStroke = 150;
    const long k = i % perStroke;
    const int row = int((i / perStroke) % 10);
    return QPoint(40 + int(k * 4), 60 + row * 48 + int(std::lround(12 * std::sin(k * 0.15))));
}

void Send(QWidget* w, QEvent::Type type, const QPoint& p, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

struct CanvasFixture {
    TfrmCanvas canvas{{}};
    CanvasFixture() {
        canvas.show();
        while (canvas.FirstShowPending()) QApplication::processEvents();
        QApplication::processEvents();
    }
};

// Moves through the page control of a shown window, a new stroke every 150 moves.
void MoveStrokes(benchmark::State& state, TfrmCanvas& canvas) {
    QWidget* pb = canvas.pb;
    long i = 0;
    Send(pb, QEvent::MouseButtonPress, PathPoint(0), Qt::LeftButton, Qt::LeftButton);
    for (auto _ : state) {
        ++i;
        if (i % 150 == 0) {
            state.PauseTiming();
            Send(pb, QEvent::MouseButtonRelease, PathPoint(i - 1), Qt::LeftButton, Qt::NoButton);
            Send(pb, QEvent::MouseButtonPress, PathPoint(i), Qt::LeftButton, Qt::LeftButton);
            QApplication::processEvents();
            state.ResumeTiming();
            continue;
        }
        Send(pb, QEvent::MouseMove, PathPoint(i), Qt::NoButton, Qt::LeftButton);
        QApplication::processEvents();
    }
    Send(pb, QEvent::MouseButtonRelease, PathPoint(i), Qt::LeftButton, Qt::NoButton);
}

void CanvasMove(benchmark::State& state, int recordingState) {
    CanvasFixture f;
    f.canvas.Presentation.RecordingState = TRecordingState(recordingState);
    MoveStrokes(state, f.canvas);
}

void CanvasBurst(benchmark::State& state, int recordingState) {
    CanvasFixture f;
    f.canvas.Presentation.RecordingState = TRecordingState(recordingState);
    QWidget* pb = f.canvas.pb;
    constexpr int Burst = 2000;
    for (auto _ : state) {
        state.PauseTiming();
        f.canvas.Presentation.Drawing.Clear();
        f.canvas.Presentation.RecHeaderList.clear();
        f.canvas.Presentation.RecDetailList.clear();
        f.canvas.Presentation.RecPtsList.clear();
        f.canvas.RefreshPage(true, true);
        QApplication::processEvents();
        Send(pb, QEvent::MouseButtonPress, QPoint(400, 300), Qt::LeftButton, Qt::LeftButton);
        state.ResumeTiming();
        for (int k = 1; k <= Burst; ++k) {
            const double a = 2.0 * M_PI * k / Burst;
            const QPoint p(400 + int(std::lround(200 * std::cos(a))), 300 + int(std::lround(200 * std::sin(a))));
            Send(pb, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
        }
        QApplication::processEvents();
        state.PauseTiming();
        Send(pb, QEvent::MouseButtonRelease, QPoint(600, 300), Qt::LeftButton, Qt::NoButton);
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Burst);
}

void BM_CanvasMove(benchmark::State& state) { CanvasMove(state, 0); }
void BM_CanvasMoveRecording(benchmark::State& state) { CanvasMove(state, 4); }
void BM_CanvasMoveVideoLecture(benchmark::State& state) {
    lecturebench::TLectureSetup setup;
    CanvasFixture f;
    if (!setup.Start(f.canvas)) {
        state.SkipWithError(setup.error.toStdString().c_str());
        return;
    }
    const double media0 = lecturebench::TLectureSetup::MediaSeconds(f.canvas);
    const lecturebench::TCpuClock cpu;
    MoveStrokes(state, f.canvas);
    state.counters["cpu_process"] = cpu.processShare();
    state.counters["cpu_ui_thread"] = cpu.mainShare();
    state.counters["cpu_capture"] = cpu.captureShare();
    state.counters["wall_s"] = cpu.seconds();
    state.counters["media_s"] = lecturebench::TLectureSetup::MediaSeconds(f.canvas) - media0;
    state.counters["still_recording"] = f.canvas.Presentation.LectureRecording();
    lecturebench::TLectureSetup::Stop(f.canvas);
}
void BM_CanvasBurst(benchmark::State& state) { CanvasBurst(state, 0); }
void BM_CanvasBurstRecording(benchmark::State& state) { CanvasBurst(state, 4); }

BENCHMARK(BM_CanvasMove)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_CanvasMoveRecording)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
// One lecture, long enough for the capture's share to settle.
BENCHMARK(BM_CanvasMoveVideoLecture)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(300000);
BENCHMARK(BM_CanvasBurst)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_CanvasBurstRecording)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

} // namespace

int main(int argc, char** argv) { return RunWindowBenchmarks(argc, argv); }
