#pragma once
// Packing the work area into a project archive (a standard ZIP file) and unpacking it again.
// No windows here: progress is reported through a callback, failures are exceptions
// (std::runtime_error) whose text says what went wrong and with which file.
#include <QString>
#include <QStringList>

#include <functional>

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
// plain names written. Throws std::runtime_error when the file is not a readable archive or
// a member cannot be read or written.
QStringList UnpackArchive(const QString& archivePath, const QString& folder,
                          const TArchiveProgress& progress = {});
