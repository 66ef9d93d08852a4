#include "layout/PageFit.h"

#include <QPainter>

#include <cmath>

namespace {
// Rounds halves to even, as the note sizes have always been computed; in floating point, so
// that a page of any size gives a number to compare, never an overflow.
double roundEven(double v) { return std::nearbyint(v); }
} // namespace

TPageFit FitPageGeometry(QSize page, QSize window, bool pictureImport) {
    TPageFit fit;
    const int W = window.width(), H = window.height();
    if (W <= 0 || H <= 0) return fit;
    const double w = std::max(1, page.width()), h = std::max(1, page.height());
    double dw, dh, bw, bh;
    if (pictureImport || w > h) {
        const double s = H / h;
        dw = roundEven(w * s);
        dh = H;
        bw = dw < W ? W : dw;
        bh = H;
    } else {
        const double s = W / w;
        dw = W;
        dh = roundEven(h * s);
        bw = W;
        bh = dh;
    }
    fit.WantedWidth = bw;
    fit.WantedHeight = bh;
    if (!(bw >= 1 && bh >= 1 && bw <= kMaxNoteSide && bh <= kMaxNoteSide && bw * bh <= double(kMaxNotePixels)))
        return fit;
    fit.Bitmap = QSize(int(bw), int(bh));
    // Centred on a note of the window's width. A page wider than the window gets a note of its
    // own width and starts at its left edge: centring it on the window's width would cut its
    // left strip off and leave a white band at the right, so part of the page would be lost.
    const int idw = int(dw), idh = int(dh);
    fit.Drawn = QRect(idw > W ? 0 : (W - idw) / 2, 0, idw, idh);
    return fit;
}

QImage FitPage(const QImage& page, QSize window, bool pictureImport) {
    const TPageFit fit = FitPageGeometry(page.size(), window, pictureImport);
    if (!fit.Fits()) return {};
    QImage out(fit.Bitmap, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return {}; // no memory for it
    out.fill(Qt::white);
    QPainter p(&out);
    const bool ownSize = fit.Drawn.size() == page.size();
    p.setRenderHint(QPainter::SmoothPixmapTransform, !ownSize);
    if (ownSize) p.drawImage(fit.Drawn.topLeft(), page);
    else p.drawImage(fit.Drawn, page, page.rect());
    return out;
}
