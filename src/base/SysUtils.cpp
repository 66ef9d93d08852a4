#include "base/SysUtils.h"

#include "base/Lang.h"
#include "base/MediaLoader.h"
#include "platform/WindowShape.h"

#include "ChalkonVersion.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>

#include <algorithm>
#include <dlfcn.h>
#include <array>
#include <cmath>

QString TimeStampName() {
    return TimeStampName(QDateTime::currentDateTime());
}

QString TimeStampName(const QDateTime& when) {
    return when.toLocalTime().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
}

QString GetFileVersionText(const QString& filePath) {
    // Linux executables carry no version resource; the one file whose version we know is the
    // running program itself, whose version is compiled in.
    const QFileInfo asked(filePath);
    if (!asked.isFile()) return QStringLiteral("0.0.0.0");
    const QString target = asked.canonicalFilePath();
    for (const QString& own : {QCoreApplication::applicationFilePath(), ProgramFilePath()}) {
        const QString ownCanonical = QFileInfo(own).canonicalFilePath();
        if (!ownCanonical.isEmpty() && ownCanonical == target)
            return QStringLiteral(CHALKON_VERSION_TEXT);
    }
    return QStringLiteral("0.0.0.0");
}

QString GetOSName() {
    // The rest of the program only asks whether the desktop is of the line that name stands
    // for: one that composites its windows. Under X11 that is a desktop with a compositing
    // manager; a Wayland compositor always composites; without a display (batch work) the
    // newer line is assumed. A bare X11 desktop is of the older line: there the window-mode
    // strips jump open instead of sliding, and the configuration sets the volumes through
    // the sound card's mixer.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return CompositorRunning(QtX11Display()) ? QStringLiteral("Vista") : QStringLiteral("Windows XP");
    return QStringLiteral("Vista");
}

bool ScreenPictureReadable() {
    // X11 hands any client the screen's pixels; Wayland only through a portal that asks the
    // user, and other platforms (offscreen) have no screen worth sampling.
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

bool EncoderKeyExists() {
    // Asked of the media module, which is the only part of the program that links FFmpeg.
    void* module = MediaModule();
    if (!module) return false;
    using Probe = int (*)();
    const auto probe = reinterpret_cast<Probe>(dlsym(module, "ChalkonMediaEncodersExist"));
    return probe && probe() != 0;
}

QString PlayerProgramPath() {
    // The player that came with this program first: another one on PATH may be of another
    // version, or of another installation.
    const QString beside = QStandardPaths::findExecutable(QString::fromLatin1(PlayerCommand), {ProgramFolder()});
    if (!beside.isEmpty()) return beside;
    return QStandardPaths::findExecutable(QString::fromLatin1(PlayerCommand));
}

bool PlayerKeyExists() {
    return !PlayerProgramPath().isEmpty();
}

quint32 ContrastColorFor(const QImage& screen) {
    enum { White, Black, Red, Green, Blue };
    std::array<int, 5> count{};
    const QImage img = screen.format() == QImage::Format_RGB32 || screen.format() == QImage::Format_ARGB32
                           ? screen
                           : screen.convertToFormat(QImage::Format_RGB32);
    for (int i = 1; i <= 50; ++i) {
        const int x = 20 * i;
        if (x >= img.width()) break;
        for (int j = 1; j <= 50; ++j) {
            const int y = 15 * j;
            if (y >= img.height()) break;
            const QRgb p = img.pixel(x, y);
            const int r = qRed(p), g = qGreen(p), b = qBlue(p);
            if (r == 255 && g == 255 && b == 255) ++count[White];
            else if (r == 0 && g == 0 && b == 0) ++count[Black];
            else if (r > g && r > b) ++count[Red];
            else if (g > r && g > b) ++count[Green];
            else if (b > g && b > r) ++count[Blue];
            // a tie for the largest channel counts nowhere
        }
    }
    const int best = *std::max_element(count.begin(), count.end());
    if (count[White] == best) return 0x000000;  // black pen
    if (count[Red] == best) return 0xFF0000;    // blue pen
    if (count[Blue] == best) return 0x0000FF;   // red pen
    return 0xFFFFFF;                            // green or black: white pen
}

quint32 PickContrastColor() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return ContrastColorFor(QImage());
    return ContrastColorFor(screen->grabWindow(0).toImage());
}

