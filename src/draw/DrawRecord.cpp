/*
 * Converts drawing objects and stroke samples to fixed-size byte records and back, and maps
 * geometry between an object's own page and the current one. The put and get helpers take literal
 * offsets, so the writer and the reader of a record must name the same offset for a field. Writing
 * stores geometry as it is; reading sends it through the load helpers, which limit it. Text and
 * tablet widths have codecs of their own, called from the record functions. The scaling functions
 * use none of the record code and share only the page ratio and the rounding.
 */
#include "draw/DrawRecord.h"

#include "base/LegacyText.h"

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// ---- little-endian field writers and readers --------------------------------------------

inline void putU8(std::uint8_t* r, int off, std::uint8_t v) { r[off] = v; }

// Shifting makes the byte order the same on any host: 0x11223344 is stored as 44 33 22 11. Writing
// single bytes also lets `off` be unaligned, which most offsets in the records are.
inline void putU32(std::uint8_t* r, int off, std::uint32_t v) {
    r[off] = std::uint8_t(v);
    r[off + 1] = std::uint8_t(v >> 8);
    r[off + 2] = std::uint8_t(v >> 16);
    r[off + 3] = std::uint8_t(v >> 24);
}

inline void putI32(std::uint8_t* r, int off, std::int32_t v) { putU32(r, off, std::uint32_t(v)); }

inline void putU64(std::uint8_t* r, int off, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) r[off + i] = std::uint8_t(v >> (8 * i));
}

inline void putF32(std::uint8_t* r, int off, float v) { putU32(r, off, std::bit_cast<std::uint32_t>(v)); }
// The bit pattern is stored, not a converted number, so a time such as -1.0 comes back exactly.
inline void putF64(std::uint8_t* r, int off, double v) { putU64(r, off, std::bit_cast<std::uint64_t>(v)); }

inline void putPoint(std::uint8_t* r, int off, const QPoint& p) {
    putI32(r, off, p.x());
    putI32(r, off + 4, p.y());
}

inline void putRect(std::uint8_t* r, int off, const TSingleRect& rc) {
    putF32(r, off, rc.X);
    putF32(r, off + 4, rc.Y);
    putF32(r, off + 8, rc.Width);
    putF32(r, off + 12, rc.Height);
}

// Takes 32 bytes, 8 for each corner: with the field at 117, corner 2 has X at 133 and Y at 137.
inline void putCorners(std::uint8_t* r, int off, const std::array<TSinglePoint, 4>& c) {
    for (int i = 0; i < 4; ++i) {
        putF32(r, off + 8 * i, c[i].X);
        putF32(r, off + 8 * i + 4, c[i].Y);
    }
}

inline std::uint8_t getU8(const std::uint8_t* r, int off) { return r[off]; }

// Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would be
// shifted into the sign bit.
inline std::uint32_t getU32(const std::uint8_t* r, int off) {
    return std::uint32_t(r[off]) | (std::uint32_t(r[off + 1]) << 8) | (std::uint32_t(r[off + 2]) << 16) |
           (std::uint32_t(r[off + 3]) << 24);
}

inline std::int32_t getI32(const std::uint8_t* r, int off) { return std::int32_t(getU32(r, off)); }

// Runs from the last byte down, because each step moves the earlier ones up by 8 bits; r[off] ends
// up lowest.
inline std::uint64_t getU64(const std::uint8_t* r, int off) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | r[off + i];
    return v;
}

inline float getF32(const std::uint8_t* r, int off) { return std::bit_cast<float>(getU32(r, off)); }
inline double getF64(const std::uint8_t* r, int off) { return std::bit_cast<double>(getU64(r, off)); }

inline QPoint getPoint(const std::uint8_t* r, int off) { return QPoint(getI32(r, off), getI32(r, off + 4)); }

inline TSingleRect getRect(const std::uint8_t* r, int off) {
    return TSingleRect{getF32(r, off), getF32(r, off + 4), getF32(r, off + 8), getF32(r, off + 12)};
}

inline std::array<TSinglePoint, 4> getCorners(const std::uint8_t* r, int off) {
    std::array<TSinglePoint, 4> c{};
    for (int i = 0; i < 4; ++i) c[i] = TSinglePoint{getF32(r, off + 8 * i), getF32(r, off + 8 * i + 4)};
    return c;
}

// Geometry read from a file is kept within ±MaxStoredCoordinate, once, at load: a page is
// at most some ten thousand pixels wide, and values near ±2^31 would overflow the integer
// arithmetic of rectangles and dirty areas while painting. Sane values pass unchanged.
inline int clampCoord(std::int32_t v) { return std::clamp(v, -MaxStoredCoordinate, MaxStoredCoordinate); }
// std::clamp would hand a NaN back, since its comparisons are all false, so the finite test comes
// first. An infinity also becomes 0, not the limit.
inline float clampCoord(float v) {
    return std::isfinite(v) ? std::clamp(v, -float(MaxStoredCoordinate), float(MaxStoredCoordinate)) : 0.0f;
}
inline QPoint loadPoint(const std::uint8_t* r, int off) {
    return QPoint(clampCoord(getI32(r, off)), clampCoord(getI32(r, off + 4)));
}
// Origin and size are limited separately. A negative size stays negative, and X + Width can still
// reach twice MaxStoredCoordinate.
inline TSingleRect loadRect(const std::uint8_t* r, int off) {
    const TSingleRect v = getRect(r, off);
    return TSingleRect{clampCoord(v.X), clampCoord(v.Y), clampCoord(v.Width), clampCoord(v.Height)};
}
inline std::array<TSinglePoint, 4> loadCorners(const std::uint8_t* r, int off) {
    std::array<TSinglePoint, 4> c = getCorners(r, off);
    for (TSinglePoint& p : c) p = TSinglePoint{clampCoord(p.X), clampCoord(p.Y)};
    return c;
}

// Ratios of the current page to the object's own page; 1 where the object has no usable size.
struct Ratio {
    double x = 1.0;
    double y = 1.0;
};

// Each axis is decided alone, so a bad height leaves the x ratio in force. An object made on a
// page 1920 wide gets x = 0.5 on one 960 wide.
Ratio pageRatio(const TDrawObj& obj, const QSize& page) {
    Ratio r;
    if (obj.PageWidth > 0 && page.width() > 0) r.x = double(page.width()) / double(obj.PageWidth);
    if (obj.PageHeight > 0 && page.height() > 0) r.y = double(page.height()) / double(obj.PageHeight);
    return r;
}

} // namespace

// ---- rounding ------------------------------------------------------------------------------

std::int32_t RoundHalfEven(double value) {
    // NaN has to leave here: it would fail both limit tests below and reach the integer cast,
    // which is undefined for it.
    if (std::isnan(value)) return 0;
    // nearbyint follows the current rounding mode; make sure it is to-nearest (ties to even).
    double r;
    if (std::fegetround() == FE_TONEAREST) {
        r = std::nearbyint(value);
    } else {
        // Rounds by hand under another rounding mode: 2.5 gives r = 2, even, and stays 2; 3.5
        // gives r = 3, odd, and becomes 4. For -2.5 the floor is -3 and fmod returns -1, hence the
        // test against 0 and not 1.
        r = std::floor(value);
        const double diff = value - r;
        if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
    }
    // The limits are tested on the double because casting a value outside the int32 range is
    // undefined. Infinities end here too.
    if (r >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    if (r <= double(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(r);
}

// ---- 80-bit extended -----------------------------------------------------------------------

void EncodeExtended(long double value, std::uint8_t* out) {
    std::uint64_t mant = 0;
    std::uint32_t exp = 0;
    // signbit also sees the sign of -0.0, which a test for value < 0 would miss; zero otherwise
    // keeps mant and exp at 0.
    const bool neg = std::signbit(value);
    if (std::isnan(value)) {
        exp = 0x7FFF;
        mant = 0xC000000000000000ULL; // quiet NaN
    } else if (std::isinf(value)) {
        exp = 0x7FFF;
        mant = 0x8000000000000000ULL;
    } else if (value != 0.0L) {
        int e = 0;
        const long double m = std::frexp(std::fabs(value), &e); // |value| = m * 2^e, 0.5 <= m < 1
        // m * 2^64 is an integer below 2^64 for every format up to 64 significand bits.
        mant = static_cast<std::uint64_t>(std::ldexp(m, 64));
        // frexp gives a fraction from 0.5 up to 1, while the format counts from 1 up to 2, hence
        // the -1. For 1.0, m = 0.5 and e = 1, so mant is 2^63 and biased is 16383.
        long biased = long(e) - 1 + 16383;
        // Exponent field 0x7FFF is reserved for infinity and NaN, so a finite value that reaches
        // it is stored as infinity.
        if (biased >= 0x7FFF) {
            exp = 0x7FFF;
            mant = 0x8000000000000000ULL;
        } else if (biased <= 0) {
            // Denormal in the 80-bit format: exponent field 0 means 2^-16382, no implicit bit.
            const long shift = 1 - biased;
            // Shifting a 64-bit value by 64 or more is undefined, so such tiny values become 0
            // explicitly. Bits shifted out are dropped, not rounded.
            mant = shift >= 64 ? 0 : (mant >> shift);
            exp = 0;
        } else {
            exp = std::uint32_t(biased);
        }
    }
    // The significand fills bytes 0 to 7, sign and exponent bytes 8 and 9. So 1.0 is stored as
    // seven zero bytes, then 80 FF 3F.
    putU64(out, 0, mant);
    const std::uint32_t se = (neg ? 0x8000u : 0u) | (exp & 0x7FFFu);
    out[8] = std::uint8_t(se);
    out[9] = std::uint8_t(se >> 8);
}

long double DecodeExtended(const std::uint8_t* in) {
    const std::uint64_t mant = getU64(in, 0);
    const std::uint32_t se = std::uint32_t(in[8]) | (std::uint32_t(in[9]) << 8);
    const bool neg = (se & 0x8000u) != 0;
    const int exp = int(se & 0x7FFFu);
    long double v;
    if (exp == 0x7FFF) {
        // The left shift drops the explicit integer bit; if no fraction bit remains the value is
        // infinity, otherwise NaN.
        v = (mant << 1) == 0 ? std::numeric_limits<long double>::infinity()
                             : std::numeric_limits<long double>::quiet_NaN();
    } else if (exp == 0) {
        v = std::ldexp(static_cast<long double>(mant), -16382 - 63);
    } else {
        // mant is read as a whole number whose integer bit is bit 63, so 63 comes off the
        // exponent: for 1.0, 2^63 * 2^(16383 - 16383 - 63) = 1. A long double with fewer than 64
        // significand bits rounds mant in the cast.
        v = std::ldexp(static_cast<long double>(mant), exp - 16383 - 63);
    }
    return neg ? -v : v;
}

// ---- short strings -------------------------------------------------------------------------

QByteArray ShortStringBytes(const QString& text) {
    QByteArray bytes = text.toUtf8();
    if (bytes.size() > ShortStringMax) {
        // bytes[cut] exists because the size is above 255. With 254 ASCII bytes and then a
        // two-byte character, bytes[255] is a continuation byte, so cut drops to 254 and the whole
        // character goes.
        qsizetype cut = ShortStringMax;
        // The byte just past the cut must not be a continuation byte, or a character
        // would be split; step back to its lead byte.
        while (cut > 0 && (std::uint8_t(bytes[cut]) & 0xC0) == 0x80) --cut;
        bytes.truncate(cut);
    }
    return bytes;
}

void EncodeShortString(const QString& text, std::uint8_t* out) {
    const QByteArray bytes = ShortStringBytes(text);
    // Clears the whole 256-byte field first, so nothing from an earlier use of the buffer stays
    // behind a shorter text.
    std::memset(out, 0, 1 + ShortStringMax);
    out[0] = std::uint8_t(bytes.size());
    if (!bytes.isEmpty()) std::memcpy(out + 1, bytes.constData(), size_t(bytes.size()));
}

// The length byte is at most 255, so reading stays within the 256-byte field whatever the record
// holds.
QString DecodeShortString(const std::uint8_t* in) {
    const int len = in[0];
    return DecodeStoredText(reinterpret_cast<const char*>(in + 1), len);
}

// ---- drawing object record -----------------------------------------------------------------

void ObjToRecord(const TDrawObj& o, std::uint8_t* r) {
    // Fields follow each other without padding: RefId takes bytes 3 to 6, so Id starts at 7. A
    // change in one field's width would move every later offset, here and in RecordToObj.
    putU8(r, 0, o.Kind);
    putU8(r, 1, o.Action);
    putU8(r, 2, o.Spare);
    putI32(r, 3, o.RefId);
    putI32(r, 7, o.Id);
    putF64(r, 11, o.Time);
    putU32(r, 19, o.NoteColor);
    putI32(r, 23, o.NoteNo);
    putI32(r, 27, o.PageWidth);
    putI32(r, 31, o.PageHeight);
    putU8(r, 35, o.ShapeClass);
    putU8(r, 36, o.TabletStroke ? 1 : 0);
    putPoint(r, 37, o.OrgStart);
    putPoint(r, 45, o.OrgEnd);
    putPoint(r, 53, o.CurStart);
    putPoint(r, 61, o.CurEnd);
    putPoint(r, 69, o.BaseStart);
    putPoint(r, 77, o.BaseEnd);
    putRect(r, 85, o.OrgBounds);
    putRect(r, 101, o.Bounds);
    putCorners(r, 117, o.OrgCorners);
    putCorners(r, 149, o.Corners);
    putU32(r, 181, o.Color);
    putI32(r, 185, o.LineWidth);
    putU8(r, 189, o.Transparent ? 1 : 0);
    putF32(r, 190, o.PrevAngle);
    putF32(r, 194, o.Angle);
    // The name takes 256 bytes, 198 to 453, whatever its length, which puts Deleted at 454.
    EncodeShortString(o.FileName, r + 198);
    putU8(r, 454, o.Deleted ? 1 : 0);
    putF32(r, 455, o.Zoom);
    putI32(r, 459, o.ScrollY);
    putI32(r, 463, o.ScrollX);
    EncodeShortString(o.NoteName, r + 467);
    static_assert(467 + 256 == DrawRecordSize);
}

TDrawRecord ObjToRecord(const TDrawObj& obj) {
    TDrawRecord rec{};
    ObjToRecord(obj, rec.data());
    return rec;
}

// `r` must supply DrawRecordSize bytes. Fields that are not loaded still occupy their place, so
// the offsets jump from 0 to 7 and from 455 to 467.
void RecordToObj(const std::uint8_t* r, TDrawObj& o) {
    InitDrawObj(o);
    o.Kind = DrawKind(getU8(r, 0));
    o.Id = getI32(r, 7);
    o.Time = getF64(r, 11);
    o.NoteColor = getU32(r, 19);
    o.NoteNo = getI32(r, 23);
    // A stored -1 becomes 0 here; the scaling functions treat both as no usable page size.
    o.PageWidth = std::clamp(getI32(r, 27), 0, MaxStoredCoordinate);
    o.PageHeight = std::clamp(getI32(r, 31), 0, MaxStoredCoordinate);
    o.ShapeClass = getU8(r, 35);
    o.TabletStroke = getU8(r, 36) != 0;
    o.OrgStart = loadPoint(r, 37);
    o.OrgEnd = loadPoint(r, 45);
    o.CurStart = loadPoint(r, 53);
    o.CurEnd = loadPoint(r, 61);
    o.BaseStart = loadPoint(r, 69);
    o.BaseEnd = loadPoint(r, 77);
    o.OrgBounds = loadRect(r, 85);
    o.Bounds = loadRect(r, 101);
    o.OrgCorners = loadCorners(r, 117);
    o.Corners = loadCorners(r, 149);
    o.Color = getU32(r, 181);
    o.LineWidth = std::clamp(getI32(r, 185), 0, MaxStoredLineWidth);
    o.Transparent = getU8(r, 189) != 0;
    o.Angle = getF32(r, 194);
    o.FileName = DecodeShortString(r + 198);
    o.Deleted = getU8(r, 454) != 0;
    o.Zoom = getF32(r, 455);
    o.NoteName = DecodeShortString(r + 467);
}

// ---- point record --------------------------------------------------------------------------

void PtsToRecord(const TPoints& p, std::uint8_t* r) {
    // The record order is not the member order of TPoints: the ten bytes of PressWidth lie at 13
    // to 22, between Step and Width.
    putI32(r, 0, p.ObjId);
    putF64(r, 4, p.Time);
    putU8(r, 12, p.Step);
    EncodeExtended(p.PressWidth, r + 13);
    putF32(r, 23, p.Width);
    putPoint(r, 27, p.OrgPt);
    putPoint(r, 35, p.CurPt);
    putPoint(r, 43, p.BasePt);
    static_assert(43 + 8 == PtsRecordSize);
}

TPtsRecord PtsToRecord(const TPoints& pt) {
    TPtsRecord rec{};
    PtsToRecord(pt, rec.data());
    return rec;
}

void RecordToPts(const std::uint8_t* r, TPoints& p) {
    // There is no initialising call as in RecordToObj, so a field added to TPoints must also be
    // set here, or it keeps what `p` held before.
    p.ObjId = getI32(r, 0);
    p.Time = getF64(r, 4);
    p.Step = getU8(r, 12);
    long double press = DecodeExtended(r + 13);
    // Tested before the clamp, which would let NaN through and turn an infinity into the largest
    // width.
    if (!std::isfinite(press)) press = 0;
    p.PressWidth = std::clamp<long double>(press, 0, MaxStoredLineWidth);
    // clampCoord turns NaN and infinities into 0; the outer clamp then narrows the range to that
    // of a line width.
    p.Width = std::clamp(clampCoord(getF32(r, 23)), 0.0f, float(MaxStoredLineWidth));
    p.OrgPt = loadPoint(r, 27);
    p.CurPt = loadPoint(r, 35);
    p.BasePt = loadPoint(r, 43);
}

// ---- scaling -------------------------------------------------------------------------------

QPoint ScaleToPage(const QPoint& p, const TDrawObj& obj, const QSize& page) {
    // Multiply before dividing so that exact results (and true halves) stay exact.
    const bool sx = obj.PageWidth > 0 && page.width() > 0;
    const bool sy = obj.PageHeight > 0 && page.height() > 0;
    // From a page 1920 wide to one 960 wide, x = 3 gives 2880 / 1920 = 1.5 and rounds to 2; x = 5
    // gives 2.5 and also rounds to 2.
    return QPoint(sx ? RoundHalfEven(double(p.x()) * page.width() / obj.PageWidth) : p.x(),
                  sy ? RoundHalfEven(double(p.y()) * page.height() / obj.PageHeight) : p.y());
}

TSinglePoint ScaleToPage(const TSinglePoint& p, const TDrawObj& obj, const QSize& page) {
    const Ratio k = pageRatio(obj, page);
    const float kx = float(k.x), ky = float(k.y);
    return TSinglePoint{p.X * kx, p.Y * ky};
}

// Size takes the same ratios as the origin, so the far edges scale with it and a negative size
// keeps its sign.
TSingleRect ScaleToPage(const TSingleRect& r, const TDrawObj& obj, const QSize& page) {
    const Ratio k = pageRatio(obj, page);
    const float kx = float(k.x), ky = float(k.y);
    return TSingleRect{r.X * kx, r.Y * ky, r.Width * kx, r.Height * ky};
}

// Inverse of ScaleToPage up to rounding, so a trip through a smaller page can lose detail: stored
// x = 1 on a page 1920 wide shows at 0.5, rounded to 0, on one 960 wide, and comes back as 0.
QPoint ScaleToStored(const QPoint& p, const TDrawObj& obj, const QSize& page) {
    const bool sx = obj.PageWidth > 0 && page.width() > 0;
    const bool sy = obj.PageHeight > 0 && page.height() > 0;
    return QPoint(sx ? RoundHalfEven(double(p.x()) * obj.PageWidth / page.width()) : p.x(),
                  sy ? RoundHalfEven(double(p.y()) * obj.PageHeight / page.height()) : p.y());
}

TSinglePoint ScaleToStored(const TSinglePoint& p, const TDrawObj& obj, const QSize& page) {
    const Ratio k = pageRatio(obj, page);
    const float kx = float(k.x), ky = float(k.y);
    // Dividing is defined because pageRatio yields only positive ratios, or 1 where a size is
    // unusable.
    return TSinglePoint{p.X / kx, p.Y / ky};
}

TSingleRect ScaleToStored(const TSingleRect& r, const TDrawObj& obj, const QSize& page) {
    const Ratio k = pageRatio(obj, page);
    const float kx = float(k.x), ky = float(k.y);
    return TSingleRect{r.X / kx, r.Y / ky, r.Width / kx, r.Height / ky};
}
