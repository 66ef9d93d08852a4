// Importing a printed document: where the time goes between the printer's Ghostscript and
// the notes, for a 10-page A4 worksheet (text, lines and a coloured figure on every page).
//
//   Import/Ghostscript10   Ghostscript alone: PDF -> 10-page 24-bit TIFF at 164 dpi, run
//                          confined exactly as the virtual printer and the direct import run it
//   Import/Decode10        decoding the 10 TIFF pages (Qt's TIFF reader), nothing else
//   Import/Preview10       the dialog receiving the page file: checks every page's size,
//                          decodes and shows the first (what the teacher waits for after
//                          Ghostscript)
//   Import/Notes10         Import: 10 pages decoded, fitted, written as note backgrounds and
//                          cache files, the first shown
//   Import/DirectPdf10     the whole direct route in the program: file -> Ghostscript ->
//                          first preview (the print route adds only the print server's
//                          hand-over to this)
#include "import/DirectImport.h"
#include "import/TiffImport.h"
#include "platform/GhostscriptRun.h"
#include "shell/Canvas.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImageReader>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

QTemporaryDir* g_root = nullptr;
TfrmCanvas* g_canvas = nullptr;

QString worksheetPdf() {
    const QString path = g_root->filePath("worksheet.pdf");
    if (QFileInfo::exists(path)) return path;
    QPdfWriter pdf(path);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setResolution(150);
    QPainter p(&pdf);
    for (int page = 0; page < 10; ++page) {
        if (page > 0) pdf.newPage();
        p.setFont(QFont("DejaVu Sans", 14));
        p.drawText(QRect(100, 80, 1000, 80), Qt::AlignLeft, QString("Worksheet %1: fractions").arg(page + 1));
        p.setFont(QFont("DejaVu Sans", 10));
        for (int line = 0; line < 30; ++line) {
            p.drawText(QRect(100, 220 + line * 45, 1000, 40), Qt::AlignLeft,
                       QString("%1. What is %2/%3 + %4/%5? ____________").arg(line + 1).arg(line % 7 + 1).arg(8).arg(page + 1).arg(4));
            p.drawLine(100, 258 + line * 45, 1100, 258 + line * 45);
        }
        p.setBrush(QColor::fromHsv(page * 36, 180, 230));
        p.drawEllipse(QRect(800, 1200, 250, 250));
    }
    p.end();
    return path;
}

// Renders the PDF as the printer does; the pages end at `output`. False when Ghostscript failed.
bool renderPdf(const QString& pdf, const QString& output) {
    TGhostscriptRun gs;
    std::string error;
    if (!gs.Start(QFile::encodeName(pdf).toStdString(), QFile::encodeName(g_root->path()).toStdString(),
                  kGhostscriptSeconds, error))
        return false;
    while (gs.Wait(1000) == TGhostscriptEnd::Running) {
    }
    QFile::remove(output);
    return gs.End() == TGhostscriptEnd::Rendered && QFile::rename(QString::fromStdString(gs.Output()), output);
}

QString worksheetTiff() {
    const QString path = g_root->filePath("worksheet.tif");
    if (!QFileInfo::exists(path)) renderPdf(worksheetPdf(), path);
    return path;
}

// The import folder is emptied by every import: each round gets its own copy of the pages.
QString freshPageFile() {
    const QString copy = g_root->filePath("round.tif");
    QFile::remove(copy);
    QFile::copy(worksheetTiff(), copy);
    return copy;
}

void Ghostscript10(benchmark::State& state) {
    const QString pdf = worksheetPdf();
    const QString out = g_root->filePath("gs-out.tif");
    for (auto _ : state) benchmark::DoNotOptimize(renderPdf(pdf, out));
    state.counters["bytes"] = double(QFileInfo(out).size());
}

void Decode10(benchmark::State& state) {
    const QString tiff = worksheetTiff();
    for (auto _ : state) {
        QImageReader reader(tiff);
        for (int i = 0; i < reader.imageCount(); ++i) {
            reader.jumpToImage(i);
            benchmark::DoNotOptimize(reader.read());
        }
    }
}

void Preview10(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const QString file = freshPageFile();
        g_canvas->ShowImportWaiting();
        state.ResumeTiming();
        g_canvas->frmTiffImport->PageFileReceived(file);
        state.PauseTiming();
        g_canvas->frmTiffImport->btnCancelClick();
        state.ResumeTiming();
    }
}

void Notes10(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const QString file = freshPageFile();
        g_canvas->ShowImportWaiting();
        g_canvas->frmTiffImport->PageFileReceived(file);
        state.ResumeTiming();
        g_canvas->frmTiffImport->btnImportClick();
    }
}

void DirectPdf10(benchmark::State& state) {
    const QString pdf = worksheetPdf();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        g_canvas->ImportFileDirectly(pdf);
        while (!g_canvas->frmTiffImport->btnImport->isEnabled() && clock.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        g_canvas->frmTiffImport->btnCancelClick();
    }
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root(QDir::tempPath() + "/chalkon-bench-import-XXXXXX");
    g_root = &root;
    // The program's settings and work area go to a home of the benchmark's own.
    qputenv("HOME", QFile::encodeName(root.filePath("home")));
    // The work area too: its private folder's name is recorded in that home, gone afterwards.
    qputenv("TMPDIR", QFile::encodeName(root.path()));
    qputenv("CHALKON_UPDATE_URL", ""); // no update check from a benchmark
    QDir().mkpath(root.filePath("home"));
    QApplication app(argc, argv);
    TfrmCanvas canvas{QStringList{}};
    canvas.resize(1280, 1024);
    canvas.show();
    while (canvas.FirstShowPending()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    g_canvas = &canvas;
    worksheetTiff();
    benchmark::RegisterBenchmark("Import/Ghostscript10", Ghostscript10)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("Import/Decode10", Decode10)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("Import/Preview10", Preview10)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("Import/Notes10", Notes10)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("Import/DirectPdf10", DirectPdf10)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
