// The lecture timeline's records: their stored layouts, byte by byte, and the list operations
// that number and fill them.
#include "notes/Presentation.h"
#include "notes/RecordingRecords.h"
#include "notes/RecordStream.h"

#include "NotesTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>

namespace {

// Builds the expected bytes by shifting, lowest byte first, so the result does not depend on the
// machine's byte order: 0x01020304 becomes 04 03 02 01.
QByteArray le32(std::uint32_t v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = char(v >> (8 * i));
    return b;
}
QByteArray le64(std::uint64_t v) {
    QByteArray b(8, '\0');
    for (int i = 0; i < 8; ++i) b[i] = char(v >> (8 * i));
    return b;
}
// Converting to unsigned wraps modulo 2^32, so -1 becomes ff ff ff ff.
QByteArray i32(std::int32_t v) { return le32(std::uint32_t(v)); }
// The bit pattern is taken over unchanged, not converted as a number: 2.0f is 0x40000000 and gives
// 00 00 00 40.
QByteArray f32(float v) { return le32(std::bit_cast<std::uint32_t>(v)); }
QByteArray f64(double v) { return le64(std::bit_cast<std::uint64_t>(v)); }
QByteArray u8(int v) { return QByteArray(1, char(v)); }
QByteArray pt(int x, int y) { return i32(x) + i32(y); }
// A length byte and then the text, without the padding that fills the field: "pic.png" gives 07
// and seven characters. Bytes after the text are therefore not compared. The text must be at most
// 255 bytes for the length to fit.
QByteArray shortString(const QByteArray& text) { return u8(int(text.size())) + text; }

TRecHeaderObj SampleHeader() {
    TRecHeaderObj h;
    h.HeaderNo = 3;
    // Four different bytes, so a wrong byte order cannot go unnoticed.
    h.ObjId = 0x01020304;
    h.Time = 2.5;
    return h;
}

TRecDetailObj SampleDetail() {
    TRecDetailObj d;
    d.Kind = dkLine;
    d.Action = daMoved;
    d.RefId = -1;
    d.Id = 7;
    d.DetailNo = 9;
    d.Time = 1.25;
    d.NoteColor = 0x00112233;
    d.NoteNo = 2;
    d.PageWidth = 1920;
    d.PageHeight = 1080;
    d.ShapeClass = 3;
    d.TabletStroke = true;
    // The Org, Cur and Base points differ by one from each other (10, 11, 12), which makes a
    // mix-up between the three sets visible.
    d.OrgStart = {10, 20};
    d.OrgEnd = {30, 40};
    d.CurStart = {11, 21};
    d.CurEnd = {31, 41};
    d.BaseStart = {12, 22};
    d.BaseEnd = {32, 42};
    d.OrgBounds = {10, 20, 20, 20};
    d.Bounds = {11, 21, 20, 20};
    // The corners count from 1 to 16 across both arrays, fixing the order of the corners and x
    // before y within each.
    d.OrgCorners = {TSinglePoint{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    d.Corners = {TSinglePoint{9, 10}, {11, 12}, {13, 14}, {15, 16}};
    d.Color = 0x000000FF;
    d.LineWidth = 6;
    d.Transparent = true;
    d.PrevAngle = 15.0f;
    d.Angle = 30.0f;
    d.FileName = "pic.png";
    d.Deleted = true;
    d.Zoom = 2.0f;
    // Stored before ScrollX, at 463 against 467. The two values differ so that a swap fails.
    d.ScrollY = 300;
    d.ScrollX = 200;
    d.PlainPaper = true; // memory only: the two bytes before the note name stay zero
    d.PaperSpare = 0;
    d.NoteName = "d_20260101.bmp";
    return d;
}

TRecPoints SamplePoint() {
    TRecPoints p;
    p.ObjId = 7;
    p.DetailNo = 9;
    p.Time = 0.75;
    p.Step = 2;
    // Stored as a ten-byte extended float. 2.5 is 1.25 * 2^1: the significand ends in the byte a0
    // (binary 1.01), and the exponent 1 + 16383 = 0x4000 follows as 00 40.
    p.PressWidth = 2.5L;
    p.Width = 3.0f;
    p.OrgPt = {100, 200};
    p.CurPt = {101, 201};
    p.BasePt = {102, 202};
    return p;
}

// One expected field: the bytes that must stand at Offset in the encoded sample. Only as many
// bytes are compared as are listed.
struct FieldCase {
    const char* Record; // "header", "detail" or "points"
    // Used for the failure message and the test name; it does not select what is compared.
    const char* Field;
    int Offset;
    QByteArray Bytes;
};

// Any name other than "header" or "detail" falls through to the points record, so a misspelled
// name is checked against the wrong layout and not reported.
QByteArray Encoded(const char* record) {
    const std::string r = record;
    if (r == "header") return RecHeaderToBytes(SampleHeader());
    if (r == "detail") return RecDetailToBytes(SampleDetail());
    return RecPointsToBytes(SamplePoint());
}

class RecordLayout : public ::testing::TestWithParam<FieldCase> {};

TEST_P(RecordLayout, FieldSitsAtItsOffset) {
    const FieldCase c = GetParam();
    const QByteArray rec = Encoded(c.Record);
    // mid() returns fewer bytes when the range runs past the end, so a record that is too short is
    // stopped here, before the comparison.
    ASSERT_LE(c.Offset + c.Bytes.size(), rec.size());
    // Compared as spaced hex text, so a failure prints both byte sequences readably.
    EXPECT_EQ(rec.mid(c.Offset, c.Bytes.size()).toHex(' '), c.Bytes.toHex(' ')) << c.Record << "." << c.Field;
}

// Offsets are written out, not computed, so inserting or resizing a field breaks the cases after
// it. They follow without gaps: RefId at 3 takes 4 bytes, so Id is at 7; FileName at 202 takes
// 256, so Deleted is at 458; NoteName at 473 takes 256 and ends the record at 729. Action is
// compared with the number 19 and not with daMoved, so renumbering the codes also fails here.
INSTANTIATE_TEST_SUITE_P(
    Fields, RecordLayout,
    ::testing::Values(
        FieldCase{"header", "HeaderNo", 0, i32(3)}, FieldCase{"header", "ObjId", 4, QByteArray::fromHex("04030201")},
        FieldCase{"header", "HeaderFlag", 8, u8(0)}, FieldCase{"header", "Time", 9, f64(2.5)},
        FieldCase{"detail", "Kind", 0, u8(dkLine)}, FieldCase{"detail", "Action", 1, u8(19)},
        FieldCase{"detail", "Spare", 2, u8(0)}, FieldCase{"detail", "RefId", 3, QByteArray::fromHex("ffffffff")},
        FieldCase{"detail", "Id", 7, i32(7)}, FieldCase{"detail", "DetailNo", 11, i32(9)},
        FieldCase{"detail", "Time", 15, f64(1.25)}, FieldCase{"detail", "NoteColor", 23, QByteArray::fromHex("33221100")},
        FieldCase{"detail", "NoteNo", 27, i32(2)}, FieldCase{"detail", "PageWidth", 31, i32(1920)},
        FieldCase{"detail", "PageHeight", 35, i32(1080)}, FieldCase{"detail", "ShapeClass", 39, u8(3)},
        FieldCase{"detail", "TabletStroke", 40, u8(1)}, FieldCase{"detail", "OrgStart", 41, pt(10, 20)},
        FieldCase{"detail", "OrgEnd", 49, pt(30, 40)}, FieldCase{"detail", "CurStart", 57, pt(11, 21)},
        FieldCase{"detail", "CurEnd", 65, pt(31, 41)}, FieldCase{"detail", "BaseStart", 73, pt(12, 22)},
        FieldCase{"detail", "BaseEnd", 81, pt(32, 42)},
        FieldCase{"detail", "OrgBounds", 89, f32(10) + f32(20) + f32(20) + f32(20)},
        FieldCase{"detail", "Bounds", 105, f32(11) + f32(21) + f32(20) + f32(20)},
        FieldCase{"detail", "OrgCorners", 121, f32(1) + f32(2) + f32(3) + f32(4) + f32(5) + f32(6) + f32(7) + f32(8)},
        FieldCase{"detail", "Corners", 153,
                  f32(9) + f32(10) + f32(11) + f32(12) + f32(13) + f32(14) + f32(15) + f32(16)},
        FieldCase{"detail", "Color", 185, QByteArray::fromHex("ff000000")}, FieldCase{"detail", "LineWidth", 189, i32(6)},
        FieldCase{"detail", "Transparent", 193, u8(1)}, FieldCase{"detail", "PrevAngle", 194, f32(15)},
        FieldCase{"detail", "Angle", 198, f32(30)}, FieldCase{"detail", "FileName", 202, shortString("pic.png")},
        FieldCase{"detail", "Deleted", 458, u8(1)}, FieldCase{"detail", "Zoom", 459, f32(2)},
        FieldCase{"detail", "ScrollY", 463, i32(300)}, FieldCase{"detail", "ScrollX", 467, i32(200)},
        FieldCase{"detail", "Reserved", 471, QByteArray(2, '\0')},
        FieldCase{"detail", "NoteName", 473, shortString("d_20260101.bmp")},
        FieldCase{"points", "ObjId", 0, i32(7)}, FieldCase{"points", "DetailNo", 4, i32(9)},
        FieldCase{"points", "Time", 8, f64(0.75)}, FieldCase{"points", "Step", 16, u8(2)},
        FieldCase{"points", "PressWidth", 17, QByteArray::fromHex("000000000000 00a0 0040")},
        FieldCase{"points", "Width", 27, f32(3)}, FieldCase{"points", "OrgPt", 31, pt(100, 200)},
        FieldCase{"points", "CurPt", 39, pt(101, 201)}, FieldCase{"points", "BasePt", 47, pt(102, 202)},
        FieldCase{"points", "Reserved", 55, u8(0)}),
    [](const ::testing::TestParamInfo<FieldCase>& info) {
        // Test names must be unique and may hold only letters, digits and underscores. The record
        // name in front keeps header_ObjId and points_ObjId apart.
        return std::string(info.param.Record) + "_" + info.param.Field;
    });

TEST(RecordSizes, RecordsHaveTheirFixedSizes) {
    EXPECT_EQ(RecHeaderToBytes(SampleHeader()).size(), 17);
    EXPECT_EQ(RecDetailToBytes(SampleDetail()).size(), 729);
    EXPECT_EQ(RecPointsToBytes(SamplePoint()).size(), 56);
    // A note name longer than a short string holds is cut to 255 bytes, and the record keeps
    // its size.
    TRecDetailObj d = SampleDetail();
    // Uncut, 300 characters would run past the end of the record, because the note name is its
    // last field.
    d.NoteName = QString(300, QChar('n'));
    const QByteArray rec = RecDetailToBytes(d);
    ASSERT_EQ(rec.size(), 729);
    // The cast is needed where char is signed: the length byte ff would otherwise read as -1.
    EXPECT_EQ(quint8(rec[473]), 255);
}

// ---- list operations ---------------------------------------------------------------------------

class RecordLists : public ::testing::Test {
protected:
    TPresentation pres;
    // The recording functions add nothing outside the lecture state, so it is set first. The clock
    // value 6.5 differs from the times given to the stroke and its samples, which lets a test see
    // where a stored time came from.
    void SetUp() override {
        pres.RecordingState = TRecordingState::Lecture;
        pres.RecordingClock = 6.5;
        pres.CurrentNoteName = "note.bmp";
    }
    // Copies the bytes because the fields are packed and often not aligned, such as the one at
    // offset 31. It reads in the machine's own byte order, so it expects a little-endian one, and
    // it does not check that `off` + 4 lies within the record.
    std::int32_t I32(const QByteArray& rec, int off) const {
        std::int32_t v;
        std::memcpy(&v, rec.constData() + off, 4);
        return v;
    }
    double F64(const QByteArray& rec, int off) const {
        double v;
        std::memcpy(&v, rec.constData() + off, 8);
        return v;
    }
    // A stroke of three samples at (10,10), (20,20), (30,30) moved by (5, 0).
    TDrawObj& Stroke() {
        TDrawObj o;
        o.Kind = dkFreePen;
        o.ShapeClass = 1;
        o.Time = 1.0;
        // The samples need the Id of the stored object, so they use this reference and not the
        // local `o`.
        TDrawObj& s = pres.Drawing.AddObject(o);
        for (int i = 1; i <= 3; ++i) {
            TPoints p;
            p.ObjId = s.Id;
            p.Time = 1.0 + i;
            p.Step = std::uint8_t(i);
            p.OrgPt = {10 * i, 10 * i};
            // OrgPt keeps the place before the move, so the first sample has 10 there and 15 in
            // CurPt, and a record shows which of the two was copied.
            p.CurPt = p.BasePt = {10 * i + 5, 10 * i};
            pres.Drawing.AddPoint(p);
        }
        return s;
    }
};

TEST_F(RecordLists, HeadersAreNumberedByTheirPlaceInTheList) {
    // The time is passed in and must be stored as given (0, 0.5, 1), not replaced by the clock's
    // 6.5.
    for (int i = 0; i < 3; ++i) AddRecordHeader(pres, 10 + i, 0.5 * i);
    ASSERT_EQ(pres.RecHeaderList.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(I32(pres.RecHeaderList[i], 0), i);
        EXPECT_EQ(I32(pres.RecHeaderList[i], 4), 10 + i);
        EXPECT_EQ(pres.RecHeaderList[i][8], '\0');
        EXPECT_EQ(F64(pres.RecHeaderList[i], 9), 0.5 * i);
    }
}

TEST_F(RecordLists, FillRecordDetailTakesTheClockAndNoteNowAndNumbersByTheLastFlag) {
    TDrawObj o;
    o.Kind = dkRectangle;
    o.Id = 4;
    // This time and the note name below must lose against the presentation's clock and current
    // note.
    o.Time = 1.0;
    o.NoteName = "other.bmp";
    // Only the length of the list matters here, so blank records will do.
    pres.RecDetailList.append(QByteArray(729, '\0'));
    pres.RecDetailList.append(QByteArray(729, '\0'));
    TRecDetailObj last, next;
    // With two details in the list, true numbers the detail as the last one, 2 - 1 = 1, and false
    // as the next one, 2. Filling does not append, so both calls see the same length.
    FillRecordDetail(pres, last, o, true, daResized);
    FillRecordDetail(pres, next, o, false, daResized);
    EXPECT_EQ(last.DetailNo, 1);
    EXPECT_EQ(next.DetailNo, 2);
    for (const TRecDetailObj* d : {&last, &next}) {
        EXPECT_EQ(d->Action, daResized);
        EXPECT_EQ(d->Time, 6.5);
        EXPECT_EQ(d->NoteName, "note.bmp");
        EXPECT_EQ(d->Kind, dkRectangle);
        EXPECT_EQ(d->Id, 4);
        EXPECT_EQ(d->PaperSpare, 0);
    }
}

TEST_F(RecordLists, RecordChangeCopiesTheSamplesAsTheyAreNowBeforeItsHeaderAndDetail) {
    // Makes the expected detail number 1, so that a number left at zero cannot pass.
    pres.RecDetailList.append(QByteArray(729, '\0')); // an earlier detail
    TDrawObj& s = Stroke();
    RecordChange(pres, s, daMoved);
    ASSERT_EQ(pres.RecPtsList.size(), 3);
    ASSERT_EQ(pres.RecHeaderList.size(), 1);
    ASSERT_EQ(pres.RecDetailList.size(), 2);
    for (int i = 0; i < 3; ++i) {
        const QByteArray& r = pres.RecPtsList[i];
        EXPECT_EQ(I32(r, 0), s.Id);
        // The samples are written while the list still holds one detail, so its length is the
        // place the new detail is about to take. Appending the detail first would make them point
        // one too far.
        EXPECT_EQ(I32(r, 4), 1) << "names the detail that follows";
        EXPECT_EQ(F64(r, 8), 2.0 + i) << "the sample's own time";
        EXPECT_EQ(r[16], char(i + 1));
        EXPECT_EQ(I32(r, 31), 10 * (i + 1));     // OrgPt
        EXPECT_EQ(I32(r, 39), 10 * (i + 1) + 5); // CurPt after the change
    }
    EXPECT_EQ(I32(pres.RecHeaderList[0], 4), s.Id);
    // The header and the detail carry the moment of the change, 6.5, while the samples keep 2, 3
    // and 4.
    EXPECT_EQ(F64(pres.RecHeaderList[0], 9), 6.5);
    const QByteArray& d = pres.RecDetailList[1];
    EXPECT_EQ(d[1], char(daMoved));
    // The detail carries the same number as its samples and its own place in the list, which is
    // what ties them together.
    EXPECT_EQ(I32(d, 11), 1);
    EXPECT_EQ(F64(d, 15), 6.5);
}

// Every drawing-side event records nothing outside the lecture state.
struct QuietCase {
    const char* Name;
    // Gets the presentation and an object already stored in its drawing; an event that needs only
    // one of them ignores the other.
    std::function<void(TPresentation&, TDrawObj&)> Event;
};

// The parameter pairs a state number with an event. Three states and six events give 18 tests.
class QuietOutsideLectures : public ::testing::TestWithParam<std::tuple<int, QuietCase>> {};

TEST_P(QuietOutsideLectures, NothingIsRecorded) {
    const auto [state, c] = GetParam();
    TPresentation pres;
    pres.RecordingState = TRecordingState(state);
    TDrawObj o;
    o.Kind = dkFreePen;
    // The event gets the stored object, not the local one, as it would while drawing.
    TDrawObj& s = pres.Drawing.AddObject(o);
    c.Event(pres, s);
    EXPECT_TRUE(pres.RecHeaderList.isEmpty());
    EXPECT_TRUE(pres.RecDetailList.isEmpty());
    EXPECT_TRUE(pres.RecPtsList.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    States, QuietOutsideLectures,
    ::testing::Combine(
        ::testing::Values(0, 6, 10),
        ::testing::Values(
            QuietCase{"StrokeBegin", [](TPresentation& p, TDrawObj& o) { RecordStrokeBegin(p, o); }},
            QuietCase{"StrokeSample", [](TPresentation& p, TDrawObj&) { RecordStrokeSample(p, TPoints{}); }},
            QuietCase{"StrokeEnd", [](TPresentation& p, TDrawObj& o) { RecordStrokeEnd(p, o); }},
            QuietCase{"Placed", [](TPresentation& p, TDrawObj& o) { RecordPlacedObject(p, o); }},
            QuietCase{"Erase", [](TPresentation& p, TDrawObj& o) { RecordEraseEvent(p, o); }},
            QuietCase{"Copied", [](TPresentation& p, TDrawObj& o) { RecordCopiedObject(p, o, daPasted); }})),
    [](const ::testing::TestParamInfo<std::tuple<int, QuietCase>>& info) {
        // The state number keeps the names unique when the same event runs in several states, as
        // in Erase_State6.
        return std::string(std::get<1>(info.param).Name) + "_State" + std::to_string(std::get<0>(info.param));
    });

using notestest::PresentationTest;

// Imported pages: their background objects are no timeline events, their page-shown markers
// are; a new note records its background and its note turn.
TEST_F(PresentationTest, ImportedPageBackgroundIsNoTimelineEventItsMarkerIs) {
    // Connects the drawing side to the timeline, so that each object reported through the hook
    // adds a header.
    pres.Hooks.RecordObject = [this](const TDrawObj& o) { RecordEventHeader(pres, o); };
    pres.RecordingState = TRecordingState::Lecture;
    pres.RecordingClock = 3.0;
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(Qt::white);
    const int before = pres.Drawing.ObjectCount();
    pres.StoreCurrentNote(page, pres.CurrentNote);
    pres.AppendPictureNote(page, picture, "_001");
    // The count is taken after the append, so this goes to the page just added. The turn marker is
    // appended only after that.
    pres.GoToNote(pres.NoteCount());
    pres.AppendNoteTurn(page);
    ASSERT_EQ(pres.Drawing.ObjectCount(), before + 2);
    // Two objects were added but only one header: the imported background was stored without being
    // reported, and the single header belongs to the marker at `before` + 1.
    ASSERT_EQ(pres.RecHeaderList.size(), 1);
    const TDrawObj& marker = pres.Drawing.Object(before + 1);
    EXPECT_EQ(marker.Kind, dkNoteTurn);
    std::int32_t objId;
    std::memcpy(&objId, pres.RecHeaderList[0].constData() + 4, 4);
    EXPECT_EQ(objId, marker.Id);

    pres.NewNote(page, 1);
    // One header from the import and two from the new note. The background comes before the turn,
    // and the checks below depend on that order.
    ASSERT_EQ(pres.RecHeaderList.size(), 3);
    std::memcpy(&objId, pres.RecHeaderList[1].constData() + 4, 4);
    // The id from the header is used directly as an index, which works because an object's id is
    // its place in the drawing's list.
    EXPECT_EQ(pres.Drawing.Object(objId).Kind, dkBackground);
    std::memcpy(&objId, pres.RecHeaderList[2].constData() + 4, 4);
    EXPECT_EQ(pres.Drawing.Object(objId).Kind, dkNoteTurn);
    // This path adds headers only; no detail is written for imported or new pages.
    EXPECT_TRUE(pres.RecDetailList.isEmpty());
}

} // namespace
