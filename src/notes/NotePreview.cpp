/*
 * Paints a small picture of a note in layers: paper and outline, a sample word, the background
 * picture, then the logo, later layers covering earlier ones. The text size and the background's
 * margin are fixed preview pixels; the logo and its margin scale with the note.
 */
#include "notes/NotePreview.h"

#include <QFont>
#include <QPainter>

#include <cmath>

namespace {
// In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
int roundHalfEven(double v) { return int(std::nearbyint(v)); }
} // namespace

// On a 192 x 108 preview of a 1920 x 1080 note, a 200 x 100 logo at position 9 becomes 20 x 10
// with margin 1: left 192 - 20 - 1 = 171, top 97.
QRect NotePreviewLogoRect(QSize logoSize, QSize preview, QSize note, int logoPosition) {
    const int W = preview.width(), H = preview.height();
    const double nw = std::max(1, note.width()), nh = std::max(1, note.height());
    const int lw = roundHalfEven(logoSize.width() * W / nw);
    const int lh = roundHalfEven(logoSize.height() * H / nh);
    const int mx = roundHalfEven(10.0 * W / nw);
    const int my = roundHalfEven(10.0 * H / nh);
    int left = 0, top = 0;
    if (logoPosition >= 1 && logoPosition <= 9) {
        // Positions run row by row: 6 gives column 2, row 1, the right edge at mid height.
        const int col = (logoPosition - 1) % 3, row = (logoPosition - 1) / 3;
        left = col == 0 ? mx : col == 1 ? (W - lw) / 2 : W - lw - mx;
        top = row == 0 ? my : row == 1 ? (H - lh) / 2 : H - lh - my;
    }
    return QRect(left, top, lw, lh);
}

QImage DrawNotePreview(QSize preview, QSize note, const TNotePreviewSettings& s) {
    QImage bmp(preview, QImage::Format_ARGB32_Premultiplied);
    bmp.fill(Qt::white);
    const int W = preview.width(), H = preview.height();
    QPainter p(&bmp);
    p.setPen(Qt::black);
    p.setBrush(s.NoteColor);
    // The outline adds a pixel at the right and bottom, hence the smaller rectangle.
    p.drawRect(QRect(0, 0, W - 1, H - 1));

    p.setRenderHint(QPainter::TextAntialiasing, true);
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(70);
    p.setFont(font);
    p.setPen(QColor(255, 0, 0, 200));
    p.drawText(QRect(10, 100, W - 20, H - 20), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Background"));

    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (!s.BackgroundFile.isEmpty()) {
        const QImage bg(s.BackgroundFile);
        if (!bg.isNull()) {
            // The opacity stays set on the painter, so the logo must set its own.
            p.setOpacity(std::clamp(s.BackgroundOpacity, 0, 255) / 255.0);
            p.drawImage(QRect(10, 10, W - 20, H - 20), bg);
        }
    }
    if (!s.LogoFile.isEmpty()) {
        const QImage logo(s.LogoFile);
        if (!logo.isNull()) {
            p.setOpacity(std::clamp(s.LogoOpacity, 0, 255) / 255.0);
            p.drawImage(NotePreviewLogoRect(logo.size(), preview, note, s.LogoPosition), logo);
        }
    }
    return bmp;
}
