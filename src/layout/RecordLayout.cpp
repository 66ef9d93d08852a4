/*
 * Computes the elapsed-time text and the positions of the time label and the video preview from
 * the values passed in, with no state kept between calls.
 */
#include "layout/RecordLayout.h"

#include <cmath>

QString FormatRecTime(double seconds) {
    // NaN and negative values fail the test and count as 0. Fractions are cut, so 3725.9 becomes
    // 3725 and reads 1:02:05.
    const qint64 total = seconds > 0 ? qint64(std::floor(seconds)) : 0;
    return QStringLiteral("%1:%2:%3")
        .arg(total / 3600)
        .arg((total / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

QPoint RecTimeLabelPos(int pageWidth, int labelWidth, int toolbarPosition, int rowHeight, int columnWidth) {
    int x = pageWidth - labelWidth - 10;
    int y = 43;
    if (toolbarPosition == 2) y = rowHeight + 43;
    if (toolbarPosition == 4) x = pageWidth - columnWidth - labelWidth - 10;
    return {x, y};
}

QPoint PreviewVideoPos(int videoPos, int toolbarPosition, QSize window, QSize preview, int rowHeight,
                       int columnWidth) {
    const int W = window.width(), H = window.height(), w = preview.width(), h = preview.height();
    const int R = rowHeight, C = columnWidth;
    // Left or right edge, and how far the docked bar pushes the preview in from it.
    const bool right = videoPos == 2 || videoPos == 3;
    const bool lower = videoPos == 1 || videoPos == 3;
    int x = right ? W - w : 0;
    int y = lower ? H - h : 0;
    // The bar moves the preview only when both share an edge: a 320 wide preview at the right of a
    // 1920 wide window has x 1600, and 1540 when a 60 wide column is docked there too.
    switch (toolbarPosition) {
    case 1: // bottom row
        if (lower) y -= R;
        break;
    case 2: // top row
        if (!lower) y += R;
        break;
    case 3: // left column
        if (!right) x += C;
        break;
    case 4: // right column
        if (right) x -= C;
        break;
    default:
        break;
    }
    return {x, y};
}
