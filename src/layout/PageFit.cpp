#include "layout/PageFit.h"

#include <QPainter>

#include <cmath>

namespace {
// Rounds halves to even, as the note sizes have always been computed.
int roundEven(double v) { return int(std::nearbyint(v)); }
} // namespace

TPageFit FitPageGeometry(QSize page, QSize window, bool pictureImport) {
    const int W = window.width(), H = window.height();
    const int w = std::max(1, page.width()), h = std::max(1, page.height());
    TPageFit fit;
    int dw, dh;
    if (pictureImport || w > h) {
        const double s = double(H) / h;
        dw = roundEven(w * s);
        dh = H;
        fit.Bitmap = dw < W ? QSize(W, H) : QSize(dw, H);
    } else {
        const double s = double(W) / w;
        dw = W;
        dh = roundEven(h * s);
        fit.Bitmap = QSize(W, dh);
    }
    // Centred on a note of the window's width. A page wider than the window gets a note of its
    // own width and starts at its left edge: centring it on the window's width would cut its
    // left strip off and leave a white band at the right, so part of the page would be lost.
    fit.Drawn = QRect(dw > W ? 0 : (W - dw) / 2, 0, dw, dh);
    return fit;
}

QImage FitPage(const QImage& page, QSize window, bool pictureImport) {
    const TPageFit fit = FitPageGeometry(page.size(), window, pictureImport);
    QImage out(fit.Bitmap, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::white);
    QPainter p(&out);
    const bool ownSize = fit.Drawn.size() == page.size();
    p.setRenderHint(QPainter::SmoothPixmapTransform, !ownSize);
    if (ownSize) p.drawImage(fit.Drawn.topLeft(), page);
    else p.drawImage(fit.Drawn, page, page.rect());
    return out;
}
