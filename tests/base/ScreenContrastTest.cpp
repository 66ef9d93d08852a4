// PickContrastColor on a real X screen: a child run of this test program fills the screen
// with one colour under a private Xvfb and reports the pen colour it picks.
#include "base/SysUtils.h"

#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <cstdio>

// Runs only as the child (disabled in normal runs): CHALKON_CONTRAST_FILL names the colour to fill the screen with.
TEST(ScreenContrastChild, DISABLED_FillAndPick) {
    const QByteArray fill = qgetenv("CHALKON_CONTRAST_FILL");
    if (fill.isEmpty()) GTEST_SKIP() << "runs only inside the screen test";
    QWidget w(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    w.setAutoFillBackground(true);
    QPalette pal = w.palette();
    pal.setColor(QPalette::Window, QColor(QString::fromLatin1(fill)));
    w.setPalette(pal);
    w.setGeometry(QGuiApplication::primaryScreen()->geometry());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(300); // let the server finish drawing before the screen is read
    std::printf("PEN=%06X\n", PickContrastColor());
    std::fflush(stdout);
}

TEST(ScreenContrast, PicksFromTheLiveScreen) {
    testsupport::XvfbServer x({1280, 800, false, false});
    ASSERT_TRUE(x.running());
    const std::pair<const char*, const char*> cases[] = {
        {"#ffffff", "PEN=000000"}, {"#000000", "PEN=FFFFFF"}, {"#00a000", "PEN=FFFFFF"},
        {"#808080", "PEN=000000"}, {"#c00000", "PEN=FF0000"}, {"#0000c0", "PEN=0000FF"}};
    for (const auto& [fill, expected] : cases) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", x.display());
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("CHALKON_CONTRAST_FILL", fill);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_also_run_disabled_tests", "--gtest_filter=ScreenContrastChild.DISABLED_FillAndPick"});
        ASSERT_TRUE(child.waitForFinished(60000)) << fill;
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        EXPECT_EQ(child.exitCode(), 0) << fill << out.toStdString();
        EXPECT_TRUE(out.contains(expected)) << fill << " gave: " << out.toStdString();
    }
}
