// Zooming the real main window on an X server (openbox, xcompmgr) with the real pointer: the
// docked zoom button keeps the point of the note at the centre of the view where it was, and
// Ctrl with the wheel keeps the point under the pointer, also far from the note's top-left.
#include "CanvasTestSupport.h"
#include "ChildOnX.h"
#include "shell/Canvas.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace canvastest;
using testsupport::Xdo;

namespace {

constexpr int ScreenW = 1280, ScreenH = 800;

bool waitUntil(const std::function<bool()>& condition, int ms) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms) return false;
        QTest::qWait(30);
    }
    return true;
}

// The point of the note (at 100 %) shown at `viewportPoint` of the scroll box.
QPointF notePointAt(TfrmCanvas& c, QPoint viewportPoint) {
    const QScrollArea* box = c.ScrollBox1;
    const QPoint onPage = QPoint(box->horizontalScrollBar()->value(), box->verticalScrollBar()->value()) + viewportPoint;
    const double f = c.Page.ZoomFactor;
    return QPointF(onPage.x() / f, onPage.y() / f);
}

// A filled square of `colour` around the page pixel at `viewportPoint`.
void markAt(TfrmCanvas& c, QPoint viewportPoint, TColor colour) {
    const QPoint onPage = c.pb->mapFrom(c.ScrollBox1->viewport(), viewportPoint);
    c.Tools->SetPenColor(colour);
    c.Tools->SelectTool(ToolFillRectangle);
    drawStroke(c.pb, onPage - QPoint(12, 12), onPage + QPoint(12, 12));
    c.Tools->SelectTool(ToolFreePen);
}

double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

} // namespace

TEST(ZoomOnX, KeepsThePlaceChild) {
    if (!testsupport::IsChildOnX()) GTEST_SKIP() << "runs on its own X server";
    TfrmCanvas canvas{QStringList()};
    showAndSettle(canvas);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    canvas.mnuLeft->trigger(); // the column's zoom button starts as zoom in
    QTest::qWait(300);
    QScrollArea* box = canvas.ScrollBox1;
    QWidget* viewport = box->viewport();

    // At 200 %, scrolled to the lower right.
    canvas.Zoom->ZoomCommand(5);
    QTest::qWait(200);
    box->horizontalScrollBar()->setValue(box->horizontalScrollBar()->maximum());
    box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
    QTest::qWait(200);
    const QPoint centre = viewport->rect().center();
    markAt(canvas, centre, 0x0000FF); // red at the centre of the view
    const QPointF before = notePointAt(canvas, centre);

    // The docked zoom button (zoom in) with the real pointer.
    QWidget* button = canvas.DockedBar->btnZoomLR;
    const QPoint at = button->mapToGlobal(button->rect().center());
    Xdo({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    ASSERT_TRUE(waitUntil([&] { return canvas.Page.ZoomFactor > 2.1f; }, 5000)) << "the button did not zoom";
    QTest::qWait(300);
    EXPECT_LE(distance(notePointAt(canvas, centre), before), 2.0)
        << "the centre shows " << notePointAt(canvas, centre).x() << "," << notePointAt(canvas, centre).y()
        << " instead of " << before.x() << "," << before.y();
    if (canvas.Zoom->Navigator()) canvas.Zoom->Navigator()->hide();
    QTest::qWait(200);
    QImage shot = testsupport::RootShot();
    const QPoint centreOnScreen = viewport->mapToGlobal(centre);
    EXPECT_EQ(shot.pixel(centreOnScreen), qRgb(255, 0, 0)) << "the red mark left the centre";
    testsupport::KeepShot(shot, QStringLiteral("zoom_button_centre.png"));

    // Ctrl and the wheel, the pointer well away from the centre: in one notch, then out one.
    const QPoint pointer(400, 250);
    const QPoint pointerInView = viewport->mapFromGlobal(pointer);
    markAt(canvas, pointerInView, 0xFF0000); // blue under the pointer
    for (const char* wheel : {"4", "5"}) {
        SCOPED_TRACE(wheel[0] == '4' ? "wheel in" : "wheel out");
        const float factor = canvas.Page.ZoomFactor;
        const QPointF under = notePointAt(canvas, pointerInView);
        Xdo({"mousemove", QString::number(pointer.x()), QString::number(pointer.y()), "keydown", "ctrl", "click", wheel,
             "keyup", "ctrl"});
        ASSERT_TRUE(waitUntil([&] { return canvas.Page.ZoomFactor != factor; }, 5000)) << "the wheel did not zoom";
        QTest::qWait(300);
        EXPECT_LE(distance(notePointAt(canvas, pointerInView), under), 2.0)
            << "under the pointer now " << notePointAt(canvas, pointerInView).x() << ","
            << notePointAt(canvas, pointerInView).y() << ", before " << under.x() << "," << under.y();
        if (canvas.Zoom->Navigator()) canvas.Zoom->Navigator()->hide();
        QTest::qWait(200);
        shot = testsupport::RootShot();
        EXPECT_EQ(shot.pixel(pointer), qRgb(0, 0, 255)) << "the blue mark left the pointer";
        testsupport::KeepShot(shot, QStringLiteral("zoom_wheel_%1.png").arg(wheel[0] == '4' ? "in" : "out"));
    }
}

TEST(ZoomX, ZoomKeepsThePointUnderThePointerOrAtTheCentre) {
    testsupport::XvfbServer::Options o;
    o.width = ScreenW;
    o.height = ScreenH;
    o.compositor = true;
    o.windowManager = true;
    testsupport::RunChildOnX(QStringLiteral("ZoomOnX.KeepsThePlaceChild"), o);
}
