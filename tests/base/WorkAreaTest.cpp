// The work area under the temporary folder, and the folder helpers.
#include "base/WorkArea.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include <functional>
#include <stdexcept>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("x");
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Points TMPDIR somewhere else for one test.
class TempDirOverride {
public:
    explicit TempDirOverride(const QString& path) : m_saved(qgetenv("TMPDIR")) {
        qputenv("TMPDIR", path.toLocal8Bit());
    }
    ~TempDirOverride() { qputenv("TMPDIR", m_saved); }

private:
    QByteArray m_saved;
};

std::string errorOf(void (*fn)()) {
    try {
        fn();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

} // namespace

TEST(WorkArea, FoldersLieInAPrivateFolderOfTheUserUnderTheTemporaryFolder) {
    CreateWorkArea();
    const QString root = PrivateTempRoot();
    // A name nobody can make first: the user's id and six random characters.
    EXPECT_EQ(QFileInfo(root).path(), QDir::tempPath());
    EXPECT_TRUE(QFileInfo(root).fileName().contains(
        QRegularExpression(QStringLiteral("^chalkon-%1-[A-Za-z0-9]{6}$").arg(geteuid()))))
        << root.toStdString();
    EXPECT_TRUE(TempFolder.startsWith(root + "/")) << TempFolder.toStdString();
    EXPECT_EQ(WorkFolder, TempFolder + "$tmp_Chalkon4/");
    EXPECT_EQ(CacheFolder, TempFolder + "$tmp_CacheNote/");
    EXPECT_TRUE(QFileInfo(WorkFolder).isDir());
    EXPECT_TRUE(QFileInfo(CacheFolder).isDir());
    // Only the user can enter the private folder and the slot inside it.
    for (const QString& f : {root, TempFolder.chopped(1)}) {
        struct stat st {};
        ASSERT_EQ(lstat(QFile::encodeName(f).constData(), &st), 0) << f.toStdString();
        EXPECT_EQ(st.st_mode & 07777, 0700u) << f.toStdString();
        EXPECT_EQ(st.st_uid, geteuid());
    }
    // The same folder for the whole run.
    const QString first = WorkFolder;
    CreateWorkArea();
    EXPECT_EQ(WorkFolder, first);
    EXPECT_NO_THROW(RequireWorkArea());
}

TEST(WorkArea, AFolderOfARunningProgramIsNeverEmptied) {
    const QString tmp = testsupport::freshTempDir("wa");
    TempDirOverride over(tmp);
    // Another Chalkon of the same user holds slot 1.
    const QString root = PrivateTempRoot();
    const QString other = root + "/1";
    ASSERT_TRUE(QDir().mkpath(other + "/$tmp_CacheNote"));
    touch(other + "/$tmp_CacheNote/note.bmp");
    const int held = ::open(QFile::encodeName(other + "/.lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

    CreateWorkArea();
    EXPECT_EQ(TempFolder, root + "/2/");
    EXPECT_TRUE(QFileInfo::exists(other + "/$tmp_CacheNote/note.bmp"));

    // Once that program has ended, its folder is a stale one: the next start empties it.
    ::close(held);
    TempDirOverride elsewhere(testsupport::freshTempDir("wb"));
    CreateWorkArea(); // this run lets go of slot 2
    TempDirOverride back(tmp);
    CreateWorkArea();
    EXPECT_EQ(TempFolder, root + "/1/");
    EXPECT_FALSE(QFileInfo::exists(other + "/$tmp_CacheNote/note.bmp"));
}

// Another local user cannot stop the program by making its folder first: not under the name
// a start could once be predicted with, and not under the recorded name once /tmp was emptied
// (as by a reboot). What they planted is passed over and left alone.
TEST(WorkArea, AFolderPlantedByAnotherUserOrALinkIsPassedOver) {
    struct Case {
        const char* name;
        // False when this machine cannot set the case up.
        std::function<bool(const QString& path, const QString& elsewhere)> plant;
    };
    const Case cases[] = {
        {"link to a folder of someone else",
         [](const QString& path, const QString& elsewhere) { return QFile::link(elsewhere, path); }},
        {"folder owned by another user, open to all",
         [](const QString& path, const QString&) {
             // Only root can give a folder away.
             return QDir().mkpath(path) && chmod(QFile::encodeName(path).constData(), 0777) == 0 &&
                    geteuid() == 0 && chown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
         }},
        {"our own folder left open to all", [](const QString& path, const QString&) {
             return QDir().mkpath(path) && chmod(QFile::encodeName(path).constData(), 0777) == 0;
         }},
        {"plain file",
         [](const QString& path, const QString&) {
             QFile f(path);
             return f.open(QIODevice::WriteOnly);
         }},
    };
    const QString user = QString::fromLocal8Bit(getpwuid(geteuid())->pw_name);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString tmp = testsupport::freshTempDir("wa");
        const QString elsewhere = testsupport::freshTempDir("victim");
        touch(elsewhere + "/keep.txt");
        TempDirOverride over(tmp);
        // The name a start once used, made first.
        if (!c.plant(tmp + "/chalkon-" + user, elsewhere)) continue;
        EXPECT_EQ(errorOf(&CreateWorkArea), "");
        const QString first = PrivateTempRoot();
        EXPECT_TRUE(TempFolder.startsWith(first + "/")) << TempFolder.toStdString();
        // The recorded folder gone and its name taken: the next start makes another.
        ASSERT_TRUE(QDir(first).removeRecursively());
        ASSERT_TRUE(c.plant(first, elsewhere));
        EXPECT_EQ(errorOf(&CreateWorkArea), "");
        EXPECT_NE(PrivateTempRoot(), first);
        EXPECT_TRUE(TempFolder.startsWith(PrivateTempRoot() + "/")) << TempFolder.toStdString();
        EXPECT_NO_THROW(RequireWorkArea());
        EXPECT_EQ(entries(elsewhere), QStringList{"keep.txt"});
    }
}

TEST(WorkArea, StaleFilesOfAnEarlierRunAreRemoved) {
    CreateWorkArea();
    touch(WorkFolder + "MainEvt.evt");
    touch(WorkFolder + ".hidden");
    QDir().mkpath(WorkFolder + "Imported/deep");
    touch(WorkFolder + "Imported/deep/page1.tif");
    touch(CacheFolder + "20110305070809045.bmp");

    CreateWorkArea();
    EXPECT_TRUE(QFileInfo(WorkFolder).isDir());
    EXPECT_TRUE(entries(WorkFolder).isEmpty());
    EXPECT_TRUE(QFileInfo(CacheFolder).isDir());
    EXPECT_TRUE(entries(CacheFolder).isEmpty());
}

TEST(WorkArea, StaleFileInPlaceOfTheFolderIsReplaced) {
    CreateWorkArea();
    QDir(WorkFolder).removeRecursively();
    touch(TempFolder + "$tmp_Chalkon4");
    CreateWorkArea();
    EXPECT_TRUE(QFileInfo(WorkFolder).isDir());
}

TEST(WorkArea, FolderThatCannotBeMadeStopsWithWorkAreaError) {
    const QString dir = testsupport::freshTempDir("wa");
    touch(dir + "/plain");
    TempDirOverride over(dir + "/plain/sub"); // below a regular file: nothing can be made there
    EXPECT_EQ(errorOf(&CreateWorkArea), "Cannot Create Work Area!");
}

TEST(WorkArea, CacheFolderThatCannotBeMadeStopsWithCacheAreaError) {
    // A temporary path so long that "$tmp_Chalkon4" still fits the system's path limit and the
    // one character longer "$tmp_CacheNote" does not.
    const QString base = testsupport::freshTempDir("wa");
    const QString slot = QStringLiteral("/chalkon-%1-XXXXXX/1").arg(geteuid()); // the length of the name
    const int target = 4095 - 1 - 13 - int(slot.size()); // slot + "/" + "$tmp_Chalkon4" is 4095 bytes
    QString path = base;
    while (path.size() < target) {
        const int room = target - int(path.size()) - 1;
        path += "/" + QString(std::min(room, 200), u'd');
    }
    ASSERT_EQ(path.size(), target);
    ASSERT_TRUE(QDir().mkpath(path));
    TempDirOverride over(path);
    EXPECT_EQ(errorOf(&CreateWorkArea), "Cannot Create Cache Area!");
    EXPECT_TRUE(QFileInfo(PrivateTempRoot() + "/1/$tmp_Chalkon4").isDir());
    // Half a work area is no work area.
    EXPECT_TRUE(WorkFolder.isEmpty());
    EXPECT_EQ(errorOf(&RequireWorkArea), "Cannot Create Work Area!");
}

TEST(FolderHelpers, DeleteFolderTreeRemovesEverything) {
    const QString dir = testsupport::freshTempDir("del");
    QDir().mkpath(dir + "/tree/a/b");
    touch(dir + "/tree/a/b/c.txt");
    touch(dir + "/tree/.x");
    EXPECT_TRUE(DeleteFolderTree(dir + "/tree/")); // one trailing separator is fine
    EXPECT_FALSE(QFileInfo::exists(dir + "/tree"));
    EXPECT_FALSE(DeleteFolderTree(dir + "/tree")); // gone already
    EXPECT_FALSE(DeleteFolderTree(""));
}

TEST(FolderHelpers, DeleteFolderTreeRemovesALinkNotItsTarget) {
    const QString dir = testsupport::freshTempDir("del");
    QDir().mkpath(dir + "/target");
    touch(dir + "/target/keep.txt");
    ASSERT_TRUE(QFile::link(dir + "/target", dir + "/link"));
    EXPECT_TRUE(DeleteFolderTree(dir + "/link"));
    EXPECT_FALSE(QFileInfo(dir + "/link").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(dir + "/target/keep.txt"));
}

TEST(FolderHelpers, EmptyFolderDeletesFilesAndKeepsSubfolders) {
    const QString dir = testsupport::freshTempDir("empty");
    touch(dir + "/page1.tif");
    touch(dir + "/.hidden");
    QDir().mkpath(dir + "/sub");
    touch(dir + "/sub/inner.tif");
    EmptyFolder(dir + "/");
    EXPECT_EQ(entries(dir), QStringList{"sub"});
    EXPECT_EQ(entries(dir + "/sub"), QStringList{"inner.tif"});
    EmptyFolder(dir + "/missing"); // nothing to do, no error
}

// A test program removes its private root (home, temporary and runtime folders, the work
// area inside) when it ends, so test runs leave nothing in the temporary folder.
TEST(TestRuns, LeaveNoFoldersBehind) {
    const QString parent = testsupport::freshTempDir("parent");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("CHALKON_TEST_KEEP_ENV"));
    env.insert(QStringLiteral("CHALKON_TEST_PARENT"), parent);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=WorkArea.FoldersLieInAPrivateFolderOfTheUserUnderTheTemporaryFolder")});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_EQ(entries(parent), QStringList());
}
