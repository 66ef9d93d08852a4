/*
 * Paints the start-up picture once into an image when the widget is constructed, then copies that
 * image to the window at each repaint, so no text or gradient has to be drawn again while the
 * program loads. The widget and the picture share one fixed size, which lets paintEvent copy
 * without scaling.
 */
#include "shell/Splash.h"

#include "ChalkonVersion.h"
#include "widgets/LangFont.h"
#include "widgets/StayOnTop.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace {
constexpr int kWidth = 480;
constexpr int kHeight = 280;
} // namespace

TfrmSplash::TfrmSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_picture(SplashPicture(QStringLiteral(CHALKON_VERSION_TEXT))) {
    setFixedSize(kWidth, kHeight);
    ApplyLanguageFont(this);
    // Shown during the main window's first show: over the full-screen page, not under it.
    StayOnTop::Add(this);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // A 1920 by 1080 screen at the origin has its centre at (959, 539), which puts the corner
        // at (719, 399). Without a primary screen no position is set here.
        move(area.center() - QPoint(kWidth / 2, kHeight / 2));
    }
}

// The splash is drawn in code: a slate board with a chalk stroke and the program's name.
QImage TfrmSplash::SplashPicture(const QString& version) {
    QImage img(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient board(0, 0, 0, kHeight);
    board.setColorAt(0, QColor(0x2f, 0x4f, 0x45));
    board.setColorAt(1, QColor(0x1d, 0x33, 0x2c));
    p.fillRect(img.rect(), board);
    p.setPen(QPen(QColor(0x8a, 0x5a, 0x2b), 10));
    // A 10 pixel pen straddles its path, so the inset of 5 makes the frame fill the outer 10
    // pixels with nothing cut off.
    p.drawRect(QRectF(5, 5, kWidth - 10, kHeight - 10));

    // A chalk swoosh under the name.
    QPainterPath swoosh;
    swoosh.moveTo(70, 178);
    swoosh.cubicTo(160, 150, 300, 205, 410, 165);
    p.setPen(QPen(QColor(255, 214, 102), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(swoosh);

    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(58);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(0xf4, 0xf1, 0xe8));
    p.drawText(QRect(0, 70, kWidth, 80), Qt::AlignCenter, QStringLiteral("Chalkon 4"));

    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(14);
    p.setFont(small);
    p.setPen(QColor(0xd8, 0xe2, 0xdc));
    p.drawText(QRect(0, 200, kWidth, 24), Qt::AlignCenter,
               QStringLiteral("Draw, present and record your lessons"));
    // The box ends at 456 of 480, so the right-aligned version keeps 24 pixels from the edge,
    // clear of the frame.
    p.drawText(QRect(0, 236, kWidth - 24, 20), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Version ") + version);
    return img;
}

void TfrmSplash::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, m_picture);
}
