// Recording a video lecture in real time: a generated 640x480 25 fps picture (testsrc2, which
// moves in every frame, so the encoder never gets an easy frame) and the sound of a private
// PulseAudio server playing a tone, encoded to wmv2/wmav2 with the "640x480 25fps" profile
// for 20 seconds, preview pictures taken on the event loop as the preview window would.
//
// Reported: the process's CPU time over the wall time of the recording (1.0 = one core busy),
// its resident memory before, five seconds into, at the end of and after the recording, and
// what the file holds.
#include "../tests/common/PulseServer.h"
#include "base/Lang.h"
#include "base/MediaLoader.h"
#include "platform/CaptureDevices.h"
#include "record/media/CaptureApi.h"
#include "record/VideoCap.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int RecordSeconds = 20;

double rssMiB(const char* field = "VmRSS:") {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(int(strlen(field))).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

double cpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

void runEventLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_VideoLectureRealTime(benchmark::State& state) {
    testsupport::PulseServer pulse;
    QString why;
    if (!pulse.start(testsupport::PulseServer::standardModules(), &why)) {
        state.SkipWithError(("no sound server: " + why).toStdString().c_str());
        return;
    }
    pulse.pactl({QStringLiteral("load-module"), QStringLiteral("module-sine"), QStringLiteral("sink=spk"),
                 QStringLiteral("frequency=440")});
    const QString bin = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin");
    SetProgramFilePath(bin + QStringLiteral("/chalkon"));
    if (!MediaModule()) {
        state.SkipWithError(MediaModuleError().toStdString().c_str());
        return;
    }
    qputenv("CHALKON_VIDEO_SOURCE", "lavfi:testsrc2=size=640x480:rate=25");
    const QString dir = QDir::tempPath() + QStringLiteral("/bench_capture-") + QString::number(getpid());
    QDir().mkpath(dir);
    const QString file = dir + QStringLiteral("/$Video.wmv");

    double cpuShare = 0, rssBefore = 0, rssEarly = 0, rssEnd = 0, rssAfter = 0, previews = 0;
    for (auto _ : state) {
        TVideoCap cap;
        int loopmic = -1;
        const QList<TCaptureDevice> devices = EnumerateAudioCaptureDevices();
        for (int i = 0; i < devices.size(); ++i)
            if (devices[i].Id == QLatin1String("loopmic")) loopmic = i;
        if (!cap.SelectAudioDevice(loopmic)) {
            state.SkipWithError("no sound input loopmic");
            break;
        }
        cap.ContentType = 3;
        cap.ProfileFile = bin + QStringLiteral("/Video Profiles/640x480 25fps.prx");
        cap.SetOutputFileName(file);
        int shown = 0;
        cap.PreviewFrame = [&](const QImage&) { ++shown; };

        rssBefore = rssMiB();
        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        cap.StartCapture();
        // Memory after five seconds and at the end: a streamed recording does not grow.
        runEventLoop(5000);
        rssEarly = rssMiB();
        runEventLoop((RecordSeconds - 5) * 1000);
        rssEnd = rssMiB();
        cap.StopCapture();
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        cpuShare = (cpuSeconds() - cpu0) / seconds;
        rssAfter = rssMiB();
        previews = shown;
        state.SetIterationTime(seconds);
    }

    // What the file holds: its length and the pictures in it.
    ChalkonMediaInfo info{};
    const auto probe = reinterpret_cast<ChalkonMediaProbeFn>(dlsym(MediaModule(), "ChalkonMediaProbe"));
    const auto decode = reinterpret_cast<ChalkonMediaDecodeFn>(dlsym(MediaModule(), "ChalkonMediaDecode"));
    int frames = 0;
    if (probe) probe(QFile::encodeName(file).constData(), &info);
    if (decode)
        decode(QFile::encodeName(file).constData(), nullptr,
               [](void* user, const uint8_t*, int, int, int, int64_t) {
                   ++*static_cast<int*>(user);
                   return 0;
               },
               &frames);

    state.counters["cpu_share"] = cpuShare;
    state.counters["rss_before_MiB"] = rssBefore;
    state.counters["rss_5s_MiB"] = rssEarly;
    state.counters["rss_end_MiB"] = rssEnd;
    state.counters["rss_after_MiB"] = rssAfter;
    state.counters["rss_peak_MiB"] = rssMiB("VmHWM:");
    state.counters["file_s"] = double(info.duration) / 1e7;
    state.counters["file_MiB"] = double(QFileInfo(file).size()) / (1024 * 1024);
    state.counters["frames"] = frames;
    state.counters["previews"] = previews;
    QDir(dir).removeRecursively();
    qunsetenv("CHALKON_VIDEO_SOURCE");
}
BENCHMARK(BM_VideoLectureRealTime)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
