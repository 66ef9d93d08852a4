#pragma once
// The project header (KVP.dat, 1360 bytes) and the note list file (Notes.inx).
//
// KVP.dat is written byte by byte at fixed offsets, little-endian; its short strings are a
// length byte and up to 255 bytes of UTF-8, the unused bytes zero. Times are kept as the
// stored value, days since 1899-12-30 (wall-clock local time) in a double, so that a header
// read from a file and written again keeps its creation time bit for bit.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>

struct TProjectHeader {
    static constexpr int Size = 1360;

    double CreationTime = 0.0;   // offset 520
    double SaveTime = 0.0;       // offset 528
    QString Version;             // offset 804, short string[10]
    std::int32_t NoteCount = 0;  // offset 828
    QString LogoFile;            // offset 832, file name only
    std::int32_t LogoPos = 0;    // offset 1088
    std::int32_t LogoTrans = 0;  // offset 1092
    QString BGFile;              // offset 1096, file name only
    std::int32_t BGTrans = 0;    // offset 1352

    // Bytes the reader did not interpret (reserved fields) are kept as read, so a header
    // survives a load/save round trip unchanged apart from the fields the program sets.
    QByteArray Raw = QByteArray(Size, '\0');

    void Clear() { *this = TProjectHeader{}; }
    QByteArray ToBytes() const;
    // A shorter input fills only the beginning (the rest stays zero); a longer one is cut.
    static TProjectHeader FromBytes(const QByteArray& bytes);
};

// Days since 1899-12-30 00:00 of a local date and time, and back (millisecond precision).
double DateTimeToDays(const QDateTime& when);
QDateTime DaysToDateTime(double days);

// Short-string helpers for fixed records: a length byte and `capacity` bytes of UTF-8, cut on
// a character boundary; unused bytes zero.
void PutShortString(QByteArray& rec, int offset, int capacity, const QString& text);
QString GetShortString(const QByteArray& rec, int offset, int capacity);

// Notes.inx: one entry per line, each ended by CR LF, UTF-8.
QByteArray NotesIndexBytes(const QStringList& notes);
// Reads lines ended by CR LF, LF or CR; blank lines are skipped.
QStringList ParseNotesIndex(const QByteArray& bytes);
