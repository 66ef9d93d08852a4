#pragma once
// Packing the work area into a project archive (a standard ZIP file) and unpacking it again.
// No windows here: progress is reported through a callback, failures are exceptions
// (std::runtime_error) whose text says what went wrong and with which file.
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// Progress of a pack or unpack, as a fraction 0..1 of the bytes to process.
using TArchiveProgress = std::function<void(double fraction)>;

// Compression level of deflated members. Level 1 keeps saving a presentation of many
// full-screen bitmaps fast; higher levels gain little on page bitmaps and cost several times
// the time.
inline constexpr int ProjectDeflateLevel = 1;

// Files whose extension is one of gif, png, z, zip, zoo, arc, lzh, arj, taz, tgz, lha, rar,
// ace, cab, gz, gzip, jar, exe, jpg, jpeg, 7z, mp3, wmv, wma, dvr, avi (any case) are stored
// without compression: they are compressed already.
bool IsStoredExtension(const QString& fileName);

// The plain file name a member is unpacked to: the part after the last "/" or "\", or an
// empty string when nothing usable remains (folders, ".", "..", empty names).
QString FlattenMemberName(const QString& memberName);

// Writes every plain file directly inside `folder` (no subfolders) as a top-level member of
// the archive `archivePath`. The archive is written to a temporary file beside it and renamed
// over the old one only when complete: on any failure the previous file is untouched and
// std::runtime_error explains the cause (read-only folder, full disk, ...).
// The archive holds exactly the folder's files; members of an older archive at that path
// that are no longer in the folder do not survive.
void PackFolder(const QString& folder, const QString& archivePath,
                const TArchiveProgress& progress = {}, int deflateLevel = ProjectDeflateLevel);

// Unpacks every member of `archivePath` into `folder` under its flattened name (existing
// files are overwritten; members whose name flattens to nothing are skipped). Returns the
// plain names written. Throws std::runtime_error when the file is not a readable archive, a
// member cannot be read or written, or the archive breaks a limit of TArchiveReader.
QStringList UnpackArchive(const QString& archivePath, const QString& folder,
                          const TArchiveProgress& progress = {});

// What a project archive may hold. A real lesson stays far below every figure; anything
// beyond is a damaged or hostile file and is refused before it costs memory or disk.
struct TArchiveLimits {
    static constexpr qint64 MaxMembers = 20000;          // notes, pictures and records
    static constexpr qint64 MaxNotes = 5000;             // lines of Notes.inx
    static constexpr qint64 MaxTotalBytes = 4LL << 30;   // everything but the lecture media
    static constexpr qint64 MaxMediaBytes = 64LL << 30;  // "$Audio.wma" / "$Video.wmv"
    // Deflate cannot shrink anything more than about 1032 to 1: a member that claims more is
    // lying about its size or packed with a method this format never uses.
    static constexpr qint64 MaxRatio = 1100;
    // Lecture media are compressed already and stored as they are: "$Audio.wma" and
    // "$Video.wmv" together unpack to at most twice the archive's own size (and 1 MB). A
    // deflated stream of silence or zeros claiming gigabytes is no recording.
    static constexpr qint64 MaxMediaToFile = 2;
    // What unpacking leaves free on the disk at the least.
    static constexpr qint64 MinFreeBytes = 64LL << 20;
};
// The most a member of this name may unpack to (record files by their record counts,
// headers by their sizes, pictures and lecture media by what a lesson really holds).
qint64 MemberSizeLimit(const QString& plainName);

// Reads a project archive member by member. Opening reads only the central directory, in
// time linear in the number of members: more than MaxMembers members, or two members whose
// names flatten to the same file name, are refused. Extract streams the chosen members to a
// folder, checking every size against the limits before anything is written and again
// while inflating, so a member that lies about its size is stopped at its claim.
class TArchiveReader {
public:
    explicit TArchiveReader(const QString& archivePath);
    ~TArchiveReader();
    TArchiveReader(const TArchiveReader&) = delete;
    TArchiveReader& operator=(const TArchiveReader&) = delete;

    const QStringList& Names() const { return FNames; } // flattened, in archive order
    bool Contains(const QString& plainName) const;
    // Unpacks the named members that the archive holds (names it lacks are ignored) into
    // `folder`; returns the names written.
    QStringList Extract(const QStringList& plainNames, const QString& folder,
                        const TArchiveProgress& progress = {});

private:
    struct Entry;
    QString FShown;
    void* FZip = nullptr;
    std::vector<Entry> FEntries;
    QHash<QString, int> FIndex;
    QStringList FNames;
    qint64 FTotal = 0;  // unpacked so far, lecture media apart
    qint64 FMedia = 0;
    qint64 FFileBytes = 0; // the archive file's own size
};
