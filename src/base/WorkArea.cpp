#include "base/WorkArea.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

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

} // namespace

void CreateWorkArea() {
    const QString temp = systemTempPath();
    TempFolder = temp == u"/" ? temp : temp + u'/';
    WorkFolder = recreate(TempFolder + QStringLiteral("$tmp_Chalkon4"), "Cannot Create Work Area!");
    CacheFolder = recreate(TempFolder + QStringLiteral("$tmp_CacheNote"), "Cannot Create Cache Area!");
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
