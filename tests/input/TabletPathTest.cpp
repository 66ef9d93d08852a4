// A pen on a graphics tablet, through Qt's own path: the window system reports tablet events,
// the page control leaves them unaccepted so Qt makes the mouse events of the stroke from
// them, and the pressure of each packet reaches the brush. A page that took the tablet
// events for itself would get no mouse events and draw nothing; a lost pressure would give a
// stroke of one width.
#include "shell/Canvas.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointingDevice>
#include <QScopeGuard>
#include <QTest>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>
#include <qpa/qwindowsysteminterface_p.h>

#include <cmath>

namespace {

const QPointingDevice* Stylus() {
    static const QPointingDevice* stylus = [] {
        auto* d = new QPointingDevice(QStringLiteral("window-system stylus"), 7001, QInputDevice::DeviceType::Stylus,
                                      QPointingDevice::PointerType::Pen,
                                      QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3,
                                      QString(), QPointingDeviceUniqueId::fromNumericId(7001));
        QWindowSystemInterface::registerInputDevice(d);
        return d;
    }();
    return stylus;
}

// One tablet report as a platform plug-in makes it, delivered before returning.
void Pen(QWindow* window, QPointF local, Qt::MouseButtons buttons, double pressure) {
    QWindowSystemInterface::handleTabletEvent(window, Stylus(), local, window->mapToGlobal(local), buttons,
                                              pressure, 0, 0, 0.0, 0.0, 0);
    QWindowSystemInterface::flushWindowSystemEvents();
}

// Rows of page pixels with ink in column x between rows y0 and y1.
int InkHeight(const QImage& page, int x, int y0, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        if (qGray(page.pixel(x, y)) < 160) ++n;
    return n;
}

} // namespace

TEST(TabletPath, PenStrokeThroughTheWindowSystemGetsPressureWidths) {
    // As on X11 with XInput 2 (and Wayland): Qt itself, not the window system, makes the mouse
    // events of a pen whose tablet events stay unaccepted. The offscreen platform says otherwise.
    const bool platformSynthesizes = QWindowSystemInterfacePrivate::TabletEvent::platformSynthesizesMouse;
    QWindowSystemInterfacePrivate::TabletEvent::setPlatformSynthesizesMouse(false);
    const auto restore = qScopeGuard(
        [platformSynthesizes] { QWindowSystemInterfacePrivate::TabletEvent::setPlatformSynthesizesMouse(platformSynthesizes); });

    TfrmCanvas canvas({});
    canvas.show();
    QTRY_VERIFY_WITH_TIMEOUT(!canvas.FirstShowPending(), 5000);
    QApplication::processEvents();
    QWindow* window = canvas.windowHandle();
    ASSERT_NE(window, nullptr);
    canvas.Tools->SetPenWidth(6);
    canvas.Tools->SelectTool(ToolBrushPen);
    ASSERT_EQ(int(canvas.Tools->CurrentTool), int(ToolBrushPen));
    const int penWidth = canvas.Tools->PenWidth;

    struct Case {
        double pressure;
        int y;
    };
    const Case cases[] = {{0.2, 120}, {0.5, 220}, {1.0, 320}};
    int previousHeight = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pressure);
        const int before = canvas.Presentation.Drawing.ObjectCount();
        Pen(window, QPointF(100, c.y), Qt::LeftButton, c.pressure);
        for (int x = 104; x <= 300; x += 4) Pen(window, QPointF(x, c.y), Qt::LeftButton, c.pressure);
        Pen(window, QPointF(300, c.y), Qt::NoButton, 0.0);
        QApplication::processEvents();

        ASSERT_EQ(canvas.Presentation.Drawing.ObjectCount(), before + 1) << "the pen drew no stroke";
        const TDrawObj& stroke = canvas.Presentation.Drawing.Object(before);
        EXPECT_EQ(stroke.Kind, dkBrushPen);
        EXPECT_TRUE(stroke.TabletStroke);
        const long double expected =
            TPenInput::PressureWidth(penWidth, TTabletPen::PressureLevel(c.pressure, 1024), 1024);
        int moves = 0;
        for (const std::int32_t i : canvas.Presentation.Drawing.SampleIndices(stroke.Id)) {
            const TPoints& s = canvas.Presentation.Drawing.Point(i);
            if (s.Step != 2) continue;
            ++moves;
            EXPECT_NEAR(double(s.PressWidth), double(expected), 1e-9);
        }
        EXPECT_GE(moves, 40);
        // The ink is as wide as the pressure makes it.
        const int height = InkHeight(canvas.Page.PageBitmap, 200, c.y - 20, c.y + 20);
        EXPECT_GT(height, previousHeight);
        previousHeight = height;
    }
}
