// The docked toolbar of the real main window on an X server with openbox and xcompmgr, driven
// by the real pointer (xdotool) in all four docked positions: a click while the pen-width
// pop-up is open closes it and does what it was aimed at, and the page's scroll area ends where
// the bar begins, so no part of the page and no scroll bar is ever under the bar.
#include "CanvasTestSupport.h"
#include "ChildOnX.h"
#include "shell/Canvas.h"
#include "toolbars/PenWidth.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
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

testsupport::XvfbServer::Options desktop() {
    testsupport::XvfbServer::Options o;
    o.width = ScreenW;
    o.height = ScreenH;
    o.compositor = true;
    o.windowManager = true;
    return o;
}

struct TDocked {
    int position;
    const char* name;
};
constexpr TDocked Positions[] = {{1, "bottom"}, {2, "top"}, {3, "left"}, {4, "right"}};

QAction* positionItem(TfrmCanvas& c, int position) {
    switch (position) {
    case 1: return c.mnuBottom;
    case 2: return c.mnuTop;
    case 3: return c.mnuLeft;
    default: return c.mnuRight;
    }
}

// Clicks the middle of `w` with the real pointer.
void clickOn(QWidget* w) {
    const QPoint at = w->mapToGlobal(w->rect().center());
    Xdo({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

QRect globalRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

struct TShown {
    TfrmCanvas canvas{QStringList()};
    TShown() {
        showAndSettle(canvas);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&canvas));
        QTest::qWait(300);
    }
    // The bar docked at `position` through the position menu, as the teacher docks it.
    QWidget* Dock(int position) {
        positionItem(canvas, position)->trigger();
        QWidget* bar = position <= 2 ? canvas.pnlTopBottom : canvas.pnlLeftRight;
        EXPECT_TRUE(waitUntil([&] { return bar->isVisible(); }, 5000));
        QTest::qWait(200);
        return bar;
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// The pen-width pop-up

TEST(DockedToolbarOnX, PenWidthPopupClickChild) {
    if (!testsupport::IsChildOnX()) GTEST_SKIP() << "runs on its own X server";
    TShown shown;
    TfrmCanvas& canvas = shown.canvas;
    TDockedToolbar* bar = canvas.DockedBar;
    for (const TDocked d : Positions) {
        SCOPED_TRACE(d.name);
        shown.Dock(d.position);
        const bool row = d.position <= 2;
        TImageButton* width = row ? bar->btnWidth : bar->btnWidthLR;
        struct Target {
            const char* name;
            TImageButton* button;
            std::function<void()> before;
            std::function<bool()> done;
        } targets[] = {
            {"transparent pen", row ? bar->btnPenTrans : bar->btnPenTransLR,
             [&] { canvas.Tools->SetTransparentPen(false); }, [&] { return canvas.Tools->TransparentPen; }},
            {"select", row ? bar->btnSelect : bar->btnSelectLR, [&] { canvas.Tools->SelectTool(ToolFreePen); },
             [&] { return canvas.Tools->CurrentTool == ToolSelect; }},
            {"eraser", row ? bar->btnEraser : bar->btnEraserLR,
             [&] {
                 canvas.Tools->ChooseEraserKind(2); // the object eraser is the one remembered
                 canvas.Tools->SelectTool(ToolFreePen);
             },
             [&] { return canvas.Tools->CurrentTool == ToolEraseObject; }},
        };
        for (int attempt = 1; attempt <= 3; ++attempt)
            for (const Target& t : targets) {
                SCOPED_TRACE(t.name);
                SCOPED_TRACE(attempt);
                t.before();
                QTest::qWait(100);
                clickOn(width);
                ASSERT_TRUE(waitUntil([&] { return bar->frmPenWidth->isVisible(); }, 5000)) << "the pop-up did not open";
                if (attempt == 1 && t.button == targets[0].button)
                    testsupport::KeepShot(testsupport::RootShot(), QStringLiteral("penwidth_open_%1.png").arg(d.name));
                clickOn(t.button);
                EXPECT_TRUE(waitUntil([&] { return !bar->frmPenWidth->isVisible() && t.done(); }, 3000))
                    << "pop-up " << (bar->frmPenWidth->isVisible() ? "still open" : "closed")
                    << ", the button's action " << (t.done() ? "done" : "not done");
                QTest::qWait(350); // no double click with the next one
            }
    }
}

TEST(DockedToolbarX, OneClickClosesThePenWidthPopupAndPressesTheButtonAimedAt) {
    testsupport::RunChildOnX(QStringLiteral("DockedToolbarOnX.PenWidthPopupClickChild"), desktop(), 300000);
}

// ---------------------------------------------------------------------------------------------
// The scroll area beside the bar

TEST(DockedToolbarOnX, ScrollAreaBesideTheBarChild) {
    if (!testsupport::IsChildOnX()) GTEST_SKIP() << "runs on its own X server";
    TShown shown;
    TfrmCanvas& canvas = shown.canvas;
    // A red square in the page's lower right corner: the last pixels of the page.
    canvas.Tools->SetPenColor(0x0000FF);
    canvas.Tools->SelectTool(ToolFillRectangle);
    drawStroke(canvas.pb, {ScreenW - 40, ScreenH - 40}, {ScreenW - 1, ScreenH - 1});
    canvas.Tools->SelectTool(ToolFreePen);
    const auto red = [](QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; };

    for (const TDocked d : Positions) {
        SCOPED_TRACE(d.name);
        QWidget* bar = shown.Dock(d.position);
        for (const int level : {4 /* 100 % */, 5 /* 200 % */}) {
            SCOPED_TRACE(level == 4 ? "100 %" : "200 %");
            canvas.Zoom->ZoomCommand(level);
            QTest::qWait(300);
            QScrollArea* box = canvas.ScrollBox1;
            const QRect barRect = globalRect(bar);
            // Nothing of the scroll area under the bar, and it reaches the bar.
            EXPECT_FALSE(globalRect(box).intersects(barRect));
            EXPECT_EQ(globalRect(box).united(barRect), QRect(0, 0, ScreenW, ScreenH));
            if (level == 5) {
                EXPECT_TRUE(box->horizontalScrollBar()->isVisible());
                EXPECT_TRUE(box->verticalScrollBar()->isVisible());
            }
            for (QScrollBar* s : {box->horizontalScrollBar(), box->verticalScrollBar()}) {
                if (s->isVisible()) {
                    EXPECT_FALSE(globalRect(s).intersects(barRect)) << "a scroll bar under the bar";
                }
            }
            // Scrolled to the end, the page's last corner shows beside the bar.
            box->horizontalScrollBar()->setValue(box->horizontalScrollBar()->maximum());
            box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
            // (The navigator sits over the lower right corner; the teacher can drag it away.)
            if (canvas.Zoom->Navigator()) canvas.Zoom->Navigator()->hide();
            QTest::qWait(400);
            const QImage shot = testsupport::RootShot();
            const QRect view = globalRect(box->viewport());
            const QPoint corner = view.bottomRight() - QPoint(20, 20);
            EXPECT_TRUE(red(shot.pixel(corner))) << "the page's corner is not in view at " << corner.x() << ","
                                                 << corner.y();
            testsupport::KeepShot(shot, QStringLiteral("docked_%1_%2.png").arg(d.name).arg(level == 4 ? 100 : 200));
        }
    }
}

TEST(DockedToolbarX, ScrollAreaEndsWhereTheBarBeginsInEveryPosition) {
    testsupport::RunChildOnX(QStringLiteral("DockedToolbarOnX.ScrollAreaBesideTheBarChild"), desktop(), 300000);
}
