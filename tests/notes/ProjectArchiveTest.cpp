// Packing and unpacking the work area, and the project header / note list files.
#include "notes/ProjectArchive.h"
#include "notes/ProjectHeader.h"
#include "base/Lang.h"
#include "draw/DrawRecord.h"

#include "TestSupport.h"

#include <limits>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <zip.h>

using testsupport::freshTempDir;

namespace {

// ASSERT_TRUE returns from this helper alone, so after a failed open the calling test runs on with
// the failure recorded.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened reads as empty, just like a file of length 0. The tests therefore
// compare with known non-empty bytes, or assert that the result is not empty.
QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Writes an archive with members of the given (possibly hostile) names through libzip itself.
void makeZip(const QString& path, const QList<QPair<QByteArray, QByteArray>>& members) {
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr);
    for (const auto& [name, data] : members) {
        // libzip owns the copy from here and frees it after zip_close. An empty member has
        // no buffer: libzip would not free one of length 0.
        void* copy = nullptr;
        if (!data.isEmpty()) {
            copy = std::malloc(size_t(data.size()));
            ASSERT_NE(copy, nullptr);
            std::memcpy(copy, data.constData(), size_t(data.size()));
        }
        zip_source_t* src = zip_source_buffer(za, copy, zip_uint64_t(data.size()), copy != nullptr);
        ASSERT_GE(zip_file_add(za, name.constData(), src, ZIP_FL_OVERWRITE), 0);
    }
    ASSERT_EQ(zip_close(za), 0);
}

struct MemberInfo {
    zip_uint64_t size = 0;
    // Looking up a name that is not in the map yields this default. 0xFFFF equals neither
    // ZIP_CM_STORE (0) nor ZIP_CM_DEFLATE (8), so a missing member fails either check of the
    // method.
    zip_uint16_t method = 0xFFFF;
};

QMap<QString, MemberInfo> listZip(const QString& path) {
    QMap<QString, MemberInfo> out;
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!za) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, zip_uint64_t(i), 0, &st);
        out[QString::fromUtf8(st.name)] = {st.size, st.comp_method};
    }
    zip_discard(za);
    return out;
}

} // namespace

TEST(ProjectArchive, StoreListCoversCompressedFormatsOnly) {
    for (const char* name : {"$Video.wmv", "$Audio.WMA", "a.gif", "b.PNG", "c.jpeg", "d.7z", "e.tgz"})
        EXPECT_TRUE(IsStoredExtension(name)) << name;
    // Just the last suffix counts: "wmv" has no dot, and "x.wmv.bak" ends in bak.
    for (const char* name : {"MainEvt.evt", "KVP.dat", "Notes.inx", "d_1.bmp", "wmv", "x.wmv.bak"})
        EXPECT_FALSE(IsStoredExtension(name)) << name;
}

TEST(ProjectArchive, MemberNamesAreFlattened) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"../x", "x"},           {"/abs/y", "y"},      {"dir/z", "z"},
                 {"..\\..\\w.bmp", "w.bmp"}, {"a/b/../c.bmp", "c.bmp"}, {"..", ""},
                 {"dir/", ""},            {".", ""},            {"C:evil.bmp", "evil.bmp"},
                 {"Notes.inx", "Notes.inx"}, {"C:..", ""},          {"x:.", ""},
                 {"dir/C:..", ""}};
    // Slash and backslash both separate, a drive prefix goes too, and a remaining "." or ".."
    // becomes empty. "dir/C:.." can be followed as "C:..", then "..", then the empty name.
    for (const auto& c : cases) EXPECT_EQ(FlattenMemberName(c.in), QString(c.out)) << c.in;
}

TEST(ProjectArchive, PackStoresMediaAndDeflatesTheRest) {
    const QString work = freshTempDir("work");
    const QString out = freshTempDir("out") + "/p.kvp";
    const QByteArray evt(723 * 4, 'x');
    writeFile(work + "/MainEvt.evt", evt);
    writeFile(work + "/$Video.wmv", QByteArray(5000, 'v'));
    writeFile(work + "/pic.png", QByteArray(3000, 'p'));
    QDir(work).mkdir("sub"); // subfolders are not packed
    writeFile(work + "/sub/inner.txt", "no");

    std::vector<double> seen;
    PackFolder(work, out, [&](double f) { seen.push_back(f); });
    const auto members = listZip(out);
    ASSERT_EQ(members.size(), 3);
    EXPECT_EQ(members["$Video.wmv"].method, ZIP_CM_STORE);
    EXPECT_EQ(members["pic.png"].method, ZIP_CM_STORE);
    EXPECT_EQ(members["MainEvt.evt"].method, ZIP_CM_DEFLATE);
    EXPECT_EQ(members["MainEvt.evt"].size, zip_uint64_t(evt.size()));
    // back() needs at least one element, so the test stops here if the callback was not called.
    // The last fraction reported must be the full 1.0.
    ASSERT_FALSE(seen.empty());
    EXPECT_DOUBLE_EQ(seen.back(), 1.0);

    const QString back = freshTempDir("back");
    const QStringList names = UnpackArchive(out, back);
    EXPECT_EQ(names.size(), 3);
    EXPECT_EQ(readFile(back + "/MainEvt.evt"), evt);
}

TEST(ProjectArchive, SavingOverAnArchiveDropsMembersNoLongerInTheWorkArea) {
    const QString work = freshTempDir("work");
    const QString out = freshTempDir("out") + "/p.kvp";
    writeFile(work + "/a.bmp", "A");
    writeFile(work + "/b.bmp", "B");
    PackFolder(work, out);
    QFile::remove(work + "/a.bmp");
    // The target already holds a.bmp and b.bmp. Only b.bmp may be left afterwards, so adding to
    // the existing archive would not do.
    PackFolder(work, out);
    EXPECT_EQ(listZip(out).keys(), QStringList{"b.bmp"});
}

TEST(ProjectArchive, HostileMemberNamesLandInsideTheFolder) {
    const QString root = freshTempDir("root");
    // The work folder lies one level below root, so a "../x" that escaped would appear as root/x,
    // where the test can look for it.
    QDir(root).mkdir("work");
    const QString work = root + "/work";
    const QString zip = root + "/hostile.kvp";
    const QString absTarget = root + "/abs";
    makeZip(zip, {{"../x", "X"}, {(absTarget + "/y").toUtf8(), "Y"}, {"dir/z", "Z"}, {"dir/", ""}});
    const QStringList names = UnpackArchive(zip, work);
    // Sets are compared because the order of the names does not matter here. The folder entry
    // "dir/" flattens to an empty name and adds nothing, so four members give three names.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()), (QSet<QString>{"x", "y", "z"}));
    EXPECT_EQ(readFile(work + "/x"), "X");
    EXPECT_EQ(readFile(work + "/y"), "Y");
    EXPECT_EQ(readFile(work + "/z"), "Z");
    EXPECT_FALSE(QFileInfo::exists(root + "/x"));
    EXPECT_FALSE(QFileInfo::exists(absTarget));
    EXPECT_FALSE(QFileInfo::exists(work + "/dir"));
}

TEST(ProjectArchive, NotAnArchiveThrowsAClearMessage) {
    const QString dir = freshTempDir("bad");
    writeFile(dir + "/junk.kvp", "this is not a zip file at all");
    try {
        UnpackArchive(dir + "/junk.kvp", dir);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(QString(e.what()).indexOf("not a Chalkon project file"), -1) << e.what();
    }
}

TEST(ProjectArchive, FailedSaveKeepsThePreviousFile) {
    const QString work = freshTempDir("work");
    writeFile(work + "/MainEvt.evt", QByteArray(100, 'a'));
    const QString outDir = freshTempDir("full");
    const QString out = outDir + "/p.kvp";
    PackFolder(work, out);
    const QByteArray before = readFile(out);
    ASSERT_FALSE(before.isEmpty());

    // A full disk, also for root: a file-size limit makes every write past 64 KiB fail.
    QByteArray noise(1 << 20, '\0');
    quint32 x = 12345;
    // The top byte of a 32-bit linear congruential generator, whose product wraps in quint32. From
    // 12345 the first state is 3554416254, which gives the byte 0xD3. The fixed seed makes the
    // same 1 MiB on every run, far more than the limit lets through.
    for (char& c : noise) c = char((x = x * 1103515245u + 12345u) >> 24);
    writeFile(work + "/$Video.wmv", noise);
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored the write returns an error instead, as it would on a full disk.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Lowering the soft limit alone leaves the hard limit in place, so the old value can be set
    // again without special rights.
    small.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    // The flag lets the test run on to the line that restores the limit. A FAIL() inside the try
    // would return with 64 KiB still in force.
    bool threw = false;
    try {
        PackFolder(work, out);
    } catch (const std::runtime_error& e) {
        threw = true;
        EXPECT_NE(QString(e.what()).indexOf("p.kvp"), -1) << e.what();
    }
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_TRUE(threw);
    EXPECT_EQ(readFile(out), before);
    EXPECT_EQ(QDir(outDir).entryList(QDir::Files), QStringList{"p.kvp"}); // no temporary left

    // A target folder that does not exist cannot take the temporary file.
    threw = false;
    try {
        PackFolder(work, outDir + "/missing/p.kvp");
    } catch (const std::runtime_error&) {
        threw = true;
    }
    EXPECT_TRUE(threw);
}

TEST(ProjectHeader, FieldsAtTheirOffsets) {
    TProjectHeader h;
    h.CreationTime = 40607.296;
    h.SaveTime = 40608.5;
    h.Version = "4.0.0.1-long-version";
    h.NoteCount = 7;
    h.LogoFile = "logo.png";
    h.LogoPos = 9;
    h.LogoTrans = 200;
    h.BGFile = "bg.jpg";
    h.BGTrans = 128;
    const QByteArray b = h.ToBytes();
    ASSERT_EQ(b.size(), 1360);
    double t;
    memcpy(&t, b.constData() + 520, 8);
    EXPECT_EQ(t, 40607.296);
    memcpy(&t, b.constData() + 528, 8);
    EXPECT_EQ(t, 40608.5);
    EXPECT_EQ(quint8(b[804]), 10);
    EXPECT_EQ(b.mid(805, 10), "4.0.0.1-lo");
    EXPECT_EQ(b[815], '\0');
    // Integers are little-endian. The explicit length is needed because a plain literal would end
    // at its first zero byte.
    EXPECT_EQ(b.mid(828, 4), QByteArray("\x07\0\0\0", 4));
    EXPECT_EQ(quint8(b[832]), 8);
    EXPECT_EQ(b.mid(833, 8), "logo.png");
    EXPECT_EQ(b.mid(1088, 8), QByteArray("\x09\0\0\0\xC8\0\0\0", 8));
    EXPECT_EQ(b.mid(1097, 6), "bg.jpg");
    EXPECT_EQ(b.mid(1352, 8), QByteArray("\x80\0\0\0\0\0\0\0", 8));
    // Nothing else is set.
    QByteArray blank = b;
    // Each known field is overwritten with zeros of its own length, so the offsets behind it do
    // not move. The two file names take 256 bytes each, one for the length and 255 for the text. A
    // stray byte anywhere else then breaks the comparison with 1360 zeros.
    for (int i : {520, 528}) blank.replace(i, 8, QByteArray(8, '\0'));
    blank.replace(804, 11, QByteArray(11, '\0'));
    blank.replace(828, 4, QByteArray(4, '\0'));
    blank.replace(832, 256, QByteArray(256, '\0'));
    blank.replace(1088, 8, QByteArray(8, '\0'));
    blank.replace(1096, 256, QByteArray(256, '\0'));
    blank.replace(1352, 4, QByteArray(4, '\0'));
    EXPECT_EQ(blank, QByteArray(1360, '\0'));

    const TProjectHeader back = TProjectHeader::FromBytes(b);
    EXPECT_EQ(back.ToBytes(), b);
    EXPECT_EQ(back.LogoFile, "logo.png");
    EXPECT_EQ(back.NoteCount, 7);
}

TEST(ProjectHeader, ShortHeaderFillsTheBeginningOnly) {
    TProjectHeader h;
    h.CreationTime = 123.25;
    // 530 bytes hold the whole CreationTime (520 to 527) and two bytes of SaveTime. NoteCount at
    // 828 lies past the end and keeps its 0.
    const QByteArray part = h.ToBytes().left(530);
    const TProjectHeader back = TProjectHeader::FromBytes(part);
    EXPECT_EQ(back.CreationTime, 123.25);
    EXPECT_EQ(back.NoteCount, 0);
    EXPECT_EQ(back.ToBytes().size(), 1360);
}

TEST(ProjectHeader, DaysSince1899) {
    EXPECT_DOUBLE_EQ(DateTimeToDays(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
    EXPECT_DOUBLE_EQ(DateTimeToDays(QDateTime(QDate(2011, 3, 5), QTime(18, 0))), 40607.75);
    EXPECT_EQ(DaysToDateTime(40607.75), QDateTime(QDate(2011, 3, 5), QTime(18, 0)));
    // Times of a damaged header that no date can hold give no date (and no undefined
    // conversion on the way).
    for (double days : {-7.69285e+172, 1e300, std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN(), 4e8})
        EXPECT_FALSE(DaysToDateTime(days).isValid()) << days;
}

TEST(ProjectHeader, ShortStringsCutOnACharacterBoundary) {
    // The record starts out full of 0x55, so the zero expected in the tenth text byte shows that
    // the unused rest is cleared. Cutting at 10 bytes would keep half of the two-byte character,
    // so the length drops to 9.
    QByteArray rec(12, '\x55');
    PutShortString(rec, 0, 10, QString::fromUtf8("abcdefghi\xC3\xA9")); // 11 bytes, é split at 10
    EXPECT_EQ(quint8(rec[0]), 9);
    EXPECT_EQ(rec.mid(1, 10), QByteArray("abcdefghi\0", 10));
    EXPECT_EQ(GetShortString(rec, 0, 10), "abcdefghi");
}

TEST(NotesIndex, CrLfLinesAndTolerantReading) {
    EXPECT_EQ(NotesIndexBytes({"d_1.bmp", "2.bmp"}), "d_1.bmp\r\n2.bmp\r\n");
    // The input mixes CR LF with a bare LF, has a blank line that must be skipped, and ends
    // without a line end after 3.bmp.
    EXPECT_EQ(ParseNotesIndex("d_1.bmp\r\n2.bmp\n\r\n3.bmp"), (QStringList{"d_1.bmp", "2.bmp", "3.bmp"}));
    EXPECT_TRUE(ParseNotesIndex("").isEmpty());
}

// A project of the original platform wrote its names in the system's ANSI code page: the
// archive member, the note index line and the records' short strings must all give the same
// name, so the note finds its picture.
TEST(ProjectArchive, AnsiNamesOfTheOriginalPlatformStillMatch) {
    const quint16 savedLanguage = LanguageId;
    // DecodeShortString gets nothing but the bytes, so the code page has to come from this global.
    // It is set before anything is decoded and put back at the end for the other tests.
    LanguageId = 1041; // Japanese: code page 932
    // Three characters of two bytes and ".png" make 10 bytes. The second bytes 0x6D, 0x5B and 0x67
    // are ASCII codes by themselves, so the text has to be decoded in pairs, not byte by byte.
    const QByteArray ansi("\x83\x6D\x81\x5B\x83\x67.png"); // "ノート.png"
    const QString name = QString::fromUtf8("ノート.png");

    const QString dir = testsupport::freshTempDir("ansi");
    makeZip(dir + "/old.kvp", {{ansi, QByteArray("picture")}, {"Notes.inx", ansi + "\r\n"}});
    const QString out = dir + "/out";
    ASSERT_TRUE(QDir().mkpath(out));
    UnpackArchive(dir + "/old.kvp", out, {});
    EXPECT_TRUE(QFileInfo::exists(out + "/" + name)) << QDir(out).entryList().join(',').toStdString();
    EXPECT_EQ(ParseNotesIndex(ansi + "\r\n"), QStringList{name});

    std::uint8_t shortString[256] = {};
    shortString[0] = std::uint8_t(ansi.size());
    std::memcpy(shortString + 1, ansi.constData(), size_t(ansi.size()));
    EXPECT_EQ(DecodeShortString(shortString), name);
    LanguageId = savedLanguage;
}
