// The clipart gallery listing a big folder: 2,000 pictures (256 x 256 PNGs of varied
// content, made once) listed by a tree click.
//
//   Gallery/Open2000   counters: click_ms (the tree click itself: how long the window is
//                      blocked), first_ms (until the first thumbnail shows), all_ms (until the
//                      last one), max_gap_ms (the longest pause of the window's event loop
//                      while the thumbnails fill in, probed by a 2 ms timer).
#include "gallery/Gallery.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <random>

namespace {

// Shared by main and makeFolder: main owns the folder on its stack and sets this pointer before
// the benchmark runs, so the pictures are removed when main returns.
QTemporaryDir* g_root = nullptr;

QString makeFolder(int count) {
    const QString folder = g_root->filePath(QString("pictures-%1").arg(count));
    // An existing folder counts as complete, so a later call with the same count draws nothing.
    if (QDir(folder).exists()) return folder;
    QDir().mkpath(folder);
    // The fixed seed gives the same sequence of numbers in every run.
    std::mt19937 rng(1215);
    for (int i = 0; i < count; ++i) {
        QImage img(256, 256, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        for (int k = 0; k < 6; ++k) {
            p.setBrush(QColor::fromHsv(int(rng() % 360), 160, 230));
            p.setPen(QPen(QColor(0x26, 0x32, 0x38), 4));
            // An ellipse can start at 179 and be 99 wide, reaching 278, so some are cut off at the
            // picture's edge.
            p.drawEllipse(QRect(int(rng() % 180), int(rng() % 180), 40 + int(rng() % 60), 40 + int(rng() % 60)));
        }
        p.end();
        img.save(QString("%1/picture %2.png").arg(folder).arg(i, 4, 10, QLatin1Char('0')));
    }
    return folder;
}

void Open2000(benchmark::State& state) {
    const QString folder = makeFolder(2000);
    double click = 0, first = 0, all = 0, gap = 0;
    int n = 0;
    for (auto _ : state) {
        TfrmGallery gallery({});
        gallery.show();
        auto* node = new QTreeWidgetItem(gallery.tv1, {"Bench"});
        node->setData(0, Qt::UserRole, folder);
        // Handles the events that show() left waiting, so they don't count as click time.
        QCoreApplication::processEvents();

        QElapsedTimer clock;
        clock.start();
        gallery.tv1Click(node);
        const double clickMs = clock.nsecsElapsed() / 1e6;
        // Taken after the click; the first drop below this number marks the first thumbnail.
        const int total = gallery.PendingThumbnails();
        // lastTick starts after the click, which keeps the click's own blocking out of the gap.
        double firstMs = -1, maxGap = 0, lastTick = clock.nsecsElapsed() / 1e6;
        QTimer probe;
        probe.setInterval(2);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const double now = clock.nsecsElapsed() / 1e6;
            // The gap includes the timer's interval: ticks at 10 and 27 ms give 17, and an idle
            // loop about 2.
            maxGap = std::max(maxGap, now - lastTick);
            lastTick = now;
        });
        probe.start();
        while (gallery.PendingThumbnails() > 0) {
            // The probe fires only inside this call; the 5 ms limit brings control back to check
            // the count.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (firstMs < 0 && gallery.PendingThumbnails() < total) firstMs = clock.nsecsElapsed() / 1e6;
        }
        const double allMs = clock.nsecsElapsed() / 1e6;
        state.SetIterationTime(allMs / 1000.0);
        click += clickMs;
        first += firstMs;
        all += allMs;
        // The worst gap of all runs is kept, while the other figures are averaged.
        gap = std::max(gap, maxGap);
        ++n;
    }
    state.counters["click_ms"] = click / n;
    state.counters["first_ms"] = first / n;
    state.counters["all_ms"] = all / n;
    state.counters["max_gap_ms"] = gap;
}

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform while QApplication is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir root(QDir::tempPath() + "/chalkon-bench-gallery-XXXXXX");
    g_root = &root;
    benchmark::RegisterBenchmark("Gallery/Open2000", Open2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
