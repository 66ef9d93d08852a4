// Opening hostile archives: time and growth of peak memory for each, through the same
// TPresentation::OpenProject the program uses. Each case is built once in a private folder:
//
//   Bomb600          MainEvt.evt inflating to 600 MB of zeros
//   Members65535     65,535 members
//   Duplicate1001    one 3 MB bitmap listed 1,001 times under one name
//   NoteIndex3000    a 2 KB Notes.inx naming one note 3,000 times
//   Notes300         300 notes without background objects
//
// Run one case per process (--benchmark_filter) so "peak_MB" is that case's own.
#include "base/Lang.h"
#include "base/Settings.h"
#include "base/SysUtils.h"
#include "draw/Page.h"
#include "notes/Presentation.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zip.h>

namespace {

// Builds oversized or odd project archives and measures how long opening each takes and how far it
// raises the process's peak memory. main creates a private folder and stores it in g_dir, which
// the functions below share, so it must be set before the benchmarks run. For each case a forked
// child takes the members of a genuinely saved project, changes or adds some and packs them into
// an archive named after the case. The parent waits for the child, then opens that archive under
// the timer and reports memory, refusal and note count as counters.
QString g_dir;

// On Linux ru_maxrss is in kilobytes and is a high-water mark that never falls, so a second case
// in the same process would show only what it needs beyond the first.
long peakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The members of a real one-note project, saved by the program itself.
QList<QPair<QByteArray, QByteArray>> realMembers() {
    TPresentation pres;
    TPage page;
    pres.WindowSize = QSize(1920, 1080);
    pres.NewPresentation(page);
    const QString path = g_dir + "/real.kvp";
    pres.SaveProject(path);
    QList<QPair<QByteArray, QByteArray>> out;
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    // A failed zip_open leaves za null; the loop then does not run and the list comes back empty.
    for (zip_int64_t i = 0; za && i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, zip_uint64_t(i), 0, &st);
        QByteArray data(qsizetype(st.size), '\0');
        zip_file_t* f = zip_fopen_index(za, zip_uint64_t(i), 0);
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        // st.name points into the archive's own memory, so the name is copied before zip_discard
        // releases it.
        out.append({QByteArray(st.name), data});
    }
    if (za) zip_discard(za);
    return out;
}

void pack(const QString& path, const QList<QPair<QByteArray, QByteArray>>& members) {
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    // libzip reads source buffers as late as zip_close, and the final 0 in zip_source_buffer
    // leaves ownership here, so the bytes must stay alive until that call returns.
    std::vector<QByteArray> keep;
    keep.reserve(size_t(members.size()));
    for (const auto& [name, data] : members) {
        keep.push_back(data);
        zip_source_t* src = zip_source_buffer(za, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        const zip_int64_t at = zip_file_add(za, name.constData(), src, 0);
        zip_set_file_compression(za, zip_uint64_t(at), ZIP_CM_DEFLATE, 1);
    }
    zip_close(za);
}

QString build(const QString& name) {
    const QString path = g_dir + "/" + name + ".kvp";
    auto m = realMembers();
    // Replaces the data of a member that already exists; a name that is not in the list changes
    // nothing.
    auto set = [&m](const QByteArray& member, const QByteArray& data) {
        for (auto& [n, d] : m)
            if (n == member) d = data;
    };
    QByteArray noteName;
    for (const auto& [n, d] : m)
        if (n.endsWith(".bmp")) noteName = n;
    // 600 << 20 is 629,145,600 bytes, which still fits an int.
    if (name == "Bomb600") {
        set("MainEvt.evt", QByteArray(600 << 20, '\0'));
    } else if (name == "Members65535") {
        for (int i = 0; i < 65535 - int(m.size()); ++i) m.append({"m" + QByteArray::number(i), QByteArray()});
    } else if (name == "Duplicate1001") {
        const QByteArray bmp(3 << 20, '\0');
        // zip_file_add without the overwrite flag refuses a name already present, so each copy
        // gets its own folder prefix: copy0/ to copy999/, plus the genuine bitmap, makes 1,001.
        for (int i = 0; i < 1000; ++i) m.append({"copy" + QByteArray::number(i) + "/" + noteName, bmp});
    } else if (name == "NoteIndex3000") {
        set("Notes.inx", (noteName + "\r\n").repeated(3000));
    } else if (name == "Notes300") {
        QByteArray inx;
        // Names n0.bmp to n299.bmp go into the index alone; no members are added for them.
        for (int i = 0; i < 300; ++i) inx += "n" + QByteArray::number(i) + ".bmp\r\n";
        set("Notes.inx", inx);
    }
    pack(path, m);
    return path;
}

void BM_OpenHostile(benchmark::State& state, const char* name) {
    // Built in a child process, so making the archive does not count in this one's peak.
    const QString path = g_dir + "/" + QString::fromLatin1(name) + ".kvp";
    const pid_t child = fork();
    if (child == 0) {
        // The child's return value cannot reach the parent, which therefore forms the same path
        // from g_dir and the case name; change both together.
        build(QString::fromLatin1(name));
        // _exit skips the exit handlers and static destructors copied from the parent, and keeps
        // the child from running on into the benchmark.
        _exit(0);
    }
    waitpid(child, nullptr, 0);
    TPresentation pres;
    TPage page;
    pres.WindowSize = QSize(1920, 1080);
    // Taken after the presentation and page exist, so the cost of constructing them stays out of
    // the growth.
    const long before = peakKb();
    bool refused = false;
    for (auto _ : state) {
        try {
            pres.OpenProject(page, path);
        } catch (const std::exception&) {
            // Refusing the archive is a valid result, so the run goes on to report its counters.
            refused = true;
        }
    }
    // Kilobytes to megabytes: a growth of 51,200 KB is reported as 50.
    state.counters["peak_MB"] = double(peakKb() - before) / 1024.0;
    state.counters["refused"] = refused ? 1 : 0;
    state.counters["notes"] = pres.NoteCount();
}
// The string selects the branch in build and names the archive. One iteration is fixed because a
// repeat would open into an already used presentation and could not lower the peak.
BENCHMARK_CAPTURE(BM_OpenHostile, Bomb600, "Bomb600")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_OpenHostile, Members65535, "Members65535")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_OpenHostile, Duplicate1001, "Duplicate1001")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_OpenHostile, NoteIndex3000, "NoteIndex3000")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_OpenHostile, Notes300, "Notes300")->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    // mkdtemp overwrites the six X characters in place, so it needs this writable string rather
    // than a literal.
    std::string root = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) +
                       "/chalkon-bench-XXXXXX";
    if (!mkdtemp(root.data())) return 1;
    // Set before Qt starts, so temporary files that follow TMPDIR land in the folder removed at
    // the end.
    setenv("TMPDIR", root.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    SetProgramFilePath(QCoreApplication::applicationDirPath() + "/../bin/chalkon");
    Settings = DefaultSettings();
    g_dir = QString::fromStdString(root);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QDir(g_dir).removeRecursively();
    return 0;
}
