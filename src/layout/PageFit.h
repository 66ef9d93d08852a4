#pragma once
// How a printed page becomes a note of the main window's size.
//
// A landscape page (or any picture given as a document) is scaled to the window's height; when
// it is then wider than the window the note gets the page's width and holds the whole page. A portrait or square page is scaled to the window's width, so a tall page
// becomes a note taller than the screen that the teacher scrolls through.
#include <QImage>
#include <QRect>
#include <QSize>

struct TPageFit {
    QSize Bitmap;   // size of the new note
    QRect Drawn;    // where the whole page is drawn into it
};

// The geometry for a page of `page` size on a window of `window` size.
TPageFit FitPageGeometry(QSize page, QSize window, bool pictureImport);
// The note picture: opaque white, the page drawn scaled (linear resampling) into Drawn.
QImage FitPage(const QImage& page, QSize window, bool pictureImport);
