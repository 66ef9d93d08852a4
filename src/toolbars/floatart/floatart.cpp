// Renders the pictures of the floating ring and its palettes from SVG at build time.
//
//   chalkon_floatart <ring art folder> <toolbar art folder> <output folder> [--sheet <png>]
//
// The ring art folder holds manifest.txt and glyphs of its own; any other glyph and the
// swatch and width templates come from the toolbar art folder, so the ring speaks the
// docked toolbar's visual language: the same 24-unit line glyphs, ink, accent, hover and
// pressed tints. Shapes and places come from toolbars/FloatGeometry.h, which the windows
// use to put their buttons in the same places. The output folder receives png/<NAME>.png and
// float_art.qrc listing them under the resource prefix "/float-art".
#include "toolbars/FloatGeometry.h"

#include <QColor>
#include <QDir>
#include <QFont>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRadialGradient>
#include <QSvgRenderer>
#include <QTextStream>

#include <cstdio>
#include <functional>
#include <map>

namespace {

using namespace FloatGeo;

// The docked toolbar's colours.
const QColor Ink(0x1F, 0x29, 0x37);
const QColor Accent(0x25, 0x63, 0xEB);
// Lower end of the gradient on a selected wedge and the border of a selected rim button.
const QColor AccentDeep(0x1D, 0x4E, 0xD8);
const QColor OverFill(0xE3, 0xEC, 0xFD);
const QColor DownFill(0xC6, 0xD7, 0xFA);
const QColor Rim(0xCB, 0xD5, 0xE1);
// The ring's own surfaces.
const QColor Disc(0xDD, 0xE4, 0xED);
const QColor DiscRim(0xB8, 0xC4, 0xD3);
const QColor WedgeTop(0xFF, 0xFF, 0xFF);
const QColor WedgeBottom(0xF1, 0xF5, 0xF9);
// A little darker than the wedge pair above, which sets the paging wedges apart from the segments
// at rest.
const QColor PagingTop(0xF6, 0xF8, 0xFB);
const QColor PagingBottom(0xE8, 0xED, 0xF3);

struct Colours {
    QColor ink = Ink, accent = Accent, paper = Qt::white;
};
const Colours Plain;
// The values follow the member order ink, accent, paper. Both objects copy colours defined above
// them, and objects in one source file are initialised from top to bottom, so they must stay below
// Ink and Accent.
const Colours OnAccent{Qt::white, QColor(0xBF, 0xD3, 0xFF), Accent};

// Set by main before the manifest is read; the glyph and template lookups build their paths on
// them.
QString g_ring, g_toolbar;
// Collects the finished pictures by name until WriteOutput saves them. The sorted map makes the
// order of the resource list independent of the manifest's order.
std::map<QString, QImage> g_pictures;

// Ends the process with code 1. Being marked as not returning, it lets callers such as Segment go
// on after the check as if the value were good.
[[noreturn]] void Die(const QString& text) {
    std::fprintf(stderr, "floatart: %s\n", qPrintable(text));
    std::exit(1);
}

QString ReadText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) Die(QStringLiteral("cannot read ") + path);
    return QString::fromUtf8(f.readAll());
}

// A glyph in the ring folder wins over one of the same name in the toolbar folder. If neither
// exists, the error names the toolbar path, since that is the one tried last.
QString Glyph(const QString& name) {
    const QString own = g_ring + QLatin1String("/glyphs/") + name + QLatin1String(".svg");
    if (QFile::exists(own)) return ReadText(own);
    return ReadText(g_toolbar + QLatin1String("/glyphs/") + name + QLatin1String(".svg"));
}

QString Template(const QString& name) { return ReadText(g_toolbar + QLatin1Char('/') + name + QLatin1String(".svg")); }

QString Substitute(QString svg, const Colours& c, const std::map<QString, QString>& extra = {}) {
    // Tokens are replaced with their quotes, so they match whole attribute values: fill="PAPER"
    // changes, a longer value that contains PAPER does not. The edits go to the by-value copy, and
    // the caller's text stays reusable.
    const auto put = [&svg](const QString& token, const QString& value) {
        svg.replace(QLatin1Char('"') + token + QLatin1Char('"'), QLatin1Char('"') + value + QLatin1Char('"'));
    };
    put(QStringLiteral("INK"), c.ink.name());
    put(QStringLiteral("ACCENT"), c.accent.name());
    put(QStringLiteral("PAPER"), c.paper.name());
    for (const auto& [k, v] : extra) put(k, v);
    return svg;
}

// `target` is in the painter's current coordinates, so a wedge glyph can be placed in ring
// coordinates after the painter has been moved.
void DrawSvg(QPainter& p, const QString& svg, const QRectF& target) {
    QSvgRenderer r(svg.toUtf8());
    if (!r.isValid()) Die(QStringLiteral("bad SVG\n") + svg);
    r.render(&p, target);
}

QImage Blank(QSize size) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Grey-scale and faded, as the docked toolbar shows what cannot be used.
QImage Disabled(const QImage& src) {
    // Converted so that colour and alpha are separate; with premultiplied pixels a change of alpha
    // alone would leave colours that no longer fit it.
    QImage img = src.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = line[x];
            const int g = (3 * qRed(c) + 4 * qGreen(c) + qBlue(c)) / 8;
            // Moves the grey two fifths towards white: 39, the grey of Ink, becomes 39 + 86 = 125.
            // Alpha then drops to 55 per cent, 255 to 140.
            const int lifted = g + (255 - g) * 2 / 5;
            line[x] = qRgba(lifted, lifted, lifted, qAlpha(c) * 55 / 100);
        }
    }
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// A soft shadow of `shape` under what is already on `img`. Faint tails are cut so that the
// window outline (every pixel that is not fully clear) stays close to what the eye sees.
void DropShadow(QImage& img, const QPainterPath& shape, QPointF offset, int blur, int alpha) {
    // The shadow starts as a mask with one byte per pixel: the shape is painted into it, blurred,
    // and given its colour at the end.
    QImage a(img.size(), QImage::Format_Alpha8);
    a.fill(0);
    {
        // The surrounding block ends this painter before the loops below change the mask through
        // scanLine.
        QPainter p(&a);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(offset);
        p.fillPath(shape, QColor(0, 0, 0, alpha));
    }
    const int w = a.width(), h = a.height();
    // One buffer serves rows and columns, so it is as long as the longer side.
    std::vector<int> tmp(size_t(std::max(w, h)));
    // Three box blurs in a row come close to a Gaussian. Each spreads the shape by `blur` pixels,
    // so a blur of 2 reaches 6 px beyond the offset shape.
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) { // horizontal box
            uchar* line = a.scanLine(y);
            // The sums need the values from before this pass, while the row is overwritten in
            // place, hence the copy.
            for (int x = 0; x < w; ++x) tmp[size_t(x)] = line[x];
            for (int x = 0; x < w; ++x) {
                int s = 0;
                for (int k = -blur; k <= blur; ++k)
                    if (x + k >= 0 && x + k < w) s += tmp[size_t(x + k)];
                // Neighbours outside the image count as clear, yet the divisor stays the same, so
                // the shadow thins out at the border. With blur 2, the first solid pixel beside an
                // empty area sums 3 * 255 and becomes 765 / 5 = 153.
                line[x] = uchar(s / (2 * blur + 1));
            }
        }
        for (int x = 0; x < w; ++x) { // vertical box
            for (int y = 0; y < h; ++y) tmp[size_t(y)] = a.scanLine(y)[x];
            for (int y = 0; y < h; ++y) {
                int s = 0;
                for (int k = -blur; k <= blur; ++k)
                    if (y + k >= 0 && y + k < h) s += tmp[size_t(y + k)];
                a.scanLine(y)[x] = uchar(s / (2 * blur + 1));
            }
        }
    }
    QImage shadow = Blank(img.size());
    for (int y = 0; y < h; ++y) {
        const uchar* src = a.constScanLine(y);
        auto* dst = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Alpha 1 to 5 becomes fully clear; from 6 upwards the value is kept.
            const int v = src[x] < 6 ? 0 : src[x];
            // The target format wants colours already multiplied by alpha. For v = 120 the pixel
            // is (7, 10, 19) with alpha 120.
            dst[x] = qRgba(0x0F * v / 255, 0x17 * v / 255, 0x2A * v / 255, v); // premultiplied slate
        }
    }
    // A second painter cannot be active on the same image, so callers must have ended theirs. The
    // ring and palette functions do this by painting inside a block.
    QPainter p(&img);
    // Paints beneath what is there, so solid parts of the picture hide the shadow and it shows
    // around the shape and through half-clear edges.
    p.setCompositionMode(QPainter::CompositionMode_DestinationOver);
    p.drawImage(0, 0, shadow);
}

QPainterPath Circle(QPointF c, double r) {
    QPainterPath path;
    path.addEllipse(c, r, r);
    return path;
}

// Qt's arc angles run counter-clockwise from three o'clock; ours clockwise from twelve.
double QtAngle(double a) { return 90.0 - a; }

// Angles are in degrees clockwise from twelve, with a1 greater than a0. The path runs along the
// outer arc to a1, straight in, and back along the inner arc to a0.
QPainterPath AnnularSector(double centre, double rIn, double rOut, double a0, double a1) {
    const QRectF outer(centre - rOut, centre - rOut, 2 * rOut, 2 * rOut);
    const QRectF inner(centre - rIn, centre - rIn, 2 * rIn, 2 * rIn);
    QPainterPath p;
    p.moveTo(Polar(centre, rOut, a0));
    // The sweep is negative because Qt counts counter-clockwise. From 0 to 45 this starts at Qt
    // angle 90 and ends at 45; the inner arc then sweeps +45 back to 90.
    p.arcTo(outer, QtAngle(a0), -(a1 - a0));
    p.lineTo(Polar(centre, rIn, a1));
    p.arcTo(inner, QtAngle(a1), a1 - a0);
    p.closeSubpath();
    return p;
}

// A strip of `width` along the ray at angle `a` from the centre outwards.
QPainterPath RayStrip(double centre, double a, double width, double length) {
    QPainterPath strip;
    // The strip is built pointing to twelve o'clock around the origin and reaches `width` beyond
    // it on the other side. The transform turns it clockwise by `a` first and then moves it to the
    // centre.
    strip.addRect(QRectF(-width / 2, -length, width, length + width));
    QTransform t;
    t.translate(centre, centre);
    t.rotate(a);
    return t.map(strip);
}

// A wedge of the ring in ring coordinates: the sector less half a gap on either side.
QPainterPath WedgePath(int wedge) {
    const double a0 = WedgeCentreAngle(wedge) - WedgeSpan / 2, a1 = a0 + WedgeSpan;
    // One degree wider on each side than the wedge, so the strips below cut through the sector
    // instead of meeting its edges.
    QPainterPath p = AnnularSector(RingCentre, WedgeInner, WedgeOuter, a0 - 1, a1 + 1);
    // Each strip lies centred on a boundary between two wedges and takes half its width from
    // either one. The gap therefore has parallel sides and the same width from the inner to the
    // outer arc, which a gap given in degrees would not have.
    p = p.subtracted(RayStrip(RingCentre, a0, WedgeGap, WedgeOuter + 4));
    p = p.subtracted(RayStrip(RingCentre, a1, WedgeGap, WedgeOuter + 4));
    return p.simplified();
}

// ---------------------------------------------------------------------------------------------
// The ring

void RingBackgroundPicture() {
    QImage img = Blank(QSize(RingSize, RingSize));
    const QPointF c(RingCentre, RingCentre);
    {
        // Lives in its own block so that it has ended when DropShadow opens a painter on the same
        // image.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QRadialGradient g(c, RingOuter);
        g.setColorAt(0.0, Disc.darker(104));
        g.setColorAt(0.55, Disc);
        g.setColorAt(1.0, Disc.darker(103));
        p.setBrush(g);
        p.setPen(QPen(DiscRim, 1));
        // With a 1 px pen on a radius half a pixel smaller, the outer edge falls on RingOuter, the
        // circle that the shadow is made from.
        p.drawEllipse(c, RingOuter - 0.5, RingOuter - 0.5);
        // A thin light edge just inside the rim lifts the disc off the page.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 150), 1));
        p.drawEllipse(c, RingOuter - 1.8, RingOuter - 1.8);
        // The well behind the centre picture.
        p.setPen(QPen(DiscRim, 1));
        p.setBrush(Disc.darker(106));
        p.drawEllipse(c, WellRadius, WellRadius);
    }
    DropShadow(img, Circle(c, RingOuter), QPointF(0, 1.5), 2, 120);
    g_pictures[RingBackground()] = img;
}

// The three paging looks must stay at the end: WedgePicture compares with >= Paging to choose the
// smaller glyph.
enum class WedgeLook { Idle, Selected, Over, Down, Paging, PagingOver, PagingDown };

// Draws in ring coordinates into an image just the size of WedgeRect. The finished picture fits
// when it is put at that rectangle's top left corner in the ring, as WriteSheet does.
QImage WedgePicture(int wedge, const QString& glyphSvg, WedgeLook look) {
    const QRect box = WedgeRect(wedge);
    QImage img = Blank(box.size());
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-box.topLeft());
    const QPainterPath path = WedgePath(wedge);
    const QRectF bounds = path.boundingRect();
    QLinearGradient g(bounds.topLeft(), bounds.bottomLeft());
    // Stays without a pen for the selected look, which then skips the edge drawing below.
    QPen edge(Qt::NoPen);
    const Colours* colours = &Plain;
    switch (look) {
    case WedgeLook::Idle:
        g.setColorAt(0, WedgeTop);
        g.setColorAt(1, WedgeBottom);
        edge = QPen(QColor(255, 255, 255, 200), 1);
        break;
    case WedgeLook::Selected:
        g.setColorAt(0, Accent);
        g.setColorAt(1, AccentDeep);
        colours = &OnAccent;
        break;
    case WedgeLook::Over:
    // Shares its surface with the ordinary hover look; the two differ in the glyph size chosen
    // further down.
    case WedgeLook::PagingOver:
        g.setColorAt(0, OverFill.lighter(103));
        g.setColorAt(1, OverFill);
        edge = QPen(QColor(Accent.red(), Accent.green(), Accent.blue(), 120), 1);
        break;
    case WedgeLook::Down:
    case WedgeLook::PagingDown:
        g.setColorAt(0, DownFill);
        g.setColorAt(1, DownFill.darker(104));
        edge = QPen(QColor(Accent.red(), Accent.green(), Accent.blue(), 160), 1);
        break;
    case WedgeLook::Paging:
        g.setColorAt(0, PagingTop);
        g.setColorAt(1, PagingBottom);
        edge = QPen(QColor(255, 255, 255, 170), 1);
        break;
    }
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawPath(path);
    if (edge.style() != Qt::NoPen) {
        // The edge is drawn inside the wedge only, so the outline stays the wedge's own.
        p.save();
        p.setClipPath(path);
        p.setBrush(Qt::NoBrush);
        // Half of a centred stroke falls outside the path and is clipped away, so the width is
        // doubled: a 1 px edge is drawn 2 px wide and 1 px remains.
        edge.setWidthF(edge.widthF() * 2);
        p.setPen(edge);
        p.drawPath(path);
        p.restore();
    }
    const bool pressed = look == WedgeLook::Down || look == WedgeLook::PagingDown;
    // Paging glyphs are 2 smaller than the segments' glyphs.
    const double size = (look >= WedgeLook::Paging) ? WedgeGlyph - 2 : WedgeGlyph;
    // The glyph sits on the wedge's middle ray but is not turned with it, so it stays upright all
    // around the ring. The pressed nudge likewise goes straight down for all wedges.
    QPointF at = Polar(RingCentre, GlyphRadius, WedgeCentreAngle(wedge));
    if (pressed) at += QPointF(0, 1);
    DrawSvg(p, Substitute(glyphSvg, *colours), QRectF(at.x() - size / 2, at.y() - size / 2, size, size));
    return img;
}

void Segment(const QString& name, const QString& glyph) {
    int segment = 0;
    // The manifest gives a name, while the geometry works with numbers, so the segment is found by
    // comparing the seven base names. Zero means no match and stops the run.
    for (int s = 1; s <= 7; ++s)
        if (SegmentBase(s) == name) segment = s;
    if (!segment) Die(QStringLiteral("no segment is called ") + name);
    const int wedge = WedgeOfSegment(segment);
    const QString svg = Glyph(glyph);
    g_pictures[name] = WedgePicture(wedge, svg, WedgeLook::Idle);
    // Wedges use the suffix _SEL, whereas the rim buttons made by ItemFamily use _SELECT. Code
    // that builds picture names has to keep the two apart.
    g_pictures[name + QLatin1String("_SEL")] = WedgePicture(wedge, svg, WedgeLook::Selected);
    g_pictures[name + QLatin1String("_OVER")] = WedgePicture(wedge, svg, WedgeLook::Over);
    g_pictures[name + QLatin1String("_DOWN")] = WedgePicture(wedge, svg, WedgeLook::Down);
}

void Paging(const QString& name, const QString& glyph) {
    // Accepts just the names of the previous and next segments, so another name in a paging line
    // ends the run instead of making a picture.
    const int segment = name == SegmentBase(SegmentPrev) ? SegmentPrev
                        : name == SegmentBase(SegmentNext) ? SegmentNext
                                                           : 0;
    if (!segment) Die(QStringLiteral("no paging wedge is called ") + name);
    const int wedge = WedgeOfSegment(segment);
    const QString svg = Glyph(glyph);
    const QImage idle = WedgePicture(wedge, svg, WedgeLook::Paging);
    g_pictures[name] = idle;
    g_pictures[name + QLatin1String("_OVER")] = WedgePicture(wedge, svg, WedgeLook::PagingOver);
    g_pictures[name + QLatin1String("_DOWN")] = WedgePicture(wedge, svg, WedgeLook::PagingDown);
    // Disabled: the flat paging surface with a faded glyph, so the wedge keeps its place.
    QImage dis = WedgePicture(wedge, QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"/>"),
                              WedgeLook::Paging);
    {
        // This picture still includes the wedge surface. Disabled keeps 55 per cent of its alpha
        // and the opacity below takes 55 per cent of that, so it lies over the plain surface at
        // about 30 per cent.
        const QImage glyphOnly = Disabled(WedgePicture(wedge, svg, WedgeLook::Paging));
        QPainter p(&dis);
        p.setOpacity(0.55);
        p.drawImage(0, 0, glyphOnly);
    }
    g_pictures[name + QLatin1String("_DIS")] = dis;
}

// ---------------------------------------------------------------------------------------------
// Palettes

QPainterPath PaletteShape(int palette, int places) {
    const QPointF c(PaletteCentre, PaletteCentre);
    // Two circles, one cut out of the other, give a closed band without ends.
    if (PaletteIsFullCircle(palette)) return Circle(c, BandOuter).subtracted(Circle(c, BandInner));
    double start = 0, sweep = 0;
    PaletteArc(palette, start, sweep, places);
    // An open band is the arc halfway between the two radii, stroked as wide as their distance.
    // The round caps reach half that width beyond both ends of the arc.
    const double mid = (BandInner + BandOuter) / 2, width = BandOuter - BandInner;
    QPainterPath arc;
    const QRectF r(c.x() - mid, c.y() - mid, 2 * mid, 2 * mid);
    arc.arcMoveTo(r, QtAngle(start));
    arc.arcTo(r, QtAngle(start), -sweep);
    QPainterPathStroker s;
    s.setWidth(width);
    s.setCapStyle(Qt::RoundCap);
    s.setJoinStyle(Qt::RoundJoin);
    // The stroker can return overlapping pieces; merging them gives one outline, so the rim pen
    // draws no lines across the band.
    return s.createStroke(arc).simplified();
}

// The background of a palette laid out with `places` slots (0: its full layout).
void PaletteBackgroundPicture(int palette, int places = 0) {
    QImage img = Blank(QSize(PaletteSize, PaletteSize));
    // The same path serves for the fill, the clip and the shadow, which keeps the three in
    // register.
    const QPainterPath shape = PaletteShape(palette, places);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c(PaletteCentre, PaletteCentre);
        QRadialGradient g(c, BandOuter);
        // The gradient runs from the centre, so the inner edge of the band lies at this fraction
        // of the radius. The visible part goes from the pale tone there to white at the outer
        // edge.
        g.setColorAt(BandInner / BandOuter, QColor(0xF8, 0xFA, 0xFC));
        g.setColorAt(1.0, Qt::white);
        p.setBrush(g);
        p.setPen(QPen(Rim, 1));
        p.drawPath(shape);
        // The groove the buttons sit in.
        p.setBrush(Qt::NoBrush);
        p.setClipPath(shape);
        // Three pixels wider than the buttons, which leaves 1.5 px of groove on either side of
        // them. The clip set above keeps the wide line within the band.
        p.setPen(QPen(QColor(0xF1, 0xF5, 0xF9), PaletteItemSize(palette) + 3, Qt::SolidLine, Qt::RoundCap));
        if (PaletteIsFullCircle(palette)) {
            p.drawEllipse(c, ItemRadius, ItemRadius);
        } else {
            double start = 0, sweep = 0;
            // Uses the same start and sweep as the outline, so groove and band end together, but
            // follows the circle on which the buttons sit.
            PaletteArc(palette, start, sweep, places);
            const QRectF r(c.x() - ItemRadius, c.y() - ItemRadius, 2 * ItemRadius, 2 * ItemRadius);
            QPainterPath groove;
            groove.arcMoveTo(r, QtAngle(start));
            groove.arcTo(r, QtAngle(start), -sweep);
            p.drawPath(groove);
        }
    }
    DropShadow(img, shape, QPointF(0, 1.2), 2, 110);
    // The key is formed from `places` as well, because main renders one palette a second time with
    // fewer slots.
    g_pictures[PaletteBackground(palette, places)] = img;
}

// ---------------------------------------------------------------------------------------------
// Rim buttons

enum class ItemLook { Idle, Selected, Over, Down };

using Content = std::function<void(QPainter&, const QRectF&, const Colours&)>;

// Renders four looks and derives the disabled one from the idle picture. With `swatch` set, the
// states change the ring and leave the fill white, so the colour on offer is seen against the same
// ground in each of them.
void ItemFamily(const QString& name, int size, const Content& content, bool swatch) {
    const auto render = [&](ItemLook look) {
        QImage img = Blank(QSize(size, size));
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF disc(1, 1, size - 2, size - 2);
        QColor fill = Qt::white;
        QPen pen(Rim, 1);
        const Colours* colours = &Plain;
        switch (look) {
        case ItemLook::Idle:
            break;
        case ItemLook::Selected:
            if (swatch) {
                pen = QPen(Accent, 2.5);
            } else {
                fill = Accent;
                pen = QPen(AccentDeep, 1);
                colours = &OnAccent;
            }
            break;
        case ItemLook::Over:
            fill = swatch ? QColor(Qt::white) : OverFill;
            pen = QPen(QColor(Accent.red(), Accent.green(), Accent.blue(), 150), swatch ? 2 : 1);
            break;
        case ItemLook::Down:
            fill = swatch ? QColor(Qt::white) : DownFill;
            pen = QPen(Accent, swatch ? 2 : 1);
            break;
        }
        p.setBrush(fill);
        p.setPen(pen);
        // Thicker pens move the ellipse inwards so that its outer edge stays 0.5 px from the
        // border. A 1 px pen moves it by 0, a 2.5 px pen by 0.75: 1.75 - 1.25 is again 0.5.
        const double inset = pen.widthF() / 2;
        p.drawEllipse(disc.adjusted(inset - 0.5, inset - 0.5, 0.5 - inset, 0.5 - inset));
        // A swatch fills the button up to a 3 px margin. Other content gets 62 per cent of the
        // size, 18.6 px on a 30 px button, and is centred on the next line.
        QRectF g = swatch ? QRectF(3, 3, size - 6, size - 6) : QRectF(0, 0, size * 0.62, size * 0.62);
        if (!swatch) g.moveCenter(QPointF(size / 2.0, size / 2.0 + (look == ItemLook::Down ? 0.7 : 0)));
        content(p, g, *colours);
        return img;
    };
    const QImage idle = render(ItemLook::Idle);
    g_pictures[name] = idle;
    g_pictures[name + QLatin1String("_SELECT")] = render(ItemLook::Selected);
    g_pictures[name + QLatin1String("_OVER")] = render(ItemLook::Over);
    g_pictures[name + QLatin1String("_DOWN")] = render(ItemLook::Down);
    g_pictures[name + QLatin1String("_DIS")] = Disabled(idle);
}

// Reads the glyph once and keeps the text in the returned painter, which ItemFamily calls four
// times with different colours.
Content GlyphContent(const QString& glyph) {
    const QString svg = Glyph(glyph);
    return [svg](QPainter& p, const QRectF& r, const Colours& c) { DrawSvg(p, Substitute(svg, c), r); };
}

// A short text label ("100%") in the middle of a rim button. Drawn at a fixed pixel size, not
// scaled with a 24-unit glyph: squeezed into a glyph the percent labels came out about 5 px
// tall and could not be read from the back of a classroom.
inline constexpr int LabelPixelSize = 9;

// Takes just the centre from the glyph box, so the text keeps its size on any button. The ink
// colour comes with the call and turns white when the button is selected.
Content LabelContent(const QString& text) {
    return [text](QPainter& p, const QRectF& g, const Colours& c) {
        QFont f(QStringLiteral("DejaVu Sans Condensed"));
        f.setPixelSize(LabelPixelSize);
        f.setBold(true);
        // Together with the condensed face and the negative letter spacing this narrows the text,
        // so that a label such as "100%" takes up less of the 28 px box.
        f.setStretch(QFont::Condensed);
        f.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
        f.setHintingPreference(QFont::PreferFullHinting);
        p.save();
        p.setFont(f);
        p.setPen(c.ink);
        // Centred on the button (the glyph box is centred on it too), wider than the glyph box.
        const QRectF box(g.center().x() - 14, g.center().y() - 7, 28, 14);
        p.drawText(box, Qt::AlignCenter, text);
        p.restore();
    };
}

Content SwatchContent(const QString& colour) {
    // The "auto" drawing keeps its own colours and ignores those passed in. Other words replace
    // the COLOR token unchanged.
    if (colour == QLatin1String("auto")) {
        const QString svg = Template(QStringLiteral("autocolor"));
        return [svg](QPainter& p, const QRectF& r, const Colours&) { DrawSvg(p, svg, r); };
    }
    const QString svg = Template(QStringLiteral("swatch"));
    return [svg, colour](QPainter& p, const QRectF& r, const Colours& c) {
        DrawSvg(p, Substitute(svg, c, {{QStringLiteral("COLOR"), colour}}), r);
    };
}

Content WidthContent(int level) {
    const QString svg = Template(QStringLiteral("width"));
    const QString w = QString::number(0.5 + 0.9 * level, 'f', 2);
    return [svg, w](QPainter& p, const QRectF& r, const Colours& c) {
        // The box grows by 1 px on each side, so the line is drawn slightly larger than a glyph on
        // the same button. Level 4 has the width "4.10".
        DrawSvg(p, Substitute(svg, c, {{QStringLiteral("WIDTH"), w}}), r.adjusted(-1, -1, 1, 1));
    };
}

// ---------------------------------------------------------------------------------------------

void RunManifest() {
    const QStringList lines = ReadText(g_ring + QLatin1String("/manifest.txt")).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // All kinds need a name and one further word, so a single check here covers the use of
        // f[1] and f[2] below. The message counts lines from 1.
        if (f.size() < 3) Die(QStringLiteral("manifest line %1: %2").arg(i + 1).arg(line));
        const QString& kind = f[0];
        // Swatches and widths share ColorItemSize, but just the swatch passes true for its
        // ring-style states. The number in a width line is the level of that one button, not a
        // count of levels to make.
        if (kind == QLatin1String("segment")) Segment(f[1], f[2]);
        else if (kind == QLatin1String("paging")) Paging(f[1], f[2]);
        else if (kind == QLatin1String("item")) ItemFamily(f[1], ItemSize, GlyphContent(f[2]), false);
        else if (kind == QLatin1String("label")) ItemFamily(f[1], ItemSize, LabelContent(f[2]), false);
        else if (kind == QLatin1String("swatch")) ItemFamily(f[1], ColorItemSize, SwatchContent(f[2]), true);
        else if (kind == QLatin1String("width")) ItemFamily(f[1], ColorItemSize, WidthContent(f[2].toInt()), false);
        else Die(QStringLiteral("manifest line %1: %2").arg(i + 1).arg(line));
    }
}

void WriteOutput(const QString& out) {
    QDir().mkpath(out + QLatin1String("/png"));
    // Written under a temporary name first, so a run that fails while saving pictures leaves the
    // previous list as it was.
    QFile qrc(out + QLatin1String("/float_art.qrc.tmp"));
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate)) Die(QStringLiteral("cannot write the resource list"));
    QTextStream s(&qrc);
    s << "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/float-art\">\n";
    for (const auto& [name, img] : g_pictures) {
        const QString file = QLatin1String("png/") + name + QLatin1String(".png");
        if (!img.save(out + QLatin1Char('/') + file, "PNG")) Die(QStringLiteral("cannot write ") + file);
        // The alias leaves out the png folder, so a picture is found as ":/float-art/NAME.png".
        s << "  <file alias=\"" << name << ".png\">" << file << "</file>\n";
    }
    s << "</qresource>\n</RCC>\n";
    // The text stream has a buffer of its own, which must reach the file before it is closed and
    // renamed.
    s.flush();
    qrc.close();
    // Needed because QFile::rename refuses to overwrite an existing file.
    QFile::remove(out + QLatin1String("/float_art.qrc"));
    qrc.rename(out + QLatin1String("/float_art.qrc"));
}

// The ring with every palette laid around it once, enlarged twice, for a look at the set.
void WriteSheet(const QString& path) {
    // Four by two cells, each with 10 px around the palette. The image is twice that size and the
    // painter is scaled by 2, so the code below works in unscaled coordinates.
    const int cell = PaletteSize + 20;
    QImage sheet(4 * cell * 2, 2 * cell * 2, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    p.scale(2, 2);
    for (int palette = 0; palette <= 7; ++palette) {
        const QPoint at((palette % 4) * cell + 10, (palette / 4) * cell + 10);
        // The first cell shows the ring alone; the other seven add one palette each.
        if (palette > 0) {
            p.drawImage(at, g_pictures[PaletteBackground(palette)]);
            const TFloatItemList list = PaletteItems(palette);
            for (int i = 0; i < list.Count; ++i) {
                const TFloatItemDef& item = list.Items[i];
                // A negative slot means that the item has no place on the band.
                if (item.Slot < 0) continue;
                QString name = QLatin1String(item.Picture);
                // The second and third items stand in for the selected and hover looks, so the
                // sheet samples these states too.
                if (i == 1) name += QLatin1String("_SELECT");
                if (i == 2) name += QLatin1String("_OVER");
                // Looking up an unknown name adds an empty image to the map and draws nothing.
                // WriteOutput has finished by then, so such an entry does not get into the
                // resource list.
                p.drawImage(at + SlotRect(palette, item.Slot).topLeft(), g_pictures[name]);
            }
        }
        // PaletteOffset is where the ring's picture lies within the larger palette picture.
        const QPoint ring = at + QPoint(PaletteOffset, PaletteOffset);
        p.drawImage(ring, g_pictures[RingBackground()]);
        for (int w = 0; w < WedgeCount; ++w) {
            QString name = SegmentBase(WedgeSegment[w]);
            // Marks the wedge that belongs to the palette shown: with palette 3 it is the one
            // carrying segment 3.
            if (WedgeSegment[w] == palette) name += QLatin1String("_SEL");
            p.drawImage(ring + WedgeRect(w).topLeft(), g_pictures[name]);
        }
    }
    p.end();
    sheet.save(path);
}

} // namespace

int main(int argc, char** argv) {
    // Has to be set before the application object exists, since that is when Qt loads its platform
    // plugin. It allows text and images to be drawn without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: chalkon_floatart <ring art> <toolbar art> <output> [--sheet file.png]\n");
        return 2;
    }
    // Both folders must be known before RunManifest, whose glyphs and templates are looked up in
    // them.
    g_ring = args[1];
    g_toolbar = args[2];
    RingBackgroundPicture();
    // The backgrounds come from the geometry alone and need no manifest line. They have to be in
    // the map before WriteOutput, which saves what it finds there.
    for (int palette = 1; palette <= 7; ++palette) PaletteBackgroundPicture(palette);
    PaletteBackgroundPicture(PRec, RecSlotsWithoutVideo);
    RunManifest();
    WriteOutput(args[3]);
    const int sheet = int(args.indexOf(QStringLiteral("--sheet")));
    // Needs a word after --sheet, otherwise no sheet is made. It runs after the output has been
    // written, because its lookups can add entries to the map.
    if (sheet > 0 && sheet + 1 < args.size()) WriteSheet(args[sheet + 1]);
    return 0;
}
