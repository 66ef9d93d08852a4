/*
 * Packs a flat folder into a ZIP archive through libzip and unpacks such an archive under size
 * limits. PackFolder queues the files and leaves the reading, compressing and writing to
 * zip_close. Reading goes through TArchiveReader: its constructor turns the central directory into
 * FEntries, FIndex and FNames, and Extract looks names up there, checks the claimed sizes and then
 * inflates. FTotal and FMedia carry the unpacked bytes from one Extract call to the next, so the
 * totals are limited per reader, not per call.
 */
#include "notes/ProjectArchive.h"

#include "base/LegacyText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>

#include <zip.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Returns the exception instead of throwing it, so that callers write "throw fail(...)" and the
// compiler sees that control ends there.
std::runtime_error fail(const QString& text) { return std::runtime_error(text.toStdString()); }

QString zipErrorText(zip_error_t* err) { return QString::fromLocal8Bit(zip_error_strerror(err)); }

// zip_open leaves only a number when it fails, as there is no archive to ask. The text is copied
// into a QString before zip_error_fini, which may release the string behind it.
QString zipErrorText(int code) {
    zip_error_t err;
    zip_error_init_with_code(&err, code);
    const QString text = zipErrorText(&err);
    zip_error_fini(&err);
    return text;
}

// Carries the C++ callback through libzip's void* parameter. It holds only a pointer, so the
// callback must outlive the zip_close call.
struct ProgressState {
    const TArchiveProgress* progress;
};

void onZipProgress(zip_t*, double fraction, void* ud) {
    auto* st = static_cast<ProgressState*>(ud);
    if (st && st->progress && *st->progress) (*st->progress)(fraction);
}

} // namespace

// Only the part after the last dot counts, in any case: "a.tar.GZ" gives "gz" and is stored, while
// "README" has no dot and is deflated.
bool IsStoredExtension(const QString& fileName) {
    static const QSet<QString> stored = {
        "gif", "png", "z",   "zip", "zoo", "arc", "lzh", "arj", "taz", "tgz", "lha", "rar", "ace",
        "cab", "gz",  "gzip", "jar", "exe", "jpg", "jpeg", "7z", "mp3", "wmv", "wma", "dvr", "avi"};
    const int dot = fileName.lastIndexOf('.');
    if (dot < 0) return false;
    return stored.contains(fileName.mid(dot + 1).toLower());
}

// Cuts at whichever separator comes last, so "a/b\c.bmp" gives "c.bmp" and "C:x" gives "x". A name
// ending in a separator gives an empty string, which callers take as "skip this member".
QString FlattenMemberName(const QString& memberName) {
    QString name = memberName;
    const int cut = std::max(name.lastIndexOf('/'), name.lastIndexOf('\\'));
    if (cut >= 0) name = name.mid(cut + 1);
    // A drive prefix ("C:x") is not a folder here, but a ':' right after a letter would name
    // another drive on the system this format comes from; keep only what follows it. Before
    // the checks below, so that "C:.." cannot leave ".." behind.
    if (name.size() > 2 && name[1] == ':' && name[0].isLetter()) name = name.mid(2);
    if (name.isEmpty() || name == "." || name == "..") return {};
    if (name.contains(QChar(0))) return {};
    return name;
}

void PackFolder(const QString& folder, const QString& archivePath, const TArchiveProgress& progress,
                int deflateLevel) {
    const QDir dir(folder);
    // Without QDir::Dirs in the filter subfolders are left out; sorting by name gives the members
    // a stable order.
    const QFileInfoList files =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    const QString target = QFileInfo(archivePath).absoluteFilePath();
    const QString shown = QFileInfo(archivePath).fileName();

    int errorCode = 0;
    // ZIP_TRUNCATE: the archive is written anew (through libzip's temporary file beside it,
    // renamed over the old file at zip_close), so the old file stays intact until then.
    zip_t* za = zip_open(QFile::encodeName(target).constData(), ZIP_CREATE | ZIP_TRUNCATE, &errorCode);
    if (!za) throw fail(QString("Cannot save \"%1\": %2").arg(shown, zipErrorText(errorCode)));

    // Releases the archive without writing it. The message is built as the argument, before this
    // body runs, so it can still read the error from za.
    auto abandon = [&](const QString& text) {
        zip_discard(za);
        return fail(text);
    };

    for (const QFileInfo& fi : files) {
        const QByteArray path = QFile::encodeName(fi.absoluteFilePath());
        // Start 0 and length -1 mean the whole file. Its contents are read during zip_close, so
        // the folder's files must stay in place until then.
        zip_source_t* src = zip_source_file(za, path.constData(), 0, -1);
        if (!src)
            throw abandon(QString("Cannot save \"%1\": %2: %3")
                              .arg(shown, fi.fileName(), zipErrorText(zip_get_error(za))));
        const QByteArray member = fi.fileName().toUtf8();
        const zip_int64_t idx =
            zip_file_add(za, member.constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            // The archive takes over the source only when zip_file_add succeeds. After a failure
            // it is still ours to free; after success zip_discard or zip_close does it.
            zip_source_free(src);
            throw abandon(QString("Cannot save \"%1\": %2: %3")
                              .arg(shown, fi.fileName(), zipErrorText(zip_get_error(za))));
        }
        const bool store = IsStoredExtension(fi.fileName());
        if (zip_set_file_compression(za, zip_uint64_t(idx), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                     store ? 0 : zip_uint32_t(deflateLevel)) < 0)
            throw abandon(QString("Cannot save \"%1\": %2").arg(shown, zipErrorText(zip_get_error(za))));
    }

    // Must live until zip_close returns, because the callback runs inside that call. The step
    // 0.002 limits it to roughly 1 / 0.002 = 500 reports.
    ProgressState state{&progress};
    if (progress) zip_register_progress_callback_with_state(za, 0.002, onZipProgress, nullptr, &state);

    if (zip_close(za) < 0) {
        // The archive was not replaced: libzip removed its temporary file and left the old one.
        const QString why = zipErrorText(zip_get_error(za));
        // A failed zip_close leaves za open, so it has to be released here, after its error text
        // has been copied.
        zip_discard(za);
        throw fail(QString("Cannot save \"%1\": %2").arg(shown, why));
    }
    if (progress) progress(1.0);
}

namespace {

bool isMedia(const QString& name) {
    return name.compare(u"$Audio.wma", Qt::CaseInsensitive) == 0 ||
           name.compare(u"$Video.wmv", Qt::CaseInsensitive) == 0;
}

QString megabytes(qint64 bytes) { return QString::number(double(bytes) / (1 << 20), 'f', 0); }

} // namespace

// The keys are lower case because the name is lowered before the lookup; a new key must be too.
// "PTS.EVT" gets 256 MB, the two media names 64 GB, and an unlisted name 512 MB.
qint64 MemberSizeLimit(const QString& name) {
    // Records: about 185,000 objects, 5 million pen samples, a timeline of a long lecture.
    static const QHash<QString, qint64> records = {
        {QStringLiteral("mainevt.evt"), 128LL << 20},   {QStringLiteral("pts.evt"), 256LL << 20},
        {QStringLiteral("recheader.evt"), 64LL << 20},  {QStringLiteral("recdetail.evt"), 256LL << 20},
        {QStringLiteral("recpts.evt"), 256LL << 20},    {QStringLiteral("kvp.dat"), 64LL << 10},
        {QStringLiteral("kvt.dat"), 64LL << 10},        {QStringLiteral("notes.inx"), 4LL << 20}};
    const auto it = records.constFind(name.toLower());
    if (it != records.cend()) return *it;
    if (isMedia(name)) return TArchiveLimits::MaxMediaBytes;
    return 512LL << 20; // a picture: a poster-sized bitmap still fits
}

// One usable member. Index is its position in the archive, which can differ from its position in
// FEntries because skipped members get no entry. Both sizes are the directory's claims, not
// measured values.
struct TArchiveReader::Entry {
    zip_uint64_t Index;
    QString Name;
    qint64 Size;
    qint64 Compressed;
};

// The destructor does not run for a constructor that throws, so the refusals after a successful
// zip_open discard the handle themselves. Members without a readable or usable name are skipped
// silently.
TArchiveReader::TArchiveReader(const QString& archivePath)
    : FShown(QFileInfo(archivePath).fileName()), FFileBytes(QFileInfo(archivePath).size()) {
    int errorCode = 0;
    zip_t* za = zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &errorCode);
    if (!za) {
        // These codes mean the file could not be reached or read; other codes are reported as a
        // wrong kind of file.
        if (errorCode == ZIP_ER_NOENT || errorCode == ZIP_ER_OPEN || errorCode == ZIP_ER_READ)
            throw fail(QString("Cannot open \"%1\": %2").arg(FShown, zipErrorText(errorCode)));
        throw fail(QString("Cannot open \"%1\": it is not a Chalkon project file (%2).")
                       .arg(FShown, zipErrorText(errorCode)));
    }
    FZip = za;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    // Comes before the reserve and the loop, so the count bounds both memory and time.
    if (count > TArchiveLimits::MaxMembers) {
        zip_discard(za);
        FZip = nullptr;
        throw fail(QString("Cannot open \"%1\": it has %2 members, more than a Chalkon project can hold.")
                       .arg(FShown)
                       .arg(count));
    }
    FEntries.reserve(size_t(std::max<zip_int64_t>(count, 0)));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // The name as stored: libzip would read a name without the UTF-8 flag as code page
        // 437, but the note index names the same file in the language's code page.
        if (zip_stat_index(za, zip_uint64_t(i), ZIP_FL_ENC_RAW, &st) < 0 || !(st.valid & ZIP_STAT_NAME)) continue;
        const QString raw = DecodeStoredText(st.name, qsizetype(std::strlen(st.name)));
        if (raw.endsWith('/') || raw.endsWith('\\')) continue; // a folder entry
        const QString name = FlattenMemberName(raw);
        if (name.isEmpty()) continue;
        // Two members for one file: which one is meant cannot be told, and a central
        // directory listing one big member many times would cost its size each time.
        if (FIndex.contains(name)) {
            zip_discard(za);
            FZip = nullptr;
            throw fail(QString("Cannot open \"%1\": it holds the file \"%2\" twice; it is damaged.").arg(FShown, name));
        }
        // Clamping keeps a huge unsigned size from turning negative and slipping under the limits.
        // A missing size counts as 0, so Extract refuses the member at its first byte.
        const qint64 size = (st.valid & ZIP_STAT_SIZE) ? qint64(std::min<zip_uint64_t>(st.size, INT64_MAX)) : 0;
        const qint64 packed =
            (st.valid & ZIP_STAT_COMP_SIZE) ? qint64(std::min<zip_uint64_t>(st.comp_size, INT64_MAX)) : 0;
        // Taken before push_back, so the current size is the new entry's position.
        FIndex.insert(name, int(FEntries.size()));
        FEntries.push_back({zip_uint64_t(i), name, size, packed});
        FNames << name;
    }
}

// Defined here because destroying the vector needs the complete Entry type.
TArchiveReader::~TArchiveReader() {
    if (FZip) zip_discard(static_cast<zip_t*>(FZip));
}

bool TArchiveReader::Contains(const QString& plainName) const { return FIndex.contains(plainName); }

// Works in two passes. A refusal in the first leaves the folder as it was; a failure in the second
// leaves the files written up to then.
QStringList TArchiveReader::Extract(const QStringList& plainNames, const QString& folder,
                                    const TArchiveProgress& progress) {
    auto* za = static_cast<zip_t*>(FZip);
    // Everything is checked before the first byte is written.
    std::vector<const Entry*> chosen;
    QSet<QString> seen;
    // total and media continue from earlier calls, while bytes counts this call alone, for the
    // disk check and the progress.
    qint64 total = FTotal, media = FMedia, bytes = 0;
    for (const QString& name : plainNames) {
        const auto it = FIndex.constFind(name);
        if (it == FIndex.cend() || seen.contains(name)) continue;
        seen.insert(name);
        const Entry& e = FEntries[size_t(*it)];
        // Also bounds what is added to the sums below: even 20000 members of 64 GB stay far within
        // qint64.
        if (e.Size > MemberSizeLimit(e.Name))
            throw fail(QString("Cannot open \"%1\": its member \"%2\" would unpack to %3 MB, more than a "
                               "Chalkon project can hold.")
                           .arg(FShown, e.Name, megabytes(e.Size)));
        // Small members are exempt, and max avoids a division by zero. 2 MB from 1000 bytes is
        // 2097 to 1 and refused; from 4000 bytes it is 524 and passes.
        if (e.Size > (1 << 20) && e.Size / std::max<qint64>(e.Compressed, 1) > TArchiveLimits::MaxRatio)
            throw fail(QString("Cannot open \"%1\": its member \"%2\" claims %3 MB from %4 bytes; it is damaged.")
                           .arg(FShown, e.Name, megabytes(e.Size))
                           .arg(e.Compressed));
        (isMedia(e.Name) ? media : total) += e.Size;
        bytes += e.Size;
        // The pointers stay valid because FEntries does not change after construction.
        chosen.push_back(&e);
    }
    if (total > TArchiveLimits::MaxTotalBytes || media > TArchiveLimits::MaxMediaBytes)
        throw fail(QString("Cannot open \"%1\": it would unpack to %2 MB, more than a Chalkon project can hold.")
                       .arg(FShown, megabytes(total + media)));
    // Applies only when this call adds media. A 10 MB archive allows 2 * 10 + 1 = 21 MB.
    if (media > FMedia && media > TArchiveLimits::MaxMediaToFile * FFileBytes + (1 << 20))
        throw fail(QString("Cannot open \"%1\": its sound or video would unpack to %2 MB from a file of %3 MB; "
                           "it is damaged.")
                       .arg(FShown, megabytes(media), QString::number(double(FFileBytes) / (1 << 20), 'f', 1)));
    // When the free space is unknown the check is skipped. Otherwise 100 MB of members need 164 MB
    // free; files about to be overwritten are not credited.
    const QStorageInfo disk(folder);
    if (disk.isValid() && disk.bytesAvailable() >= 0 && bytes + TArchiveLimits::MinFreeBytes > disk.bytesAvailable())
        throw fail(QString("Cannot open \"%1\": it needs %2 MB and the disk has %3 MB free.")
                       .arg(FShown, megabytes(bytes), megabytes(disk.bytesAvailable())));

    QStringList written;
    double done = 0;
    std::vector<char> buf(1 << 16);
    for (const Entry* e : chosen) {
        zip_file_t* zf = zip_fopen_index(za, e->Index, 0);
        if (!zf)
            throw fail(QString("Cannot open \"%1\": member %2: %3").arg(FShown, e->Name, zipErrorText(zip_get_error(za))));
        // Closes the member on every way out of the loop body, the throws included.
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zf, zip_fclose);
        QFile out(QDir(folder).filePath(e->Name));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw fail(QString("Cannot write \"%1\": %2").arg(out.fileName(), out.errorString()));
        qint64 got = 0;
        for (;;) {
            const zip_int64_t n = zip_fread(zf, buf.data(), buf.size());
            if (n < 0)
                throw fail(QString("Cannot open \"%1\": member %2 is damaged (%3)")
                               .arg(FShown, e->Name, zipErrorText(zip_file_get_error(zf))));
            if (n == 0) break;
            // Counted and compared before the write, so no more than the claimed size reaches the
            // disk.
            got += n;
            // The directory's size is what was checked; a stream that runs past it is lying.
            if (got > e->Size)
                throw fail(QString("Cannot open \"%1\": member %2 is damaged (longer than it claims)").arg(FShown, e->Name));
            if (out.write(buf.data(), n) != n)
                throw fail(QString("Cannot write \"%1\": %2").arg(out.fileName(), out.errorString()));
            done += double(n);
            if (progress && bytes > 0) progress(std::min(1.0, done / double(bytes)));
        }
        // QFile buffers its writes, so a full disk may show only here; close() returns no result
        // to check.
        if (!out.flush()) throw fail(QString("Cannot write \"%1\": %2").arg(out.fileName(), out.errorString()));
        out.close();
        (isMedia(e->Name) ? FMedia : FTotal) += got;
        written << e->Name;
    }
    if (progress) progress(1.0);
    return written;
}

QStringList UnpackArchive(const QString& archivePath, const QString& folder, const TArchiveProgress& progress) {
    TArchiveReader archive(archivePath);
    return archive.Extract(archive.Names(), folder, progress);
}
