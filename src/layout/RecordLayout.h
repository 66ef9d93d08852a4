#pragma once
// Where the recording's on-screen pieces go, and how the elapsed time reads.
#include <QPoint>
#include <QSize>
#include <QString>

// "H:MM:SS": hours without a leading zero, minutes and seconds with two digits.
QString FormatRecTime(double seconds);

// Top-left of the elapsed-time label in page coordinates: 10 pixels in from the page's right
// edge and 43 down, below a docked row at the top (2) and left of a docked column on the
// right (4). `rowHeight` and `columnWidth` are the docked bars' sizes.
QPoint RecTimeLabelPos(int pageWidth, int labelWidth, int toolbarPosition, int rowHeight, int columnWidth);

// Top-left of the video preview in the main window: `videoPos` 0 upper left, 1 lower left,
// 2 upper right, 3 lower right; it keeps clear of the docked bar at `toolbarPosition`
// (1 bottom, 2 top, 3 left, 4 right, 5 floating). `window` is the main window's size,
// `preview` the preview's.
QPoint PreviewVideoPos(int videoPos, int toolbarPosition, QSize window, QSize preview, int rowHeight,
                       int columnWidth);
