// Zoom on a full-screen note of 1,000 strokes: a zoom step (page resized and repainted at the
// new factor), a scroll step at 400 % (the view moves over PageBitmap, which is only copied),
// and the navigator's refresh after a stroke (thumbnails from the whole page and the frame).
#include "base/Lang.h"
#include "base/Settings.h"
#include "draw/Page.h"
#include "notes/Presentation.h"
#include "toolbars/ToolState.h"
#include "view/Navi.h"
#include "view/Zoom.h"
#include "widgets/MsgBox.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <cstdlib>
#include <memory>

namespace {

constexpr QSize PageSize(1920, 1080);

class TBenchPageControl : public QWidget {
public:
    explicit TBenchPageControl(TPage& page) : m_page(page) { setAttribute(Qt::WA_OpaquePaintEvent); }
    long Paints = 0;

protected:
    void paintEvent(QPaintEvent* e) override {
        ++Paints;
        QPainter p(this);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(e->rect().topLeft(), m_page.PageBitmap, e->rect());
    }

private:
    TPage& m_page;
};

struct TBenchWindow : public TPageScreen {
    QWidget window;
    QScrollArea* box;
    TBenchPageControl* pb;
    TPage page;
    TPresentation pres;
    TToolState tools;
    std::unique_ptr<TZoom> zoom;
    long repaints = 0;

    TBenchWindow() {
        Settings = DefaultSettings();
        SetMsgBoxRunner([](const QString&, TMsgDlgType, TMsgButtons) { return mrOk; });
        window.resize(PageSize);
        box = new QScrollArea(&window);
        box->setFrameShape(QFrame::NoFrame);
        box->setGeometry(QRect(QPoint(0, 0), PageSize));
        pb = new TBenchPageControl(page);
        box->setWidget(pb);
        page.Screen = this;
        page.CreatePageBitmap(PageSize);
        pb->resize(PageSize);
        pres.CurrentNote = 1;
        FillNote(1000);
        window.show();
        tools.SetToolbarPositionValue(5);
        TZoomHost host;
        host.Page = &page;
        host.Presentation = &pres;
        host.Tools = &tools;
        host.ScrollBox = box;
        host.PageControl = pb;
        host.RepaintPage = [this] {
            ++repaints;
            page.RefreshPage(true, false, pres.Drawing, pres.CurrentNote);
        };
        host.ScreenSize = [] { return PageSize; };
        zoom = std::make_unique<TZoom>(host);
        QApplication::processEvents();
    }

    // A background and `strokes` free-pen strokes of 50 samples each over the whole page.
    void FillNote(int strokes) {
        TDrawObj bg;
        bg.Kind = dkBackground;
        bg.NoteNo = 1;
        pres.Drawing.AddObject(bg);
        std::srand(7);
        for (int i = 0; i < strokes; ++i) {
            TDrawObj o;
            o.Kind = dkFreePen;
            o.NoteNo = 1;
            o.PageWidth = PageSize.width();
            o.PageHeight = PageSize.height();
            o.ShapeClass = 1;
            o.Color = TColor(std::rand() & 0xFFFFFF);
            o.LineWidth = 1 + i % 10;
            const TDrawObj& stored = pres.Drawing.AddObject(o);
            int x = 40 + std::rand() % 1800, y = 40 + std::rand() % 1000;
            for (int k = 0; k < 50; ++k) {
                TPoints s;
                s.ObjId = stored.Id;
                s.Step = k == 0 ? 1 : k == 49 ? 3 : 2;
                x += std::rand() % 7 - 2;
                y += std::rand() % 5 - 2;
                s.OrgPt = s.CurPt = s.BasePt = QPoint(x, y);
                pres.Drawing.AddPoint(s);
            }
        }
        page.RepaintNote(pres.Drawing, 1);
    }

    void UpdatePageArea(const QRect& rect, bool immediately) override {
        if (immediately) pb->repaint(rect);
        else pb->update(rect);
    }
    QPoint ScrollPosition() const override { return zoom ? zoom->ScrollPosition() : QPoint(); }
    QSize ViewSize() const override { return PageSize; }
};

TBenchWindow& Window() {
    static TBenchWindow* w = new TBenchWindow();
    return *w;
}

// One zoom command from 100 %: PageBitmap at the new factor, the whole note repainted, the
// navigator fed; then back to 100 % outside the measurement.
void BM_ZoomStep(benchmark::State& state) {
    TBenchWindow& w = Window();
    const int code = int(state.range(0));
    for (auto _ : state) {
        w.zoom->ZoomCommand(code);
        QApplication::processEvents();
        state.PauseTiming();
        w.zoom->ZoomCommand(TZoom::Zoom100);
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetLabel(QStringLiteral("%1 %").arg((code - 3) * 100).toStdString());
}
BENCHMARK(BM_ZoomStep)->Arg(TZoom::Zoom200)->Arg(TZoom::Zoom400)->Unit(benchmark::kMillisecond)->UseRealTime();

// A zoom-in step from 333 % to 400 %.
void BM_ZoomInStepTo400(benchmark::State& state) {
    TBenchWindow& w = Window();
    for (auto _ : state) {
        state.PauseTiming();
        w.zoom->ZoomCommand(TZoom::Zoom100);
        w.page.ZoomFactor = 1.0f;
        w.zoom->SetZoomFactor(float(4.0 / 1.2));
        w.zoom->ResizePageForZoom();
        QApplication::processEvents();
        state.ResumeTiming();
        w.zoom->ZoomCommand(TZoom::ZoomIn);
        QApplication::processEvents();
    }
    state.counters["factor"] = w.page.ZoomFactor;
}
BENCHMARK(BM_ZoomInStepTo400)->Unit(benchmark::kMillisecond)->UseRealTime();

// Scrolling at 400 %: one scroll bar step of 40 pixels, across and down in turn, with what it
// uncovers painted;
// PageBitmap is never repainted (note_repaints stays 0).
void BM_Scroll400(benchmark::State& state) {
    TBenchWindow& w = Window();
    w.zoom->ZoomCommand(TZoom::Zoom400);
    QApplication::processEvents();
    QScrollBar* h = w.box->horizontalScrollBar();
    QScrollBar* v = w.box->verticalScrollBar();
    const long repaintsBefore = w.repaints;
    const long paintsBefore = w.pb->Paints;
    int step = 0;
    for (auto _ : state) {
        ++step;
        const int dir = (step / 100) % 2 ? -1 : 1;
        // One scroll bar step at a time, across and down in turn.
        if (step % 2) h->setValue(h->value() + 40 * dir);
        else v->setValue(v->value() + 40 * dir);
        QApplication::processEvents(); // the uncovered strips are painted from PageBitmap
    }
    state.counters["note_repaints"] = double(w.repaints - repaintsBefore);
    state.counters["paints"] = double(w.pb->Paints - paintsBefore);
    w.zoom->ZoomCommand(TZoom::Zoom100);
    QApplication::processEvents();
}
BENCHMARK(BM_Scroll400)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The navigator after a pointer-up at 400 % (and at 200 %): both thumbnails from the page and
// the view frame.
void BM_NavigatorRefresh(benchmark::State& state) {
    TBenchWindow& w = Window();
    w.zoom->ZoomCommand(int(state.range(0)));
    QApplication::processEvents();
    for (auto _ : state) w.zoom->NavigatorRefresh();
    state.SetLabel(QStringLiteral("%1x%2 page").arg(w.page.PageBitmap.width()).arg(w.page.PageBitmap.height()).toStdString());
    w.zoom->ZoomCommand(TZoom::Zoom100);
    QApplication::processEvents();
}
BENCHMARK(BM_NavigatorRefresh)->Arg(TZoom::Zoom200)->Arg(TZoom::Zoom400)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
