// The lecture player's video export on a synthetic lecture of a teacher's screen (1920 x 1080):
//
//   ExportVideo/<minutes>/bench.mp4|bench.webm
//                           `chalkon-player --export-video OUT LECTURE.kvt` at 1280 x 720, in
//                           process (the same function the command runs). Counters:
//                           realtime (lecture seconds per second of export; the goal is >= 4),
//                           MB_per_10min (the output's size for ten minutes of lecture),
//                           converted_pct (frames painted and converted again; the rest were
//                           unchanged and went to the encoder as they were).
//
// The lecture is recorded through the real main window with the lecture clock set by hand: a
// tone for its sound, and a handwriting-like stroke (60 samples a second for 1.5 s) every 4 s,
// line under line, a fresh note every 2 minutes. CHALKON_BENCH_MINUTES sets the length
// (default 10; 2 gives a quick run, and the counters are per lecture second anyway).
#include "../tests/player/MediaFixtures.h"

#include "base/Lang.h"
#include "base/Settings.h"
#include "base/WorkArea.h"
#include "media/VideoExport.h"
#include "noteui/NoteCommands.h"
#include "record/RecordingControl.h"
#include "shell/Canvas.h"
#include "toolbars/DockedToolbar.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace {

QTemporaryDir* g_dir = nullptr;
QString g_lecture;
double g_minutes = 10.0;

void settle(TfrmCanvas& c) {
    c.show();
    for (int i = 0; i < 200 && c.FirstShowPending(); ++i) QTest::qWait(10);
}

void stroke(TfrmCanvas& c, double start, QPointF from, double width) {
    QWidget* pb = c.pb;
    constexpr int Samples = 90; // 1.5 s at 60 samples a second
    auto at = [&](int i) {
        const double u = double(i) / Samples;
        return from + QPointF(width * u, 12 * std::sin(u * 40) + 6 * std::sin(u * 97));
    };
    c.Presentation.RecordingClock = start;
    QTest::mousePress(pb, Qt::LeftButton, {}, at(0).toPoint());
    for (int i = 1; i <= Samples; ++i) {
        c.Presentation.RecordingClock = start + 1.5 * i / Samples;
        const QPointF p = at(i);
        QMouseEvent move(QEvent::MouseMove, p, pb->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pb, &move);
    }
    QTest::mouseRelease(pb, Qt::LeftButton, {}, at(Samples).toPoint());
}

// Records the synthetic lecture; returns its contents file.
QString recordLecture(const QString& folder, double seconds) {
    fixtures::TMediaRecipe media;
    media.Seconds = seconds;
    media.Amplitude = 0.2;
    auto canvas = std::make_unique<TfrmCanvas>(QStringList{});
    settle(*canvas);
    canvas->SetToolbarPosition(1);
    Settings.Record.Folder = folder;
    Settings.Record.Nameing = false;
    Settings.Option.Record = true;
    TRecordingControl& rec = *canvas->Recording;
    rec.ContentsFileName = folder + "/bench.kvt";
    rec.ContentsHeader.Clear();
    rec.ContentsHeader.ContentType = 1;
    const auto start = canvas->Presentation.PrepareLecture(canvas->Page);
    rec.ContentsHeader.StartNote = start.Note;
    rec.ContentsHeader.LastObjectIndex = start.LastObjectIndex;
    rec.SetRecordingState(TRecordingState::Lecture);
    const int lines = std::max(1, (canvas->pb->height() - 120) / 50);
    int line = 0;
    for (double t = 1.0; t + 2.0 < seconds; t += 4.0) {
        if (t > 1.0 && std::fmod(t - 1.0, 120.0) < 1e-9) {
            canvas->Presentation.RecordingClock = t - 0.5;
            canvas->NoteCommands->NewNote(1);
            line = 0;
        }
        stroke(*canvas, t, QPointF(80, 80 + 50 * (line % lines)), canvas->pb->width() * 0.6);
        ++line;
    }
    canvas->Presentation.RecordingClock = seconds;
    QString why;
    if (!fixtures::WriteAsf(WorkFolder + "$Audio.wma", media, &why)) throw std::runtime_error(why.toStdString());
    QTest::mouseClick(canvas->DockedBar->btnStop, Qt::LeftButton);
    if (!QFileInfo(rec.ContentsFileName).isFile()) throw std::runtime_error("the lecture was not saved");
    std::printf("lecture: %.0f s, view %dx%d, %lld bytes\n", seconds, canvas->width(), canvas->height(),
                static_cast<long long>(QFileInfo(rec.ContentsFileName).size()));
    return rec.ContentsFileName;
}

void BM_ExportVideo(benchmark::State& state, const char* name) {
    const QString out = g_dir->filePath(name);
    TVideoExportResult r;
    double seconds = 0;
    for (auto _ : state) {
        TVideoExportSettings s;
        s.Input = g_lecture;
        s.Output = out;
        s.Size = {1280, 720};
        const auto t0 = std::chrono::steady_clock::now();
        r = ExportVideo(s);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(seconds);
    }
    const double size = double(QFileInfo(out).size());
    state.counters["realtime"] = r.Duration / seconds;
    state.counters["MB_per_10min"] = size / (1024.0 * 1024.0) * 600.0 / r.Duration;
    state.counters["converted_pct"] = 100.0 * r.ConvertedFrames / std::max(1, r.Frames);
    state.SetLabel((r.VideoCodec + "+" + r.AudioCodec).toStdString());
}

} // namespace

int main(int argc, char** argv) {
    // A private home and temp folder (the main window keeps its settings and work area there),
    // and a teacher's full-HD screen on the offscreen platform.
    QTemporaryDir root;
    qputenv("HOME", (root.path() + "/home").toLocal8Bit());
    qputenv("TMPDIR", (root.path() + "/tmp").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (root.path() + "/run").toLocal8Bit());
    for (const char* d : {"/home/Documents", "/tmp", "/run"}) QDir().mkpath(root.path() + d);
    QFile::setPermissions(root.path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile screen(root.path() + "/screen.json");
    if (screen.open(QIODevice::WriteOnly))
        screen.write(R"({"screens":[{"name":"s","x":0,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBpi":96,"dpr":1}]})");
    screen.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen.fileName()).toLocal8Bit());
    qputenv("CHALKON_UPDATE_URL", "");
    QApplication app(argc, argv);
    SetProgramFilePath(QStringLiteral(CHALKON_BIN_DIR "/chalkon"));
    if (const char* m = std::getenv("CHALKON_BENCH_MINUTES")) g_minutes = std::max(0.2, std::atof(m));

    QTemporaryDir dir;
    g_dir = &dir;
    try {
        g_lecture = recordLecture(dir.path(), g_minutes * 60.0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot make the lecture: %s\n", e.what());
        return 1;
    }
    for (const char* name : {"bench.mp4", "bench.webm"})
        benchmark::RegisterBenchmark(QStringLiteral("ExportVideo/%1min/%2").arg(g_minutes).arg(name).toStdString().c_str(),
                                     BM_ExportVideo, name)
            ->UseManualTime()
            ->Unit(benchmark::kSecond)
            ->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
