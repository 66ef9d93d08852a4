// Cost of the select tool on a full note: a rectangle selection query, one pointer step of a
// drag of a selection of 500 strokes (only the outline moves until the release), and one
// step of Move All (every object moves and the note is repainted), on a 1920 x 1080 page
// holding 2,000 strokes of 200 samples each. The drag and Move All steps are measured from
// the mouse move delivered to the page control to the updated pixels in the window's screen
// copy.
#include "draw/Drawing.h"
#include "draw/Page.h"
#include "draw/Selection.h"
#include "input/PenInput.h"
#include "input/SelectionInput.h"
#include "notes/Presentation.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QWidget>

#include <cstdlib>
#include <memory>

namespace {

constexpr QSize PageSize(1920, 1080);

// The note's paper (a plain note: its background object) and 2,000 free-pen strokes of 200
// samples, scattered over the page.
void FillNote(TDrawing& d, int strokes = 2000, int samples = 200) {
    // A fixed seed gives each call the same note, so the benchmarks in one program all work on the
    // same strokes.
    std::srand(11);
    TDrawObj paper;
    paper.Kind = dkBackground;
    paper.NoteNo = 1;
    paper.NoteName = QStringLiteral("missing.bmp"); // drawn as plain white
    d.AddObject(paper);
    for (int i = 0; i < strokes; ++i) {
        TDrawObj o;
        o.Kind = dkFreePen;
        o.NoteNo = 1;
        o.PageWidth = PageSize.width();
        o.PageHeight = PageSize.height();
        o.ShapeClass = 1;
        o.Color = TColor(std::rand() & 0xFFFFFF);
        o.LineWidth = 1 + i % 6;
        o.Time = 0;
        const TDrawObj& stored = d.AddObject(o);
        // The id ties each sample to its stroke, and the object is fetched again by it once the
        // samples are in.
        const int id = stored.Id;
        // Starts lie in x 40 to 1739 and y 40 to 939. Each sample then moves by -2 to 2 pixels per
        // axis, a random walk that typically ends some 20 pixels away after 200 samples, so
        // strokes stay small and scattered. Nothing clamps them to the page.
        int x = 40 + std::rand() % 1700, y = 40 + std::rand() % 900;
        int x0 = x, x1 = x, y0 = y, y1 = y;
        for (int k = 0; k < samples; ++k) {
            TPoints s;
            s.ObjId = id;
            // 1 marks the first sample, 3 the last and 2 those between; a stroke of one sample
            // would get 1.
            s.Step = k == 0 ? 1 : k == samples - 1 ? 3 : 2;
            x += std::rand() % 5 - 2;
            y += std::rand() % 5 - 2;
            s.OrgPt = s.CurPt = s.BasePt = QPoint(x, y);
            d.AddPoint(s);
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
        // The strokes go straight into the drawing without any pen input, so their geometry is
        // written here. The box spans the sample points alone, without the line width: x from 100
        // to 130 gives a width of 30.
        TDrawObj& obj = d.Object(id);
        obj.Bounds = obj.OrgBounds = TSingleRect{float(x0), float(y0), float(x1 - x0), float(y1 - y0)};
        const TSingleRect& b = obj.Bounds;
        obj.Corners = obj.OrgCorners = {TSinglePoint{b.X, b.Y}, TSinglePoint{b.X + b.Width, b.Y},
                                        TSinglePoint{b.X + b.Width, b.Y + b.Height},
                                        TSinglePoint{b.X, b.Y + b.Height}};
        obj.CurStart = obj.OrgStart = QPoint(x0, y0);
        obj.CurEnd = obj.OrgEnd = QPoint(x, y);
    }
}

// A small window with the real input classes behind it. Mouse events go to Input, which hands the
// select and Move All gestures to Selection through the host callbacks. Selection in turn asks for
// repaints through its own host, and paintEvent shows the result. Both work on the same Pres, Page
// and Tools.
class TBenchPage : public QWidget {
public:
    TBenchPage() {
        // paintEvent covers every pixel it is asked for, so Qt need not clear the background
        // first, which would add to the measured cost.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setMouseTracking(true);
        resize(PageSize);
        Page.CreatePageBitmap(PageSize);
        Page.BasePageSize = PageSize;
        Pres.CurrentNote = 1;
        Tools.CurrentTool = ToolSelect;
        TPenInputHost host(Pres, Page);
        // The tools are fetched by a call, so a tool changed after construction still counts;
        // BM_MoveAllStep relies on this.
        host.Tools = [this] { return Tools; };
        // With `now` the painting happens inside the handler; otherwise it waits for the next
        // processEvents, and several requests can merge into one paint.
        host.UpdateScreen = [this](const QRect& r, bool now) { now ? repaint(r) : update(r); };
        // These callbacks look up Selection when they run. It is created further down, so no mouse
        // event may be delivered before the constructor ends.
        host.SelectDown = [this](int x, int y, Qt::KeyboardModifiers s) { Selection->SelectDown(x, y, s); };
        host.SelectMove = [this](int x, int y, Qt::KeyboardModifiers s) { Selection->SelectMove(x, y, s); };
        host.SelectUp = [this](int x, int y, Qt::KeyboardModifiers s) { Selection->SelectUp(x, y, s); };
        host.MoveAllDown = [this](int x, int y, Qt::KeyboardModifiers s) { Selection->MoveAllDown(x, y, s); };
        host.MoveAllMove = [this](int x, int y, Qt::KeyboardModifiers s) { Selection->MoveAllMove(x, y, s); };
        host.MoveAllUp = [this](int x, int y, Qt::KeyboardModifiers s) { Selection->MoveAllUp(x, y, s); };
        Input = std::make_unique<TPenInput>(host);
        TSelectionHost sh(Pres, Page);
        sh.CurrentTool = [this] { return Tools.CurrentTool; };
        sh.UpdateScreen = [this](const QRect& r, bool now) { now ? repaint(r) : update(r); };
        // Strokes are redrawn into the page bitmap only when asked. Without that the window just
        // shows the old bitmap again with the current outline.
        sh.RefreshPage = [this](bool repaintNote, bool now) {
            if (repaintNote) Page.RepaintNote(Pres.Drawing, 1);
            now ? repaint() : update();
        };
        sh.EndPress = [this] { Input->PenIsDown = false; };
        Selection = std::make_unique<TSelectionInput>(sh);
        FillNote(Pres.Drawing);
        Page.PageBitmap.fill(Qt::white);
        Page.RepaintNote(Pres.Drawing, 1);
    }

    // Declared before Input and Selection, which are built on them, so they are destroyed after
    // them.
    TPresentation Pres;
    TPage Page;
    TPenTools Tools;
    std::unique_ptr<TPenInput> Input;
    std::unique_ptr<TSelectionInput> Selection;
    // Running sums since the widget was built; nothing resets them.
    long Paints = 0;
    double PaintedArea = 0, RegionRects = 0;

    // sendEvent returns only after the handler has run and bypasses the event queue, so no moves
    // are merged or dropped. For a move `button` is none, while `buttons` holds the one kept down.
    void Send(QEvent::Type type, const QPoint& p, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(p), QPointF(mapToGlobal(p)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(this, &e);
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        ++Paints;
        // Sums the rectangles of the region, not its bounding box, so two small distant patches
        // count as two small areas.
        for (const QRect& r : e->region()) PaintedArea += double(r.width()) * r.height();
        RegionRects += e->region().rectCount();
        QPainter p(this);
        // Source copies the pixels without blending. The mode goes back to SourceOver before the
        // outline, which is drawn on the window and not into the page bitmap, so it can move
        // without the strokes being redrawn.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(e->rect().topLeft(), Page.PageBitmap, e->rect());
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        Selection->PaintSelectionFrame(p);
    }
    void mousePressEvent(QMouseEvent* e) override { Input->pbMouseDown(e); }
    void mouseMoveEvent(QMouseEvent* e) override { Input->pbMouseMove(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { Input->pbMouseUp(e); }
};

// One rectangle query over the note: a 300 x 200 rectangle at changing places (range 0) or
// the whole page (range 1).
void BM_RectangleSelection(benchmark::State& state) {
    TDrawing drawing;
    FillNote(drawing);
    TSelection sel(drawing);
    sel.PageSize = PageSize;
    sel.CurrentNote = 1;
    const bool whole = state.range(0) == 1;
    long i = 0;
    long taken = 0;
    for (auto _ : state) {
        sel.ClearSelection();
        // The steps 97 and 53 spread the places: i = 17 gives (49, 41) to (349, 241). The moduli
        // keep the far corner at or below (1899, 1059), inside the page.
        const QPoint a = whole ? QPoint(0, 0) : QPoint(int(i * 97 % 1600), int(i * 53 % 860));
        const QPoint b = whole ? QPoint(1919, 1079) : a + QPoint(300, 200);
        taken += sel.SelectInRect(a, b);
        ++i;
    }
    state.counters["selected_per_query"] = double(taken) / double(std::max<long>(1, i));
    state.SetLabel("2,000 strokes x 200 samples");
}
BENCHMARK(BM_RectangleSelection)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One pointer step of a move drag (range 0) or a rotate drag (range 1) of 500 selected strokes.
void BM_SelectionDragStep(benchmark::State& state) {
    TBenchPage w;
    w.show();
    QApplication::processEvents();
    TSelection& sel = w.Selection->Sel;
    // Takes ids 1, 5, 9 up to 1997, so the selection is spread through the whole note.
    for (int i = 0; i < 500; ++i) sel.SelectObject(w.Pres.Drawing.Object(1 + i * 4));
    w.Selection->RefreshPage(false, true);
    QApplication::processEvents();
    const bool rotate = state.range(0) == 1;
    // Range 2 is the same move with no event processing in the loop, so queued paints are left out
    // of the time.
    const bool handlerOnly = state.range(0) == 2;
    // The press point decides the drag: the square of handle 0 starts a rotation, the page centre
    // a move.
    const QPoint start = rotate ? QPoint(sel.Frame.Handles[0].Square.center()) : QPoint(960, 540);
    w.Send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    QApplication::processEvents();
    long i = 0;
    for (auto _ : state) {
        ++i;
        // Rotation circles the page centre at radius 300 by 0.05 radians a step, about 15 pixels;
        // i = 1 gives (974, 241). A move shifts one pixel on each axis and wraps after 200 and 120
        // steps; i = 1 gives (861, 481).
        const QPoint p = rotate ? QPoint(960 + int(300 * std::sin(i * 0.05)), 540 - int(300 * std::cos(i * 0.05)))
                                : start + QPoint(int(i % 200) - 100, int(i % 120) - 60);
        w.Send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
        if (!handlerOnly) QApplication::processEvents();
    }
    // Read before the release, so that the repaint it causes is not counted.
    state.counters["painted_px_per_step"] = w.PaintedArea / double(std::max<long>(1, i));
    state.counters["region_rects_per_paint"] = w.RegionRects / double(std::max<long>(1, w.Paints));
    w.Send(QEvent::MouseButtonRelease, start, Qt::LeftButton, Qt::NoButton);
    state.SetLabel(rotate        ? "rotate, 500 strokes selected"
                   : handlerOnly ? "move, 500 strokes selected, handler without painting"
                                 : "move, 500 strokes selected");
}
BENCHMARK(BM_SelectionDragStep)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One pointer step of Move All on the whole note: every object moves, the note is repainted
// and shown.
void BM_MoveAllStep(benchmark::State& state) {
    TBenchPage w;
    w.Tools.CurrentTool = ToolMoveAll;
    w.show();
    QApplication::processEvents();
    const QPoint start(960, 540);
    w.Send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    QApplication::processEvents();
    long i = 0;
    for (auto _ : state) {
        ++i;
        // The offsets stay within -20 to 19 and -15 to 14 of the start, so the pointer swings
        // around one place however many steps run.
        w.Send(QEvent::MouseMove, start + QPoint(int(i % 40) - 20, int(i % 30) - 15), Qt::NoButton, Qt::LeftButton);
        QApplication::processEvents();
    }
    w.Send(QEvent::MouseButtonRelease, start, Qt::LeftButton, Qt::NoButton);
    state.SetLabel("2,000 strokes x 200 samples");
}
BENCHMARK(BM_MoveAllStep)->Unit(benchmark::kMillisecond)->UseRealTime();

// The object change of one Move All step alone (no repaint).
void BM_MoveAllObjectsOnly(benchmark::State& state) {
    TDrawing drawing;
    FillNote(drawing);
    TSelection sel(drawing);
    sel.PageSize = PageSize;
    sel.CurrentNote = 1;
    sel.SelectNoteObjects();
    long i = 0;
    for (auto _ : state) {
        ++i;
        // The positions swing around (20, 15) as the pointer does in BM_MoveAllStep, but no event,
        // bitmap or window is involved.
        sel.MoveAllStep(int(i % 40), int(i % 30), QPoint(20, 15), false);
    }
}
BENCHMARK(BM_MoveAllObjectsOnly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform when constructed. Either variable
    // being set leaves the choice alone.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows, so a mistyped one ends the program here instead
    // of running with the wrong settings.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
