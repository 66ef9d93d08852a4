/*
 * Paints the objects of a note into a page bitmap and maps areas of that bitmap to the screen.
 * RepaintNote lays down the backgrounds, hands the other objects to PaintObjects in list order and
 * puts the logo on top. PaintObjects works on the calling thread or splits the target into
 * horizontal bands, with a page of its own for each extra thread. Object painters scale stored
 * coordinates to the target, hold them within a bounded range and turn them with
 * RotationTransform; opaque free-pen ink also passes through a smoother. PageBitmap has one
 * long-lived painter, which must be ended before another painter opens on that bitmap or the
 * bitmap is replaced.
 */
#include "draw/Page.h"

#include "draw/BmpFile.h"
#include "draw/DrawRecord.h"
#include "draw/Drawing.h"
#include "draw/SmoothPen.h"
#include "draw/Spline.h"
#include "draw/StrokeRaster.h"

#include <QFileInfo>
#include <QFont>
#include <QPainterPath>

#include <algorithm>
#include <atomic>
#include <thread>
#include <unordered_map>
#include <vector>
#include <cmath>

// Entries hold red in the lowest byte, as ColorToQColor reads them: 0x000080 is a dark red and
// 0xFF0000 is blue.
const std::array<TColor, 16> NotePalette = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080,
    0xC0C0C0, 0x0000FF, 0x00FF01, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
};

// An index outside 0 to 15 gives white, so callers need no range check of their own.
TColor NotePaletteColor(int index) {
    return index >= 0 && index < int(NotePalette.size()) ? NotePalette[size_t(index)] : 0xFFFFFF;
}

// The lowest byte is red, the second green and the third blue, so 0x0000FF becomes (255, 0, 0).
// Bits above the third byte are ignored.
QColor ColorToQColor(TColor color, int alpha) {
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF), alpha);
}

namespace {

// Truncating division, as the placement rules want it for negative differences too.
inline int divTrunc(int a, int b) { return a / b; }

inline bool finite(float v) { return std::isfinite(v); }

// One NaN or infinity spoils the whole rectangle; painters test this before drawing and leave the
// object out.
bool finiteRect(const TSingleRect& r) {
    return finite(r.X) && finite(r.Y) && finite(r.Width) && finite(r.Height);
}

QRectF toQRectF(const TSingleRect& r) { return QRectF(r.X, r.Y, r.Width, r.Height); }

// Pen width of an object, kept within what a painter can draw in reasonable time.
double paintWidth(double width) {
    // NaN, infinite and negative widths all become 0. Qt draws a pen of width 0 as a one-pixel
    // line, so such an outline still shows when it goes through QPainter.
    if (!std::isfinite(width) || width < 0.0) return 0.0;
    return std::min(width, double(MaxPaintWidth));
}

// The smoother repeats every step point once per pixel of half width.
double smoothWidth(double width) { return std::min(paintWidth(width), double(MaxSmoothWidth)); }

// A transparent object is painted at 127 of 255, about half opacity.
int objectAlpha(const TDrawObj& obj) { return obj.Transparent ? 127 : 255; }

// How far outside the target painted geometry may reach before it is pulled in. Real objects
// lie on or near the page; a damaged record can hold coordinates near the int32 limits, which
// the rasteriser cannot take and the smoother would walk pixel by pixel.
int reach(const QImage& target, int pages) {
    // For a target of 1000 by 800 and 16 pages the limit is 16 * 1000 + 1024 = 17024 pixels on
    // either side of the origin.
    return pages * std::max(target.width(), target.height()) + 1024;
}

// Each axis is limited separately, so points within the limit are untouched while one far outside
// may shift the direction of its line.
QPoint clampPoint(const QPoint& p, int r) {
    return QPoint(std::clamp(p.x(), -r, r), std::clamp(p.y(), -r, r));
}

QPoint scaled(const QPoint& p, const TDrawObj& obj, const QImage& target) {
    return clampPoint(ScaleToPage(p, obj, target.size()), reach(target, 16));
}

// Stroke samples are smoothed step by step along their way, so they are held closer.
QPoint scaledSample(const QPoint& p, const TDrawObj& obj, const QSize& target) {
    // One page of room is left on either side: on a page 1000 pixels wide, x stays within -1000 to
    // 2000.
    const QPoint q = ScaleToPage(p, obj, target);
    const int w = target.width(), h = target.height();
    return QPoint(std::clamp(q.x(), -w, 2 * w), std::clamp(q.y(), -h, 2 * h));
}

// The edges are clamped, not the origin and size, so a rectangle reaching too far keeps its near
// edge. With a limit of 17024, X = 10 and Width = 1e9 give a width of 17014. A rectangle that is
// not finite is returned as it is, so callers must still check it.
TSingleRect scaledBounds(const TDrawObj& obj, const QImage& target) {
    TSingleRect b = ScaleToPage(obj.Bounds, obj, target.size());
    if (!finiteRect(b)) return b;
    const float r = float(reach(target, 16));
    const float left = std::clamp(b.X, -r, r), top = std::clamp(b.Y, -r, r);
    const float right = std::clamp(b.X + b.Width, -r, r), bottom = std::clamp(b.Y + b.Height, -r, r);
    return TSingleRect{left, top, right - left, bottom - top};
}

// The pixels a stroke through these points with this pen width can touch.
QRect inkBox(const QPointF* pts, size_t n, double width) {
    // No points means no ink, and the null rectangle says so; it also keeps pts[0] below from
    // being read.
    if (n == 0) return QRect();
    double x0 = pts[0].x(), x1 = x0, y0 = pts[0].y(), y1 = y0;
    for (size_t i = 1; i < n; ++i) {
        x0 = std::min(x0, pts[i].x());
        x1 = std::max(x1, pts[i].x());
        y0 = std::min(y0, pts[i].y());
        y1 = std::max(y1, pts[i].y());
    }
    // Half the pen width, counted as at least one pixel wide, plus two pixels of room for the
    // antialiased rim: a width of 10 widens the box by 7.
    const double m = std::max(width, 1.0) / 2.0 + 2.0;
    // Converting a double outside the int range is undefined in C++, so values are held to a
    // billion before the cast.
    const double lim = 1e9;
    auto c = [lim](double v) { return int(std::clamp(v, -lim, lim)); };
    return QRect(QPoint(c(std::floor(x0 - m)), c(std::floor(y0 - m))), QPoint(c(std::ceil(x1 + m)), c(std::ceil(y1 + m))));
}

// Opens an anti-aliased painter on the target, or reports that it cannot (null image).
// A painter on `target`, limited to `clip` unless that is null (a band painted in parallel).
bool beginPainter(QPainter& p, QImage& target, const QRect& clip, bool antialias = true) {
    if (target.isNull() || !p.begin(&target)) return false;
    p.setRenderHint(QPainter::Antialiasing, antialias);
    // Set straight after begin, before any turn of an object, so the clip is in target pixels and
    // stays put when the object is rotated.
    if (!clip.isNull()) p.setClipRect(clip);
    return true;
}

// A picture from the work folder, or a null image.
QImage loadPicture(const QString& path) {
    // An empty path is what WorkFile returns for a name it refuses. ReadPlainBmp gets the first
    // try and Qt's own loader takes what it could not read; if both fail the image is null and
    // callers skip the picture.
    if (path.isEmpty()) return QImage();
    QImage img = ReadPlainBmp(path);
    if (img.isNull()) img = QImage(path);
    return img;
}

} // namespace

// The result of smoothing one opaque free-pen stroke, written by LayOutFreePen and read by
// PaintFreePen. Several bands may read the same layout at once, so it must not change once
// painting has begun. The polylines are rasterised without a further turn, because the turn was
// set on the painter that recorded them.
struct TPage::TStrokeLayout {
    std::vector<TPolylineCapture::Polyline> Polylines;
    bool Captured = false; // false: the smoother drew something else; paint through QPainter
    bool Dot = false;
    // Set only when Dot is true. It is the scaled sample before the object's turn, so the dot has
    // to be drawn under ApplyObjectRotation.
    QPoint DotAt;
};

TPage::TPage() : FRaster(std::make_unique<TStrokeRaster>()) {
    // Painters may be used on other bitmaps (note caches) before the page bitmap exists.
    ResetPageTools();
}

TPage::~TPage() {
    // The smoothers may hold PageGraphics; they go first.
    Smoother.reset();
    FRepaintSmoother.reset();
    EndPageGraphics();
}

// ---- bitmap and tools ----------------------------------------------------------------------

void TPage::CreatePageBitmap(const QSize& size) {
    // The long-lived painter must let go first: Qt does not allow a paint device to be replaced
    // while a painter is active on it.
    EndPageGraphics();
    // A QImage without width or height is null and cannot be painted on, so the page is at least 1
    // by 1.
    const QSize s(std::max(1, size.width()), std::max(1, size.height()));
    // A bitmap that already has the right size and format is reused; the fill below wipes it
    // either way.
    if (PageBitmap.size() != s || PageBitmap.format() != QImage::Format_ARGB32_Premultiplied)
        PageBitmap = QImage(s, QImage::Format_ARGB32_Premultiplied);
    PageBitmap.fill(ColorToQColor(NoteColor()));
    ResetPageTools();
}

// Unlike CreatePageBitmap, this keeps the picture when size and format already match. Only a newly
// made bitmap is filled, and with white rather than the note colour.
void TPage::ResizePageBitmap(const QSize& size) {
    EndPageGraphics();
    const QSize s(std::max(1, size.width()), std::max(1, size.height()));
    if (PageBitmap.size() != s || PageBitmap.format() != QImage::Format_ARGB32_Premultiplied) {
        PageBitmap = QImage(s, QImage::Format_ARGB32_Premultiplied);
        PageBitmap.fill(Qt::white);
    }
    ResetPageTools();
}

void TPage::LoadPageBitmap(const QImage& picture) {
    EndPageGraphics();
    PageBitmap = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A null picture, or a failed conversion, becomes a single white pixel, so later painting
    // still has a bitmap to work on.
    if (PageBitmap.isNull()) {
        PageBitmap = QImage(QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
        PageBitmap.fill(Qt::white);
    }
    ResetPageTools();
}

// Replaces the painter and both smoothers, so a pointer obtained from PageGraphics before this
// call must not be used after it. The smoothers go before the painter they may point to. Only the
// live one is given OnSmootherDirty; the repaint smoother gets no callback.
void TPage::ResetPageTools() {
    Smoother.reset();
    FRepaintSmoother.reset();
    FPageGraphics.reset();
    Smoother = std::make_unique<TSmoothPen>(&PageBitmap, OnSmootherDirty);
    FRepaintSmoother = std::make_unique<TSmoothPen>(&PageBitmap);
    Interpolator = std::make_unique<TSpline>();
}

// The painter is started on first use and then kept running between calls. After EndPageGraphics
// the next call starts the same object again, and antialiasing is set anew because begin resets
// the painter's state. While PageBitmap is null the returned painter is inactive.
QPainter* TPage::PageGraphics() {
    if (!FPageGraphics) FPageGraphics = std::make_unique<QPainter>();
    if (!FPageGraphics->isActive() && !PageBitmap.isNull()) {
        FPageGraphics->begin(&PageBitmap);
        FPageGraphics->setRenderHint(QPainter::Antialiasing, true);
    }
    return FPageGraphics.get();
}

void TPage::EndPageGraphics() {
    // The painter object stays, so a pointer held by a live stroke never dangles; it only
    // stops drawing.
    if (FPageGraphics && FPageGraphics->isActive()) FPageGraphics->end();
}

// Qt allows one active painter per image, so the page painter is ended when the target is
// PageBitmap itself. The test is by address: painting on any other image leaves the page painter
// running.
void TPage::ReleaseIfPage(const QImage& target) {
    if (&target == &PageBitmap) EndPageGraphics();
}

QString TPage::WorkFile(const QString& name) const {
    // Names come from project files: only a plain file name inside the work folder is used,
    // never a path that leads elsewhere.
    const QString plain = QFileInfo(name).fileName();
    // A name such as "sub/pic.bmp" is cut to "pic.bmp" in the work folder. A name ending in a
    // slash has no file part and yields an empty string, as "." and ".." do, which loadPicture
    // takes as no picture.
    if (plain.isEmpty() || plain == QLatin1String(".") || plain == QLatin1String("..")) return QString();
    QString folder = WorkFolder;
    if (!folder.isEmpty() && !folder.endsWith('/')) folder += '/';
    return folder + plain;
}

// ---- repaint -------------------------------------------------------------------------------

void TPage::RepaintNote(const TDrawing& drawing, int currentNote) {
    // The clearing white fill comes from PaintBackground, so the old page is wiped only when the
    // note has a background object that is not deleted. If there are several, the last one in the
    // list is what remains visible.
    EndPageGraphics();
    std::vector<const TDrawObj*> objects;
    // The list is walked twice because a background may stand anywhere in it; painted in place,
    // its white fill would cover the objects before it.
    for (const TDrawObj& obj : drawing.DrawList())
        if (obj.NoteNo == currentNote && !obj.Deleted && obj.Kind == dkBackground) PaintBackground(PageBitmap, obj);
    // Pointers are gathered in list order, which is the stacking order: later objects cover
    // earlier ones. They point into the drawing, so its list must not change until painting is
    // done.
    for (const TDrawObj& obj : drawing.DrawList())
        if (obj.NoteNo == currentNote && !obj.Deleted && obj.Kind != dkBackground) objects.push_back(&obj);
    PaintObjects(PageBitmap, objects, drawing);
    DrawLogo(PageBitmap);
}

// A null PaintClip means no limit. Otherwise the raster is confined to the band, and an area
// wholly outside the band comes out empty.
QRect TPage::InClip(const QRect& area) const { return PaintClip.isNull() ? area : area.intersected(PaintClip); }

void TPage::PaintObjects(QImage& target, const std::vector<const TDrawObj*>& objects, const TDrawing& drawing,
                         int bands) {
    // This has to happen here for the banded route: the bands paint through views with addresses
    // of their own, so the same check inside each painter would not recognise PageBitmap.
    ReleaseIfPage(target);
    if (target.isNull()) return;
    // Zero or less lets the machine decide. hardware_concurrency may report 0, which the clamp
    // turns into one band, and more than four cores still give four.
    if (bands <= 0) bands = std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
    // A band must be tall enough to be worth a thread, and a few objects are painted at once.
    constexpr int MinBandHeight = 64;
    // A target 200 pixels high gets at most 3 bands; below 128 pixels the result is 1 or 0, which
    // means painting on the calling thread.
    bands = std::min(bands, target.height() / MinBandHeight);
    // Qt's turned pictures come out a shade different at a clip edge (their antialiased rim
    // starts over there), so a note holding one is painted in one go.
    const bool turnedPicture = std::any_of(objects.begin(), objects.end(), [](const TDrawObj* o) {
        return o->Kind == dkPicture && o->Angle != 0.0f;
    });
    // A clip already in force also rules out bands, since each band sets PaintClip for itself and
    // clears it afterwards.
    if (bands <= 1 || objects.size() < 16 || turnedPicture || !PaintClip.isNull() ||
        !TStrokeRaster::Supports(target)) {
        for (const TDrawObj* o : objects) PaintObject(target, *o, drawing);
        return;
    }
    // Each band is painted by a page of its own (painters, smoothers and stroke coverage are
    // per page) through a picture of its own over the same pixels: painters then never share
    // a QImage between threads, and every pixel belongs to exactly one band, so the result is
    // that of painting the objects one after the other.
    uchar* const pixels = target.bits();
    // bits() has just detached the image from any copies sharing its data, on this thread and
    // before others start, so all views refer to the final pixels.
    const int w = target.width(), h = target.height();
    const qsizetype stride = target.bytesPerLine();
    const QImage::Format format = target.format();
    auto paintBand = [&](TPage& pg, int band) {
        // Both edges come from the same formula, so neighbouring bands meet without gap or
        // overlap: a height of 1000 in 3 bands gives 0 to 333, 333 to 666 and 666 to 1000.
        const int top = h * band / bands, bottom = h * (band + 1) / bands;
        // The view borrows the pixels and does not own them, so the target must neither be resized
        // nor detached until the bands are joined.
        QImage view(pixels, w, h, stride, format);
        pg.PaintClip = QRect(0, top, w, bottom - top);
        for (const TDrawObj* o : objects) pg.PaintObject(view, *o, drawing);
        pg.PaintClip = QRect();
    };
    std::vector<std::unique_ptr<TPage>> pages;
    for (int b = 1; b < bands; ++b) {
        // A helper's own PageBitmap stays null. It lends its smoother and raster to one thread and
        // paints only into the view it is given.
        auto pg = std::make_unique<TPage>();
        pg->ZoomFactor = ZoomFactor;
        pg->WorkFolder = WorkFolder;
        pg->Note = Note;
        pg->ResetPageTools();
        pages.push_back(std::move(pg));
    }

    // First every opaque free-pen stroke is laid out by the smoother, once, the strokes shared
    // out over the same threads; the bands then only rasterise. Otherwise each band would
    // smooth every stroke again.
    std::vector<const TDrawObj*> strokes;
    for (const TDrawObj* o : objects)
        if (o->Kind == dkFreePen && !o->Transparent) strokes.push_back(o);
    // Sized in full before the threads start and never resized, so each thread can write its own
    // elements without a lock and the pointers stored in byObject stay valid.
    std::vector<TStrokeLayout> layouts(strokes.size());
    std::atomic<size_t> nextStroke{0};
    auto layOut = [&](TPage& pg) {
        // The atomic increment hands each index to exactly one thread, so long strokes do not hold
        // up the rest. The counter may run past the end; the size check stops each thread there.
        for (size_t i = nextStroke++; i < strokes.size(); i = nextStroke++)
            pg.LayOutFreePen(*strokes[i], drawing, target.size(), layouts[i]);
    };
    std::vector<std::thread> threads;
    for (int b = 1; b < bands; ++b) threads.emplace_back(layOut, std::ref(*pages[size_t(b - 1)]));
    // The calling thread works too, with this page's own smoother, which is why only bands - 1
    // helpers are started.
    layOut(*this);
    // All layouts must be finished before a band reads them, and a join also makes the other
    // thread's writes visible to this one.
    for (std::thread& t : threads) t.join();
    threads.clear();
    std::unordered_map<const TDrawObj*, const TStrokeLayout*> byObject;
    byObject.reserve(strokes.size());
    for (size_t i = 0; i < strokes.size(); ++i) byObject.emplace(strokes[i], &layouts[i]);
    // The pages borrow a map that is local to this call; from here on the bands only read it.
    FLayouts = &byObject;
    for (auto& pg : pages) pg->FLayouts = &byObject;

    for (int b = 1; b < bands; ++b) threads.emplace_back(paintBand, std::ref(*pages[size_t(b - 1)]), b);
    paintBand(*this, 0);
    for (std::thread& t : threads) t.join();
    // The map is about to be destroyed. With the pointer cleared, a later PaintFreePen on this
    // page makes its own layout.
    FLayouts = nullptr;
}

// Paints the object whatever its note or Deleted flag; RepaintNote has already filtered by both.
void TPage::PaintObject(QImage& target, const TDrawObj& obj, const TDrawing& drawing) {
    switch (obj.Kind) {
    case dkPicture: PaintPicture(target, obj); break;
    case dkFreePen: PaintFreePen(target, obj, drawing); break;
    case dkBrushPen: PaintBrushPen(target, obj, drawing); break;
    case dkLine: PaintLine(target, obj); break;
    case dkRectangle:
    case dkFillRectangle: PaintRect(target, obj); break;
    case dkEllipse:
    case dkFillEllipse: PaintEllipse(target, obj); break;
    case dkBothArrow:
    case dkSingleArrow: PaintArrow(target, obj); break;
    default: break; // backgrounds are painted first by RepaintNote; events are not painted
    }
}

// ---- painters ------------------------------------------------------------------------------

void TPage::PaintBackground(QImage& target, const TDrawObj& obj) {
    ReleaseIfPage(target);
    QPainter p;
    if (!beginPainter(p, target, PaintClip, false)) return;
    // Source mode overwrites the old pixels outright instead of blending with them.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(target.rect(), Qt::white);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);

    const QImage pic = loadPicture(WorkFile(obj.NoteName));
    // The white fill has been done by now, so a missing or unreadable picture leaves a plain white
    // page.
    if (pic.isNull()) return;
    // A zoom that is zero, negative or not finite counts as 1, as in PageRectToControl and
    // VisibleArea.
    const double zoom = std::isfinite(ZoomFactor) && ZoomFactor > 0 ? double(ZoomFactor) : 1.0;
    const int w = RoundHalfEven(pic.width() * zoom);
    const int h = RoundHalfEven(pic.height() * zoom);
    const int W = target.width();
    const int H = target.height();
    if (w <= 0 || h <= 0) return;
    QRect place;
    // A picture that fits keeps its zoomed size and is centred: 400 by 300 on a page of 1000 by
    // 800 lands at (300, 250).
    if (w <= W && h <= H) {
        place = QRect(divTrunc(W - w, 2), divTrunc(H - h, 2), w, h);
    } else if (w <= W) { // h > H: fit the height
        // The first factor is a double, so the product cannot overflow int. A picture of 600 by
        // 1600 on a page of 1000 by 800 becomes 300 by 800.
        const int w2 = RoundHalfEven(double(w) * H / h);
        place = QRect(divTrunc(W - w2, 2), 0, w2, H);
    } else if (h <= H) { // w > W: fit the width
        const int h2 = RoundHalfEven(double(h) * W / w);
        place = QRect(0, divTrunc(H - h2, 2), W, h2);
    } else {
        // Too large both ways: the width is fitted first, and if the height still does not fit,
        // the height decides. For 2000 by 2400 on 1000 by 800, fitting the width gives a height of
        // 1200, so it ends as 667 by 800 at x = 166.
        int w2 = W;
        int h2 = RoundHalfEven(double(h) * W / w);
        if (h2 > H) {
            h2 = H;
            w2 = RoundHalfEven(double(w) * H / h);
        }
        place = QRect(divTrunc(W - w2, 2), divTrunc(H - h2, 2), w2, h2);
    }
    // A very long, thin picture can round down to no width or height when shrunk.
    if (place.width() <= 0 || place.height() <= 0) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(place, pic);
}

void TPage::PaintPicture(QImage& target, const TDrawObj& obj) {
    // The picture file is read anew on each paint and stretched to the scaled bounds, whatever its
    // own proportions.
    const TSingleRect b = scaledBounds(obj, target);
    if (!finiteRect(b)) return;
    const QImage pic = loadPicture(WorkFile(obj.FileName));
    if (pic.isNull()) return;
    ReleaseIfPage(target);
    QPainter p;
    if (!beginPainter(p, target, PaintClip)) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    ApplyObjectRotation(obj, p, target.size());
    p.drawImage(toQRectF(b), pic);
}

// Feeds an opaque free-pen stroke's samples to the smoother drawing through `g`. Returns
// whether the stroke ends where it began (a click), and where.
bool TPage::SmoothFreePen(QPainter& g, const TDrawObj& obj, const TDrawing& drawing, const QSize& target,
                          QPoint& dotAt) {
    // The repaint smoother is used so that a stroke being drawn live in Smoother is not disturbed.
    TSmoothPen& pen = *FRepaintSmoother;
    const auto& points = drawing.PointList();
    QPoint first;
    bool inStroke = false;
    bool dot = false;
    for (std::int32_t i : drawing.SampleIndices(obj.Id)) {
        const TPoints& s = points[size_t(i)];
        // The point is scaled but not turned; the caller has put the object's turn on `g`
        // beforehand.
        const QPoint pt = scaledSample(s.CurPt, obj, target);
        switch (s.Step) {
        // Step 1 opens a stroke, 2 extends it and 3 closes it. Samples of step 2 or 3 that come
        // before an opening one are ignored through inStroke.
        case 1:
            pen.StrokeColor = obj.Color;
            // The fraction is cut off, not rounded: a width of 3.7 is smoothed as 3.
            pen.BaseWidth = int(smoothWidth(obj.LineWidth));
            pen.SmoothMode = smLine;
            pen.DrawLive = false;
            pen.DabMode = false;
            pen.CurWidth = 0;
            pen.PrevWidth = 0;
            pen.BeginStroke(&g, pt.x(), pt.y());
            first = pt;
            inStroke = true;
            break;
        case 2:
            if (inStroke) pen.AddPoint(pt.x(), pt.y());
            break;
        case 3:
            if (inStroke) {
                pen.EndStroke(pt.x(), pt.y(), false);
                inStroke = false;
                // Compared after scaling and clamping, so two different stored samples that land
                // on the same target pixel count as equal.
                if (pt == first) {
                    dot = true;
                    dotAt = pt;
                }
            }
            break;
        default: break;
        }
    }
    // A stroke without its last sample is not drawn; its path must not outlive the painter.
    if (pen.InStroke()) pen.DropStroke();
    pen.TakeDirtyRect();
    return dot;
}

void TPage::PaintFreePen(QImage& target, const TDrawObj& obj, const TDrawing& drawing) {
    ReleaseIfPage(target);
    if (target.isNull()) return;
    const auto& indices = drawing.SampleIndices(obj.Id);
    const auto& points = drawing.PointList();

    if (obj.Transparent) {
        // Highlighter: one open path through all samples, so overlaps within the stroke do
        // not darken; a click (down and up only) leaves a filled dot.
        const QColor c = ColorToQColor(obj.Color, 127);
        const double width = paintWidth(obj.LineWidth);
        std::vector<QPointF> pts;
        pts.reserve(indices.size());
        for (std::int32_t i : indices) pts.emplace_back(scaledSample(points[size_t(i)].CurPt, obj, target.size()));
        if (pts.empty()) return;
        const int d = int(width);
        const QPointF last = pts.back();
        const QRectF dotBox(last.x() - d / 2, last.y() - d / 2, d, d);
        if (TStrokeRaster::Supports(target)) {
            QTransform t;
            // The return value can be ignored: without a turn, `t` is left as the identity and
            // mapping through it changes nothing.
            RotationTransform(obj, target.size(), t);
            if (pts.size() == 2) {
                // The centre is taken from dotBox, not from the sample, to agree with the ellipse
                // drawn below. With d = 5 the box runs from x - 2 to x + 3, so its centre is x +
                // 0.5. A segment of zero length then stands for the disc.
                const QPointF centre = t.map(dotBox.center());
                FRaster->Begin(target.size(), InClip(inkBox(&centre, 1, d)));
                if (d > 0) FRaster->AddSegment(centre, centre, d);
            } else {
                // The raster takes target pixels and has no transform of its own, so the points
                // are turned by hand before the box is measured.
                for (QPointF& q : pts) q = t.map(q);
                FRaster->Begin(target.size(), InClip(inkBox(pts.data(), pts.size(), width)));
                FRaster->AddPolyline(pts.data(), int(pts.size()), width);
            }
            // The colour is laid over the target once for the whole stroke, so its half opacity
            // applies once even where the stroke crosses itself.
            FRaster->Composite(target, c);
            return;
        }
        QPainter p;
        if (!beginPainter(p, target, PaintClip)) return;
        ApplyObjectRotation(obj, p, target.size());
        if (pts.size() == 2) {
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawEllipse(dotBox);
        } else {
            QPainterPath path;
            path.moveTo(pts.front());
            for (const QPointF& q : pts) path.lineTo(q);
            p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
        }
        return;
    }

    // Opaque: the smoother lays out the ink. Its polylines are captured and rasterised here
    // when they are plain round-ended polylines; otherwise it paints through QPainter. Inside
    // PaintObjects the layout was made ahead, once for all bands.
    if (TStrokeRaster::Supports(target)) {
        TStrokeLayout own;
        const TStrokeLayout* layout = nullptr;
        if (FLayouts) {
            const auto it = FLayouts->find(&obj);
            if (it != FLayouts->end()) layout = it->second;
        }
        if (!layout) {
            LayOutFreePen(obj, drawing, target.size(), own);
            layout = &own;
        }
        if (layout->Captured) {
            // Begin needs an area that covers everything added after it, so the boxes of all
            // polylines are joined first.
            QRect box;
            for (const auto& line : layout->Polylines)
                box |= inkBox(line.Points.constData(), size_t(line.Points.size()), line.Width);
            FRaster->Begin(target.size(), InClip(box));
            QColor ink = ColorToQColor(obj.Color, 255);
            for (const auto& line : layout->Polylines) {
                FRaster->AddPolyline(line.Points.constData(), int(line.Points.size()), line.Width);
                // All polylines go down in one Composite call with one colour, that of the last
                // polyline.
                ink = line.Color;
            }
            FRaster->Composite(target, ink);
            if (layout->Dot) {
                // The raster has written its ink by now; the dot goes on top through an ordinary
                // painter, turned here because DotAt is not.
                QPainter p;
                if (!beginPainter(p, target, PaintClip)) return;
                ApplyObjectRotation(obj, p, target.size());
                DrawDot(p, layout->DotAt, obj);
            }
            return;
        }
    }
    // Reached when the raster does not support the target's format or the stroke could not be
    // captured as polylines. The smoother then runs, again in the second case, drawing directly on
    // the target.
    QPoint dotAt;
    QPainter p;
    if (!beginPainter(p, target, PaintClip)) return;
    ApplyObjectRotation(obj, p, target.size());
    const bool dot = SmoothFreePen(p, obj, drawing, target.size(), dotAt);
    if (dot) DrawDot(p, dotAt, obj);
}

// Runs the smoother against a recording device instead of an image. It changes only `out` and this
// page's repaint smoother, which is what lets PaintObjects call it on different pages at the same
// time.
void TPage::LayOutFreePen(const TDrawObj& obj, const TDrawing& drawing, const QSize& target, TStrokeLayout& out) {
    TPolylineCapture capture(target);
    QPainter cp;
    // If the recording painter cannot start, this stays false and PaintFreePen takes the QPainter
    // route.
    out.Captured = false;
    if (!cp.begin(&capture)) return;
    cp.setRenderHint(QPainter::Antialiasing, true);
    ApplyObjectRotation(obj, cp, target);
    out.Dot = SmoothFreePen(cp, obj, drawing, target, out.DotAt);
    cp.end();
    out.Captured = !capture.Unsupported();
    if (out.Captured) out.Polylines = capture.Polylines();
}

void TPage::PaintBrushPen(QImage& target, const TDrawObj& obj, const TDrawing& drawing) {
    ReleaseIfPage(target);
    QPainter p;
    if (!beginPainter(p, target, PaintClip)) return;
    ApplyObjectRotation(obj, p, target.size());
    const auto& indices = drawing.SampleIndices(obj.Id);
    const auto& points = drawing.PointList();
    const QColor color = ColorToQColor(obj.Color, 255);

    if (obj.TabletStroke) {
        TSmoothPen& pen = *FRepaintSmoother;
        // Pressure may widen the stroke to 2.1 times its limited base width: a LineWidth of 10
        // within the limits allows up to 21.
        const double cap = smoothWidth(obj.LineWidth) * 2.1;
        bool inStroke = false;
        for (std::int32_t i : indices) {
            const TPoints& s = points[size_t(i)];
            const QPoint pt = scaledSample(s.CurPt, obj, target.size());
            if (s.Step == 1) {
                pen.StrokeColor = obj.Color;
                pen.BaseWidth = int(smoothWidth(obj.LineWidth));
                pen.SmoothMode = smBrush;
                pen.DrawLive = false;
                pen.DabMode = true;
                pen.CurWidth = 0;
                pen.PrevWidth = 0;
                pen.BeginStroke(&p, pt.x(), pt.y());
                inStroke = true;
            } else if (s.Step == 2 && inStroke) {
                double w = double(s.PressWidth);
                if (!std::isfinite(w) || w < 0) w = 0;
                // The width must be in place before AddPoint, which then finds the previous
                // sample's width in PrevWidth and this one's in CurWidth; PrevWidth is moved on
                // only afterwards.
                pen.CurWidth = std::min(w, cap);
                pen.AddPoint(pt.x(), pt.y());
                pen.PrevWidth = pen.CurWidth;
            }
            // Step 3 adds nothing to a tablet stroke.
        }
        // Tablet strokes are never ended by their last sample, so the stroke is normally still
        // open here. Dropping it makes the smoother let go of the local painter `p`.
        if (pen.InStroke()) pen.DropStroke();
        pen.TakeDirtyRect();
        return;
    }

    // Mouse brush: segments of varying width; each segment takes the width set one sample
    // earlier, as it was drawn live. With the raster the segments of a stroke are painted as
    // one union, like one path, rather than one over the other.
    const bool fast = TStrokeRaster::Supports(target);
    // Stays the identity when the object has no turn. It is used only on the raster route;
    // otherwise the turn already on `p` does the work.
    QTransform t;
    if (fast) {
        RotationTransform(obj, target.size(), t);
        std::vector<QPointF> where;
        where.reserve(indices.size());
        // The box must hold the thickest segment, so the largest sample width is used for all of
        // it, starting from one pixel.
        double widest = 1.0;
        for (std::int32_t i : indices) {
            where.push_back(t.map(QPointF(scaledSample(points[size_t(i)].CurPt, obj, target.size()))));
            widest = std::max(widest, paintWidth(points[size_t(i)].Width));
        }
        FRaster->Begin(target.size(), InClip(inkBox(where.data(), where.size(), widest)));
    }
    QPen pen(color, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    double width = 1.0;
    p.setBrush(Qt::NoBrush);
    QPoint first, prev;
    bool started = false;
    bool dot = false;
    for (std::int32_t i : indices) {
        const TPoints& s = points[size_t(i)];
        const QPoint pt = scaledSample(s.CurPt, obj, target.size());
        switch (s.Step) {
        case 1:
            width = paintWidth(s.Width);
            first = prev = pt;
            started = true;
            break;
        case 2:
            if (!started) break;
            if (fast) {
                FRaster->AddSegment(t.map(QPointF(prev)), t.map(QPointF(pt)), width);
            } else {
                pen.setWidthF(width);
                p.setPen(pen);
                p.drawLine(prev, pt);
            }
            // Set after the segment is drawn, which gives the delay of one sample: with widths 4,
            // 6 and 8, the first segment is 4 wide, the second 6, and the 8 waits for a further
            // segment.
            width = paintWidth(s.Width);
            prev = pt;
            break;
        case 3:
            // The last sample adds no segment; it only tells whether the stroke ended where it
            // began.
            if (started && pt == first) dot = true;
            break;
        default: break;
        }
    }
    if (fast) {
        // The painter must be closed before the raster writes to the same image. It is opened
        // again only if a dot is to follow, and the turn has to be set anew because begin clears
        // it.
        p.end();
        FRaster->Composite(target, color);
        if (dot && beginPainter(p, target, PaintClip)) ApplyObjectRotation(obj, p, target.size());
    }
    // Covers both routes, and skips the dot if the painter could not be opened again.
    if (dot && p.isActive()) DrawDot(p, first, obj);
}

void TPage::PaintLine(QImage& target, const TDrawObj& obj) {
    ReleaseIfPage(target);
    QPainter p;
    if (!beginPainter(p, target, PaintClip)) return;
    ApplyObjectRotation(obj, p, target.size());
    QPainterPath path;
    path.moveTo(scaled(obj.CurStart, obj, target));
    path.lineTo(scaled(obj.CurEnd, obj, target));
    p.setPen(QPen(ColorToQColor(obj.Color, objectAlpha(obj)), paintWidth(obj.LineWidth), Qt::SolidLine,
                  Qt::RoundCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// Rectangles and ellipses: the outline with the pen, or the filled kind with a brush and no
// outline, turned about the centre of the scaled bounds.
void TPage::PaintArea(QImage& target, const TDrawObj& obj, bool filled,
                      void (QPainter::*draw)(const QRectF&)) {
    const TSingleRect b = scaledBounds(obj, target);
    if (!finiteRect(b)) return;
    ReleaseIfPage(target);
    QPainter p;
    if (!beginPainter(p, target, PaintClip)) return;
    ApplyObjectRotation(obj, p, target.size());
    const QColor c = ColorToQColor(obj.Color, objectAlpha(obj));
    // The filled kinds have no outline, so LineWidth has no effect on them.
    if (filled) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
    } else {
        p.setPen(QPen(c, paintWidth(obj.LineWidth), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
    }
    (p.*draw)(toQRectF(b));
}

void TPage::PaintRect(QImage& target, const TDrawObj& obj) {
    // drawRect is overloaded; the parameter type of PaintArea selects the version that takes a
    // QRectF.
    PaintArea(target, obj, obj.Kind == dkFillRectangle, &QPainter::drawRect);
}

void TPage::PaintEllipse(QImage& target, const TDrawObj& obj) {
    PaintArea(target, obj, obj.Kind == dkFillEllipse, &QPainter::drawEllipse);
}

void TPage::PaintArrow(QImage& target, const TDrawObj& obj) {
    ReleaseIfPage(target);
    QPainter p;
    if (!beginPainter(p, target, PaintClip)) return;
    ApplyObjectRotation(obj, p, target.size());
    const QPoint s = scaled(obj.CurStart, obj, target);
    const QPoint e = scaled(obj.CurEnd, obj, target);
    // Shaft and heads form one path, so a transparent arrow is not darker where they meet.
    QPainterPath path;
    path.moveTo(s);
    path.lineTo(e);
    const auto [a, b] = ArrowHead(s, e, true);
    // The head runs from one barb over the tip to the other without a break, so the tip gets a
    // round join.
    path.moveTo(b);
    path.lineTo(e);
    path.lineTo(a);
    if (obj.Kind == dkBothArrow) {
        const auto [a2, b2] = ArrowHead(s, e, false);
        path.moveTo(b2);
        path.lineTo(s);
        path.lineTo(a2);
    }
    p.setPen(QPen(ColorToQColor(obj.Color, objectAlpha(obj)), paintWidth(obj.LineWidth), Qt::SolidLine,
                  Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// Returns the two barb ends of a head 20 pixels long and 30 wide, whatever the line width. For s =
// (0, 0) and t = (100, 0) at the end they are (80, -15) and (80, 15). At the start the direction
// is reversed and measured from t, giving (20, 15) and (20, -15).
std::pair<QPoint, QPoint> TPage::ArrowHead(const QPoint& s, const QPoint& t, bool atEnd) {
    const QPoint base = atEnd ? s : t;
    // The subtraction is done in double, so coordinates far apart cannot overflow int.
    const double dx = atEnd ? double(t.x()) - s.x() : double(s.x()) - t.x();
    const double dy = atEnd ? double(t.y()) - s.y() : double(s.y()) - t.y();
    // On a shaft shorter than 20 pixels L - len is negative, so the barbs fall behind the opposite
    // end. For equal points atan2(0, 0) is 0 and the head points right.
    const float L = float(std::sqrt(dx * dx + dy * dy));
    const double theta = std::atan2(dy, dx);
    const double sn = std::sin(theta);
    const double cs = std::cos(theta);
    const double len = 20.0;
    const double wid = 30.0;
    // Offsets are rounded first, then added; the sum saturates instead of overflowing.
    const auto add = [](int b0, double off) { return RoundHalfEven(double(b0) + RoundHalfEven(off)); };
    const QPoint a(add(base.x(), (L - len) * cs + (wid / 2) * sn), add(base.y(), (L - len) * sn - (wid / 2) * cs));
    const QPoint b(add(base.x(), (L - len) * cs - (wid / 2) * sn), add(base.y(), (L - len) * sn + (wid / 2) * cs));
    return {a, b};
}

bool TPage::RotationTransform(const TDrawObj& obj, const QSize& target, QTransform& out) {
    out = QTransform();
    // `out` is already the identity here, so callers that ignore the result still have a usable
    // transform.
    if (!std::isfinite(obj.Angle) || obj.Angle == 0.0f) return false;
    const TSingleRect b = ScaleToPage(obj.Bounds, obj, target);
    if (!finiteRect(b)) return false;
    // The centre keeps its fraction, unlike the whole-pixel point ObjectRotationCentre gives.
    const double cx = double(b.X) + double(b.Width) / 2.0;
    const double cy = double(b.Y) + double(b.Height) / 2.0;
    // Points are moved to the centre, turned (clockwise on screen for positive angles) and
    // moved back.
    QTransform rot;
    rot.rotate(double(obj.Angle));
    // In Qt the left factor of a product applies first. A turn of 90 degrees about (50, 50) takes
    // (60, 50) to (10, 0), then (0, 10), then (50, 60).
    out = QTransform::fromTranslate(-cx, -cy) * rot * QTransform::fromTranslate(cx, cy);
    return true;
}

void TPage::ApplyObjectRotation(const TDrawObj& obj, QPainter& graphics, const QSize& target) {
    QTransform m;
    // The turn applies before whatever transform the painter already has.
    if (RotationTransform(obj, target, m)) graphics.setWorldTransform(m, true);
}

void TPage::DrawDot(QPainter& graphics, const QPoint& point, const TDrawObj& obj) {
    // The pen is as wide as the circle's diameter, so the ring closes to a solid disc twice that
    // size: LineWidth 10 gives c = 5 and a disc about 10 across. The lower limit of 1 keeps the
    // dot of a very thin pen visible.
    int c = RoundHalfEven(obj.LineWidth / 2.0);
    c = std::clamp(c, 1, MaxPaintWidth);
    graphics.save();
    graphics.setRenderHint(QPainter::Antialiasing, true);
    graphics.setPen(QPen(ColorToQColor(obj.Color, 255), c));
    graphics.setBrush(Qt::NoBrush);
    graphics.drawEllipse(QRectF(point.x() - c / 2, point.y() - c / 2, c, c));
    graphics.restore();
}

// No turn is applied here, so the point must be given in the target's own pixels.
void TPage::DrawDot(QImage& target, const QPoint& point, const TDrawObj& obj) {
    QPainter p;
    if (!beginPainter(p, target, QRect())) return;
    DrawDot(p, point, obj);
}

void TPage::DrawLogo(QImage& target) {
    // An unset or missing logo file is passed over silently.
    if (Note.LogoFile.isEmpty() || !QFileInfo(Note.LogoFile).isFile()) return;
    const QImage logo(Note.LogoFile);
    if (logo.isNull()) return;
    const int w = logo.width(), h = logo.height();
    const int W = target.width(), H = target.height();
    int x = 0, y = 0;
    // Positions run from left to right and top to bottom, 10 pixels from the edges and without
    // scaling. On a page of 1000 by 800, a logo of 200 by 100 lands at (400, 350) for 5 and at
    // (790, 690) for 9. Any other value puts it at (0, 0).
    switch (Note.LogoPos) {
    case 1: x = 10; y = 10; break;
    case 2: x = divTrunc(W - w, 2); y = 10; break;
    case 3: x = W - w - 10; y = 10; break;
    case 4: x = 10; y = divTrunc(H - h, 2); break;
    case 5: x = divTrunc(W - w, 2); y = divTrunc(H - h, 2); break;
    case 6: x = W - w - 10; y = divTrunc(H - h, 2); break;
    case 7: x = 10; y = H - h - 10; break;
    case 8: x = divTrunc(W - w, 2); y = H - h - 10; break;
    case 9: x = W - w - 10; y = H - h - 10; break;
    default: break;
    }
    ReleaseIfPage(target);
    QPainter p;
    if (!beginPainter(p, target, PaintClip)) return;
    // LogoTrans is an opacity: 0 is invisible and 255 solid, with values outside that range pulled
    // in.
    p.setOpacity(std::clamp(Note.LogoTrans, 0, 255) / 255.0);
    p.drawImage(QPoint(x, y), logo);
}

void TPage::DrawBackImage(QImage& target) {
    if (Note.BGFile.isEmpty() || !QFileInfo(Note.BGFile).isFile()) return;
    const QImage bg(Note.BGFile);
    if (bg.isNull()) return;
    ReleaseIfPage(target);
    QPainter p;
    if (!beginPainter(p, target, PaintClip)) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.setOpacity(std::clamp(Note.BGTrans, 0, 255) / 255.0);
    // The picture is stretched over the whole target without keeping its proportions.
    p.drawImage(target.rect(), bg);
}

// ---- screen --------------------------------------------------------------------------------

QRect TPage::PageRectToControl(const QRect& r) const {
    const double z = std::isfinite(ZoomFactor) && ZoomFactor > 0 ? double(ZoomFactor) : 1.0;
    const int left = RoundHalfEven(r.left() * z);
    const int top = RoundHalfEven(r.top() * z);
    // The edge just past the rectangle is what gets scaled, so neighbouring rectangles stay
    // adjacent. At zoom 1.5, left 10 and width 5 give 15 and 22 (22.5 rounded to even), covering
    // pixels 15 to 21; a neighbour starting at 15 begins at 22.
    const int right = RoundHalfEven((double(r.left()) + r.width()) * z);
    const int bottom = RoundHalfEven((double(r.top()) + r.height()) * z);
    // Cutting to PageBitmap makes a rectangle wholly off the page empty, which callers take as
    // nothing to show.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).intersected(PageBitmap.rect());
}

QRect TPage::VisibleArea(const QPoint& scrollPos, const QSize& viewSize) const {
    const double z = std::isfinite(ZoomFactor) && ZoomFactor > 0 ? double(ZoomFactor) : 1.0;
    // The reverse of PageRectToControl: at zoom 1.5 a scroll position of 300 becomes 200. The
    // result is not cut to the page; RefreshPage gets that from PageRectToControl.
    const int left = RoundHalfEven(scrollPos.x() / z);
    const int top = RoundHalfEven(scrollPos.y() / z);
    const int right = RoundHalfEven((double(scrollPos.x()) + viewSize.width()) / z);
    const int bottom = RoundHalfEven((double(scrollPos.y()) + viewSize.height()) / z);
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// Takes a rectangle at zoom 1 and asks for an immediate update, whereas RefreshPage leaves that
// choice to its caller. The area is returned even when there is no Screen.
QRect TPage::ShowPageRect(const QRect& zoom1Rect) {
    const QRect r = PageRectToControl(zoom1Rect);
    if (Screen && !r.isEmpty()) {
        Screen->UpdatePageArea(r, true);
        Screen->PageAreaShown(r);
    }
    return r;
}

QRect TPage::RefreshPage(bool repaint, bool updateNow, const TDrawing& drawing, int currentNote) {
    if (repaint) RepaintNote(drawing, currentNote);
    // Without a screen the view is taken to be as large as the bitmap and unscrolled.
    if (!Screen) return PageRectToControl(VisibleArea(QPoint(0, 0), PageBitmap.size()));
    const QRect r = PageRectToControl(VisibleArea(Screen->ScrollPosition(), Screen->ViewSize()));
    if (!r.isEmpty()) {
        Screen->UpdatePageArea(r, updateNow);
        Screen->PageAreaShown(r);
    }
    return r;
}

void TPage::pbPaint(QPainter& screen, const QRect& exposed, const TPageNumberInfo& info,
                    const std::function<void(QPainter&)>& selectionFrame) const {
    const QRect r = exposed.intersected(PageBitmap.rect());
    if (!r.isEmpty()) {
        screen.save();
        // The pixels are copied as they are, without blending into the screen. The restore below
        // returns to the former mode before the frame and the number are drawn.
        screen.setCompositionMode(QPainter::CompositionMode_Source);
        screen.drawImage(r.topLeft(), PageBitmap, r);
        screen.restore();
    }
    // The order matters: the frame lies over the page, and the number over both.
    if (selectionFrame) selectionFrame(screen);
    if (info.OnPageControl) DrawPageNumber(screen, info);
}

QPoint TPage::PageNumberAnchor(const TPageNumberInfo& info) const {
    const bool zoomed = ZoomFactor != 1.0f;
    // The wider margin keeps the number clear of the vertical scroll bar.
    const bool bar = info.VerticalBar >= 0 ? info.VerticalBar > 0
                                           : zoomed || PageBitmap.height() > info.WindowSize.height();
    // The anchor is the top right corner of the text. For a window 1200 wide with a bar, toolbar
    // position 4 and a side panel of 200, it is (970, 10).
    const int m = bar ? 30 : 10;
    const int ww = info.WindowSize.width();
    switch (info.ToolbarPosition) {
    case 2: return QPoint(ww - m, info.TopPanelHeight + 10);
    case 4: return QPoint(ww - info.SidePanelWidth - m, 10);
    default: return QPoint(ww - m, 10);
    }
}

void TPage::DrawPageNumber(QPainter& screen, const TPageNumberInfo& info) const {
    const QString text = QStringLiteral("%1/%2").arg(info.CurrentNote).arg(info.NoteCount);
    QFont font(QStringLiteral("Tahoma"));
    // Given in pixels, so the number does not grow with the screen's resolution setting.
    font.setPixelSize(28);
    font.setBold(true);
    const QPoint anchor = PageNumberAnchor(info);
    screen.save();
    screen.setFont(font);
    screen.setPen(QColor(0, 0, 0, 255));
    const int boxWidth = 1000;
    // The box reaches 1000 pixels to the left of the anchor and the text is right-aligned in it,
    // so more digits extend the text to the left while its right end stays in place.
    const QRect box(anchor.x() - boxWidth, anchor.y(), boxWidth, 60);
    screen.drawText(box, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, text);
    screen.restore();
}
