#pragma once
// How a printed page becomes a note of the main window's size.
//
// A landscape page (or any picture given as a document) is scaled to the window's height; when
// it is then wider than the window the note gets the page's width and holds the whole page. A portrait or square page is scaled to the window's width, so a tall page
// becomes a note taller than the screen that the teacher scrolls through.
//
// A note has bounds: at most kMaxNoteSide pixels on a side (the largest page a lecture is
// replayed at) and kMaxNotePixels in all (256 MB as a page in memory). A page that would make a
// larger note does not fit: it is checked before anything is allocated or scaled.
#include <QImage>
#include <QRect>
#include <QSize>

constexpr int kMaxNoteSide = 16384;
constexpr qint64 kMaxNotePixels = 64LL << 20;

struct TPageFit {
    QSize Bitmap;   // size of the new note; empty when the page does not fit
    QRect Drawn;    // where the whole page is drawn into it
    // The note the page would make, also when it does not fit (it may be beyond any int).
    double WantedWidth = 0.0, WantedHeight = 0.0;
    bool Fits() const { return !Bitmap.isEmpty(); }
};

// The geometry for a page of `page` size on a window of `window` size.
TPageFit FitPageGeometry(QSize page, QSize window, bool pictureImport);
// The note picture: opaque white, the page drawn scaled (linear resampling) into Drawn. A null
// image when the page does not fit or the note cannot be allocated.
QImage FitPage(const QImage& page, QSize window, bool pictureImport);
