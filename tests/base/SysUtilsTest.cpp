// Small system helpers: time-stamp names, version text, OS name, probes, contrast colour,
// cursors.
#include "base/Lang.h"
#include "base/MediaLoader.h"
#include "base/SysUtils.h"

#include "ChalkonVersion.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>

TEST(TimeStampName, SeventeenDigitsOfLocalTime) {
    EXPECT_EQ(TimeStampName(QDateTime(QDate(2011, 3, 5), QTime(7, 8, 9, 45))), "20110305070809045");
    EXPECT_EQ(TimeStampName(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999))), "19991231235959999");
    EXPECT_TRUE(QRegularExpression("^\\d{17}$").match(TimeStampName()).hasMatch());
}

TEST(FileVersion, OwnProgramHasItsVersionOtherFilesHaveNone) {
    EXPECT_EQ(GetFileVersionText(QCoreApplication::applicationFilePath()), CHALKON_VERSION_TEXT);
    EXPECT_EQ(QString(CHALKON_VERSION_TEXT).count('.'), 3);
    const QString other = testsupport::freshTempDir("ver") + "/other";
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(GetFileVersionText(other), "0.0.0.0");
    EXPECT_EQ(GetFileVersionText(other + ".missing"), "0.0.0.0");
}

TEST(OsName, CountsAsTheNewerSystemLine) {
    EXPECT_EQ(GetOSName(), "Vista");
}

TEST(Probes, LectureEncodersArePresent) {
    // The recording libraries this program is built with carry wmav2, wmv2 and asf; they are
    // asked through the media module beside the program.
    const QString saved = ProgramFilePath();
    SetProgramFilePath(testsupport::binDir() + "/chalkon");
    EXPECT_TRUE(EncoderKeyExists()) << MediaModuleError().toStdString();
    SetProgramFilePath(saved);
}

TEST(Probes, PlayerIsFoundOnThePath) {
    const QByteArray saved = qgetenv("PATH");
    const QString dir = testsupport::freshTempDir("path");
    qputenv("PATH", dir.toLocal8Bit());
    EXPECT_FALSE(PlayerKeyExists());
    QFile player(dir + "/" + PlayerCommand);
    ASSERT_TRUE(player.open(QIODevice::WriteOnly));
    player.write("#!/bin/sh\n");
    player.close();
    EXPECT_FALSE(PlayerKeyExists()); // not executable yet
    player.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(PlayerKeyExists());
    qputenv("PATH", saved);
}

// The player that comes with the program lies beside it: found there with an empty PATH,
// and preferred to another one on PATH.
TEST(Probes, PlayerBesideTheProgramComesFirst) {
    const QByteArray savedPath = qgetenv("PATH");
    const QString savedProgram = ProgramFilePath();
    const QString program = testsupport::freshTempDir("program");
    const QString path = testsupport::freshTempDir("path");
    const auto makePlayer = [](const QString& dir) {
        QFile player(dir + "/" + PlayerCommand);
        EXPECT_TRUE(player.open(QIODevice::WriteOnly));
        player.write("#!/bin/sh\n");
        player.close();
        player.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    };
    SetProgramFilePath(program + "/chalkon");
    qputenv("PATH", path.toLocal8Bit());
    EXPECT_FALSE(PlayerKeyExists());
    makePlayer(path);
    EXPECT_EQ(PlayerProgramPath(), path + "/" + PlayerCommand);
    makePlayer(program);
    EXPECT_TRUE(PlayerKeyExists());
    EXPECT_EQ(PlayerProgramPath(), program + "/" + PlayerCommand);
    qputenv("PATH", "");
    EXPECT_EQ(PlayerProgramPath(), program + "/" + PlayerCommand);
    qputenv("PATH", savedPath);
    SetProgramFilePath(savedProgram);
}

namespace {

QImage screenOf(QRgb colour) {
    QImage img(1280, 800, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

// The left `share` of the sampled columns in `a`, the rest in `b` (samples at x = 20..1000).
QImage split(QRgb a, QRgb b, int columnsOfA) {
    QImage img = screenOf(b);
    QPainter p(&img);
    p.fillRect(QRect(0, 0, 20 * columnsOfA + 10, img.height()), QColor::fromRgb(a));
    return img;
}

} // namespace

TEST(ContrastColor, ClassifiesTheScreen) {
    struct Case { const char* name; QImage screen; quint32 pen; };
    const Case cases[] = {
        {"white", screenOf(qRgb(255, 255, 255)), 0x000000},
        {"black", screenOf(qRgb(0, 0, 0)), 0xFFFFFF},
        {"green", screenOf(qRgb(0, 128, 0)), 0xFFFFFF},
        {"lime", screenOf(qRgb(1, 255, 0)), 0xFFFFFF},
        {"mid-grey", screenOf(qRgb(128, 128, 128)), 0x000000},
        {"red", screenOf(qRgb(200, 10, 10)), 0xFF0000},
        {"blue", screenOf(qRgb(10, 10, 200)), 0x0000FF},
        {"near white", screenOf(qRgb(254, 255, 255)), 0x000000}, // tie of two channels: nowhere
        {"yellow", screenOf(qRgb(255, 255, 0)), 0x000000},        // red and green tie: nowhere
        {"mostly black", split(qRgb(255, 255, 255), qRgb(0, 0, 0), 20), 0xFFFFFF},
        {"mostly white", split(qRgb(255, 255, 255), qRgb(0, 0, 0), 30), 0x000000},
        {"red ties blue", split(qRgb(255, 0, 0), qRgb(0, 0, 255), 25), 0xFF0000},
        {"blue ties green", split(qRgb(0, 0, 255), qRgb(0, 255, 0), 25), 0x0000FF},
        {"white ties black", split(qRgb(255, 255, 255), qRgb(0, 0, 0), 25), 0x000000},
        {"too small to sample", QImage(10, 10, QImage::Format_RGB32), 0x000000},
        {"no screen", QImage(), 0x000000},
    };
    for (const Case& c : cases) EXPECT_EQ(ContrastColorFor(c.screen), c.pen) << c.name;
}

TEST(ContrastColor, SamplesOnlyTheGridPoints) {
    // Everything off the grid is red; the grid points themselves are white.
    QImage img = screenOf(qRgb(255, 0, 0));
    for (int i = 1; i <= 50; ++i)
        for (int j = 1; j <= 50; ++j) img.setPixel(20 * i, 15 * j, qRgb(255, 255, 255));
    EXPECT_EQ(ContrastColorFor(img), 0x000000u);
}

