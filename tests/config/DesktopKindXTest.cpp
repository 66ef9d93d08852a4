// What the program makes of the desktop it runs on, on real X servers: with a compositing
// manager it is of the newer line ("Vista"), without one of the older ("Windows XP"). On both,
// the screen-contrast pen (AutoColor) is offered and draws in the colour that stands out on
// the screen; the volume sliders go through the desktop's sound server on the newer line and
// through the sound card's mixer (0..65535) on the older one, acting at once either way.
#include "base/Settings.h"
#include "base/SysUtils.h"
#include "CanvasTestSupport.h"
#include "ChildOnX.h"
#include "config/Config.h"
#include "platform/Volume.h"
#include "PulseServer.h"
#include "shell/Canvas.h"
#include "toolbars/SubPalette.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSlider>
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

void clickOn(QWidget* w) {
    const QPoint at = w->mapToGlobal(w->rect().center());
    Xdo({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

void checkDesktop(bool composited) {
    TfrmCanvas canvas{QStringList()};
    showAndSettle(canvas);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    MsgAnswers boxes;
    EXPECT_EQ(GetOSName(), composited ? "Vista" : "Windows XP");
    EXPECT_TRUE(canvas.Tools->AutoColorOffered) << "the screen can be read here";

    // Red over most of the page: the contrast colour for it is blue.
    canvas.mnuBottom->trigger();
    QTest::qWait(300);
    canvas.Tools->SetPenColor(0x0000FF);
    canvas.Tools->SelectTool(ToolFillRectangle);
    drawStroke(canvas.pb, {10, 10}, {ScreenW - 10, ScreenH - 120});
    canvas.Tools->SelectTool(ToolFreePen);
    canvas.Tools->SetPenWidth(5);
    QTest::qWait(300);

    // The colour sub-palette of the docked row lists AutoColor as its 17th item.
    clickOn(canvas.DockedBar->btnColorUp);
    TfrmMenu* menu = canvas.DockedBar->frmMenu;
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }, 5000)) << "no colour sub-palette";
    ASSERT_EQ(menu->Items.size(), 17);
    TImageButton* autoColor = nullptr;
    for (TImageButton* b : menu->Items)
        if (b->Tag == 17) autoColor = b;
    ASSERT_TRUE(autoColor);
    testsupport::KeepShot(testsupport::RootShot(),
                          QStringLiteral("autocolor_palette_%1.png").arg(composited ? "composited" : "bare"));
    clickOn(autoColor);
    ASSERT_TRUE(waitUntil([&] { return canvas.Tools->PenColorIndex == AutoColor; }, 5000)) << "AutoColor not chosen";

    // A stroke across the red: it takes the colour that stands out there, blue.
    const int before = canvas.Presentation.Drawing.ObjectCount();
    QStringList drag{"mousemove", "300", "300", "mousedown", "1"};
    for (int x = 310; x <= 700; x += 10) drag << "mousemove" << QString::number(x) << "300";
    drag << "mouseup" << "1";
    Xdo(drag);
    ASSERT_TRUE(waitUntil([&] { return canvas.Presentation.Drawing.ObjectCount() > before; }, 5000)) << "no stroke";
    const TDrawObj& stroke = canvas.Presentation.Drawing.Object(canvas.Presentation.Drawing.ObjectCount() - 1);
    EXPECT_EQ(stroke.Kind, dkFreePen);
    EXPECT_EQ(stroke.Color, TColor(0xFF0000)) << std::hex << stroke.Color;
    QTest::qWait(300);
    const QImage shot = testsupport::RootShot();
    const QRgb ink = shot.pixel(500, 300);
    EXPECT_TRUE(qBlue(ink) > 200 && qRed(ink) < 60 && qGreen(ink) < 60) << std::hex << ink;
    testsupport::KeepShot(shot, QStringLiteral("autocolor_stroke_%1.png").arg(composited ? "composited" : "bare"));

    // The volume sliders.
    int speakerAfter = -1, range = 0;
    bool opened = false;
    whenDialog<TfrmConfig>([&](TfrmConfig* d) {
        opened = true;
        range = d->tbSound->maximum();
        EXPECT_TRUE(d->tbSound->isEnabled());
        d->tbSound->setValue(d->tbSound->maximum() / 4);
        GetSpeakerVolume(speakerAfter);
        d->reject();
    });
    canvas.mnuConfig->trigger();
    ASSERT_TRUE(opened);
    EXPECT_EQ(range, composited ? 100 : 65535);
    EXPECT_NEAR(speakerAfter, 25, 2) << "the slider did not reach the sound server";
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('\n').toStdString();
}

void runOn(bool composited) {
    if (testsupport::PulseServer::binary().isEmpty()) GTEST_SKIP() << "pulseaudio is not installed";
    testsupport::PulseServer pulse; // the child finds it through PULSE_SERVER
    QString why;
    ASSERT_TRUE(pulse.start(testsupport::PulseServer::standardModules(), &why)) << why.toStdString();
    ASSERT_TRUE(SetSpeakerVolume(60));
    testsupport::XvfbServer::Options o;
    o.width = ScreenW;
    o.height = ScreenH;
    o.compositor = composited;
    o.windowManager = true;
    testsupport::RunChildOnX(composited ? QStringLiteral("DesktopKindOnX.CompositedChild")
                                        : QStringLiteral("DesktopKindOnX.BareChild"),
                             o);
}

} // namespace

TEST(DesktopKindOnX, CompositedChild) {
    if (!testsupport::IsChildOnX()) GTEST_SKIP() << "runs on its own X server";
    checkDesktop(true);
}

TEST(DesktopKindOnX, BareChild) {
    if (!testsupport::IsChildOnX()) GTEST_SKIP() << "runs on its own X server";
    checkDesktop(false);
}

TEST(DesktopKind, CompositedDesktopIsTheNewerLineWithAutoColorAndTheSoundServersVolumes) { runOn(true); }
TEST(DesktopKind, BareDesktopIsTheOlderLineWithAutoColorAndTheMixersVolumes) { runOn(false); }
