// Whole-process batch export and project opening, on drawings made by a seeded generator.
//
//   Export/<case>   `chalkon --export-notes` on the case's project, from process start to the
//                   last PNG written (the benchmark's time). When xournalpp is installed, each
//                   iteration also runs `xournalpp -i out.png --export-png-dpi=72` on the same
//                   strokes, alternating with ours; counters: chalkon_s, xopp_s, ratio
//                   (chalkon / xournalpp), chalkon_peak_MB, xopp_peak_MB, png_KB (our
//                   files' mean size).
//   Open/<case>     TPresentation::OpenProject in process: time until the first note is on
//                   the page (what the program shows first).
//   SaveAll/<case>  the "Save note" command's "Save all" as PNG in process, on the opened
//                   project: every note written as lesson001.png ... (the opening not counted).
//
// Cases: Start (1 page x 1 stroke x 100 points, the start-up floor), P5 (5 x 200 x 100),
// P20 (20 x 500 x 100), Big1 (1 x 2,000 x 200). Random-walk strokes of widths 2-8 px in six
// colours on white 1920 x 1080 pages; the same strokes go into our project (written through
// our own archive code) and into an .xopp file (gzip'd XML).
#include "base/Lang.h"
#include "base/Settings.h"
#include "base/SysUtils.h"
#include "draw/Drawing.h"
#include "draw/Page.h"
#include "notes/NotePicture.h"
#include "notes/Presentation.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <cmath>
#include <random>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#ifndef CHALKON_BIN
#error "CHALKON_BIN must name the built program"
#endif

namespace {

const QSize kPage(1920, 1080);

struct Case {
    const char* name;
    int pages, strokes, points;
};
const Case kCases[] = {{"Start", 1, 1, 100}, {"P5", 5, 200, 100}, {"P20", 20, 500, 100}, {"Big1", 1, 2000, 200},
                       {"P100", 100, 200, 100}};

struct Stroke {
    quint32 rgb; // 0xRRGGBB
    int width;
    std::vector<QPoint> pts;
};
using Drawing = std::vector<std::vector<Stroke>>; // pages of strokes

Drawing generate(const Case& c) {
    std::mt19937 rng(20261215u + unsigned(c.pages * 131 + c.strokes * 7 + c.points));
    static const quint32 colours[6] = {0x000000, 0xD01010, 0x1030C0, 0x108020, 0xE07000, 0x8020A0};
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    Drawing d(size_t(c.pages));
    for (auto& page : d) {
        page.resize(size_t(c.strokes));
        for (Stroke& s : page) {
            s.rgb = colours[rng() % 6];
            s.width = 2 + int(rng() % 7);
            double x = uniform(0, kPage.width()), y = uniform(0, kPage.height()), heading = uniform(0, 6.2832);
            for (int i = 0; i < c.points; ++i) {
                s.pts.emplace_back(int(x), int(y));
                heading += uniform(-0.3, 0.3);
                x += 4.0 * std::cos(heading);
                y += 4.0 * std::sin(heading);
                if (x < 0 || x >= kPage.width() || y < 0 || y >= kPage.height()) {
                    heading += 3.1416;
                    x = std::clamp(x, 0.0, kPage.width() - 1.0);
                    y = std::clamp(y, 0.0, kPage.height() - 1.0);
                }
            }
        }
    }
    return d;
}

// Our project: plain white notes made by the presentation itself, the strokes added as the
// pen adds them (one free-pen object and its samples each), saved through SaveProject.
void writeProject(const Drawing& d, const QString& path) {
    TPresentation pres;
    TPage page;
    pres.WindowSize = kPage;
    pres.NewPresentation(page);
    for (size_t n = 0; n < d.size(); ++n) {
        if (n > 0) pres.NewNote(page, 1);
        for (const Stroke& s : d[n]) {
            TDrawObj o;
            o.Kind = dkFreePen;
            o.NoteNo = int(n + 1);
            o.PageWidth = kPage.width();
            o.PageHeight = kPage.height();
            o.ShapeClass = 1;
            o.Color = ((s.rgb >> 16) & 0xFF) | (s.rgb & 0xFF00) | ((s.rgb & 0xFF) << 16); // BGR
            o.LineWidth = s.width;
            o.Time = 0;
            TDrawObj& stored = pres.Drawing.AddObject(o);
            int minX = s.pts[0].x(), maxX = minX, minY = s.pts[0].y(), maxY = minY;
            for (size_t i = 0; i < s.pts.size(); ++i) {
                TPoints pt;
                pt.ObjId = stored.Id;
                pt.Step = std::uint8_t(i == 0 ? 1 : (i + 1 == s.pts.size() ? 3 : 2));
                pt.Width = float(s.width);
                pt.OrgPt = pt.CurPt = pt.BasePt = s.pts[i];
                pres.Drawing.AddPoint(pt);
                minX = std::min(minX, s.pts[i].x());
                maxX = std::max(maxX, s.pts[i].x());
                minY = std::min(minY, s.pts[i].y());
                maxY = std::max(maxY, s.pts[i].y());
            }
            stored.Bounds = stored.OrgBounds =
                TSingleRect{float(minX), float(minY), float(maxX - minX), float(maxY - minY)};
        }
    }
    pres.SaveProject(path);
}

void writeXopp(const Drawing& d, const QString& path) {
    QByteArray xml = "<?xml version=\"1.0\" standalone=\"no\"?>\n<xournal creator=\"bench\" fileversion=\"4\">\n"
                     "<title>Xournal++ document - see https://github.com/xournalpp/xournalpp</title>\n";
    for (const auto& page : d) {
        xml += "<page width=\"1920\" height=\"1080\">\n"
               "<background type=\"solid\" color=\"#ffffffff\" style=\"plain\"/>\n<layer>\n";
        for (const Stroke& s : page) {
            xml += QByteArray("<stroke tool=\"pen\" color=\"#") +
                   QByteArray::number(s.rgb | 0x1000000u, 16).right(6) + "ff\" width=\"" +
                   QByteArray::number(s.width) + "\">";
            for (size_t i = 0; i < s.pts.size(); ++i) {
                if (i) xml += ' ';
                xml += QByteArray::number(s.pts[i].x()) + ' ' + QByteArray::number(s.pts[i].y());
            }
            xml += "</stroke>\n";
        }
        xml += "</layer>\n</page>\n";
    }
    xml += "</xournal>\n";
    gzFile f = gzopen(QFile::encodeName(path).constData(), "wb6");
    gzwrite(f, xml.constData(), unsigned(xml.size()));
    gzclose(f);
}

struct RunResult {
    double seconds = 0;
    double peakMB = 0;
    bool ok = false;
};

// Programs are started by a small process forked at the very start of main. A child's peak
// size counts the pages it shares with its parent until it runs the program, so a child
// forked from this process (which holds the generated drawings) would report this process's
// size; the spawner's is a few megabytes.
int g_toSpawner = -1, g_fromSpawner = -1;

void spawnerLoop(int in, int out) {
    for (;;) {
        quint32 size = 0;
        if (read(in, &size, sizeof size) != sizeof size) _exit(0);
        std::string block(size, '\0');
        for (size_t got = 0; got < size;) {
            const ssize_t n = read(in, block.data() + got, size - got);
            if (n <= 0) _exit(0);
            got += size_t(n);
        }
        std::vector<char*> args;
        for (size_t at = 0; at < block.size(); at += std::strlen(block.data() + at) + 1)
            args.push_back(block.data() + at);
        args.push_back(nullptr);
        // posix_spawn (vfork underneath): a fork would first copy this process's page tables,
        // adding tens of milliseconds to every measured start.
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = -1;
        const int spawned = posix_spawnp(&pid, args[0], &quiet, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&quiet);
        if (spawned != 0) {
            RunResult failed;
            if (write(out, &failed, sizeof failed) != sizeof failed) _exit(0);
            continue;
        }
        int status = 0;
        rusage u{};
        wait4(pid, &status, 0, &u);
        RunResult r;
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        r.peakMB = double(u.ru_maxrss) / 1024.0;
        r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (write(out, &r, sizeof r) != sizeof r) _exit(0);
    }
}

void startSpawner() {
    int down[2], up[2];
    if (pipe(down) != 0 || pipe(up) != 0) std::abort();
    if (fork() == 0) {
        close(down[1]);
        close(up[0]);
        spawnerLoop(down[0], up[1]);
    }
    close(down[0]);
    close(up[1]);
    g_toSpawner = down[1];
    g_fromSpawner = up[0];
}

// Runs a program to its end (with this process's environment); wall time and its peak size.
RunResult run(const std::vector<QByteArray>& argv) {
    QByteArray block;
    for (const QByteArray& a : argv) block += a + '\0';
    const quint32 size = quint32(block.size());
    RunResult r;
    if (write(g_toSpawner, &size, sizeof size) != sizeof size ||
        write(g_toSpawner, block.constData(), size) != ssize_t(size) ||
        read(g_fromSpawner, &r, sizeof r) != sizeof r)
        r.ok = false;
    return r;
}

QTemporaryDir* g_root = nullptr;

QString caseFile(const Case& c, const char* ext) {
    const QString path = g_root->filePath(QString("%1.%2").arg(c.name, ext));
    if (!QFileInfo::exists(path)) {
        const Drawing d = generate(c);
        writeProject(d, g_root->filePath(QString("%1.kvp").arg(c.name)));
        writeXopp(d, g_root->filePath(QString("%1.xopp").arg(c.name)));
    }
    return path;
}

void Export(benchmark::State& state, const Case* c) {
    const QString project = caseFile(*c, "kvp"), xopp = caseFile(*c, "xopp");
    const QString out = g_root->filePath(QString("out-%1").arg(c->name));
    const QString xournal = QStandardPaths::findExecutable("xournalpp");
    const bool withPeer = !xournal.isEmpty() && qEnvironmentVariableIsSet("DISPLAY");
    double ours = 0, peer = 0, oursPeak = 0, peerPeak = 0;
    int n = 0;
    for (auto _ : state) {
        QDir(out).removeRecursively();
        const RunResult a = run({CHALKON_BIN, "--export-notes", QFile::encodeName(project), QFile::encodeName(out)});
        if (!a.ok) {
            state.SkipWithError("chalkon --export-notes failed");
            return;
        }
        state.SetIterationTime(a.seconds);
        ours += a.seconds;
        oursPeak = std::max(oursPeak, a.peakMB);
        if (withPeer) {
            QDir().mkpath(out + "-x");
            const RunResult b = run({QFile::encodeName(xournal), "-i", QFile::encodeName(out + "-x/out.png"),
                                     "--export-png-dpi=72", QFile::encodeName(xopp)});
            peer += b.seconds;
            peerPeak = std::max(peerPeak, b.peakMB);
        }
        ++n;
    }
    qint64 bytes = 0;
    int files = 0;
    for (const QFileInfo& fi : QDir(out).entryInfoList({"*.png"}, QDir::Files)) {
        bytes += fi.size();
        ++files;
    }
    state.counters["chalkon_s"] = ours / n;
    state.counters["chalkon_peak_MB"] = oursPeak;
    state.counters["png_KB"] = files ? double(bytes) / files / 1024.0 : 0;
    if (withPeer) {
        state.counters["xopp_s"] = peer / n;
        state.counters["xopp_peak_MB"] = peerPeak;
        state.counters["ratio"] = ours / peer;
    }
}

// Opening in the program's own way: the presentation unpacks and shows the first note.
void Open(benchmark::State& state, const Case* c) {
    const QString project = caseFile(*c, "kvp");
    for (auto _ : state) {
        TPresentation pres;
        TPage page;
        pres.WindowSize = kPage;
        pres.OpenProject(page, project);
        benchmark::DoNotOptimize(page.PageBitmap.constBits());
    }
}

// Saving all notes from the program: the project is open, every note goes to a PNG.
void SaveAll(benchmark::State& state, const Case* c) {
    const QString project = caseFile(*c, "kvp");
    TPresentation pres;
    TPage page;
    pres.WindowSize = kPage;
    pres.OpenProject(page, project);
    const QString out = g_root->filePath(QString("save-%1").arg(c->name));
    for (auto _ : state) {
        state.PauseTiming();
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        state.ResumeTiming();
        SaveAllNotePictures(pres, page, out + "/lesson", ".png");
    }
    state.counters["notes"] = pres.NoteCount();
}

} // namespace

int main(int argc, char** argv) {
    // The programs run get a home of their own (no settings file: the defaults), made before
    // the spawner starts so that it passes it on.
    char home[] = "/tmp/chalkon-bench-home-XXXXXX";
    if (!mkdtemp(home)) return 1;
    const QByteArray realHome = qgetenv("HOME");
    setenv("HOME", home, 1);
    setenv("XDG_CONFIG_HOME", (std::string(home) + "/.config").c_str(), 1);
    startSpawner();
    if (!realHome.isEmpty()) setenv("HOME", realHome.constData(), 1);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root(QDir::tempPath() + "/chalkon-bench-export-XXXXXX");
    g_root = &root;
    // CHALKON_BENCH_KEEP=1 keeps the generated drawings and pictures for a look afterwards.
    if (qEnvironmentVariableIsSet("CHALKON_BENCH_KEEP")) {
        root.setAutoRemove(false);
        std::fprintf(stderr, "drawings in %s\n", qPrintable(root.path()));
    }
    // The work area of this process lives in its private folder too.
    qputenv("TMPDIR", QFile::encodeName(root.path()));
    QGuiApplication app(argc, argv);
    SetProgramFilePath(QStringLiteral(CHALKON_BIN));
    Settings = DefaultSettings();
    for (const Case& c : kCases) {
        benchmark::RegisterBenchmark((std::string("Export/") + c.name).c_str(), Export, &c)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(c.pages >= 100 ? 2 : c.pages >= 20 ? 3 : 5);
        benchmark::RegisterBenchmark((std::string("Open/") + c.name).c_str(), Open, &c)
            ->Unit(benchmark::kMillisecond);
        if (c.pages > 1)
            benchmark::RegisterBenchmark((std::string("SaveAll/") + c.name).c_str(), SaveAll, &c)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    close(g_toSpawner);
    QDir(QString::fromLocal8Bit(home)).removeRecursively();
    return 0;
}
