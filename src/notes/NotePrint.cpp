#include "NotePrint.h"

#include <QPainter>
#include <QStringList>

#include <cstdint>
#include <stdexcept>

namespace {

// numerator / denominator (both positive) rounded to the nearest integer, halves to even. Done
// in integers so that a half is recognised exactly, whatever the sizes and the FPU's mode.
int roundHalfEven(std::int64_t numerator, std::int64_t denominator) {
    std::int64_t quotient = numerator / denominator;
    const std::int64_t twice = 2 * (numerator % denominator);
    if (twice > denominator || (twice == denominator && (quotient & 1))) ++quotient;
    return int(quotient);
}

const char* const kNotAvailable = "Cannot print: the printer is not available.";

} // namespace

QRect NotePrintRect(QSize note, QSize printable) {
    const int w = note.width(), h = note.height();
    const int W = printable.width(), H = printable.height();
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0) return {};
    int dw, dh;
    if (w < h) {
        dh = H;
        dw = roundHalfEven(std::int64_t(w) * H, h);
    } else {
        dw = W;
        dh = roundHalfEven(std::int64_t(h) * W, w);
    }
    // Integer division truncates toward zero: the odd pixel of a margin, or of an overhang
    // past the page, goes to the bottom or right.
    return QRect((W - dw) / 2, (H - dh) / 2, dw, dh);
}

void PrintNotePictures(QPagedPaintDevice& device, int first, int last,
                       const std::function<QImage(int n)>& picture,
                       const std::function<void(int)>& progress) {
    if (last < first) return;
    QPainter painter;
    QStringList missing;
    int done = 0;
    for (int n = first; n <= last; ++n) {
        const QImage image = picture ? picture(n) : QImage();
        if (image.isNull()) {
            missing << QString::number(n);
        } else {
            // The device is begun with the first picture there is, so that a range without a
            // single picture sends no job.
            if (!painter.isActive()) {
                if (!painter.begin(&device)) throw std::runtime_error(kNotAvailable);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
            } else if (!device.newPage()) {
                throw std::runtime_error(kNotAvailable);
            }
            const QRect target =
                NotePrintRect(image.size(), QSize(device.width(), device.height()));
            // The picture's pixels are copied as they are: an opaque copy, so that nothing of
            // the paper below blends with a pixel the alpha channel left transparent.
            painter.drawImage(target, image.convertToFormat(QImage::Format_RGB32));
        }
        if (progress) progress(++done);
    }
    if (painter.isActive() && !painter.end()) throw std::runtime_error(kNotAvailable);
    if (missing.size() == 1)
        throw std::runtime_error(QStringLiteral("Cannot print note %1: its picture is missing.")
                                     .arg(missing.first())
                                     .toStdString());
    if (missing.size() > 1)
        throw std::runtime_error(
            QStringLiteral("Cannot print notes %1: their pictures are missing.")
                .arg(missing.join(QStringLiteral(", ")))
                .toStdString());
}
