#pragma once
// Reads a printed PDF back the way it comes out on paper: Ghostscript renders every page at a
// low resolution, and the checks look at the pictures (page count, orientation, colour).
// Looking at rendered pages rather than at the PDF's objects keeps the checks independent of
// how the writer encodes pages, rotations or colour spaces.
#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

namespace testsupport {

struct PdfPages {
    QList<QImage> pages; // one per page, in order, RGB32
    int dpi = 0;
    QString error; // why the file could not be read; empty when it was

    int count() const { return int(pages.size()); }
    bool landscape(int page) const; // 0-based; the page is wider than high
    bool allLandscape() const;
    bool hasColour(int page) const; // some pixel is clearly not a grey
    QColor centre(int page) const;  // the colour in the middle of the page
};

// Renders every page of `pdf` with gs (png16m) at `dpi`. A missing or broken file gives no
// pages and an error text.
PdfPages RenderPdf(const QString& pdf, int dpi = 20);

// True when some pixel's channels differ by more than `tolerance` (grey and black and white
// have equal channels; anti-aliasing and compression stay well below the default).
bool HasColour(const QImage& image, int tolerance = 40);

} // namespace testsupport
