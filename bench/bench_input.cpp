// Cost of live ink per pointer move: from a mouse move delivered to the page control to the
// updated pixels in the window's screen copy (backing store), on a 1920 x 1080 page, with an
// empty note and with a note of 2,000 strokes. The pen input paints only the new piece of
// ink and shows only the rectangle it drew, so both should cost the same.
#include "draw/Drawing.h"
#include "draw/Page.h"
#include "input/PenInput.h"
#include "input/Tablet.h"
#include "notes/Presentation.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// Measures a pointer move through the whole input route, using a real widget and events sent to
// it. TBenchPage owns the presentation, page bitmap, tablet and pen input; it passes events to the
// pen input, which paints into the bitmap and asks through callbacks for a screen update, and
// paintEvent copies the changed area. BM_InkMove fills the note, picks the tool, shows the widget
// and presses once before timing. Each timed move is then sent along PathPoint and followed by
// processEvents, so the update is painted within the measurement.
constexpr QSize PageSize(1920, 1080);

// A minimal page control: it holds everything TPenInput needs and adds only event forwarding,
// painting and a paint count.
class TBenchPage : public QWidget {
public:
    TBenchPage()
    {
        // paintEvent overwrites the whole exposed area, so Qt need not clear it first; a
        // paintEvent that left gaps would show stale pixels.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setMouseTracking(true);
        resize(PageSize);
        Page.CreatePageBitmap(PageSize);
        Pres.CurrentNote = 1;
        Tablet.OpenContext(true);
        TPenInputHost host(Pres, Page);
        host.Tablet = &Tablet;
        // Asked through a callback, so the tools BM_InkMove sets after construction still take
        // effect.
        host.Tools = [this] { return Tools; };
        // repaint paints before it returns, while update queues a request that Qt may merge with
        // others and that waits for the event loop.
        host.UpdateScreen = [this](const QRect& r, bool now) {
            if (now)
                repaint(r);
            else
                update(r);
        };
        host.PickContrastColor = [] { return TColor(0); };
        Input = std::make_unique<TPenInput>(host);
    }

    // A note of `strokes` free-pen strokes of 50 samples each, painted onto the page.
    void FillNote(int strokes)
    {
        // A fixed seed gives the same note on every run, so results stay comparable; 2,000 strokes
        // make 100,000 samples.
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
            const TDrawObj& stored = Pres.Drawing.AddObject(o);
            int x = std::rand() % 1800, y = std::rand() % 1000;
            for (int k = 0; k < 50; ++k) {
                TPoints s;
                s.ObjId = stored.Id;
                // Step marks the place in the stroke: 1 for the first sample, 3 for the last, 2
                // between.
                s.Step = k == 0 ? 1 : k == 49 ? 3 : 2;
                // Steps of -2 to 4 average +1, so a stroke drifts about 50 pixels to the right; y
                // steps of -2 to 2 average zero.
                x += std::rand() % 7 - 2;
                y += std::rand() % 5 - 2;
                s.OrgPt = s.CurPt = s.BasePt = QPoint(x, y);
                Pres.Drawing.AddPoint(s);
            }
        }
        // The bitmap is cleared first so that an empty note also starts white; note 1 matches both
        // NoteNo above and CurrentNote.
        Page.PageBitmap.fill(Qt::white);
        Page.RepaintNote(Pres.Drawing, 1);
    }

    TPresentation Pres;
    TPage Page;
    TTabletPen Tablet;
    // Declared after Pres, Page and Tablet, which its host refers to, and so destroyed before
    // them.
    std::unique_ptr<TPenInput> Input;
    TPenTools Tools;
    long Paints = 0;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        ++Paints;
        QPainter p(this);
        // Source copies pixels without blending, which suits an opaque page; SourceOver is
        // restored before the preview is drawn on top.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(e->rect().topLeft(), Page.PageBitmap, e->rect());
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        Input->PaintPreview(p);
    }
    void mousePressEvent(QMouseEvent* e) override { Input->pbMouseDown(e); }
    void mouseMoveEvent(QMouseEvent* e) override { Input->pbMouseMove(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { Input->pbMouseUp(e); }
    void tabletEvent(QTabletEvent* e) override
    {
        Input->TabletEvent(e);
        // Qt follows an ignored tablet event from the platform with a mouse event. Events sent by
        // sendEvent get no such follow-up, so BM_InkMove sends the mouse event itself.
        e->ignore();
    }
};

// Static, so the device outlives every event that points to it and all strokes come from the same
// pen.
const QPointingDevice* Stylus()
{
    static const QPointingDevice stylus(QStringLiteral("bench stylus"), 4711, QInputDevice::DeviceType::Stylus,
                                        QPointingDevice::PointerType::Pen,
                                        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1,
                                        3);
    return &stylus;
}

// sendEvent returns after the handler has run. button is the one that changed, buttons those held,
// so a move during a stroke has NoButton and LeftButton.
void SendMouse(QWidget& w, QEvent::Type type, const QPoint& p, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(p), QPointF(w.mapToGlobal(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

void SendTablet(QWidget& w, QEvent::Type type, const QPoint& p, double pressure, Qt::MouseButton button,
                Qt::MouseButtons buttons)
{
    QTabletEvent e(type, Stylus(), QPointF(p), QPointF(w.mapToGlobal(p)), pressure, 0, 0, 0, 0, 0, Qt::NoModifier,
                   button, buttons);
    QApplication::sendEvent(&w, &e);
}

// The values become the benchmark's first argument, so the report shows ink:0 to ink:3 in this
// order.
enum TInk { inkFreePen, inkMouseBrush, inkTabletBrush, inkHighlighter };

// A wavy line across the page, one point per move, restarting at the left edge.
QPoint PathPoint(long i)
{
    // x goes from 40 to 40 + 399 * 4 = 1636. Point 400 begins the next row at (40, 108), and after
    // 20 rows the path returns to the top.
    const long perStroke = 400;
    const long k = i % perStroke;
    const int row = int((i / perStroke) % 20);
    return QPoint(40 + int(k * 4), 60 + row * 48 + int(std::lround(12 * std::sin(k * 0.15))));
}

void BM_InkMove(benchmark::State& state)
{
    const auto ink = TInk(state.range(0));
    const int strokes = int(state.range(1));
    TBenchPage w;
    w.FillNote(strokes);
    // Both brushes use the same tool and differ only in whether tablet events are sent; the
    // highlighter is the free pen with TransparentPen set.
    w.Tools.CurrentTool = ink == inkMouseBrush || ink == inkTabletBrush ? ToolBrushPen : ToolFreePen;
    w.Tools.TransparentPen = ink == inkHighlighter;
    w.Tools.PenWidth = 5;
    // Shown and processed here so that the first full paint is over before paints are counted.
    w.show();
    QApplication::processEvents();

    const bool tablet = ink == inkTabletBrush;
    // The tablet event goes first, as Qt would deliver it, so its pressure arrives before the
    // mouse event for the same point.
    auto press = [&](const QPoint& p) {
        if (tablet)
            SendTablet(w, QEvent::TabletPress, p, 0.7, Qt::LeftButton, Qt::LeftButton);
        SendMouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    };
    auto release = [&](const QPoint& p) {
        if (tablet)
            SendTablet(w, QEvent::TabletRelease, p, 0.0, Qt::LeftButton, Qt::NoButton);
        SendMouse(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    };

    long i = 0;
    press(PathPoint(0));
    QApplication::processEvents();
    const long paintsBefore = w.Paints;
    for (auto _ : state) {
        ++i;
        if (i % 400 == 0) {
            // A new stroke every 400 moves, outside the measurement.
            state.PauseTiming();
            // Point i - 1 is the end of the old row and point i the start of the next, so no line
            // is drawn between them.
            release(PathPoint(i - 1));
            QApplication::processEvents();
            press(PathPoint(i));
            QApplication::processEvents();
            state.ResumeTiming();
            continue;
        }
        const QPoint p = PathPoint(i);
        // Pressure swings between 0.4 and 0.9, so the brush width keeps changing.
        if (tablet)
            SendTablet(w, QEvent::TabletMove, p, 0.4 + 0.5 * std::abs(std::sin(i * 0.05)), Qt::NoButton,
                       Qt::LeftButton);
        SendMouse(w, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
        // Delivers the page control's update: the drawn rectangle is copied into the backing store.
        QApplication::processEvents();
    }
    release(PathPoint(i));
    // Paints from stroke changes inside the loop count too; max avoids dividing by zero if no move
    // was made.
    state.counters["paints_per_move"] =
        benchmark::Counter(double(w.Paints - paintsBefore) / double(std::max<long>(1, i)));
    state.counters["samples"] = double(w.Pres.Drawing.PointCount());
    state.SetLabel(std::to_string(strokes) + " strokes on the note");
}

// Four inks times two note sizes give eight runs. Wall-clock time is used, so waiting counts as
// well as CPU work, and each run lasts at least a second.
BENCHMARK(BM_InkMove)
    ->ArgNames({"ink", "strokes"})
    ->ArgsProduct({{inkFreePen, inkMouseBrush, inkTabletBrush, inkHighlighter}, {0, 2000}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    // An explicit platform or an existing display is respected; this must precede QApplication,
    // which reads the setting.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
