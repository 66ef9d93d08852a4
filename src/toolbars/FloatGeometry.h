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
#include <iterator>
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

// The record palette's view-video button is hidden unless a video recording can show its
// preview; while it is hidden the palette is this many slots long, so no empty slot shows.
inline constexpr int RecSlotsWithoutVideo = 2;

// The slots of a palette's arc when it is laid out with `places` of them (0: its full layout).
inline int LayoutSlots(int palette, int places) { return places > 0 ? places : PaletteSlots(palette); }

inline bool PaletteIsFullCircle(int palette) { return palette == PColor; }

inline double PitchAngle(int palette) {
    if (PaletteIsFullCircle(palette)) return 360.0 / PaletteSlots(palette);
    return ItemPitch / ItemRadius * 180.0 / M_PI;
}

inline double PaletteCentreAngle(int palette) {
    if (palette == PColor) return 0.0;
    return WedgeCentreAngle(WedgeOfSegment(palette));
}

// The angle of slot k (0-based) in a layout of `places` slots (0: the full one). On the colour
// circle the four widths sit at the bottom, centred under the paging wedges, and the colours run
// on clockwise from there.
inline double SlotAngle(int palette, int slot, int places = 0) {
    const int n = LayoutSlots(palette, places);
    const double pitch = PitchAngle(palette);
    if (palette == PColor) return 180.0 + (slot - 18.5) * pitch; // slots 17..20 around 180
    return PaletteCentreAngle(palette) + (slot - (n - 1) / 2.0) * pitch;
}

// The arc a palette's band covers (start and sweep in degrees); the full circle for colours.
inline void PaletteArc(int palette, double& start, double& sweep, int places = 0) {
    if (PaletteIsFullCircle(palette)) {
        start = 0;
        sweep = 360;
        return;
    }
    const int n = LayoutSlots(palette, places);
    const double pitch = PitchAngle(palette);
    sweep = (n - 1) * pitch;
    start = PaletteCentreAngle(palette) - sweep / 2;
}

inline int PaletteItemSize(int palette) { return palette == PColor ? ColorItemSize : ItemSize; }

// The button box of a slot in palette coordinates.
inline QRect SlotRect(int palette, int slot, int places = 0) {
    const int s = PaletteItemSize(palette);
    const QPointF c = Polar(PaletteCentre, ItemRadius, SlotAngle(palette, slot, places));
    return QRect(int(std::lround(c.x() - s / 2.0)), int(std::lround(c.y() - s / 2.0)), s, s);
}

// The buttons of each palette: object name, tag, picture base, hint key (section `Hint`, 0
// none) and slot on the rim (-1: hidden, no slot).
struct TFloatItemDef {
    const char* Name;
    int Tag;
    const char* Picture;
    int HintKey;
    int Slot;
};

inline constexpr TFloatItemDef ColorItems[] = {
    {"btnBlack", 1, "F_S_BLACK", 905, 0},       {"btnMaroon", 2, "F_S_MAROON", 906, 1},
    {"btnGreen", 3, "F_S_GREEN", 907, 2},       {"btnOlive", 4, "F_S_OLIVE", 908, 3},
    {"btnNavy", 5, "F_S_NAVY", 909, 4},         {"btnPurple", 6, "F_S_PURPLE", 910, 5},
    {"btnTeal", 7, "F_S_TEAL", 911, 6},         {"btnGray", 8, "F_S_GRAY", 912, 7},
    {"btnSilver", 9, "F_S_SILVER", 913, 8},     {"btnRed", 10, "F_S_RED", 914, 9},
    {"btnLime", 11, "F_S_LIME", 915, 10},       {"btnYellow", 12, "F_S_YELLOW", 916, 11},
    {"btnBlue", 13, "F_S_BLUE", 917, 12},       {"btnFuchsia", 14, "F_S_FUCHSIA", 918, 13},
    {"btnAqua", 15, "F_S_AQUA", 919, 14},       {"btnWhite", 16, "F_S_WHITE", 920, 15},
    {"btnAutoColor", 17, "F_S_AUTOCOLOR", 953, 16},
    // Clockwise at the bottom runs right to left: the thinnest width sits on the left.
    {"btnPenWidth1", 1, "F_S_PENWIDTH1", 0, 20}, {"btnPenWidth2", 2, "F_S_PENWIDTH2", 0, 19},
    {"btnPenWidth3", 3, "F_S_PENWIDTH3", 0, 18}, {"btnPenWidth4", 4, "F_S_PENWIDTH4", 0, 17},
};
inline constexpr TFloatItemDef PenItems[] = {
    {"btnSelect", 1, "F_S_SELECT", 936, 0},
    {"btnMoveAll", 2, "F_S_MOVEALL", 960, 1},
    {"btnSwapMode", 3, "F_S_WINMODE", 951, 2},
    {"btnSwapModeInteligent", 4, "F_S_WINMODEINTELIGENT", 961, 3},
};
inline constexpr TFloatItemDef FigureItems[] = {
    {"btnFreePen", 1, "F_S_PEN", 923, 0},           {"btnBrushPen", 2, "F_S_BRUSHPEN", 959, 1},
    {"btnLine", 3, "F_S_LINE", 924, 2},             {"btnRectangle", 4, "F_S_RECTANGLE", 925, 3},
    {"btnFillRectangle", 5, "F_S_FILLRECTANGLE", 926, 4}, {"btnCircle", 6, "F_S_ELLIPSE", 927, 5},
    {"btnFillCircle", 7, "F_S_FILLELLIPSE", 928, 6}, {"btnBArrow", 8, "F_S_BARROW", 929, 7},
    {"btnEArrow", 9, "F_S_EARROW", 930, 8},         {"btnPenTrans", 0, "F_S_TRANS", 922, 9},
};
inline constexpr TFloatItemDef EraserItems[] = {
    {"btnEraserAll", 1, "F_S_ERASERALL", 931, 0},
    {"btnEraserSel", 2, "F_S_ERASERSELECT", 932, 1},
    {"btnEraserArea", 3, "F_S_ERASERAREA", 933, 2},
};
inline constexpr TFloatItemDef NoteItems[] = {
    {"btnNote", 1, "F_S_NOTE", 900, 0},             {"btnBlackBoard", 2, "F_S_BLACKBOARD", 946, 1},
    {"btnMusicNote", 3, "F_S_MUSICNOTE", 947, 2},   {"btnEnglishNote", 4, "F_S_ENGLISHNOTE", 948, 3},
    {"btnManuScript", 5, "F_S_MANUSCRIPT", 949, 4}, {"btnGlyphNote", 6, "F_S_GRAPHNOTE", 950, 5},
    {"btnOffice", 7, "F_S_OFFICE", 904, 6},         {"btnClipart", 8, "F_S_CLIPART", 903, 7},
    {"btnNoteList", 0, "F_S_NOTELIST", 937, 8},     {"btnLoadImage", 0, "F_S_LOADIMAGE", 957, 9},
    {"btnCapture", 7, "F_S_CAPTURE", 902, -1},
};
inline constexpr TFloatItemDef RecItems[] = {
    {"btnRec", 0, "F_S_REC", 938, 0},
    {"btnStop", 0, "F_S_STOP", 940, 1},
    {"btnViewVideo", 0, "F_S_VIEWVIDEO", 0, 2},
};
inline constexpr TFloatItemDef ZoomItems[] = {
    {"btnZoomIn", 1, "F_S_ZOOMIN", 955, 0},   {"btnZoomOut", 2, "F_S_ZOOMOUT", 956, 1},
    {"btnZoomRect", 3, "F_S_ZOOMRECT", 952, 2}, {"btnZoom100", 4, "F_S_ZOOM100", 942, 3},
    {"btnZoom200", 5, "F_S_ZOOM200", 943, 4}, {"btnZoom300", 6, "F_S_ZOOM300", 944, 5},
    {"btnZoom400", 7, "F_S_ZOOM400", 945, 6},
};

struct TFloatItemList {
    const TFloatItemDef* Items;
    int Count;
};
inline TFloatItemList PaletteItems(int palette) {
    switch (palette) {
    case PColor: return {ColorItems, int(std::size(ColorItems))};
    case PPen: return {PenItems, int(std::size(PenItems))};
    case PNote: return {NoteItems, int(std::size(NoteItems))};
    case PEraser: return {EraserItems, int(std::size(EraserItems))};
    case PRec: return {RecItems, int(std::size(RecItems))};
    case PFigure: return {FigureItems, int(std::size(FigureItems))};
    case PZoom: return {ZoomItems, int(std::size(ZoomItems))};
    default: return {nullptr, 0};
    }
}

// Background picture names; a palette laid out with fewer slots than its full layout has a
// background of its own (`F_PAL_REC_2`).
inline QString RingBackground() { return QStringLiteral("F_RING"); }
inline QString PaletteBackground(int palette, int places = 0) {
    static const char* const names[] = {"", "F_PAL_COLOR", "F_PAL_PEN", "F_PAL_NOTE", "F_PAL_ERASER",
                                        "F_PAL_REC", "F_PAL_FIGURE", "F_PAL_ZOOM"};
    if (palette < 1 || palette > 7) return {};
    const QString name = QLatin1String(names[palette]);
    if (places > 0 && places != PaletteSlots(palette)) return name + QLatin1Char('_') + QString::number(places);
    return name;
}

// Segment picture bases (F_COLOR, ...), by segment 1..7; the paging wedges F_PREV, F_NEXT.
inline QString SegmentBase(int segment) {
    static const char* const names[] = {"", "F_COLOR", "F_MODE", "F_NOTE", "F_ERASER", "F_REC", "F_FIGURE",
                                        "F_ZOOM", "F_PREV", "F_NEXT"};
    return segment >= 1 && segment <= 9 ? QLatin1String(names[segment]) : QString();
}

} // namespace FloatGeo
