// The work area under the temporary folder, and the folder helpers.
#include "base/WorkArea.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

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

TEST(WorkArea, FoldersLieUnderTheTemporaryFolder) {
    CreateWorkArea();
    EXPECT_EQ(TempFolder, QDir::tempPath() + "/");
    EXPECT_EQ(WorkFolder, TempFolder + "$tmp_Chalkon4/");
    EXPECT_EQ(CacheFolder, TempFolder + "$tmp_CacheNote/");
    EXPECT_TRUE(QFileInfo(WorkFolder).isDir());
    EXPECT_TRUE(QFileInfo(CacheFolder).isDir());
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
    const int target = 4095 - 1 - 13; // path + "/" + "$tmp_Chalkon4" is exactly 4095 bytes
    QString path = base;
    while (path.size() < target) {
        const int room = target - int(path.size()) - 1;
        path += "/" + QString(std::min(room, 200), u'd');
    }
    ASSERT_EQ(path.size(), target);
    ASSERT_TRUE(QDir().mkpath(path));
    TempDirOverride over(path);
    EXPECT_EQ(errorOf(&CreateWorkArea), "Cannot Create Cache Area!");
    EXPECT_TRUE(QFileInfo(path + "/$tmp_Chalkon4").isDir());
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
