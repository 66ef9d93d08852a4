// The real program under a real X server, drawn on as fast as the pointer can go while two
// busy processes compete for the processors: every pointer move must reach the stroke, so a
// fast circle stays a circle and never gets a straight chord where moves were merged.
#include "TestSupport.h"
#include "RealProgram.h"
#include "XvfbServer.h"
#include "platform/CopyDataWire.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QThread>

#include <cmath>
#include <memory>
#include <vector>

using testsupport::screenshot;
using testsupport::waitFor;

namespace {


// A process that ends when this object goes (stopped by its own pid).
struct OwnedProcess {
    QProcess p;
    ~OwnedProcess() {
        if (p.state() == QProcess::NotRunning) return;
        p.kill();
        p.waitForFinished(5000);
    }
};

bool isInk(const QImage& img, int x, int y) {
    if (!QRect(QPoint(), img.size()).contains(x, y)) return false;
    return qGray(img.pixel(x, y)) < 200;
}

bool inkNear(const QImage& img, QPoint p, int reach) {
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
            if (isInk(img, p.x() + dx, p.y() + dy)) return true;
    return false;
}

struct Circle {
    QPoint centre;
    int radius;
};

constexpr int MovesPerCircle = 2000;

// One circle as one xdotool run: press, 2,000 moves with no delay, release.
QStringList circleCommands(const Circle& c) {
    QStringList args;
    auto at = [&](int i) {
        const double a = 2.0 * M_PI * i / MovesPerCircle;
        return QPoint(c.centre.x() + int(std::lround(c.radius * std::cos(a))),
                      c.centre.y() + int(std::lround(c.radius * std::sin(a))));
    };
    const QPoint start = at(0);
    args << QStringLiteral("mousemove") << QString::number(start.x()) << QString::number(start.y())
         << QStringLiteral("mousedown") << QStringLiteral("1");
    for (int i = 1; i <= MovesPerCircle; ++i) {
        const QPoint p = at(i);
        args << QStringLiteral("mousemove") << QString::number(p.x()) << QString::number(p.y());
    }
    args << QStringLiteral("mouseup") << QStringLiteral("1");
    return args;
}

struct InkCase {
    const char* name;
    // Clicks on the floating ring (1280 x 800 screen, ring where a first run puts it) that
    // choose the tool; none for the free pen every run starts with.
    std::vector<QPoint> toolClicks;
    int innerMargin; // how far inside the circle the ink may reach (pen or brush width)
    int minThickness; // ink across the line at the circle's left, in pixels: the tool drew it
};

void drawCirclesUnderLoad(const InkCase& ink) {
    SCOPED_TRACE(ink.name);
    testsupport::XvfbServer x({1280, 800, false, false});
    ASSERT_TRUE(x.running());
    const QString program = testsupport::binDir() + QStringLiteral("/chalkon");

    OwnedProcess chalkon;
    chalkon.p.setProcessEnvironment(testsupport::displayEnv(x));
    chalkon.p.start(program, {});
    ASSERT_TRUE(chalkon.p.waitForStarted(5000));
    ASSERT_TRUE(waitFor([] { return FindReceiver("TfrmCanvas"); }, 20000))
        << "the program never opened its receiver";
    QThread::msleep(1500); // the first show ends with a repaint of the page
    for (const QPoint& at : ink.toolClicks) {
        QProcess click;
        click.setProcessEnvironment(testsupport::displayEnv(x));
        click.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()),
                                                QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
        ASSERT_TRUE(click.waitForFinished(10000));
        QThread::msleep(700);
    }

    // Two processes that never sleep, beside the program.
    std::vector<std::unique_ptr<OwnedProcess>> busy;
    for (int i = 0; i < 2; ++i) {
        busy.push_back(std::make_unique<OwnedProcess>());
        busy.back()->p.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        ASSERT_TRUE(busy.back()->p.waitForStarted(5000));
    }

    // Twelve circles on the left of the screen, clear of the floating ring and the note number.
    std::vector<Circle> circles;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col) circles.push_back({QPoint(130 + col * 210, 140 + row * 240), 90});
    for (const Circle& c : circles) {
        QProcess xdotool;
        xdotool.setProcessEnvironment(testsupport::displayEnv(x));
        xdotool.start(QStringLiteral("xdotool"), circleCommands(c));
        ASSERT_TRUE(xdotool.waitForFinished(60000));
        ASSERT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
    }
    busy.clear();
    ASSERT_EQ(chalkon.p.state(), QProcess::Running);

    // The program catches up with the queued moves; the screen then stays as it is.
    QImage shot;
    ASSERT_TRUE(waitFor(
        [&] {
            QThread::msleep(700);
            const QImage next = screenshot(x);
            const bool settled = !next.isNull() && next == shot;
            shot = next;
            return settled;
        },
        60000))
        << "the screen never settled";

    for (size_t i = 0; i < circles.size(); ++i) {
        const Circle& c = circles[i];
        // Ink all round the circle...
        int gaps = 0;
        for (int deg = 0; deg < 360; deg += 2) {
            const double a = deg * M_PI / 180.0;
            const QPoint p(c.centre.x() + int(std::lround(c.radius * std::cos(a))),
                           c.centre.y() + int(std::lround(c.radius * std::sin(a))));
            if (!inkNear(shot, p, 2)) ++gaps;
        }
        EXPECT_EQ(gaps, 0) << "circle " << i << " has " << gaps << " gaps on its path";
        // ...and none inside it: a chord would cross the inner disc.
        int inside = 0;
        const int inner = c.radius - ink.innerMargin;
        for (int dy = -inner; dy <= inner; ++dy)
            for (int dx = -inner; dx <= inner; ++dx)
                if (dx * dx + dy * dy <= inner * inner && isInk(shot, c.centre.x() + dx, c.centre.y() + dy))
                    ++inside;
        EXPECT_EQ(inside, 0) << "circle " << i << " has a chord (" << inside << " ink pixels inside)";
        int across = 0;
        for (int dx = -8; dx <= 8; ++dx)
            if (isInk(shot, c.centre.x() - c.radius + dx, c.centre.y())) ++across;
        EXPECT_GE(across, ink.minThickness) << "circle " << i;
    }
    // For a look at what went wrong: CHALKON_FASTINK_SHOT=/path/shot keeps the screenshots.
    if (const QString keep = qEnvironmentVariable("CHALKON_FASTINK_SHOT"); !keep.isEmpty())
        shot.save(keep + QLatin1Char('-') + QLatin1String(ink.name) + QStringLiteral(".png"));

    chalkon.p.terminate();
    chalkon.p.waitForFinished(5000);
}

} // namespace

TEST(FastInk, CirclesDrawnAtFullSpeedUnderLoadKeepEveryMove) {
    const InkCase cases[] = {
        {"pen", {}, 6, 1},
        // The pen segment of the ring opens the pen palette; its second button is the brush.
        {"brush", {QPoint(1132, 60), QPoint(1043, 77)}, 10, 3},
    };
    for (const InkCase& c : cases) drawCirclesUnderLoad(c);
}
