// Fixed-record streams: framing, First/Next/RecordCount, damaged files, whole lists.
#include "notes/RecordStream.h"

#include "draw/DrawRecord.h"
#include "draw/Drawing.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>

#include <cstring>
#include <stdexcept>

namespace {

// Builds `count` encoded samples with ObjId counting up from 100 and Step from 1, so a test can
// tell which record it is looking at. `extraBytes` filler bytes follow as a cut-off tail:
// ptsRecords(2, 1) gives 2 * 51 + 1 = 103 bytes.
QByteArray ptsRecords(int count, int extraBytes) {
    QByteArray data;
    for (int i = 0; i < count; ++i) {
        TPoints p;
        p.ObjId = 100 + i;
        p.Step = std::uint8_t(i + 1);
        // The array returned by PtsToRecord lives only until the end of this statement, so its
        // bytes have to be appended here and no pointer to them kept.
        data.append(reinterpret_cast<const char*>(PtsToRecord(p).data()), PtsRecordSize);
    }
    data.append(extraBytes, char(0x5A));
    return data;
}

// Decodes the whole record just to get one field, so `rec` must point at a full record's worth of
// readable bytes.
std::int32_t objIdOf(const std::uint8_t* rec) {
    TPoints p;
    RecordToPts(rec, p);
    return p.ObjId;
}

// Returns void because ASSERT_TRUE needs it. A failed open leaves only this helper, and the
// calling test carries on. The file is flushed and closed when `f` goes out of scope.
void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

} // namespace

TEST(RecordStream, RecordSizes) {
    // Literal sizes, not the named constants, so changing a constant by mistake fails here instead
    // of quietly changing the file format.
    EXPECT_EQ(TDrawStorage().RecordSize(), 723);
    EXPECT_EQ(TPtsStorage().RecordSize(), 51);
    EXPECT_EQ(TRecHeaderStorage().RecordSize(), 17);
    EXPECT_EQ(TRecDetailStorage().RecordSize(), 729);
    EXPECT_EQ(TRecPtsStorage().RecordSize(), 56);
}

TEST(RecordStream, EmptyFileHasNoRecordsAndZeroCurrent) {
    const QString dir = testsupport::freshTempDir();
    TDrawStorage empty;
    empty.SaveToFile(dir + "/MainEvt.evt");
    EXPECT_EQ(QFile(dir + "/MainEvt.evt").size(), 0); // written even when empty

    TDrawStorage s;
    s.LoadFromFile(dir + "/MainEvt.evt");
    EXPECT_EQ(s.RecordCount(), 0);
    s.First();
    // Current() has to be readable over a full record even when nothing was loaded, since callers
    // decode it without asking first.
    for (int i = 0; i < DrawRecordSize; ++i) ASSERT_EQ(s.Current()[i], 0);
    s.Next(); // must not move anywhere harmful
    for (int i = 0; i < DrawRecordSize; ++i) ASSERT_EQ(s.Current()[i], 0);
}

TEST(RecordStream, TrailingPartialRecordIsIgnoredAndNextRereadsTheLast) {
    TPtsStorage s;
    s.LoadFromData(ptsRecords(2, 1)); // 103 bytes
    ASSERT_EQ(s.Size(), 103);
    EXPECT_EQ(s.RecordCount(), 2);
    s.First();
    EXPECT_EQ(objIdOf(s.Current()), 100);
    s.Next();
    EXPECT_EQ(objIdOf(s.Current()), 101);
    s.Next(); // at the last record: reads it again, never the partial piece
    EXPECT_EQ(objIdOf(s.Current()), 101);
    // The position stays at the start of the last whole record, (2 - 1) * 51 = 51. If it pointed
    // past that record, the next read would pick up the stray byte.
    EXPECT_EQ(s.Position(), 51);
}

TEST(RecordStream, NextOnLastOfThreeDrawRecordsKeepsRecordThree) {
    TDrawStorage w;
    for (int i = 0; i < 3; ++i) {
        TDrawObj o;
        o.Id = i;
        o.NoteNo = 10 + i;
        w.AddRecord(ObjToRecord(o).data());
    }
    EXPECT_EQ(w.Size(), 2169);
    TDrawStorage r;
    r.LoadFromData(w.Data());
    ASSERT_EQ(r.RecordCount(), 3);
    r.First();
    TDrawObj o;
    // Next runs three times though only two steps lead anywhere. The third is made on the last
    // record, and the read after the loop must still give NoteNo 12.
    for (int i = 0; i < 3; ++i) {
        RecordToObj(r.Current(), o);
        EXPECT_EQ(o.NoteNo, 10 + i);
        r.Next();
    }
    RecordToObj(r.Current(), o);
    EXPECT_EQ(o.NoteNo, 12);
}

TEST(RecordStream, PieceShorterThanARecordFillsCurrentPartly) {
    TPtsStorage s;
    const QByteArray one = ptsRecords(1, 0);
    // 20 of 51 bytes: the count rounds down to 0, yet First still copies what is there and the
    // rest of the buffer stays zero.
    s.LoadFromData(one.left(20));
    EXPECT_EQ(s.RecordCount(), 0);
    s.First();
    EXPECT_EQ(0, std::memcmp(s.Current(), one.constData(), 20));
    for (int i = 20; i < PtsRecordSize; ++i) ASSERT_EQ(s.Current()[i], 0);
    EXPECT_LT(s.Position(), 0); // moved back by a whole record
    // Nothing is compared after these calls; the test only needs them to return from a negative
    // position.
    for (int i = 0; i < 5; ++i) s.Next(); // harmless
}

TEST(RecordStream, SaveWritesRecordsBackToBackAndReplacesTheFile) {
    const QString dir = testsupport::freshTempDir();
    const QString path = dir + "/Pts.evt";
    // The old file is longer than the 3 * 51 = 153 bytes saved over it. A save that did not
    // truncate would leave 4847 old bytes behind and fail the comparison.
    writeFile(path, QByteArray(5000, 'x'));
    TPtsStorage s;
    const QByteArray data = ptsRecords(3, 0);
    for (int i = 0; i < 3; ++i) s.AddRecord(data.constData() + i * PtsRecordSize);
    s.SaveToFile(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), data);
}

TEST(RecordStream, FailuresThrowFixedTexts) {
    const QString dir = testsupport::freshTempDir();
    TPtsStorage s;
    try {
        s.LoadFromFile(dir + "/missing.evt");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // The message is compared whole, with the path in quotes, so rewording it breaks this
        // test.
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + (dir + "/missing.evt").toStdString() + "\"");
    }
    // Saving does not create missing folders; it throws as a failed load does.
    EXPECT_THROW(s.SaveToFile(dir + "/no/such/folder/Pts.evt"), std::runtime_error);
}

TEST(RecordStream, DrawingRoundTripKeepsOrderDeletedObjectsEventsAndInterleaving) {
    TDrawing d;
    const DrawKind kinds[] = {dkBackground, dkFreePen, dkBrushPen, dkErase, dkNoteTurn, dkFreePen};
    for (DrawKind k : kinds) {
        TDrawObj o;
        o.Kind = k;
        o.NoteNo = 1;
        o.NoteName = QStringLiteral("note.bmp");
        d.AddObject(o);
    }
    // Deleting only sets a flag. The object keeps its place and is still written, which is why six
    // records are expected below.
    d.Object(1).Deleted = true;
    // Samples of different objects are mixed on purpose. Object 1 owns places 0, 2 and 5, and
    // those are the steps expected from Samples(1) at the end.
    const int owners[] = {1, 2, 1, 5, 2, 1, 5};
    for (int i = 0; i < 7; ++i) {
        TPoints p;
        p.ObjId = owners[i];
        p.Step = std::uint8_t(i);
        p.PressWidth = 0.1L * i;
        p.CurPt = QPoint(i, -i);
        d.AddPoint(p);
    }
    const QString dir = testsupport::freshTempDir();
    SaveDrawingRecords(d, dir + "/MainEvt.evt", dir + "/Pts.evt");
    EXPECT_EQ(QFile(dir + "/MainEvt.evt").size(), 6 * 723);
    EXPECT_EQ(QFile(dir + "/Pts.evt").size(), 7 * 51);

    TDrawing back;
    back.AddObject(TDrawObj{}); // loading empties first
    LoadDrawingRecords(back, dir + "/MainEvt.evt", dir + "/Pts.evt");
    ASSERT_EQ(back.ObjectCount(), 6);
    ASSERT_EQ(back.PointCount(), 7);
    for (int i = 0; i < 6; ++i) {
        // No Id was set when the objects were added, so the ids expected here are the places in
        // the list.
        EXPECT_EQ(back.Object(i).Id, i);
        EXPECT_EQ(back.Object(i).Kind, kinds[i]);
    }
    EXPECT_TRUE(back.Object(1).Deleted);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(back.Point(i).ObjId, owners[i]);
        // 0.1 has no exact binary form, so this equality holds only if the record keeps the value
        // at full precision.
        EXPECT_EQ(back.Point(i).PressWidth, 0.1L * i);
    }
    std::vector<int> steps;
    for (const TPoints& p : back.Samples(1)) steps.push_back(p.Step);
    EXPECT_EQ(steps, (std::vector<int>{0, 2, 5}));
}

TEST(RecordStream, GarbageFilesLoadWhatFits) {
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator rng(1234);
    for (int round = 0; round < 20; ++round) {
        // The bound is exclusive: at most 3999 bytes, which is 5 whole objects, and below at most
        // 599 bytes, which is 11 whole samples. Sizes under one record also occur and must load as
        // none.
        const int objBytes = int(rng.bounded(4000));
        const int ptsBytes = int(rng.bounded(600));
        QByteArray objs(objBytes, '\0'), pts(ptsBytes, '\0');
        for (char& c : objs) c = char(rng.bounded(256));
        for (char& c : pts) c = char(rng.bounded(256));
        TDrawing d;
        LoadDrawingFromBytes(d, objs, pts);
        // Only the counts are checked. A record full of random values still counts as one, and
        // just the incomplete tail is dropped.
        EXPECT_EQ(d.ObjectCount(), objBytes / 723);
        EXPECT_EQ(d.PointCount(), ptsBytes / 51);
    }
}
