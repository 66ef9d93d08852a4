// Saving and opening a large presentation: 50 notes at 1920 x 1080 with 100,000 stroke
// samples in all. Goal: under 2 s for each.
//
// Runs in a private temporary folder (its own work area) on the offscreen platform.
#include "draw/Page.h"
#include "notes/Presentation.h"
#include "base/Lang.h"
#include "base/Settings.h"
#include "base/WorkArea.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdlib>
#include <random>
#include <string>

namespace {

constexpr int Notes = 50;
constexpr int StrokesPerNote = 20;
constexpr int SamplesPerStroke = 100; // 50 x 20 x 100 = 100,000 samples

// Builds the whole presentation once, in the constructor, so none of this work falls into a timed
// loop. The benchmarks share this one object and its file.
struct Fixture {
    TPage page;
    TPresentation pres;
    QString file;
    qint64 bytes = 0;

    Fixture() {
        pres.WindowSize = QSize(1920, 1080);
        page.Note = Settings.Note;
        pres.NewPresentation(page);
        // The constant seed gives the same strokes on each run, so timings of different builds can
        // be compared.
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> start(100, 1800), step(-12, 12);
        for (int n = 1; n <= Notes; ++n) {
            // NewPresentation already supplies note 1, so only 49 are added. The second argument
            // cycles through 1 to 6: note 2 gets 3, note 5 gets 6, note 6 gets 1.
            if (n > 1) pres.NewNote(page, 1 + (n % 6));
            for (int s = 0; s < StrokesPerNote; ++s) {
                TDrawObj o;
                o.Kind = dkFreePen;
                o.ShapeClass = 1;
                o.Time = 0;
                o.NoteNo = n;
                o.PageWidth = 1920;
                o.PageHeight = 1080;
                o.Color = 0x0000FF;
                o.LineWidth = 3;
                // Samples are tied to their stroke through the Id of the stored object, so the
                // returned reference is used from here on, not the local o.
                TDrawObj& obj = pres.Drawing.AddObject(o);
                // x starts in 100..1800. For y the remainder 0..999 plus 40 gives 40..1039, inside
                // the 1080 rows.
                int x = start(rng), y = start(rng) % 1000 + 40;
                for (int k = 0; k < SamplesPerStroke; ++k) {
                    x = std::clamp(x + step(rng), 0, 1919);
                    y = std::clamp(y + step(rng), 0, 1079);
                    TPoints p;
                    p.ObjId = obj.Id;
                    // Marks the place in the stroke: k = 0 gives 1, k = 1 to 98 gives 2, k = 99
                    // gives 3.
                    p.Step = k == 0 ? 1 : (k + 1 == SamplesPerStroke ? 3 : 2);
                    p.OrgPt = p.CurPt = p.BasePt = QPoint(x, y);
                    pres.Drawing.AddPoint(p);
                }
                page.PaintObject(page.PageBitmap, obj, pres.Drawing);
            }
        }
        pres.StoreCurrentNote(page, pres.CurrentNote);
        // tempPath() follows TMPDIR, so main must set that before a Fixture is built.
        file = QDir::tempPath() + "/bench.kvp";
    }
};

Fixture* fixture = nullptr;

void BM_SaveProject(benchmark::State& state) {
    for (auto _ : state) fixture->pres.SaveProject(fixture->file);
    fixture->bytes = QFileInfo(fixture->file).size();
    state.counters["archive_MB"] = double(fixture->bytes) / 1e6;
    state.counters["samples"] = fixture->pres.Drawing.PointCount();
}
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

// Reads the file that BM_SaveProject leaves behind. Benchmarks run in the order they are
// registered, so saving has to stay above this one.
void BM_OpenProject(benchmark::State& state) {
    for (auto _ : state) fixture->pres.OpenProject(fixture->page, fixture->file);
    state.counters["notes"] = fixture->pres.NoteCount();
    state.counters["samples"] = fixture->pres.Drawing.PointCount();
}
BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

// The part of opening that renders every note into the cache.
void BM_RebuildNoteCache(benchmark::State& state) {
    for (auto _ : state) fixture->pres.RebuildNoteCache(fixture->page);
}
BENCHMARK(BM_RebuildNoteCache)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // A private temporary folder, so the work area of a running program is never touched.
    std::string root = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) +
                       "/chalkon-bench-XXXXXX";
    // mkdtemp replaces the X's inside root itself, so from here on root holds the real folder
    // name.
    if (!mkdtemp(root.data())) return 1;
    setenv("TMPDIR", root.c_str(), 1);
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    SetProgramFilePath(QCoreApplication::applicationDirPath() + "/../bin/chalkon");
    // Must come before the Fixture, whose constructor copies Settings.Note into the page.
    Settings = DefaultSettings();
    Fixture f;
    fixture = &f;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixture = nullptr;
    QDir(QString::fromStdString(root)).removeRecursively();
    return 0;
}
