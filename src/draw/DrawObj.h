#pragma once
// The drawing object and its companions.
//
// Everything drawn on a note, and every page-level event a later playback needs, is one
// TDrawObj. Strokes keep their samples as TPoints in a second, presentation-wide list,
// each sample naming its owner by ObjId. Geometry is stored in the page pixels of the page
// bitmap the object was made on (PageWidth x PageHeight) and scaled when used on another size.
//
// These are plain value types: no virtual functions, no ownership of anything but their
// own strings. The stored layouts (723 and 51 bytes) live in DrawRecord.h.

#include <QPoint>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

// Windows colour value 0x00BBGGRR: red in the low byte. Turned into ARGB only when painting.
using TColor = std::uint32_t;

// A point in single precision (corners of an object).
struct TSinglePoint {
    float X = 0.0f;
    float Y = 0.0f;
    friend bool operator==(const TSinglePoint&, const TSinglePoint&) = default;
};

// A rectangle in single precision: origin and size, as the bounds of an object are kept.
struct TSingleRect {
    float X = 0.0f;
    float Y = 0.0f;
    float Width = 0.0f;
    float Height = 0.0f;
    friend bool operator==(const TSingleRect&, const TSingleRect&) = default;
};

// The byte Kind of an object. Values 11 to 21 are tool numbers only and never occur here.
enum DrawKind : std::uint8_t {
    dkBackground = 0,
    dkPicture = 1,
    dkFreePen = 2,
    dkBrushPen = 3,
    dkLine = 4,
    dkRectangle = 5,
    dkFillRectangle = 6,
    dkEllipse = 7,
    dkFillEllipse = 8,
    dkBothArrow = 9,
    dkSingleArrow = 10,
    dkNoteTurn = 22,
    dkEraseAll = 23,
    dkErase = 24,
    dkZoom = 25,
    dkScroll = 26,
};

// The byte Action of an object. Moved, resized and rotated are change codes of the lecture
// timeline only (a restore to the initial shape counts as a move); objects never carry them.
enum DrawAction : std::uint8_t {
    daDrawn = 0,
    daMoved = 19,
    daResized = 20,
    daRotated = 21,
    daErased = 24,
    daPasted = 28,
};

// One drawing object or page event. Field order is the order of the stored record.
// The member initialisers are the defaults InitDrawObj sets, so a default-constructed
// object is already initialised.
struct TDrawObj {
    DrawKind Kind = dkBackground;
    DrawAction Action = daDrawn;
    std::uint8_t Spare = 0;
    std::int32_t RefId = -1;    // dkErase: Id of the erased object
    std::int32_t Id = -1;       // index in DrawList
    double Time = -1.0;         // recording clock in seconds when made, 0 when not recording
    TColor NoteColor = 0xFFFFFF;
    std::int32_t NoteNo = -1;   // 1-based note the object belongs to
    std::int32_t PageWidth = -1;
    std::int32_t PageHeight = -1;
    std::uint8_t ShapeClass = 0; // 1 strokes, 3 figures, 0 otherwise; informational
    bool TabletStroke = false;
    QPoint OrgStart;
    QPoint OrgEnd;
    QPoint CurStart;
    QPoint CurEnd;
    QPoint BaseStart;
    QPoint BaseEnd;
    TSingleRect OrgBounds;
    TSingleRect Bounds;                    // current bounds before rotation
    std::array<TSinglePoint, 4> OrgCorners{}; // top-left, top-right, bottom-right, bottom-left
    std::array<TSinglePoint, 4> Corners{};
    TColor Color = 0xFFFFFF;
    std::int32_t LineWidth = -1;
    bool Transparent = false;   // painted with alpha 127
    float PrevAngle = 0.0f;
    float Angle = 0.0f;         // degrees, clockwise, about the centre of Bounds
    QString FileName;           // dkPicture: file in the work folder; dkNoteTurn of imports
    bool Deleted = false;
    float Zoom = 1.0f;          // dkZoom: new zoom factor
    std::int32_t ScrollY = 0;
    std::int32_t ScrollX = 0;
    bool PlainPaper = false;    // memory only: background/note turn of a new plain note
    QString NoteName;           // dkBackground: the background bitmap in the work folder
};

// An 80-bit extended value held as its ten stored bytes. A long double member would align a
// sample to 16 bytes and make it 64 bytes long instead of 56; samples are held by the million.
// Reading and assigning convert; a stored value comes back out byte for byte.
class TExtended {
public:
    TExtended() = default;
    TExtended(long double value) { *this = value; } // NOLINT: converts like the number it holds
    TExtended& operator=(long double value);
    operator long double() const;                   // NOLINT

private:
    std::array<std::uint8_t, 10> FBytes{}; // zero
};

// One stroke sample. Members are ordered for a compact layout (a presentation holds
// hundreds of thousands of these); the stored record has its own fixed order.
struct TPoints {
    double Time = 0.0;          // recording clock in seconds when sampled
    std::int32_t ObjId = 0;     // Id of the owning stroke
    float Width = 0.0f;         // mouse brush pen: speed-dependent width
    QPoint OrgPt;               // as drawn
    QPoint CurPt;               // painted and transformed
    QPoint BasePt;              // at the start of the current drag
    TExtended PressWidth;       // tablet brush pen: width from pressure; stored as 80-bit extended
    std::uint8_t Step = 0;      // 1 pen down, 2 move, 3 pen up
};
static_assert(sizeof(TPoints) <= 56, "a sample must stay small: presentations hold millions");

// One selected object. The object belongs to DrawList.
struct TSelObjInfo {
    TDrawObj* Obj = nullptr;
    std::array<QPoint, 4> Corners{};      // object's Corners on the current page, rounded
    std::array<QPoint, 4> StartCorners{}; // outline last committed or shown
    TSingleRect StartBounds;
    std::array<TSingleRect, 12> HandleRects{}; // indexed by handle code 1..11; slot 0 unused
    float StartAngle = 0.0f;
};

// One clipboard entry: a copy of an object, owned by the clipboard.
struct TCopyObj {
    std::unique_ptr<TDrawObj> Obj;
};

// Sets every field to its default (see the member initialisers above).
void InitDrawObj(TDrawObj& obj);
