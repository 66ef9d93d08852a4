/*
 * Gathers small independent services: time-based names, version text, checks for media tools, a
 * pen colour that stands out on the screen, and numbered cursors. The only state kept between
 * calls is the cursor table, filled on first demand or by an explicit load.
 */
#include "shell/base/SysUtils.h"

#include "shell/base/Lang.h"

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

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <array>
#include <cmath>

QString TimeStampName() {
    return TimeStampName(QDateTime::currentDateTime());
}

QString TimeStampName(const QDateTime& when) {
    // Gives 17 digits, from the year down to milliseconds, so names sort by local time. Two calls
    // within one millisecond give the same name.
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
        // Canonical paths make a symbolic link to the program match too. An own path that does not
        // exist comes out empty and is skipped.
        if (!ownCanonical.isEmpty() && ownCanonical == target)
            return QStringLiteral(CHALKON_VERSION_TEXT);
    }
    return QStringLiteral("0.0.0.0");
}

QString GetOSName() {
    return QStringLiteral("Vista");
}

bool EncoderKeyExists() {
    // Asks the linked FFmpeg libraries: both encoders and the ASF container must be there, and one
    // missing part makes the answer false.
    return avcodec_find_encoder_by_name("wmav2") != nullptr
        && avcodec_find_encoder_by_name("wmv2") != nullptr
        && av_guess_format("asf", nullptr, nullptr) != nullptr;
}

bool PlayerKeyExists() {
    // Searches PATH on each call, so a player installed meanwhile is found.
    return !QStandardPaths::findExecutable(QString::fromLatin1(PlayerCommand)).isEmpty();
}

quint32 ContrastColorFor(const QImage& screen) {
    enum { White, Black, Red, Green, Blue };
    std::array<int, 5> count{};
    const QImage img = screen.format() == QImage::Format_RGB32 || screen.format() == QImage::Format_ARGB32
                           ? screen
                           : screen.convertToFormat(QImage::Format_RGB32);
    // Samples a grid instead of every pixel: x from 20 to 1000, y from 15 to 750, at most 2500
    // points. A 100 by 100 image ends the loops early, after 4 columns of 6 points.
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
    // Results hold blue in the high byte, so 0xFF0000 is blue. The order of the tests settles
    // ties: white, then red, then blue. An empty image leaves all counts at 0, so white equals the
    // best count and the pen is black.
    const int best = *std::max_element(count.begin(), count.end());
    if (count[White] == best) return 0x000000;  // black pen
    if (count[Red] == best) return 0xFF0000;    // blue pen
    if (count[Blue] == best) return 0x0000FF;   // red pen
    return 0xFFFFFF;                            // green or black: white pen
}

quint32 PickContrastColor() {
    QScreen* screen = QGuiApplication::primaryScreen();
    // With no screen, a null image goes through the same count and yields black.
    if (!screen) return ContrastColorFor(QImage());
    return ContrastColorFor(screen->grabWindow(0).toImage());
}

namespace {

QHash<int, QCursor>& cursorRegistry() {
    // Created at first use rather than at program start, because pixmap cursors need the GUI
    // application to exist.
    static QHash<int, QCursor> r;
    return r;
}

// "CR_DotPEN": a small round nib, dark with a light rim so it shows on any page.
QCursor makeDotPenCursor() {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(15.5, 15.5), 3.5, 3.5);
    p.end();
    return QCursor(pm, 15, 15);
}

// "CR_Rotate": a three-quarter circle with an arrow head, for turning a selection.
QCursor makeRotateCursor() {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF ring(6, 6, 20, 20);
    QPainterPath arc;
    // Qt angles run counter-clockwise from three o'clock: the arc starts at the top (16, 6),
    // sweeps 270 degrees and ends at the right (26, 16). The upper right quarter stays open, and
    // the arrow head points into it.
    arc.arcMoveTo(ring, 90);
    arc.arcTo(ring, 90, 270);
    // Arrow head at the arc's end (the top of the circle, pointing right).
    QPainterPath head;
    head.moveTo(16, 1);
    head.lineTo(23, 6);
    head.lineTo(16, 11);
    head.closeSubpath();
    // White goes first and wider, so 1.25 pixels of it stay visible on either side of the black
    // line.
    for (const auto& [colour, width] : {std::pair{QColor(Qt::white), 4.5}, std::pair{QColor(Qt::black), 2.0}}) {
        p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(arc);
        p.setBrush(colour);
        p.drawPath(head);
    }
    p.end();
    return QCursor(pm, 16, 16);
}

} // namespace

void LoadCustomCursors() {
    QHash<int, QCursor>& r = cursorRegistry();
    // Loading again replaces both entries rather than adding to them.
    r.insert(1, makeDotPenCursor());
    r.insert(2, makeRotateCursor());
}

QCursor CustomCursor(int number) {
    QHash<int, QCursor>& r = cursorRegistry();
    if (r.isEmpty()) LoadCustomCursors();
    const auto it = r.constFind(number);
    // An unknown number gives the plain arrow, so callers need no check.
    return it == r.cend() ? QCursor(Qt::ArrowCursor) : *it;
}
