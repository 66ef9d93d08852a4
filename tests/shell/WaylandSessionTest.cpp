// The real program on a native Wayland session (a headless sway): the page asks for full
// screen instead of a geometry the compositor ignores, the floating ring stays where the
// teacher put it and above the page, and its menu opens under the pointer.
#include "RealProgram.h"
#include "SwayServer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

using testsupport::SwayServer;

// Pixels of the ring's accent blue inside `box`; the white page has none.
int accentPixels(const QImage& shot, const QRect& box) {
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb c = shot.pixel(x, y);
            if (qBlue(c) > 180 && qRed(c) < 110 && qGreen(c) < 150) ++n;
        }
    return n;
}

int changedPixels(const QImage& a, const QImage& b, const QRect& box) {
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) ++n;
    return n;
}

struct RunningChalkon {
    QProcess process;
    ~RunningChalkon() {
        if (process.state() == QProcess::NotRunning) return;
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

} // namespace

TEST(WaylandSession, PageFullScreenRingAtItsPlaceAboveThePageAndItsMenuOpens) {
    QString why;
    if (!SwayServer::Available(&why)) GTEST_SKIP() << why.toStdString();
    SwayServer sway;
    ASSERT_TRUE(sway.running()) << sway.error().toStdString();

    // The teacher left the ring at (300, 200) last time.
    const QString root = testsupport::freshTempDir(QStringLiteral("wayland"));
    const QProcessEnvironment env = sway.programEnv(root);
    const QString configDir = root + QStringLiteral("/home/Documents/Chalkon 4");
    QDir().mkpath(configDir);
    QFile config(configDir + QStringLiteral("/Config.ini"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("[Position]\nFloatingX=300\nFloatingY=200\n[Option]\nToolPos=5\nRememberToolPos=1\n");
    config.close();

    RunningChalkon chalkon;
    chalkon.process.setProcessEnvironment(env);
    chalkon.process.setProcessChannelMode(QProcess::ForwardedChannels);
    chalkon.process.start(QStringLiteral(CHALKON_BIN_DIR "/chalkon"), {});
    ASSERT_TRUE(chalkon.process.waitForStarted(10000));

    // Native, and full screen: the compositor gives the page the whole output.
    QJsonObject page;
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            page = sway.findWindow(QStringLiteral("Chalkon"));
            return page.value(QStringLiteral("fullscreen_mode")).toInt() == 1;
        },
        30000))
        << "the page never became full screen: " << QJsonDocument(page).toJson().toStdString();
    EXPECT_EQ(page.value(QStringLiteral("shell")).toString(), QStringLiteral("xdg_shell")) << "not native Wayland";
    const QJsonObject rect = page.value(QStringLiteral("rect")).toObject();
    EXPECT_EQ(rect.value(QStringLiteral("width")).toInt(), 1920);
    EXPECT_EQ(rect.value(QStringLiteral("height")).toInt(), 1080);

    // The ring where it was stored, over the page; not where the compositor would centre a
    // window of its own.
    const QRect ring(300, 200, 185, 185);
    QImage shot;
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            shot = sway.screenshot();
            return !shot.isNull() && accentPixels(shot, ring) > 200;
        },
        20000))
        << "no ring at its stored place";
    EXPECT_EQ(accentPixels(shot, QRect(867, 447, 185, 185)), 0) << "a ring in the middle of the screen";
    // The page is the output's size: white to the far corner, not a page of a default window.
    EXPECT_EQ(shot.pixel(1900, 1060), qRgb(255, 255, 255));

    // A right click on the ring's centre opens its menu, which stays open.
    const QPoint centre = ring.center();
    // Right of the ring, below the pointer: the menu's white face hides the white page, its
    // item texts do not.
    const QRect menuArea(ring.right() + 2, centre.y() + 5, 50, 230);
    ASSERT_TRUE(sway.movePointer(centre));
    const QImage before = sway.screenshot();
    ASSERT_TRUE(sway.click(centre, 4));
    ASSERT_TRUE(testsupport::waitFor([&] { return changedPixels(before, sway.screenshot(), menuArea) > 150; }, 10000))
        << "the ring's menu did not open";
    // A menu the compositor dismisses at once would be gone in the next pictures.
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(changedPixels(before, sway.screenshot(), menuArea), 150) << "the ring's menu closed by itself";
}
