#include "notes/ProjectArchive.h"

#include "base/LegacyText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <zip.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

std::runtime_error fail(const QString& text) { return std::runtime_error(text.toStdString()); }

QString zipErrorText(zip_error_t* err) { return QString::fromLocal8Bit(zip_error_strerror(err)); }

QString zipErrorText(int code) {
    zip_error_t err;
    zip_error_init_with_code(&err, code);
    const QString text = zipErrorText(&err);
    zip_error_fini(&err);
    return text;
}

struct ProgressState {
    const TArchiveProgress* progress;
};

void onZipProgress(zip_t*, double fraction, void* ud) {
    auto* st = static_cast<ProgressState*>(ud);
    if (st && st->progress && *st->progress) (*st->progress)(fraction);
}

} // namespace

bool IsStoredExtension(const QString& fileName) {
    static const QSet<QString> stored = {
        "gif", "png", "z",   "zip", "zoo", "arc", "lzh", "arj", "taz", "tgz", "lha", "rar", "ace",
        "cab", "gz",  "gzip", "jar", "exe", "jpg", "jpeg", "7z", "mp3", "wmv", "wma", "dvr", "avi"};
    const int dot = fileName.lastIndexOf('.');
    if (dot < 0) return false;
    return stored.contains(fileName.mid(dot + 1).toLower());
}

QString FlattenMemberName(const QString& memberName) {
    QString name = memberName;
    const int cut = std::max(name.lastIndexOf('/'), name.lastIndexOf('\\'));
    if (cut >= 0) name = name.mid(cut + 1);
    if (name.isEmpty() || name == "." || name == "..") return {};
    // A drive prefix ("C:x") is not a folder here, but a ':' right after a letter would name
    // another drive on the system this format comes from; keep only what follows it.
    if (name.size() > 2 && name[1] == ':' && name[0].isLetter()) name = name.mid(2);
    if (name.contains(QChar(0))) return {};
    return name;
}

void PackFolder(const QString& folder, const QString& archivePath, const TArchiveProgress& progress,
                int deflateLevel) {
    const QDir dir(folder);
    const QFileInfoList files =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    const QString target = QFileInfo(archivePath).absoluteFilePath();
    const QString shown = QFileInfo(archivePath).fileName();

    int errorCode = 0;
    // ZIP_TRUNCATE: the archive is written anew (through libzip's temporary file beside it,
    // renamed over the old file at zip_close), so the old file stays intact until then.
    zip_t* za = zip_open(QFile::encodeName(target).constData(), ZIP_CREATE | ZIP_TRUNCATE, &errorCode);
    if (!za) throw fail(QString("Cannot save \"%1\": %2").arg(shown, zipErrorText(errorCode)));

    auto abandon = [&](const QString& text) {
        zip_discard(za);
        return fail(text);
    };

    for (const QFileInfo& fi : files) {
        const QByteArray path = QFile::encodeName(fi.absoluteFilePath());
        zip_source_t* src = zip_source_file(za, path.constData(), 0, -1);
        if (!src)
            throw abandon(QString("Cannot save \"%1\": %2: %3")
                              .arg(shown, fi.fileName(), zipErrorText(zip_get_error(za))));
        const QByteArray member = fi.fileName().toUtf8();
        const zip_int64_t idx =
            zip_file_add(za, member.constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            zip_source_free(src);
            throw abandon(QString("Cannot save \"%1\": %2: %3")
                              .arg(shown, fi.fileName(), zipErrorText(zip_get_error(za))));
        }
        const bool store = IsStoredExtension(fi.fileName());
        if (zip_set_file_compression(za, zip_uint64_t(idx), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                     store ? 0 : zip_uint32_t(deflateLevel)) < 0)
            throw abandon(QString("Cannot save \"%1\": %2").arg(shown, zipErrorText(zip_get_error(za))));
    }

    ProgressState state{&progress};
    if (progress) zip_register_progress_callback_with_state(za, 0.002, onZipProgress, nullptr, &state);

    if (zip_close(za) < 0) {
        // The archive was not replaced: libzip removed its temporary file and left the old one.
        const QString why = zipErrorText(zip_get_error(za));
        zip_discard(za);
        throw fail(QString("Cannot save \"%1\": %2").arg(shown, why));
    }
    if (progress) progress(1.0);
}

QStringList UnpackArchive(const QString& archivePath, const QString& folder,
                          const TArchiveProgress& progress) {
    const QString shown = QFileInfo(archivePath).fileName();
    int errorCode = 0;
    zip_t* za = zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &errorCode);
    if (!za) {
        if (errorCode == ZIP_ER_NOENT || errorCode == ZIP_ER_OPEN || errorCode == ZIP_ER_READ)
            throw fail(QString("Cannot open \"%1\": %2").arg(shown, zipErrorText(errorCode)));
        throw fail(QString("Cannot open \"%1\": it is not a Chalkon project file (%2).")
                       .arg(shown, zipErrorText(errorCode)));
    }
    std::unique_ptr<zip_t, void (*)(zip_t*)> guard(za, [](zip_t* z) { zip_discard(z); });

    const zip_int64_t count = zip_get_num_entries(za, 0);
    struct Entry {
        zip_uint64_t index;
        QString name;
        zip_uint64_t size;
    };
    std::vector<Entry> entries;
    double total = 0;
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
        const zip_uint64_t size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        entries.push_back({zip_uint64_t(i), name, size});
        total += double(size);
    }

    QStringList written;
    double done = 0;
    std::vector<char> buf(1 << 16);
    for (const Entry& e : entries) {
        zip_file_t* zf = zip_fopen_index(za, e.index, 0);
        if (!zf)
            throw fail(QString("Cannot open \"%1\": member %2: %3")
                           .arg(shown, e.name, zipErrorText(zip_get_error(za))));
        QFile out(QDir(folder).filePath(e.name));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            zip_fclose(zf);
            throw fail(QString("Cannot write \"%1\": %2").arg(out.fileName(), out.errorString()));
        }
        for (;;) {
            const zip_int64_t n = zip_fread(zf, buf.data(), buf.size());
            if (n < 0) {
                const QString why = zipErrorText(zip_file_get_error(zf));
                zip_fclose(zf);
                throw fail(QString("Cannot open \"%1\": member %2 is damaged (%3)").arg(shown, e.name, why));
            }
            if (n == 0) break;
            if (out.write(buf.data(), n) != n) {
                zip_fclose(zf);
                throw fail(QString("Cannot write \"%1\": %2").arg(out.fileName(), out.errorString()));
            }
            done += double(n);
            if (progress && total > 0) progress(std::min(1.0, done / total));
        }
        zip_fclose(zf);
        if (!out.flush()) throw fail(QString("Cannot write \"%1\": %2").arg(out.fileName(), out.errorString()));
        out.close();
        if (!written.contains(e.name)) written << e.name;
    }
    if (progress) progress(1.0);
    return written;
}
