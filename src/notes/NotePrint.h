#pragma once
// Printing notes: every note's picture on a page of its own, as large as the page allows.
// The print command (window layer) chooses the printer and the range and sets the printer up;
// this part lays the pictures out and paints them, on any paged device (a QPrinter, or a
// QPdfWriter in tests and for PDF output).
#include <QImage>
#include <QPagedPaintDevice>
#include <QRect>
#include <QSize>

#include <functional>

// Where a note picture of size `note` lands on a printable area of `printable` (printer
// pixels, origin at the printable area's top left corner). A portrait note (narrower than
// high) takes the full height: dh = H, dw = round(w * H / h); any other note the full width:
// dw = W, dh = round(h * W / w). Rounding is to the nearest integer, halves to even. The
// picture is centred: x = (W - dw) / 2, y = (H - dh) / 2, truncated toward zero. A note wider
// than the page's own shape (4:3 on A4 landscape) fills the width and goes past the top and
// bottom by equal strips, as on the screen it came from. An empty note or area gives an empty
// rectangle.
QRect NotePrintRect(QSize note, QSize printable);

// Prints notes first..last (1-based, inclusive, ascending) onto `device`, which the caller has
// set up (printer, landscape, colour), one note per page, each picture stretched into its
// NotePrintRect. `picture(n)` gives the picture of note n (a null image when it is missing);
// `progress(k)` is told after every note of the range how many are done (k = 1, 2, ...).
//
// The device is begun and ended here. An empty range (last < first) prints nothing and does not
// even begin the device: no job is sent, so no blank sheet comes out of the printer.
//
// Throws std::runtime_error when the device cannot be painted on or cannot take a new page
// ("Cannot print: the printer is not available."). A missing picture does not stop the others:
// every note that has its picture is printed (a missing one leaves no blank sheet), then
// std::runtime_error names the notes that were left out ("Cannot print note 3: its picture is
// missing."). When no picture of the range exists, no job is sent at all.
void PrintNotePictures(QPagedPaintDevice& device, int first, int last,
                       const std::function<QImage(int n)>& picture,
                       const std::function<void(int)>& progress = {});
