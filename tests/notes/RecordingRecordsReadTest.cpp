// Reading timeline records back: every field written comes back, including those a loaded
// drawing object leaves at their defaults (a detail's change code, an erase detail's RefId).
#include "draw/DrawRecord.h"
#include "notes/RecordingRecords.h"
#include "notes/RecordStream.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// The pointer belongs to the array passed in. The tests pass a temporary, which lives until the
// decoding call around it returns; storing the result in a variable would leave it dangling.
const std::uint8_t* Bytes(const QByteArray& b) { return reinterpret_cast<const std::uint8_t*>(b.constData()); }

TEST(RecordingRecordsRead, HeaderComesBackAsWritten) {
    TRecHeaderObj h;
    h.HeaderNo = 41;
    // A negative id shows that the sign survives the trip.
    h.ObjId = -7;
    h.Time = 1234.5;
    TRecHeaderObj back;
    RecordToRecHeader(Bytes(RecHeaderToBytes(h)), back);
    EXPECT_EQ(back.HeaderNo, 41);
    EXPECT_EQ(back.ObjId, -7);
    // Never set above, so this checks the default value through the file.
    EXPECT_EQ(back.HeaderFlag, 0);
    EXPECT_EQ(back.Time, 1234.5);
}

TEST(RecordingRecordsRead, DetailComesBackWithItsChangeCodeAndReference) {
    TRecDetailObj d;
    d.Kind = dkErase;
    d.Action = daErased;
    // RefId, Id and DetailNo get different values, so reading one from another's place would show.
    d.RefId = 17;
    d.Id = 23;
    d.DetailNo = 5;
    d.Time = 9.75;
    d.NoteNo = 3;
    d.PageWidth = 1280;
    d.PageHeight = 720;
    // One negative coordinate checks that points are read as signed numbers.
    d.CurStart = {11, -21};
    d.CurEnd = {31, 41};
    d.Bounds = {1.5f, 2.5f, 30.0f, 40.0f};
    d.Color = 0x00123456;
    d.LineWidth = 9;
    d.PrevAngle = 15.0f;
    d.Angle = 45.0f;
    d.Zoom = 2.5f;
    d.ScrollX = 200;
    d.ScrollY = 300;
    d.FileName = "pic.png";
    d.NoteName = "d_20260101.bmp";
    TRecDetailObj back;
    RecordToRecDetail(Bytes(RecDetailToBytes(d)), back);
    // The times, angles, bounds and zoom used here are exact in binary, so plain equality is right
    // and no tolerance is needed.
    EXPECT_EQ(back.Kind, dkErase);
    EXPECT_EQ(back.Action, daErased);
    EXPECT_EQ(back.RefId, 17);
    EXPECT_EQ(back.Id, 23);
    EXPECT_EQ(back.DetailNo, 5);
    EXPECT_EQ(back.Time, 9.75);
    EXPECT_EQ(back.NoteNo, 3);
    EXPECT_EQ(back.PageWidth, 1280);
    EXPECT_EQ(back.PageHeight, 720);
    EXPECT_EQ(back.CurStart, QPoint(11, -21));
    EXPECT_EQ(back.CurEnd, QPoint(31, 41));
    EXPECT_EQ(back.Bounds, d.Bounds);
    EXPECT_EQ(back.Color, 0x00123456u);
    EXPECT_EQ(back.LineWidth, 9);
    EXPECT_EQ(back.PrevAngle, 15.0f);
    EXPECT_EQ(back.Angle, 45.0f);
    EXPECT_EQ(back.Zoom, 2.5f);
    EXPECT_EQ(back.ScrollX, 200);
    EXPECT_EQ(back.ScrollY, 300);
    EXPECT_EQ(back.FileName, "pic.png");
    EXPECT_EQ(back.NoteName, "d_20260101.bmp");
}

TEST(RecordingRecordsRead, PointComesBackAndDamageIsHeldIn) {
    TRecPoints p;
    p.ObjId = 4;
    p.DetailNo = 2;
    p.Time = 3.25;
    p.Step = 2;
    p.PressWidth = 6.5L;
    p.Width = 3.0f;
    p.OrgPt = {1, 2};
    p.CurPt = {3, 4};
    p.BasePt = {5, 6};
    TRecPoints back;
    RecordToRecPoints(Bytes(RecPointsToBytes(p)), back);
    EXPECT_EQ(back.ObjId, 4);
    EXPECT_EQ(back.DetailNo, 2);
    EXPECT_EQ(back.Time, 3.25);
    EXPECT_EQ(back.Step, 2);
    // The cast brings the stored width to the literal's type before comparing; 6.5 is exact in
    // binary, so no rounding is involved.
    EXPECT_EQ(static_cast<long double>(back.PressWidth), 6.5L);
    EXPECT_EQ(back.Width, 3.0f);
    EXPECT_EQ(back.OrgPt, QPoint(1, 2));
    EXPECT_EQ(back.CurPt, QPoint(3, 4));
    EXPECT_EQ(back.BasePt, QPoint(5, 6));

    // Coordinates and widths from a damaged file are held within what painting can take.
    p.CurPt = {std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};
    // Each ordered comparison with NaN is false, so a simple range check can let it through. It
    // has to end up as 0.
    p.Width = std::numeric_limits<float>::quiet_NaN();
    p.PressWidth = -4.0L;
    // The bad values go through both writing and reading, so the test fixes the result of the
    // round trip and not which side limits them.
    RecordToRecPoints(Bytes(RecPointsToBytes(p)), back);
    // The limit is the same on both sides of zero: the smallest int comes back as
    // -MaxStoredCoordinate.
    EXPECT_EQ(back.CurPt, QPoint(MaxStoredCoordinate, -MaxStoredCoordinate));
    EXPECT_EQ(back.Width, 0.0f);
    // A negative pen width becomes zero, not its absolute value.
    EXPECT_EQ(static_cast<long double>(back.PressWidth), 0.0L);
}

} // namespace
