#include "base/WorkArea.h"

#include "platform/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

QString TempFolder;
QString WorkFolder;
QString CacheFolder;

namespace {

// The temporary folder without a trailing separator. QDir::tempPath() answers an empty text
// when TMPDIR names a folder that does not exist; the named folder is still the one meant
// (creating the work area below it then fails, as it should).
QString systemTempPath() {
    QString t = QDir::tempPath().trimmed();
    if (t.isEmpty()) t = QDir::cleanPath(qEnvironmentVariable("TMPDIR").trimmed());
    if (t.isEmpty()) t = QStringLiteral("/tmp");
    while (t.size() > 1 && t.endsWith(u'/')) t.chop(1);
    return t;
}

// Removes a stale folder and makes it again; gives the folder with a trailing "/".
QString recreate(const QString& folder, const char* failureText) {
    if (QFileInfo::exists(folder) || QFileInfo(folder).isSymLink()) DeleteFolderTree(folder);
    // mkdir fails when the folder is still there: a folder that could not be emptied is
    // never taken over with an earlier run's files in it.
    if (!QDir().mkdir(folder)) throw std::runtime_error(failureText);
    return folder + u'/';
}

// Makes `path` a folder that only we can enter: created with mode 0700 when missing; an
// existing one must be a real folder (not a link) that we own, and its mode is narrowed to
// 0700. Anything else (a folder planted by another user, a link) is refused.
bool ensurePrivateDir(const QString& path) {
    const QByteArray p = QFile::encodeName(path);
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST) return false;
    return IsPrivateFolder(p.toStdString(), nullptr, /*narrow=*/true);
}

// The slot this program holds: its folder and the open, locked ".lock" file inside. The lock
// is dropped by the kernel however the program ends, so a crashed run's slot is free again.
struct TSlotLock {
    QString Folder;
    int Fd = -1;
    void Release() {
        if (Fd >= 0) ::close(Fd);
        Fd = -1;
        Folder.clear();
    }
};
TSlotLock g_slot;

int lockSlot(const QString& slot) {
    const QByteArray lock = QFile::encodeName(slot + QStringLiteral("/.lock"));
    // Close-on-exec: a program we start must not keep our slot alive after we are gone.
    const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
        if (errno != EINTR) break;
    }
    ::close(fd);
    return -1;
}

// Takes a free slot below `root` (made private first); false when there is none.
bool takeSlot(const QString& root) {
    if (!ensurePrivateDir(root)) return false;
    constexpr int MaxSlots = 64; // running programs of one user at the same time
    for (int n = 1; n <= MaxSlots; ++n) {
        const QString slot = root + u'/' + QString::number(n);
        if (!ensurePrivateDir(slot)) continue;
        const int fd = lockSlot(slot);
        if (fd < 0) continue;
        g_slot.Folder = slot;
        g_slot.Fd = fd;
        return true;
    }
    return false;
}

// The slot for the current temporary folder; the same one for the whole run unless the
// temporary folder changes.
bool holdSlot() {
    const QString root = PrivateTempRoot();
    if (root.isEmpty()) return false;
    if (g_slot.Fd >= 0 && g_slot.Folder.startsWith(root + u'/')) return true;
    g_slot.Release();
    return takeSlot(root);
}

} // namespace

QString PrivateTempRoot() {
    return QFile::decodeName(PrivateTempFolder(QFile::encodeName(systemTempPath()).toStdString(), true).c_str());
}

void CreateWorkArea() {
    // Until both folders exist again the names stay empty, so a failure here can never leave
    // them pointing at a deleted folder or let a later save write somewhere else.
    WorkFolder.clear();
    CacheFolder.clear();
    if (!holdSlot()) throw std::runtime_error("Cannot Create Work Area!");
    TempFolder = g_slot.Folder + u'/';
    const QString work = recreate(TempFolder + QStringLiteral("$tmp_Chalkon4"), "Cannot Create Work Area!");
    CacheFolder = recreate(TempFolder + QStringLiteral("$tmp_CacheNote"), "Cannot Create Cache Area!");
    WorkFolder = work;
}

void RequireWorkArea() {
    if (WorkFolder.isEmpty() || CacheFolder.isEmpty() || !QFileInfo(WorkFolder).isDir() ||
        !QFileInfo(CacheFolder).isDir())
        throw std::runtime_error("Cannot Create Work Area!");
}

bool DeleteFolderTree(const QString& folder) {
    QString path = folder;
    if (path.endsWith(u'/') && path.size() > 1) path.chop(1);
    if (path.isEmpty() || path == u"/") return false;
    const QFileInfo fi(path);
    // A link is removed itself; what it points to is not ours to delete.
    if (fi.isSymLink() || fi.isFile()) return QFile::remove(path);
    if (!fi.isDir()) return false;
    return QDir(path).removeRecursively();
}

void EmptyFolder(const QString& folder) {
    QString path = folder;
    if (path.endsWith(u'/') && path.size() > 1) path.chop(1);
    const QDir dir(path);
    if (path.isEmpty() || !dir.exists()) return;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& e : entries) {
        if (e.isDir() && !e.isSymLink()) continue; // subfolders stay
        QFile::remove(e.absoluteFilePath());
    }
}

TPrivateWorkArea::TPrivateWorkArea(const QString& root)
    : FOldWork(WorkFolder), FOldCache(CacheFolder), FWork(root + "/work/"), FCache(root + "/cache/") {
    WorkFolder = FWork;
    CacheFolder = FCache;
}

TPrivateWorkArea::~TPrivateWorkArea() {
    WorkFolder = FOldWork;
    CacheFolder = FOldCache;
}

void TPrivateWorkArea::Recreate() const {
    for (const QString& f : {FWork, FCache}) {
        QDir(f).removeRecursively();
        if (!QDir().mkpath(f)) throw std::runtime_error("Cannot Create Work Area!");
    }
}
