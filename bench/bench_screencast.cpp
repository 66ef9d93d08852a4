// A screen lecture at 1920x1080, 15 pictures a second, on both kinds of desktop side by side:
// an X11 session (x11grab of a private Xvfb) and a GNOME Wayland session (the ScreenCast
// portal and PipeWire, on a headless GNOME). What it costs the machine, as shares of one CPU
// core over 10 seconds of recording:
//   recorder_cpu  the recording process (the library: capture, conversion, encoding, writing)
//   server_cpu    what the recording adds to the display server (Xvfb, or gnome-shell and
//                 PipeWire copying the screen out): their CPU while recording minus their CPU
//                 over as long a time without recording, with the same pointer moving
// The screen shows the pointer crossing it 30 times a second (PipeWire sends pictures only of
// a changing screen) or stands still. The recorder runs in a process of its own (the desktop's
// user on GNOME) through the program's loader, as the tests' recorder does.
#include "GnomeDesktop.h"
#include "XvfbServer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <unistd.h>

using testsupport::GnomeDesktop;
using testsupport::XvfbServer;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kSeconds = 10;
// GNOME 43's screen sharing dialog on a 1920x1080 monitor (see tests/framecast).
const QPointF kMonitorRow(959, 582);
const QPointF kShareButton(1172, 429);

// CPU seconds a process has used so far (user and system), from /proc.
double ProcessCpu(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return 0;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

double CpuOf(const std::vector<pid_t>& pids) {
    double sum = 0;
    for (pid_t p : pids) sum += ProcessCpu(p);
    return sum;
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

QByteArray NextLine(QProcess& p, const std::function<void()>& meanwhile, int millis) {
    p.waitForStarted();
    QDeadlineTimer deadline(millis);
    while (!p.canReadLine() && !deadline.hasExpired() && p.state() == QProcess::Running) {
        if (meanwhile) meanwhile();
        p.waitForReadyRead(500);
    }
    return p.canReadLine() ? p.readLine().trimmed() : QByteArray();
}

// The pointer's way: across the screen and back, 30 moves a second, for `seconds`.
void MovePointer(const std::function<void(int, int)>& moveTo, bool moving, int seconds) {
    QElapsedTimer clock;
    clock.start();
    int step = 0;
    while (clock.elapsed() < seconds * 1000) {
        if (moving) {
            const int x = 100 + (step * 37) % (kWidth - 200);
            moveTo(x, 300 + (step % 60) * 8);
            ++step;
        }
        const qint64 next = qint64(step) * 1000 / 30;
        if (next > clock.elapsed()) QThread::msleep(ulong(next - clock.elapsed()));
        if (!moving) QThread::msleep(100);
    }
}

struct Figures {
    double recorderCpu = 0, serverCpu = 0, frames = 0, kbPerSecond = 0;
    QString error;
};

// One measured recording: `start` starts the recorder (and answers the desktop's question),
// `moveTo` moves the pointer, `servers` are the display server's processes.
Figures Measure(const std::function<void(QProcess&, const QString&)>& start, const std::function<void(int, int)>& moveTo,
                const std::vector<pid_t>& servers, const QString& folder, bool moving) {
    Figures f;
    // The servers alone, as long as the recording will be.
    const double idle0 = CpuOf(servers);
    MovePointer(moveTo, moving, kSeconds);
    const double idle = CpuOf(servers) - idle0;

    const QString file = folder + QStringLiteral("/lecture.wmv");
    QFile::remove(file);
    QProcess recorder;
    start(recorder, file);
    if (const QByteArray said = NextLine(recorder, nullptr, 60000); said != "recording") {
        f.error = QStringLiteral("the recorder did not start: ") + QString::fromUtf8(said);
        recorder.kill();
        recorder.waitForFinished();
        return f;
    }
    const pid_t pid = pid_t(recorder.processId());
    const double recorder0 = ProcessCpu(pid);
    const double servers0 = CpuOf(servers);
    QElapsedTimer wall;
    wall.start();
    MovePointer(moveTo, moving, kSeconds);
    const double recorderCpu = ProcessCpu(pid) - recorder0;
    const double serverCpu = CpuOf(servers) - servers0;
    const double seconds = wall.elapsed() / 1000.0;
    recorder.write("end\n");
    NextLine(recorder, nullptr, 30000);
    recorder.waitForFinished(10000);
    f.recorderCpu = recorderCpu / seconds;
    f.serverCpu = (serverCpu - idle) / seconds;
    f.frames = Frames(file) / seconds;
    f.kbPerSecond = QFileInfo(file).size() / 1024.0 / seconds;
    return f;
}

void Report(benchmark::State& state, const Figures& f) {
    if (!f.error.isEmpty()) {
        state.SkipWithError(f.error.toStdString().c_str());
        return;
    }
    state.counters["recorder_cpu"] = f.recorderCpu;
    state.counters["server_cpu"] = f.serverCpu;
    state.counters["total_cpu"] = f.recorderCpu + f.serverCpu;
    state.counters["frames_per_s"] = f.frames;
    state.counters["file_kB_per_s"] = f.kbPerSecond;
}

void X11(benchmark::State& state, bool moving) {
    XvfbServer xvfb(XvfbServer::Options{kWidth, kHeight, false, false});
    QTemporaryDir dir;
    if (!xvfb.running() || !dir.isValid()) {
        state.SkipWithError("no private X server");
        return;
    }
    Display* dpy = XOpenDisplay(xvfb.display().toLocal8Bit().constData());
    if (!dpy) {
        state.SkipWithError("the X server does not answer");
        return;
    }
    // A screen with something on it: the picture's cost does not depend on it, the file does.
    const Window root = DefaultRootWindow(dpy);
    XSetWindowBackground(dpy, root, 0x2a7d4f);
    XClearWindow(dpy, root);
    XSync(dpy, False);
    auto moveTo = [dpy, root](int x, int y) {
        XWarpPointer(dpy, 0, root, 0, 0, 0, 0, x, y);
        XFlush(dpy);
    };
    auto start = [&](QProcess& recorder, const QString& file) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), xvfb.display());
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent")); // the picture alone
        recorder.setProcessEnvironment(env);
        recorder.start(QStringLiteral(CHALKON_RECORDER), {QStringLiteral(CHALKON_BIN_DIR), file});
    };
    Figures f;
    for (auto _ : state) f = Measure(start, moveTo, {xvfb.pid()}, dir.path(), moving);
    XCloseDisplay(dpy);
    Report(state, f);
}

// One desktop for both GNOME measurements; stopped before the program ends.
std::unique_ptr<GnomeDesktop> g_desktop;

GnomeDesktop* Gnome(QString* why) {
    std::unique_ptr<GnomeDesktop>& desktop = g_desktop;
    static QString failure;
    if (!desktop && failure.isEmpty()) {
        if (const QStringList missing = GnomeDesktop::missingPrograms(); !missing.isEmpty()) {
            failure = QStringLiteral("not installed: ") + missing.join(QStringLiteral(", "));
        } else {
            desktop = std::make_unique<GnomeDesktop>();
            GnomeDesktop::Options options;
            options.width = kWidth;
            options.height = kHeight;
            if (!desktop->start(options, &failure)) desktop.reset();
        }
        if (desktop) {
            // The teacher's yes, once: the library keeps the permission for the measured starts.
            const QString folder = desktop->makeFolder(QStringLiteral("grant"));
            QProcess recorder;
            desktop->startAsUser(recorder, QStringLiteral(CHALKON_RECORDER),
                                 {QStringLiteral(CHALKON_BIN_DIR), folder + QStringLiteral("/grant.wmv")});
            const QByteArray said = NextLine(
                recorder,
                [&] {
                    desktop->click(kMonitorRow);
                    desktop->click(kShareButton);
                },
                60000);
            recorder.write("end\n");
            NextLine(recorder, nullptr, 30000);
            recorder.waitForFinished(10000);
            if (said != "recording") {
                failure = QStringLiteral("the desktop's screen sharing was not granted: ") + QString::fromUtf8(said) +
                          u' ' + QString::fromUtf8(recorder.readAllStandardError());
                desktop.reset();
            }
        }
    }
    if (why) *why = failure;
    return desktop.get();
}

void Wayland(benchmark::State& state, bool moving) {
    QString why;
    GnomeDesktop* desktop = Gnome(&why);
    if (!desktop) {
        state.SkipWithError(("no GNOME desktop: " + why).toStdString().c_str());
        return;
    }
    const QString folder = desktop->makeFolder(QStringLiteral("bench-%1").arg(moving));
    auto moveTo = [desktop](int x, int y) { desktop->movePointer(QPointF(x, y)); };
    auto start = [&](QProcess& recorder, const QString& file) {
        desktop->startAsUser(recorder, QStringLiteral(CHALKON_RECORDER), {QStringLiteral(CHALKON_BIN_DIR), file});
    };
    Figures f;
    for (auto _ : state)
        f = Measure(start, moveTo, {desktop->shellPid(), desktop->pipewirePid()}, folder, moving);
    Report(state, f);
}

void BM_X11StillScreen(benchmark::State& state) { X11(state, false); }
void BM_X11MovingPointer(benchmark::State& state) { X11(state, true); }
void BM_WaylandStillScreen(benchmark::State& state) { Wayland(state, false); }
void BM_WaylandMovingPointer(benchmark::State& state) { Wayland(state, true); }

BENCHMARK(BM_X11StillScreen)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_X11MovingPointer)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_WaylandStillScreen)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_WaylandMovingPointer)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    g_desktop.reset();
    benchmark::Shutdown();
    return 0;
}
