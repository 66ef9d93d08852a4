#pragma once
// The geometry of the floating ring and its palettes, shared by the picture generator (which
// draws the backgrounds, the segments and the rim items at these places) and by the windows
// (which put their buttons at the same places). Angles are degrees clockwise from twelve
// o'clock; coordinates are window pixels.
//
// The ring is a disc of nine wedges around the centre picture: seven segments that open a
// palette and, at the bottom, the previous and next note. A palette is a band laid around
// the ring (concentric with it once the palette sits at the ring's left - 28, top - 28), its
// buttons on the band; a palette with few buttons is an arc centred on the segment that
// opens it, the colour palette the whole circle.
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <cmath>

namespace FloatGeo {

inline constexpr int RingSize = 185;
inline constexpr int PaletteSize = 239;
inline constexpr int PaletteOffset = 28; // palette left/top = ring left/top - 28
inline constexpr int CentreSize = 71;    // imgMain
inline constexpr int CentreLeft = (RingSize - CentreSize) / 2; // 57

// Ring (window coordinates of the ring).
inline constexpr double RingCentre = RingSize / 2.0;   // 92.5
inline constexpr double RingOuter = 82.5;              // edge of the disc
inline constexpr double WedgeOuter = 80.5;
inline constexpr double WedgeInner = 40.0;
inline constexpr double WellRadius = 38.5;             // behind the centre picture
inline constexpr double WedgeGap = 3.0;                // parallel gap between wedges, pixels
inline constexpr double GlyphRadius = 60.5;            // where a wedge's glyph sits
inline constexpr double WedgeGlyph = 22.0;
inline constexpr int WedgeCount = 9;
inline constexpr double WedgeSpan = 360.0 / WedgeCount; // 40 degrees

// Palette (window coordinates of a palette). Its centre meets the ring's centre.
inline constexpr double PaletteCentre = RingCentre + PaletteOffset; // 120.5
inline constexpr double BandInner = 80.0;   // hidden under the ring
inline constexpr double BandOuter = 115.5;
inline constexpr double ItemRadius = 99.5; // centre line of the rim buttons
inline constexpr int ItemSize = 28;
inline constexpr int ColorItemSize = 26;
inline constexpr double ItemPitch = 32.0;   // distance between neighbouring items on an arc

// The nine wedges of the ring, clockwise from the top. Segments 1..7 by their number, the
// paging wedges as 8 (previous) and 9 (next).
enum Wedge { WFigure, WColor, WEraser, WMode, WNext, WPrev, WNote, WRec, WZoom };
inline constexpr int SegmentPrev = 8;
inline constexpr int SegmentNext = 9;

// Segment number (1..7, 8 previous, 9 next) of each wedge.
inline constexpr int WedgeSegment[WedgeCount] = {6, 1, 4, 2, SegmentNext, SegmentPrev, 3, 5, 7};

inline int WedgeOfSegment(int segment) {
    for (int i = 0; i < WedgeCount; ++i)
        if (WedgeSegment[i] == segment) return i;
    return -1;
}

inline double WedgeCentreAngle(int wedge) { return wedge * WedgeSpan; }

// A point at `radius` and `angle` (degrees clockwise from the top) around `centre`.
inline QPointF Polar(double centre, double radius, double angle) {
    const double a = angle * M_PI / 180.0;
    return {centre + radius * std::sin(a), centre - radius * std::cos(a)};
}

// The pixel box of a wedge in ring coordinates, one pixel of room for smoothing.
inline QRect WedgeRect(int wedge) {
    const double a0 = WedgeCentreAngle(wedge) - WedgeSpan / 2, a1 = a0 + WedgeSpan;
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
    for (int i = 0; i <= 80; ++i) {
        const double a = a0 + (a1 - a0) * i / 80.0;
        for (double r : {WedgeInner, WedgeOuter}) {
            const QPointF p = Polar(RingCentre, r, a);
            minX = std::min(minX, p.x());
            minY = std::min(minY, p.y());
            maxX = std::max(maxX, p.x());
            maxY = std::max(maxY, p.y());
        }
    }
    const int l = int(std::floor(minX)) - 1, t = int(std::floor(minY)) - 1;
    const int r = int(std::ceil(maxX)) + 1, b = int(std::ceil(maxY)) + 1;
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

// Palettes, numbered by the segment that opens them.
enum Palette { PColor = 1, PPen = 2, PNote = 3, PEraser = 4, PRec = 5, PFigure = 6, PZoom = 7 };

// How many slots a palette's arc has (hidden buttons keep their slot).
inline int PaletteSlots(int palette) {
    switch (palette) {
    case PColor: return 21;  // 17 colours and 4 widths
    case PPen: return 4;
    case PNote: return 10;
    case PEraser: return 3;
    case PRec: return 3;
    case PFigure: return 10;
    case PZoom: return 7;
    default: return 0;
    }
}

inline bool PaletteIsFullCircle(int palette) { return palette == PColor; }

inline double PitchAngle(int palette) {
    if (PaletteIsFullCircle(palette)) return 360.0 / PaletteSlots(palette);
    return ItemPitch / ItemRadius * 180.0 / M_PI;
}

inline double PaletteCentreAngle(int palette) {
    if (palette == PColor) return 0.0;
    return WedgeCentreAngle(WedgeOfSegment(palette));
}

// The angle of slot k (0-based). On the colour circle the four widths sit at the bottom,
// centred under the paging wedges, and the colours run on clockwise from there.
inline double SlotAngle(int palette, int slot) {
    const int n = PaletteSlots(palette);
    const double pitch = PitchAngle(palette);
    if (palette == PColor) return 180.0 + (slot - 18.5) * pitch; // slots 17..20 around 180
    return PaletteCentreAngle(palette) + (slot - (n - 1) / 2.0) * pitch;
}

// The arc a palette's band covers (start and sweep in degrees); the full circle for colours.
inline void PaletteArc(int palette, double& start, double& sweep) {
    if (PaletteIsFullCircle(palette)) {
        start = 0;
        sweep = 360;
        return;
    }
    const int n = PaletteSlots(palette);
    const double pitch = PitchAngle(palette);
    sweep = (n - 1) * pitch;
    start = PaletteCentreAngle(palette) - sweep / 2;
}

inline int PaletteItemSize(int palette) { return palette == PColor ? ColorItemSize : ItemSize; }

// The button box of a slot in palette coordinates.
inline QRect SlotRect(int palette, int slot) {
    const int s = PaletteItemSize(palette);
    const QPointF c = Polar(PaletteCentre, ItemRadius, SlotAngle(palette, slot));
    return QRect(int(std::lround(c.x() - s / 2.0)), int(std::lround(c.y() - s / 2.0)), s, s);
}

// Background picture names.
inline QString RingBackground() { return QStringLiteral("F_RING"); }
inline QString PaletteBackground(int palette) {
    static const char* const names[] = {"", "F_PAL_COLOR", "F_PAL_PEN", "F_PAL_NOTE", "F_PAL_ERASER",
                                        "F_PAL_REC", "F_PAL_FIGURE", "F_PAL_ZOOM"};
    return palette >= 1 && palette <= 7 ? QLatin1String(names[palette]) : QString();
}

// Segment picture bases (F_COLOR, ...), by segment 1..7; the paging wedges F_PREV, F_NEXT.
inline QString SegmentBase(int segment) {
    static const char* const names[] = {"", "F_COLOR", "F_MODE", "F_NOTE", "F_ERASER", "F_REC", "F_FIGURE",
                                        "F_ZOOM", "F_PREV", "F_NEXT"};
    return segment >= 1 && segment <= 9 ? QLatin1String(names[segment]) : QString();
}

} // namespace FloatGeo
