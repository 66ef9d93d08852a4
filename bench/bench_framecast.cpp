// What a screen lecture costs the machine: the share of one CPU core the recording library
// uses while it records a 1280x800 screen (picture and sound) for 20 seconds, on a still
// screen and on a screen that changes all the time (a stroke being drawn, a slide moving).
// The library is loaded as the program loads it; the X server and the sound server are
// private and stopped by their pids.
#include "platform/Framecast.h"

#include "PulseServer.h"
#include "XvfbServer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <sys/resource.h>
#include <thread>

#include <X11/Xlib.h>

using testsupport::PulseServer;
using testsupport::XvfbServer;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr int kSeconds = 20;

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int Frames(const QString& file) {
    QProcess p;
    p.start(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_packets"),
             QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
             QStringLiteral("stream=nb_read_packets"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), file});
    p.waitForFinished(60000);
    return p.readAllStandardOutput().trimmed().toInt();
}

// Paints on the screen as a teacher's lesson does: a stroke growing across a slide that is
// redrawn now and then, 30 changes a second.
void PaintUntil(const QByteArray& display, const std::atomic<bool>& stop) {
    Display* dpy = XOpenDisplay(display.constData());
    if (!dpy) return;
    const int screen = DefaultScreen(dpy);
    const Window root = RootWindow(dpy, screen);
    GC gc = XCreateGC(dpy, root, 0, nullptr);
    XSetLineAttributes(dpy, gc, 4, LineSolid, CapRound, JoinRound);
    int step = 0;
    while (!stop.load()) {
        if (step % 90 == 0) { // a new slide every three seconds
            XSetForeground(dpy, gc, 0xf0f0e0 - unsigned(step % 7) * 0x101010);
            XFillRectangle(dpy, root, gc, 0, 0, kWidth, kHeight);
            XSetForeground(dpy, gc, 0x203080);
            for (int line = 0; line < 12; ++line)
                XFillRectangle(dpy, root, gc, 80, 80 + line * 55, 500 + (line * 97 + step) % 600, 18);
        }
        XSetForeground(dpy, gc, 0xd02020);
        const int x = 100 + (step * 13) % (kWidth - 200);
        const int y = 150 + int(200 * std::sin(step / 9.0)) + (step / 60) * 20 % 400;
        XDrawLine(dpy, root, gc, x, y, x + 13, y + 7);
        XFlush(dpy);
        ++step;
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }
    XFreeGC(dpy, gc);
    XCloseDisplay(dpy);
}

void Record(benchmark::State& state, bool changing) {
    XvfbServer xvfb(XvfbServer::Options{kWidth, kHeight, false, false});
    PulseServer pulse;
    QString why;
    if (!xvfb.running() || !pulse.start(PulseServer::standardModules(), &why)) {
        state.SkipWithError("no private X or sound server");
        return;
    }
    qputenv("DISPLAY", xvfb.display().toLocal8Bit());
    TFramecastLibrary lib;
    if (!lib.Load(QStringLiteral(CHALKON_BIN_DIR)) || !lib.StartEnc || !lib.EndEnc) {
        state.SkipWithError("libframecast.so is not beside the program");
        return;
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("lecture.wmv"));

    double cpu = 0, wall = 0;
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::thread painter;
        if (changing) painter = std::thread(PaintUntil, xvfb.display().toLocal8Bit(), std::cref(stop));
        const double cpu0 = CpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        if (!lib.StartEnc(QFile::encodeName(file).constData(), 0)) {
            state.SkipWithError("StartEnc refused");
            stop = true;
            if (painter.joinable()) painter.join();
            break;
        }
        std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
        lib.EndEnc();
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu = CpuSeconds() - cpu0;
        stop = true;
        if (painter.joinable()) painter.join();
        state.SetIterationTime(wall);
    }
    state.counters["cpu_share_of_one_core"] = wall > 0 ? cpu / wall : 0;
    state.counters["file_kB_per_s"] = QFileInfo(file).size() / 1024.0 / kSeconds;
    state.counters["frames_per_s"] = Frames(file) / double(kSeconds);
}

void BM_RecordStillScreen(benchmark::State& state) { Record(state, false); }
void BM_RecordChangingScreen(benchmark::State& state) { Record(state, true); }

BENCHMARK(BM_RecordStillScreen)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_RecordChangingScreen)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // QProcess and the servers' helpers
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
