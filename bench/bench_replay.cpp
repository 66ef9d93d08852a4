// Speed of replaying a lecture: a synthetic 60-minute lecture on a 1920 x 1080 screen with
// 5,000 strokes of 100 samples (500,000 samples) over 50 notes, one turn every 72 seconds,
// saved as a contents file through the notes model and opened as the player opens it.
//
//   Replay/Open             unpacking and working out the timeline
//   Replay/Seek             Frame() at random moments (goal: under 100 ms each)
//   Replay/Play/30, /60     forward playback, a frame every 1/30 or 1/60 s from random moments
//                           (goal: under 16 ms a frame)
//   Replay/SeekFromScratch  a seek with no kept picture (a new replay for each)
//   .../1                   the same lecture written on one single note
#include "base/WorkArea.h"
#include "draw/Page.h"
#include "notes/ContentsHeader.h"
#include "notes/Presentation.h"
#include "notes/RecordingRecords.h"
#include "replay/Replay.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace {

constexpr int kNotes = 50;
constexpr int kStrokes = 5000;
constexpr int kSamples = 100;
constexpr double kLength = 3600.0;
const QSize kScreen(1920, 1080);

QTemporaryDir* Folder() {
    static QTemporaryDir dir(QDir::tempPath() + "/chalkon-bench-replay-XXXXXX");
    return &dir;
}

// Notes of the lecture: 50, or 1 (a whole lecture on one board: the hardest seek).

// Records the lecture as the program's drawing code would, through the model: notes made
// with their turns, strokes with their timeline records, then saved with a contents header.
QString MakeLecture(int notes = kNotes) {
    static QString paths[2];
    QString& path = paths[notes == 1 ? 1 : 0];
    if (!path.isEmpty()) return path;
    const QString root = Folder()->path() + QString("/%1").arg(notes);
    WorkFolder = root + "/work/";
    CacheFolder = root + "/cache/";
    TPresentation pres;
    pres.CreateWorkAreaFn = [root] {
        for (const QString& f : {WorkFolder, CacheFolder}) {
            QDir(f).removeRecursively();
            QDir().mkpath(f);
        }
    };
    TPage page;
    page.CreatePageBitmap(kScreen);
    pres.WindowSize = kScreen;
    pres.NewPresentation(page);
    pres.Hooks.RecordObject = [&pres](const TDrawObj& o) { RecordEventHeader(pres, o); };
    const TPresentation::TLectureStart start = pres.PrepareLecture(page);
    pres.RecordingState = TRecordingState::Lecture;

    QRandomGenerator rng(7);
    const int perNote = kStrokes / notes;
    const double strokeGap = kLength / kStrokes;
    for (int s = 0; s < kStrokes; ++s) {
        const double t0 = s * strokeGap;
        if (s > 0 && s % perNote == 0) {
            pres.RecordingClock = t0;
            pres.NewNote(page, 1);
        }
        pres.RecordingClock = t0 + 0.05;
        TDrawObj o;
        o.Kind = dkFreePen;
        o.Time = pres.RecordingClock;
        o.NoteNo = pres.CurrentNote;
        o.NoteName = pres.CurrentNoteName;
        o.PageWidth = kScreen.width();
        o.PageHeight = kScreen.height();
        o.ShapeClass = 1;
        o.Color = rng.bounded(0x1000000);
        o.LineWidth = 3;
        const TDrawObj& stored = pres.Drawing.AddObject(o);
        RecordStrokeBegin(pres, stored);
        double x = 100 + rng.bounded(kScreen.width() - 200), y = 100 + rng.bounded(kScreen.height() - 200);
        double heading = rng.bounded(6.2832);
        int minX = int(x), maxX = minX, minY = int(y), maxY = minY;
        for (int i = 0; i < kSamples; ++i) {
            pres.RecordingClock = t0 + 0.05 + 0.005 * i; // 200 samples a second
            TPoints p;
            p.ObjId = stored.Id;
            p.Time = pres.RecordingClock;
            p.Step = std::uint8_t(i == 0 ? 1 : i + 1 == kSamples ? 3 : 2);
            p.OrgPt = p.CurPt = p.BasePt = QPoint(int(x), int(y));
            pres.Drawing.AddPoint(p);
            RecordStrokeSample(pres, p);
            heading += rng.bounded(0.6) - 0.3;
            x = std::clamp(x + 4.0 * std::cos(heading), 0.0, kScreen.width() - 1.0);
            y = std::clamp(y + 4.0 * std::sin(heading), 0.0, kScreen.height() - 1.0);
            minX = std::min(minX, int(x));
            maxX = std::max(maxX, int(x));
            minY = std::min(minY, int(y));
            maxY = std::max(maxY, int(y));
        }
        TDrawObj& done = pres.Drawing.Object(stored.Id);
        done.Bounds = done.OrgBounds = TSingleRect{float(minX), float(minY), float(maxX - minX), float(maxY - minY)};
        RecordStrokeEnd(pres, done);
    }
    pres.RecordingState = TRecordingState::Stopped;
    TContentsHeader header;
    header.ContentType = 1;
    header.Duration = kLength * 1e7;
    header.WindowWidth = kScreen.width();
    header.WindowHeight = kScreen.height();
    header.StartNote = start.Note;
    header.LastObjectIndex = start.LastObjectIndex;
    const QByteArray bytes = header.ToBytes();
    path = root + "/lecture.kvt";
    pres.SaveProject(path, &bytes);
    return path;
}

const TLecture& Lecture(int notes = kNotes) {
    static std::unique_ptr<TLecture> lectures[2];
    std::unique_ptr<TLecture>& lecture = lectures[notes == 1 ? 1 : 0];
    if (!lecture) lecture = TLecture::Open(MakeLecture(notes));
    return *lecture;
}

void BM_Replay_Open(benchmark::State& state) {
    const QString path = MakeLecture();
    for (auto _ : state) {
        auto lecture = TLecture::Open(path);
        benchmark::DoNotOptimize(lecture->Duration());
    }
}

void BM_Replay_Seek(benchmark::State& state) {
    const TLecture& lecture = Lecture(int(state.range(0)));
    TReplay replay(lecture);
    QRandomGenerator rng(11);
    for (auto _ : state) {
        const QImage& f = replay.Frame(rng.bounded(lecture.Duration()));
        benchmark::DoNotOptimize(f.constBits());
    }
    state.counters["snapshotMB"] = double(replay.SnapshotBytes()) / (1 << 20);
}

void BM_Replay_SeekFromScratch(benchmark::State& state) {
    const TLecture& lecture = Lecture(int(state.range(0)));
    QRandomGenerator rng(13);
    for (auto _ : state) {
        state.PauseTiming();
        auto replay = std::make_unique<TReplay>(lecture);
        const double t = rng.bounded(lecture.Duration());
        state.ResumeTiming();
        benchmark::DoNotOptimize(replay->Frame(t).constBits());
        state.PauseTiming();
        replay.reset();
        state.ResumeTiming();
    }
}

// Frames at `fps` from a random moment, 2 seconds each run; the first frame (a seek) is not
// counted.
void BM_Replay_Play(benchmark::State& state) {
    const TLecture& lecture = Lecture();
    TReplay replay(lecture);
    QRandomGenerator rng(17);
    const double step = 1.0 / double(state.range(0));
    double t = 0;
    int k = 0;
    const int run = int(2.0 / step);
    qint64 changed = 0;
    for (auto _ : state) {
        if (k % run == 0) {
            state.PauseTiming();
            t = rng.bounded(lecture.Duration() - 10.0);
            replay.Frame(t);
            state.ResumeTiming();
        }
        t += step;
        ++k;
        benchmark::DoNotOptimize(replay.Frame(t).constBits());
        changed += qint64(replay.ChangedRect().width()) * replay.ChangedRect().height();
    }
    state.counters["changedPixelsPerFrame"] = double(changed) / std::max<qint64>(1, state.iterations());
}

} // namespace

BENCHMARK(BM_Replay_Open)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Replay_Seek)->Arg(kNotes)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_Replay_SeekFromScratch)->Arg(kNotes)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_Replay_Play)->Arg(30)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(1200);

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
