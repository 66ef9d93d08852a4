/*
 * Converts the project header between a fixed-size byte record and TProjectHeader, and handles its
 * day-count times and the note index. FromBytes keeps the whole record in Raw; ToBytes starts from
 * Raw and overwrites only the fields it knows, so the other bytes survive a load and save. Text is
 * written as UTF-8 and read through DecodeStoredText.
 */
#include "notes/ProjectHeader.h"

#include "base/LegacyText.h"

#include <cmath>

#include <cstring>

namespace {

// Byte offsets in the stored record. A string takes one length byte plus its capacity: 832 + 1 +
// 255 = 1088, where the next field starts.
constexpr int OffCreation = 520;
constexpr int OffSave = 528;
constexpr int OffVersion = 804;
constexpr int OffNoteCount = 828;
constexpr int OffLogoFile = 832;
constexpr int OffLogoPos = 1088;
constexpr int OffLogoTrans = 1092;
constexpr int OffBGFile = 1096;
constexpr int OffBGTrans = 1352;

// Low byte first whatever the host's byte order: 258 becomes 02 01 00 00. The array must already
// reach off + 3.
void putI32(QByteArray& b, int off, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) b[off + i] = char((u >> (8 * i)) & 0xFF);
}
std::int32_t getI32(const QByteArray& b, int off) {
    std::uint32_t u = 0;
    // Without the uint8_t cast a byte of 0xFF could be sign-extended and overwrite the higher
    // bits.
    for (int i = 0; i < 4; ++i) u |= std::uint32_t(std::uint8_t(b[off + i])) << (8 * i);
    return static_cast<std::int32_t>(u);
}
void putF64(QByteArray& b, int off, double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) b[off + i] = char((u >> (8 * i)) & 0xFF);
}
double getF64(const QByteArray& b, int off) {
    std::uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u |= std::uint64_t(std::uint8_t(b[off + i])) << (8 * i);
    double v;
    std::memcpy(&v, &u, 8);
    return v;
}

// Longest prefix of the UTF-8 bytes that fits `capacity` and ends on a character boundary.
QByteArray cutUtf8(const QString& text, int capacity) {
    QByteArray u = text.toUtf8();
    if (u.size() <= capacity) return u;
    // For "aé" (61 C3 A9) and capacity 2, u[2] is a continuation byte, so n drops to 1 and "a"
    // remains.
    int n = capacity;
    while (n > 0 && (std::uint8_t(u[n]) & 0xC0) == 0x80) --n; // u[n] would start the next char
    return u.left(n);
}

} // namespace

// The length must fit one byte, so capacity may be at most 255. The rest of the slot is zeroed,
// leaving nothing of a longer earlier text.
void PutShortString(QByteArray& rec, int offset, int capacity, const QString& text) {
    const QByteArray u = cutUtf8(text, capacity);
    rec[offset] = char(u.size());
    for (int i = 0; i < capacity; ++i) rec[offset + 1 + i] = i < u.size() ? u[i] : '\0';
}

QString GetShortString(const QByteArray& rec, int offset, int capacity) {
    // A damaged length byte cannot read past the slot: 200 in a slot of 10 gives 10.
    const int len = std::min<int>(std::uint8_t(rec[offset]), capacity);
    return DecodeStoredText(rec.constData() + offset + 1, len);
}

QByteArray TProjectHeader::ToBytes() const {
    QByteArray b = Raw;
    b.resize(Size, '\0');
    putF64(b, OffCreation, CreationTime);
    putF64(b, OffSave, SaveTime);
    PutShortString(b, OffVersion, 10, Version);
    putI32(b, OffNoteCount, NoteCount);
    PutShortString(b, OffLogoFile, 255, LogoFile);
    putI32(b, OffLogoPos, LogoPos);
    putI32(b, OffLogoTrans, LogoTrans);
    PutShortString(b, OffBGFile, 255, BGFile);
    putI32(b, OffBGTrans, BGTrans);
    return b;
}

TProjectHeader TProjectHeader::FromBytes(const QByteArray& bytes) {
    TProjectHeader h;
    h.Raw = bytes.left(Size);
    // Short input is padded with zeros, so the reads below stay in range and missing fields come
    // out as zero or empty.
    h.Raw.resize(Size, '\0');
    const QByteArray& b = h.Raw;
    h.CreationTime = getF64(b, OffCreation);
    h.SaveTime = getF64(b, OffSave);
    h.Version = GetShortString(b, OffVersion, 10);
    h.NoteCount = getI32(b, OffNoteCount);
    h.LogoFile = GetShortString(b, OffLogoFile, 255);
    h.LogoPos = getI32(b, OffLogoPos);
    h.LogoTrans = getI32(b, OffLogoTrans);
    h.BGFile = GetShortString(b, OffBGFile, 255);
    h.BGTrans = getI32(b, OffBGTrans);
    return h;
}

// Local time, in days since 30 December 1899: 1 January 1900 06:00 gives 2.25, and 29 December
// 1899 06:00 gives -1.25.
double DateTimeToDays(const QDateTime& when) {
    const QDateTime local = when.toLocalTime();
    static const QDate epoch(1899, 12, 30);
    const qint64 days = epoch.daysTo(local.date());
    const double frac = local.time().msecsSinceStartOfDay() / 86400000.0;
    // Before the epoch the fraction counts away from zero, as the stored format has it.
    return days >= 0 ? double(days) + frac : double(days) - frac;
}

QDateTime DaysToDateTime(double days) {
    static const QDate epoch(1899, 12, 30);
    // A damaged header may hold any double: beyond a million years (or not a number) there
    // is no date to show, and converting it to an integer would be undefined.
    if (!std::isfinite(days) || std::abs(days) > 365.25e6) return QDateTime();
    // Rounds toward zero to undo the sign rule above: -1.25 splits into day -1 and 0.25, which is
    // 06:00.
    const double whole = days >= 0 ? std::floor(days) : std::ceil(days);
    const double frac = std::abs(days - whole);
    const qint64 ms = qint64(std::llround(frac * 86400000.0));
    // Adding milliseconds to midnight lets a fraction that rounds up to a full day carry into the
    // next date.
    return QDateTime(epoch.addDays(qint64(whole)), QTime(0, 0)).addMSecs(ms);
}

QByteArray NotesIndexBytes(const QStringList& notes) {
    QByteArray out;
    for (const QString& n : notes) {
        out += n.toUtf8();
        out += "\r\n";
    }
    return out;
}

// Accepts CR, LF or both: the empty line between "\r" and "\n" is dropped, as are blank lines.
QStringList ParseNotesIndex(const QByteArray& bytes) {
    QStringList out;
    QByteArray line;
    auto flush = [&] {
        if (!line.isEmpty()) out << DecodeStoredText(line);
        line.clear();
    };
    for (char c : bytes) {
        if (c == '\r' || c == '\n') flush();
        else line += c;
    }
    // Keeps a last line that has no line end.
    flush();
    return out;
}
