// The contents header KVT.dat: every field at its offset, little-endian, zeros elsewhere.
#include "notes/ProjectHeader.h"
#include "notes/ContentsHeader.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <cstring>
#include <set>

namespace {

// Shifting the value out byte by byte gives little-endian order on any host, and the cast to
// unsigned keeps the shift well defined for negatives. 1920 (0x780) becomes 80 07 00 00.
QByteArray le32(qint32 v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = char((quint32(v) >> (8 * i)) & 0xFF);
    return b;
}

// Takes the bit pattern of the double, not its numeric value, so the expected bytes are exact.
QByteArray le64(double d) {
    quint64 bits = 0;
    std::memcpy(&bits, &d, 8);
    QByteArray b(8, '\0');
    for (int i = 0; i < 8; ++i) b[i] = char((bits >> (8 * i)) & 0xFF);
    return b;
}

// A length byte, the text, then zeros up to capacity + 1 bytes. The text must fit the capacity, as
// nothing is cut here.
QByteArray shortString(const QByteArray& text, int capacity) {
    QByteArray b(capacity + 1, '\0');
    b[0] = char(text.size());
    for (int i = 0; i < text.size(); ++i) b[1 + i] = text[i];
    return b;
}

// The numbers all differ, so two swapped fields cannot pass the offset test unnoticed.
TContentsHeader sample() {
    TContentsHeader h;
    h.ContentType = 2;
    h.SaveTime = DateTimeToDays(QDateTime(QDate(2026, 12, 15), QTime(9, 30)));
    h.Duration = 123456789.0;
    h.Version = "4.0.0.1";
    h.VideoWidth = 320;
    h.VideoHeight = 240;
    h.WindowWidth = 1920;
    h.WindowHeight = 1080;
    h.NoteColor = 15;
    h.LogoFile = "school.png";
    h.LogoTrans = 200;
    h.LogoPos = 9;
    h.StartNote = 3;
    h.LastObjectIndex = 41;
    return h;
}

} // namespace

TEST(ContentsHeader, FieldsAtTheirOffsets) {
    const TContentsHeader h = sample();
    const QByteArray rec = h.ToBytes();
    ASSERT_EQ(rec.size(), 480);
    struct Field {
        const char* name;
        int offset;
        QByteArray bytes;
    };
    // The version takes 160 to 180, which leaves 181 to 183 as a gap before the width. The logo
    // takes 204 to 459 and touches the next field.
    const Field fields[] = {
        {"content type", 0, QByteArray(1, '\x02')},
        {"save time", 80, le64(h.SaveTime)},
        {"duration", 152, le64(123456789.0)},
        {"version", 160, shortString("4.0.0.1", 20)},
        {"video width", 184, le32(320)},
        {"video height", 188, le32(240)},
        {"window width", 192, le32(1920)},
        {"window height", 196, le32(1080)},
        {"note colour", 200, le32(15)},
        {"logo", 204, shortString("school.png", 255)},
        {"logo transparency", 460, le32(200)},
        {"logo position", 464, le32(9)},
        {"start note", 468, le32(3)},
        {"last object", 472, le32(41)},
    };
    std::set<int> covered;
    for (const Field& f : fields) {
        EXPECT_EQ(rec.mid(f.offset, f.bytes.size()).toHex(), f.bytes.toHex()) << f.name;
        for (int i = 0; i < f.bytes.size(); ++i) covered.insert(f.offset + i);
    }
    // A non-zero field missing from the table above fails here.
    for (int i = 0; i < rec.size(); ++i)
        if (!covered.count(i)) {
            EXPECT_EQ(rec[i], '\0') << "byte " << i;
        }
    // The day count of 15 December 2026, 9:30.
    EXPECT_NEAR(h.SaveTime, 46371.395833, 1e-5);
}

TEST(ContentsHeader, ReadsBackWhatItWrote) {
    const TContentsHeader h = sample();
    const TContentsHeader back = TContentsHeader::FromBytes(h.ToBytes());
    EXPECT_EQ(back.ContentType, 2);
    EXPECT_EQ(back.SaveTime, h.SaveTime);
    EXPECT_EQ(back.Duration, h.Duration);
    EXPECT_EQ(back.Version, h.Version);
    EXPECT_EQ(back.LogoFile, h.LogoFile);
    // Comparing the bytes also covers the fields not checked by name above.
    EXPECT_EQ(back.ToBytes(), h.ToBytes());
}

TEST(ContentsHeader, LongTextsAreCutToTheirFields) {
    TContentsHeader h;
    h.Version = QString(40, QLatin1Char('9'));
    h.LogoFile = QString(300, QChar(0x00E9)); // two UTF-8 bytes each: cut on a character boundary
    const QByteArray rec = h.ToBytes();
    ASSERT_EQ(rec.size(), 480);
    EXPECT_EQ(quint8(rec[160]), 20);
    // 127 characters take 254 bytes; one more would need 256, over the capacity of 255.
    EXPECT_EQ(quint8(rec[204]), 254);
    // The first byte after the logo, still zero, shows that the long text did not spill over.
    EXPECT_EQ(rec[460], '\0');
    EXPECT_EQ(TContentsHeader::FromBytes(rec).LogoFile, QString(127, QChar(0x00E9)));
}
