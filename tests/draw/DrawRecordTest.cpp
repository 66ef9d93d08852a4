// Byte layouts of the object and sample records, the extended-float codec, short strings,
// scaling, and the sample index of TDrawing.
#include "draw/DrawRecord.h"
#include "draw/Drawing.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Copies n bytes so that gtest compares them as one vector and prints both sides on a mismatch.
// There is no range check, so p + n must stay inside the record.
std::vector<std::uint8_t> bytes(const std::uint8_t* p, int n) { return std::vector<std::uint8_t>(p, p + n); }

// Gives neighbouring fields of the same type different values, so that two swapped offsets show up
// as a mismatch. Negative numbers and non-ASCII text are included on purpose; zeros would hide a
// field that is not written at all.
TDrawObj sampleStroke() {
    TDrawObj o;
    o.Kind = dkBrushPen;
    o.Action = daPasted;
    o.Spare = 7;
    o.RefId = 12;
    o.Id = 3;
    o.Time = 12.625;
    o.NoteColor = 0x00C0FFEE;
    o.NoteNo = 4;
    o.PageWidth = 1024;
    o.PageHeight = 768;
    o.ShapeClass = 1;
    o.TabletStroke = true;
    o.OrgStart = {10, -20};
    o.OrgEnd = {30, 40};
    o.CurStart = {11, 21};
    o.CurEnd = {-31, 41};
    o.BaseStart = {1, 2};
    o.BaseEnd = {3, 4};
    o.OrgBounds = {1.5f, 2.25f, 100.0f, 50.5f};
    o.Bounds = {-3.0f, 4.0f, 5.0f, 6.0f};
    o.OrgCorners = {{{1, 2}, {3, 4}, {5, 6}, {7, 8}}};
    o.Corners = {{{-1, -2}, {-3, -4}, {-5, -6}, {-7, -8.5f}}};
    o.Color = 0x000000FF;
    o.LineWidth = 9;
    o.Transparent = true;
    o.PrevAngle = 33.0f;
    o.Angle = -45.5f;
    // Eleven characters but thirteen UTF-8 bytes, because each umlaut takes two. A length counted
    // in characters would therefore fail the layout test.
    o.FileName = QStringLiteral("Bild \u00e4\u00f6.png");
    o.Deleted = true;
    o.Zoom = 2.5f;
    o.ScrollY = 77;
    o.ScrollX = 88;
    o.PlainPaper = true;
    o.NoteName = QStringLiteral("20240101120000123.bmp");
    return o;
}

} // namespace

// Pins the encoding of a freshly initialised object byte by byte. If an offset or a default
// changes here, records written before the change decode differently, so treat these numbers as a
// file format and not as an implementation detail.
TEST(DrawRecord, FreshObjectGoldenBytes) {
    TDrawObj o;
    o.Spare = 9; // InitDrawObj must bring it back to 0
    InitDrawObj(o);
    const TDrawRecord r = ObjToRecord(o);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[1], 0);
    EXPECT_EQ(r[2], 0);
    // Two 32-bit integers of -1, which is all ones in two's complement. RefId is the first of
    // them, at offset 3.
    for (int i = 3; i <= 10; ++i) EXPECT_EQ(r[i], 0xFF) << i;
    // -1.0 as a little-endian double: sign bit set and biased exponent 1023 give 0xBFF0 in the top
    // two bytes, which come last.
    const std::vector<std::uint8_t> minusOne = {0, 0, 0, 0, 0, 0, 0xF0, 0xBF};
    EXPECT_EQ(bytes(r.data() + 11, 8), minusOne);
    // Colours are 0x00BBGGRR integers stored low byte first, so red comes first and the zero byte
    // last. White reads FF FF FF 00.
    EXPECT_EQ(bytes(r.data() + 19, 4), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0x00}));
    for (int i = 23; i <= 34; ++i) EXPECT_EQ(r[i], 0xFF) << i;
    // These 146 bytes add up as 2 single bytes, 6 integer points of 8 (48), 2 rectangles of 16
    // (32) and 2 sets of 4 corners of 8 (64). Zero integers and 0.0f share the same all-zero
    // pattern.
    for (int i = 35; i <= 180; ++i) EXPECT_EQ(r[i], 0) << i; // classes, points, bounds, corners
    EXPECT_EQ(bytes(r.data() + 181, 4), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0x00}));
    for (int i = 185; i <= 188; ++i) EXPECT_EQ(r[i], 0xFF) << i;
    // A string field takes 256 bytes, one for the length and 255 for text, so the field starting
    // at 198 ends just before 454.
    EXPECT_EQ(r[198], 0); // FileName length
    EXPECT_EQ(r[454], 0);
    // 1.0f is 0x3F800000, so an untouched object has a zoom of 1 and not 0.
    EXPECT_EQ(bytes(r.data() + 455, 4), (std::vector<std::uint8_t>{0x00, 0x00, 0x80, 0x3F}));
    EXPECT_EQ(r[467], 0); // NoteName length
    for (int i = 459; i <= 466; ++i) EXPECT_EQ(r[i], 0) << i;
}

// Complements the golden bytes of the fresh object: there many fields share a value, while here
// each checked offset holds a recognisable one.
TEST(DrawRecord, FieldsLandAtTheirOffsets) {
    const TDrawRecord r = ObjToRecord(sampleStroke());
    EXPECT_EQ(r[0], 3);
    EXPECT_EQ(r[1], 28);
    EXPECT_EQ(r[2], 7);
    EXPECT_EQ(bytes(r.data() + 3, 4), (std::vector<std::uint8_t>{12, 0, 0, 0}));
    EXPECT_EQ(bytes(r.data() + 19, 4), (std::vector<std::uint8_t>{0xEE, 0xFF, 0xC0, 0x00}));
    // 1024 is 0x0400 and 768 is 0x0300, so width comes before height and the low byte comes first.
    EXPECT_EQ(bytes(r.data() + 27, 8), (std::vector<std::uint8_t>{0x00, 0x04, 0, 0, 0x00, 0x03, 0, 0}));
    EXPECT_EQ(r[35], 1);
    EXPECT_EQ(r[36], 1);
    // -20 is 0xFFFFFFEC, which shows that coordinates are signed 32-bit values with x before y.
    EXPECT_EQ(bytes(r.data() + 37, 8), (std::vector<std::uint8_t>{10, 0, 0, 0, 0xEC, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(bytes(r.data() + 85, 4), (std::vector<std::uint8_t>{0x00, 0x00, 0xC0, 0x3F})); // 1.5f
    EXPECT_EQ(r[189], 1);
    // ScrollY is stored before ScrollX, the reverse of the x, y order used for points.
    EXPECT_EQ(bytes(r.data() + 459, 8), (std::vector<std::uint8_t>{77, 0, 0, 0, 88, 0, 0, 0}));
    const QByteArray name = QStringLiteral("Bild \u00e4\u00f6.png").toUtf8();
    EXPECT_EQ(r[198], name.size());
    EXPECT_EQ(0, std::memcmp(r.data() + 199, name.constData(), size_t(name.size())));
    // The byte after the text, at 199 + 13 = 212, must be zero: the unused tail of a string field
    // is cleared and does not keep old memory.
    EXPECT_EQ(r[199 + name.size()], 0);
    EXPECT_EQ(r[467], 21);
}

// Loading is deliberately not the inverse of saving. The first block lists the fields that come
// back; the last block lists those that are reset whatever the record holds.
TEST(DrawRecord, RoundTripRestoresLoadedFieldsOnly) {
    const TDrawObj in = sampleStroke();
    TDrawObj out;
    out.Spare = 5;
    out.ScrollX = 999; // stale values of a reused object must not survive
    RecordToObj(ObjToRecord(in).data(), out);

    EXPECT_EQ(out.Kind, in.Kind);
    EXPECT_EQ(out.Id, in.Id);
    EXPECT_EQ(out.Time, in.Time);
    EXPECT_EQ(out.NoteColor, in.NoteColor);
    EXPECT_EQ(out.NoteNo, in.NoteNo);
    EXPECT_EQ(out.PageWidth, in.PageWidth);
    EXPECT_EQ(out.PageHeight, in.PageHeight);
    EXPECT_EQ(out.ShapeClass, in.ShapeClass);
    EXPECT_EQ(out.TabletStroke, in.TabletStroke);
    EXPECT_EQ(out.OrgStart, in.OrgStart);
    EXPECT_EQ(out.OrgEnd, in.OrgEnd);
    EXPECT_EQ(out.CurStart, in.CurStart);
    EXPECT_EQ(out.CurEnd, in.CurEnd);
    EXPECT_EQ(out.BaseStart, in.BaseStart);
    EXPECT_EQ(out.BaseEnd, in.BaseEnd);
    EXPECT_EQ(out.OrgBounds, in.OrgBounds);
    EXPECT_EQ(out.Bounds, in.Bounds);
    EXPECT_EQ(out.OrgCorners, in.OrgCorners);
    EXPECT_EQ(out.Corners, in.Corners);
    EXPECT_EQ(out.Color, in.Color);
    EXPECT_EQ(out.LineWidth, in.LineWidth);
    EXPECT_EQ(out.Transparent, in.Transparent);
    EXPECT_EQ(out.Angle, in.Angle);
    EXPECT_EQ(out.FileName, in.FileName);
    EXPECT_EQ(out.Deleted, in.Deleted);
    EXPECT_EQ(out.Zoom, in.Zoom);
    EXPECT_EQ(out.NoteName, in.NoteName);

    // Action, Spare, RefId and both scroll values do reach the record, as the offset test shows,
    // yet loading gives them their defaults. Anyone who starts loading one of them has to move its
    // line up to the block above.
    EXPECT_EQ(out.PlainPaper, false);
    EXPECT_EQ(out.Action, daDrawn);
    EXPECT_EQ(out.Spare, 0);
    EXPECT_EQ(out.RefId, -1);
    EXPECT_EQ(out.PrevAngle, 0.0f);
    EXPECT_EQ(out.ScrollX, 0);
    EXPECT_EQ(out.ScrollY, 0);
}

// The limit counts UTF-8 bytes, not characters, and a character that does not fit whole is
// dropped. For "x" and 85 euros, 1 + 85 * 3 = 256 is one too many, so the last euro goes and 1 +
// 84 * 3 = 253 bytes remain.
TEST(DrawRecord, StringCutAt255BytesOnCharacterBoundary) {
    struct Case {
        QString text;
        int expectedBytes;
    };
    const QString euro = QStringLiteral("\u20AC"); // 3 bytes in UTF-8
    const std::vector<Case> cases = {
        {QString(300, QChar('a')), 255},
        {QString(255, QChar('b')), 255},
        {euro.repeated(85), 255},                        // exactly 255
        {euro.repeated(86), 255},                        // 258 -> 255 at a boundary
        {QStringLiteral("x") + euro.repeated(85), 253},  // 256 -> the last euro would be split
        {QStringLiteral("xy") + euro.repeated(85), 254}, // 257 -> cut after the 84th euro
        {QString(127, QChar(0x00E9)) + QStringLiteral("zz"), 255}, // 254 + 2 ASCII
        {QString(128, QChar(0x00E9)), 254},              // 256 -> back over a two-byte char
        {QString::fromUcs4(U"\U0001F600").repeated(64), 252}, // 4-byte chars
    };
    for (const Case& c : cases) {
        // Prefilled with a non-zero pattern, so that padding the encoder leaves unwritten is
        // caught by the zero check at the end of the loop.
        std::uint8_t field[256];
        std::memset(field, 0xAA, sizeof field);
        EncodeShortString(c.text, field);
        EXPECT_EQ(field[0], c.expectedBytes) << c.text.toStdString();
        const QString back = DecodeShortString(field);
        // A character cut in half would decode to a replacement character, and the result would no
        // longer be a prefix of the input.
        EXPECT_TRUE(c.text.startsWith(back)) << c.text.toStdString();
        EXPECT_EQ(back.toUtf8().size(), c.expectedBytes);
        for (int i = 1 + c.expectedBytes; i < 256; ++i) ASSERT_EQ(field[i], 0);
    }
}

// The ten bytes are a little-endian 64-bit significand with an explicit leading 1, then sign and
// exponent with bias 16383. 2.5 is 1.25 * 2^1: significand 0xA000000000000000, exponent 0x4000.
// 8.4 is 1.05 * 2^3, exponent 0x4002; its low 66 bytes need a long double with 64 significand
// bits, since a 53-bit one would end in 0x6800.
TEST(DrawRecord, ExtendedGoldenBytes) {
    struct Case {
        long double value;
        std::vector<std::uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {0.0L, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {2.5L, {0, 0, 0, 0, 0, 0, 0, 0xA0, 0x00, 0x40}},
        {1.0L, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
        {-2.0L, {0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0}},
        {8.4L, {0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x86, 0x02, 0x40}},
    };
    for (const Case& c : cases) {
        std::uint8_t out[10];
        EncodeExtended(c.value, out);
        EXPECT_EQ(bytes(out, 10), c.bytes) << double(c.value);
        EXPECT_EQ(DecodeExtended(c.bytes.data()), c.value) << double(c.value);
    }
}

// Covers rounded fractions and both ends of the range, including the smallest denormal and the
// infinities. Equality is exact, so a codec that goes through double fails on 1/3.
TEST(DrawRecord, ExtendedRoundTripIsExact) {
    const std::vector<long double> values = {
        1.0L / 3.0L, 16.8L, 8.4L * 1.1L, 1e-300L, 1e300L, -123456789.123456789L,
        std::numeric_limits<long double>::max(), std::numeric_limits<long double>::min(),
        std::numeric_limits<long double>::denorm_min(), std::numeric_limits<long double>::infinity(),
        -std::numeric_limits<long double>::infinity()};
    for (long double v : values) {
        std::uint8_t out[10];
        EncodeExtended(v, out);
        EXPECT_EQ(DecodeExtended(out), v) << double(v);
    }
    // NaN compares unequal to itself, so it cannot join the list above and needs isnan.
    std::uint8_t nan[10];
    EncodeExtended(std::numeric_limits<long double>::quiet_NaN(), nan);
    EXPECT_TRUE(std::isnan(DecodeExtended(nan)));
    // Every bit pattern of a damaged file decodes without trapping.
    std::uint8_t junk[10] = {0xFF, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x7E, 0xFF, 0x7F};
    (void)DecodeExtended(junk);
    // The exponent is that of 1.0 but the leading significand bit is clear, a pattern that normal
    // encoding does not produce. It must still decode to a positive number.
    std::uint8_t unnormal[10] = {1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x3F};
    EXPECT_GT(DecodeExtended(unnormal), 0.0L);
}

// The values have unequal bytes, so that a wrong byte order is visible: 258 is 0x0102 and gives 2,
// 1, 0, 0, while 65536 puts its single 1 in the third byte.
TEST(DrawRecord, PointRecordLayoutAndRoundTrip) {
    TPoints p;
    p.ObjId = 258;
    p.Time = 1.5;
    p.Step = 2;
    p.PressWidth = 2.5L;
    p.Width = 3.0f;
    p.OrgPt = {1, 2};
    p.CurPt = {-3, 4};
    p.BasePt = {5, 65536};
    const TPtsRecord r = PtsToRecord(p);
    EXPECT_EQ(bytes(r.data(), 4), (std::vector<std::uint8_t>{2, 1, 0, 0}));
    EXPECT_EQ(bytes(r.data() + 4, 8), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0xF8, 0x3F}));
    EXPECT_EQ(r[12], 2);
    EXPECT_EQ(bytes(r.data() + 13, 10), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0xA0, 0x00, 0x40}));
    EXPECT_EQ(bytes(r.data() + 23, 4), (std::vector<std::uint8_t>{0, 0, 0x40, 0x40}));
    // CurPt begins at 35 because OrgPt takes the eight bytes from 27 to 34. -3 is 0xFFFFFFFD.
    EXPECT_EQ(bytes(r.data() + 35, 8), (std::vector<std::uint8_t>{0xFD, 0xFF, 0xFF, 0xFF, 4, 0, 0, 0}));
    EXPECT_EQ(bytes(r.data() + 43, 8), (std::vector<std::uint8_t>{5, 0, 0, 0, 0, 0, 1, 0}));

    TPoints q;
    RecordToPts(r.data(), q);
    EXPECT_EQ(q.ObjId, p.ObjId);
    EXPECT_EQ(q.Time, p.Time);
    EXPECT_EQ(q.Step, p.Step);
    EXPECT_EQ(q.PressWidth, p.PressWidth);
    EXPECT_EQ(q.Width, p.Width);
    EXPECT_EQ(q.OrgPt, p.OrgPt);
    EXPECT_EQ(q.CurPt, p.CurPt);
    EXPECT_EQ(q.BasePt, p.BasePt);

    // A width using all 64 significand bits (as an 80-bit value from another program may)
    // comes back out byte for byte, although a sample keeps it in ten bytes of its own.
    TPtsRecord full = r;
    // The significand is 0xEFCDAB8967452301 with exponent 0x4000, about 1.8734 * 2 = 3.747, hence
    // the bounds 3.7 and 3.8 below.
    const std::uint8_t press[10] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x00, 0x40};
    std::copy(std::begin(press), std::end(press), full.begin() + 13);
    TPoints f;
    RecordToPts(full.data(), f);
    EXPECT_GT(double(f.PressWidth), 3.7);
    EXPECT_LT(double(f.PressWidth), 3.8);
    // The sample is copied first because copying must carry the ten bytes along as well, not just
    // a rounded number.
    const TPoints copied = f;
    EXPECT_EQ(bytes(PtsToRecord(copied).data() + 13, 10), bytes(press, 10));

    TPoints zero;
    const TPtsRecord z = PtsToRecord(zero);
    for (int i = 13; i < 23; ++i) EXPECT_EQ(z[i], 0) << i;
}

// Ties go to the even neighbour, so 1.5 and 2.5 both give 2. Values beyond the 32-bit range
// saturate and NaN becomes 0, because converting such a double straight to int is undefined in
// C++.
TEST(DrawRecord, RoundHalfEven) {
    struct Case {
        double in;
        int out;
    };
    for (const Case& c : std::vector<Case>{{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {1066.6667, 1067},
                                           {2.4999, 2}, {1e12, std::numeric_limits<std::int32_t>::max()},
                                           {-1e12, std::numeric_limits<std::int32_t>::min()},
                                           {std::nan(""), 0}})
        EXPECT_EQ(RoundHalfEven(c.in), c.out) << c.in;
}

// The factors are 1280 / 1024 = 1.25 across and 1024 / 768 = 4/3 down. (100, 300) becomes (125,
// 400), and the way back divides by the same factors.
TEST(DrawRecord, ScalingBetweenPages) {
    TDrawObj o;
    o.PageWidth = 1024;
    o.PageHeight = 768;
    const QSize page(1280, 1024);
    EXPECT_EQ(ScaleToPage(QPoint(100, 300), o, page), QPoint(125, 400));
    EXPECT_EQ(ScaleToPage(QPoint(2, 3), o, page), QPoint(2, 4));   // 2.5 -> 2, 4
    EXPECT_EQ(ScaleToPage(QPoint(6, 3), o, page), QPoint(8, 4));   // 7.5 -> 8
    EXPECT_EQ(ScaleToStored(QPoint(125, 400), o, page), QPoint(100, 300));
    EXPECT_EQ(ScaleToStored(QPoint(5, 2), o, page), QPoint(4, 2)); // 4, 1.5 -> 2
    // Rectangles keep their fractions, and size is scaled like position: width 16 * 1.25 = 20,
    // height 12 * 4/3 = 16.
    const TSingleRect r = ScaleToPage(TSingleRect{8, 6, 16, 12}, o, page);
    EXPECT_FLOAT_EQ(r.X, 10.0f);
    EXPECT_FLOAT_EQ(r.Y, 8.0f);
    EXPECT_FLOAT_EQ(r.Width, 20.0f);
    EXPECT_FLOAT_EQ(r.Height, 16.0f);
    const TSingleRect back = ScaleToStored(r, o, page);
    EXPECT_FLOAT_EQ(back.Width, 16.0f);
    EXPECT_FLOAT_EQ(back.Height, 12.0f);

    TDrawObj event; // PageWidth/PageHeight -1: no scaling, no division by zero
    EXPECT_EQ(ScaleToPage(QPoint(7, 9), event, page), QPoint(7, 9));
    event.PageWidth = 0;
    event.PageHeight = -5;
    EXPECT_EQ(ScaleToStored(QPoint(7, 9), event, page), QPoint(7, 9));
}

// Covers the two promises other code relies on: an object's Id is its index in the list, and
// references to stored objects survive later additions.
TEST(Drawing, IdsAreIndicesAndSamplesFoundByOwnerInListOrder) {
    TDrawing d;
    TDrawObj a, b;
    a.Kind = dkFreePen;
    b.Kind = dkBrushPen;
    TDrawObj& sa = d.AddObject(a);
    TDrawObj& sb = d.AddObject(b);
    EXPECT_EQ(sa.Id, 0);
    EXPECT_EQ(sb.Id, 1);
    // Samples of the two strokes interleave.
    for (int i = 0; i < 6; ++i) {
        TPoints p;
        p.ObjId = i % 2;
        p.CurPt = QPoint(i, 10 * i);
        d.AddPoint(p);
    }
    std::vector<int> xs;
    for (const TPoints& p : d.Samples(1)) xs.push_back(p.CurPt.x());
    EXPECT_EQ(xs, (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(d.SampleCount(0), 3);
    EXPECT_EQ(d.SampleCount(7), 0);
    // Samples hands out references into the list. Point 2 is the second sample of object 0, so its
    // x goes from 2 to 102.
    for (TPoints& p : d.Samples(0)) p.CurPt += QPoint(100, 0);
    EXPECT_EQ(d.Point(2).CurPt.x(), 102);

    // Erasing only marks; references stay valid while the list grows.
    TDrawObj* first = &d.Object(0);
    // Enough additions to make a container that relocates its elements on growth move them, which
    // would change the address compared next.
    for (int i = 0; i < 5000; ++i) d.AddObject(TDrawObj{});
    EXPECT_EQ(first, &d.Object(0));
    first->Deleted = true;
    EXPECT_EQ(d.FindObject(4000)->Id, 4000);
    EXPECT_TRUE(d.FindObject(0)->Deleted);
    EXPECT_EQ(d.FindObject(-1), nullptr);

    d.Clear();
    EXPECT_TRUE(d.IsEmpty());
    EXPECT_EQ(d.SampleCount(0), 0);
}

// Geometry from a file is kept within a sane range once, at load, so that painting never
// overflows integer rectangles; sane values are unchanged.
TEST(DrawRecord, AbsurdGeometryIsClampedAtLoad) {
    TDrawObj o;
    o.Kind = dkFreePen;
    o.PageWidth = 2147483647;
    o.PageHeight = 1080;
    o.OrgStart = {2147483647, -2147483647};
    o.CurEnd = {12, -34};
    // Infinity and NaN have no usable magnitude and become 0, while finite values that are too
    // large stop at the limit and keep their sign.
    o.Bounds = {std::numeric_limits<float>::infinity(), std::nanf(""), 3e30f, -3e30f};
    o.Corners[1] = {-1e20f, 5.5f};
    o.LineWidth = 2000000000;
    TDrawObj q;
    RecordToObj(ObjToRecord(o).data(), q);
    EXPECT_EQ(q.PageWidth, MaxStoredCoordinate);
    EXPECT_EQ(q.PageHeight, 1080);
    EXPECT_EQ(q.OrgStart, QPoint(MaxStoredCoordinate, -MaxStoredCoordinate));
    EXPECT_EQ(q.CurEnd, QPoint(12, -34));
    EXPECT_EQ(q.Bounds, (TSingleRect{0.0f, 0.0f, float(MaxStoredCoordinate), -float(MaxStoredCoordinate)}));
    EXPECT_EQ(q.Corners[1], (TSinglePoint{-float(MaxStoredCoordinate), 5.5f}));
    EXPECT_EQ(q.LineWidth, MaxStoredLineWidth);

    TPoints p;
    // The smallest int, which has no positive counterpart: a clamp that negates it or takes its
    // absolute value would overflow.
    p.OrgPt = {-2147483647 - 1, 7};
    p.Width = std::numeric_limits<float>::quiet_NaN();
    p.PressWidth = 1e300L;
    TPoints r;
    RecordToPts(PtsToRecord(p).data(), r);
    EXPECT_EQ(r.OrgPt, QPoint(-MaxStoredCoordinate, 7));
    EXPECT_EQ(r.Width, 0.0f);
    EXPECT_EQ(r.PressWidth, (long double)MaxStoredLineWidth);
}
