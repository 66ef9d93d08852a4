// Project files: saving, opening, the round trip of every note, and damaged or hostile input.
#include "NotesTestSupport.h"

#include "notes/NoteRender.h"
#include "notes/ProjectArchive.h"
#include "notes/RecordStream.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <functional>
#include <vector>
#include <sys/resource.h>

#include <zip.h>

#include "base/SysUtils.h"

using namespace notestest;
using testsupport::dataPath;
using testsupport::freshTempDir;

namespace {

struct Member {
    zip_uint64_t size = 0;
    zip_uint16_t method = 0;
    QByteArray data;
};

QMap<QString, Member> readZip(const QString& path) {
    QMap<QString, Member> out;
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!za) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, zip_uint64_t(i), 0, &st);
        Member m{st.size, st.comp_method, {}};
        m.data.resize(qsizetype(st.size));
        zip_file_t* f = zip_fopen_index(za, zip_uint64_t(i), 0);
        if (f) {
            zip_fread(f, m.data.data(), st.size);
            zip_fclose(f);
        }
        out[QString::fromUtf8(st.name)] = m;
    }
    zip_discard(za);
    return out;
}

double f64At(const QByteArray& b, int off) {
    double v;
    memcpy(&v, b.constData() + off, 8);
    return v;
}
qint32 i32At(const QByteArray& b, int off) {
    qint32 v;
    memcpy(&v, b.constData() + off, 4);
    return v;
}

// Packs a hand-made work folder into an archive at `path`.
void packMembers(const QString& path, const QMap<QString, QByteArray>& members) {
    const QString dir = freshTempDir("members");
    // The keys must be plain file names, as PackFolder leaves subfolders out. A map also holds one
    // entry per name, so archives with clashing members go through packRaw.
    for (auto it = members.begin(); it != members.end(); ++it) writeAll(dir + "/" + it.key(), it.value());
    PackFolder(dir, path);
}

// Writes an archive whose member names are taken as they are (two may name one file).
void packRaw(const QString& path, const QList<QPair<QByteArray, QByteArray>>& members) {
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr);
    std::vector<QByteArray> keep; // the buffers live until zip_close has written them
    keep.reserve(size_t(members.size()));
    for (const auto& [name, data] : members) {
        keep.push_back(data);
        zip_source_t* src = zip_source_buffer(za, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        // Without ZIP_FL_OVERWRITE a second member of exactly the same name is refused here. Two
        // members can still clash on opening, when "a/picture.bmp" and "b/picture.bmp" are both
        // cut to "picture.bmp".
        ASSERT_GE(zip_file_add(za, name.constData(), src, 0), 0) << name.constData();
    }
    ASSERT_EQ(zip_close(za), 0);
}

QMap<QString, QByteArray> handmadeMembers() {
    QMap<QString, QByteArray> out;
    for (auto [name, m] : readZip(dataPath("handmade.kvp")).asKeyValueRange()) out[name] = m.data;
    return out;
}

} // namespace

class ProjectTest : public PresentationTest {
protected:
    // After a failed open the state must be that of a fresh start: one note with its background
    // file in the work area, no project file name, and OpeningProject cleared although an
    // exception ended the open.
    void expectSoundNewPresentation() {
        EXPECT_EQ(pres.NoteCount(), 1);
        EXPECT_EQ(pres.CurrentNote, 1);
        EXPECT_EQ(pres.ProjectState, 0);
        EXPECT_TRUE(pres.ProjectFileName.isEmpty());
        EXPECT_FALSE(pres.OpeningProject);
        // A new note brings two objects, a background and a note turn.
        EXPECT_EQ(pres.Drawing.ObjectCount(), 2);
        EXPECT_TRUE(QFileInfo::exists(WorkFolder + pres.NoteList[0]));
        EXPECT_EQ(page.PageBitmap.size(), QSize(640, 360));
    }
    void expectOpenFails(const QString& path, const QString& messagePart) {
        try {
            pres.OpenProject(page, path);
            // ADD_FAILURE records the error and goes on, so the state is checked even if the open
            // succeeded.
            ADD_FAILURE() << "no error for " << path.toStdString();
        } catch (const std::runtime_error& e) {
            EXPECT_NE(QString(e.what()).indexOf(messagePart), -1) << e.what();
        }
        expectSoundNewPresentation();
    }
};

TEST_F(ProjectTest, NewOneNotePresentationArchive) {
    const QString file = freshTempDir("save") + "/one.kvp";
    const double before = DateTimeToDays(QDateTime::currentDateTime());
    pres.SaveProject(file);
    const auto zip = readZip(file);
    const QString bg = pres.NoteList[0];
    EXPECT_EQ(QSet<QString>(zip.keyBegin(), zip.keyEnd()),
              (QSet<QString>{"MainEvt.evt", "Pts.evt", "RecPts.evt", "RecDetail.evt", "RecHeader.evt",
                             "KVP.dat", "Notes.inx", bg}));
    // Two records of 723 bytes make 1446. The first byte of a record is its kind, so the second
    // kind is found at 723.
    EXPECT_EQ(zip["MainEvt.evt"].size, 1446u);
    EXPECT_EQ(zip["MainEvt.evt"].data[0], char(dkBackground));
    EXPECT_EQ(zip["MainEvt.evt"].data[723], char(dkNoteTurn));
    for (const char* empty : {"Pts.evt", "RecPts.evt", "RecDetail.evt", "RecHeader.evt"})
        EXPECT_EQ(zip[empty].size, 0u) << empty;
    const QByteArray kvp = zip["KVP.dat"].data;
    ASSERT_EQ(kvp.size(), 1360);
    EXPECT_EQ(i32At(kvp, 828), 1);
    // The save time must not lie before the moment taken at the start. The slack of 1e-6 day is
    // about 86 ms.
    EXPECT_GE(f64At(kvp, 528), before - 1e-6);
    EXPECT_LE(f64At(kvp, 520), f64At(kvp, 528));
    // The length byte at 804 tells how much text follows at 805. The field holds 10 characters,
    // hence left(10). The check after this one rules out a match of two empty texts.
    EXPECT_EQ(QString::fromUtf8(kvp.mid(805, quint8(kvp[804]))), GetFileVersionText(ProgramFilePath()).left(10));
    EXPECT_NE(quint8(kvp[804]), 0);
    EXPECT_EQ(zip["Notes.inx"].data, (bg + "\r\n").toUtf8());
    EXPECT_EQ(zip[bg].method, ZIP_CM_DEFLATE);
    const QImage background = QImage::fromData(zip[bg].data);
    EXPECT_EQ(background.size(), QSize(640, 360));
}

TEST_F(ProjectTest, ReopenAndSaveKeepsCreationTimeAndAdvancesSaveTime) {
    const QString dir = freshTempDir("save");
    pres.SaveProject(dir + "/a.kvp");
    const QByteArray first = readZip(dir + "/a.kvp")["KVP.dat"].data;
    pres.OpenProject(page, dir + "/a.kvp");
    EXPECT_EQ(pres.ProjectState, 1);
    EXPECT_EQ(pres.ProjectFileName, dir + "/a.kvp");
    EXPECT_FALSE(pres.ProjectModified);
    // Times are doubles counted in days. 5 ms is about 5.8e-8 of a day, while neighbouring doubles
    // near 40000 are about 7e-12 apart, so the pause is long enough to show in the second save
    // time.
    QThread::msleep(5);
    pres.SaveProject(dir + "/a.kvp");
    const QByteArray second = readZip(dir + "/a.kvp")["KVP.dat"].data;
    // Exact equality is required: the creation time has to be carried over as it was read, not
    // taken from the clock again.
    EXPECT_EQ(f64At(second, 520), f64At(first, 520));
    EXPECT_GT(f64At(second, 528), f64At(first, 528));
    // The reopened project saves its recording members empty again.
    EXPECT_EQ(readZip(dir + "/a.kvp")["RecHeader.evt"].size, 0u);
}

TEST_F(ProjectTest, MediaInTheWorkAreaIsStoredNotDeflated) {
    writeAll(WorkFolder + "$Video.wmv", QByteArray(20000, 'v'));
    writeAll(WorkFolder + "clip.jpg", QByteArray(3000, 'j'));
    const QString file = freshTempDir("save") + "/media.kvp";
    pres.SaveProject(file);
    const auto zip = readZip(file);
    EXPECT_EQ(zip["$Video.wmv"].method, ZIP_CM_STORE);
    EXPECT_EQ(zip["clip.jpg"].method, ZIP_CM_STORE);
    EXPECT_EQ(zip["MainEvt.evt"].method, ZIP_CM_DEFLATE);
}

TEST_F(ProjectTest, LogoAndBackgroundPicturesTravelWithTheProject) {
    const QString dir = freshTempDir("logo");
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(qRgb(0, 0, 128));
    ASSERT_TRUE(logo.save(dir + "/mylogo.png"));
    Settings.Note.LogoFile = dir + "/mylogo.png";
    Settings.Note.LogoPos = 3;
    Settings.Note.LogoTrans = 200;
    // No such file exists. The save must still succeed and record the name, but pack no member for
    // it.
    Settings.Note.BGFile = dir + "/missing-bg.png";
    Settings.Note.BGTrans = 77;
    pres.SaveProject(dir + "/p.kvp");
    const auto zip = readZip(dir + "/p.kvp");
    EXPECT_TRUE(zip.contains("mylogo.png"));
    EXPECT_FALSE(zip.contains("missing-bg.png"));
    const QByteArray kvp = zip["KVP.dat"].data;
    // The settings hold a full path, the header just the file name under which the picture lies in
    // the archive.
    EXPECT_EQ(kvp.mid(833, quint8(kvp[832])), "mylogo.png");
    EXPECT_EQ(i32At(kvp, 1088), 3);
    EXPECT_EQ(i32At(kvp, 1092), 200);
    EXPECT_EQ(kvp.mid(1097, quint8(kvp[1096])), "missing-bg.png");
    EXPECT_EQ(i32At(kvp, 1352), 77);
}

TEST_F(ProjectTest, RoundTripRepaintsEveryNotePixelIdentical) {
    // A logo in the lower right corner, kept clear of the drawings.
    const QString dir = freshTempDir("rt");
    QImage logo(48, 24, QImage::Format_ARGB32);
    logo.fill(qRgba(200, 30, 30, 180));
    ASSERT_TRUE(logo.save(dir + "/logo.png"));
    Settings.Note.LogoFile = dir + "/logo.png";
    Settings.Note.LogoPos = 9;
    Settings.Note.LogoTrans = 160;
    // The page gets the logo settings before the new presentation is made, so that note 1 is
    // painted with the logo from the start.
    page.Note = Settings.Note;
    pres.NewPresentation(page);

    addStroke(1, {{40, 40}, {80, 60}, {120, 50}, {160, 90}, {200, 70}});
    addRect(1, QRect(300, 100, 80, 40), 0x00A0FF);
    pres.NewNote(page, 2);
    addStroke(2, {{100, 200}, {140, 180}, {180, 220}}, 0xFFFFFF, 6);
    pres.NewNote(page, 6);
    TDrawObj line = rectObj(3, QRect(50, 300, 200, 0), 0x0000FF, page.PageBitmap.size());
    line.Kind = dkLine;
    line.LineWidth = 5;
    add(line);
    // The reference points into the drawing, so setting Deleted marks the object in place. It must
    // stay invisible after the round trip too, which the pixel comparison of note 3 shows.
    TDrawObj& erased = addRect(3, QRect(400, 50, 30, 30));
    erased.Deleted = true;
    page.RepaintNote(pres.Drawing, 3); // the erased rectangle disappears, as the eraser does
    pres.btnPrevMouseUp(page);         // store note 3
    pres.btnNextMouseUp(page);
    // The pictures compared later come from the cache files, so the note now on the page has to be
    // written out before they are read.
    pres.StoreCurrentNote(page, pres.CurrentNote);

    std::vector<QImage> shown;
    // The comparison of two QImages also looks at the format, so both sides are brought to RGB32
    // first.
    for (const QString& c : pres.NoteCacheList) shown.push_back(LoadPicture(CacheFolder + c).convertToFormat(QImage::Format_RGB32));
    ASSERT_EQ(shown.size(), 3u);
    const int objects = pres.Drawing.ObjectCount();
    const int points = pres.Drawing.PointCount();

    pres.SaveProject(dir + "/rt.kvp");
    pres.OpenProject(page, dir + "/rt.kvp");
    ASSERT_EQ(pres.NoteCount(), 3);
    EXPECT_EQ(pres.Drawing.ObjectCount(), objects);
    EXPECT_EQ(pres.Drawing.PointCount(), points);
    EXPECT_EQ(pres.CurrentNote, 1);
    // Notes nobody has looked at yet cost no disk; painted on demand they are identical.
    EXPECT_EQ(QDir(CacheFolder).entryList(QDir::Files), QStringList());
    for (int i = 0; i < 3; ++i) {
        const QImage back = pres.NoteImage(page, i + 1).convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(back, shown[size_t(i)]) << "note " << i + 1;
    }
    EXPECT_EQ(page.PageBitmap.convertToFormat(QImage::Format_RGB32), shown[0]);
    // The logo is in every rebuilt cache but never in a background file.
    const QImage bgFile(WorkFolder + pres.NoteList[0]);
    // The point lies in the logo's corner, away from the strokes. If the file held the logo as
    // well, a repaint would lay a second half-transparent one over it and the pixels would no
    // longer match.
    EXPECT_EQ(bgFile.pixel(600, 330), qRgb(255, 255, 255));
    EXPECT_NE(shown[0].pixel(600, 330), qRgb(255, 255, 255));
}

TEST_F(ProjectTest, HandMadeArchiveOpensAndShowsItsStrokes) {
    pres.OpenProject(page, dataPath("handmade.kvp"));
    ASSERT_EQ(pres.NoteCount(), 2);
    EXPECT_EQ(pres.NoteList, (QStringList{"d_20110305070809045.bmp", "20110305070810123.bmp"}));
    EXPECT_EQ(pres.Drawing.ObjectCount(), 7);
    EXPECT_EQ(pres.Drawing.PointCount(), 13);
    EXPECT_EQ(pres.ProjectHeader.CreationTime, 40607.25);
    // The page takes its size from the project, not the 640 x 360 of a new presentation.
    ASSERT_EQ(page.PageBitmap.size(), QSize(320, 180));
    const QImage& p = page.PageBitmap;
    EXPECT_EQ(p.pixel(160, 60), qRgb(255, 0, 0));   // the red stroke
    EXPECT_EQ(p.pixel(160, 120), qRgb(0, 0, 255));  // the blue line
    EXPECT_EQ(p.pixel(160, 90), qRgb(255, 255, 255));
    ASSERT_TRUE(pres.btnNextMouseUp(page));
    // The same point was white on note 1, so green shows that the page really changed.
    EXPECT_EQ(page.PageBitmap.pixel(160, 90), qRgb(0, 255, 0)); // the green rectangle of note 2
    EXPECT_EQ(page.PageBitmap.pixel(20, 20), qRgb(255, 255, 224));
}

TEST_F(ProjectTest, HostileMemberNamesAreFlattenedOnOpening) {
    // A folder left by an earlier run would make the check for its absence fail without reason.
    QDir("/tmp/chalkon-abs").removeRecursively();
    // canonicalFilePath resolves the ".." and any links, so the checks look where an escaping
    // "../" would really have written.
    const QString parentOfWork = QFileInfo(WorkFolder + "..").canonicalFilePath();
    pres.OpenProject(page, dataPath("hostile_names.kvp"));
    EXPECT_EQ(pres.NoteCount(), 2);
    EXPECT_EQ(page.PageBitmap.pixel(160, 60), qRgb(255, 0, 0));
    EXPECT_FALSE(QFileInfo::exists(WorkFolder + "escaped.txt")); // nothing uses it: never unpacked
    EXPECT_FALSE(QFileInfo::exists(parentOfWork + "/escaped.txt"));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(parentOfWork + "/..").canonicalFilePath() + "/escaped.txt"));
    EXPECT_FALSE(QFileInfo::exists("/tmp/chalkon-abs"));
    EXPECT_EQ(QDir(WorkFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(ProjectTest, NotAnArchiveLeavesASoundNewPresentation) {
    // Starting from three notes gives the later count of one its meaning: the old presentation
    // must be gone.
    makeNotes(3);
    const QString junk = freshTempDir("junk") + "/junk.kvp";
    writeAll(junk, QByteArray(5000, 'x'));
    expectOpenFails(junk, "not a Chalkon project file");
    expectOpenFails(freshTempDir("none") + "/missing.kvp", "missing.kvp");
}

TEST_F(ProjectTest, MissingMemberLeavesASoundNewPresentation) {
    for (const char* member : {"MainEvt.evt", "Pts.evt", "KVP.dat", "Notes.inx"}) {
        auto members = handmadeMembers();
        members.remove(member);
        const QString path = freshTempDir("partial") + "/partial.kvp";
        packMembers(path, members);
        SCOPED_TRACE(member);
        expectOpenFails(path, QString(member) + " is missing");
    }
}

TEST_F(ProjectTest, DamagedNoteListAndNumbersOpenWithoutHarm) {
    auto members = handmadeMembers();
    // A third note whose bitmap is not in the archive, a line with a path, and objects that
    // name notes that do not exist.
    members["Notes.inx"] = "d_20110305070809045.bmp\r\n../../outside.bmp\r\nlost.bmp\r\n";
    QByteArray evt = members["MainEvt.evt"];
    // Three notes are listed, so 1 to 3 are valid: 99 lies above them, 0 and -5 below.
    for (int bogus : {99, -5, 0}) {
        TDrawObj o = rectObj(bogus, QRect(0, 0, 320, 180), 0x000000, QSize(320, 180));
        // The Id is the record's position in the file, counted from 0: the bytes so far divided by
        // the record size.
        o.Id = int(evt.size() / 723);
        evt += QByteArray(reinterpret_cast<const char*>(ObjToRecord(o).data()), 723);
    }
    TDrawObj huge = rectObj(3, QRect(0, 0, 10, 10), 0x000000, QSize(320, 180));
    huge.Kind = dkBackground;
    // 2000000000 still fits a 32-bit integer, but a page of that width and height would have 4e18
    // pixels. Note 3 has to come out at 640 x 360 instead, as checked further down.
    huge.PageWidth = 2000000000;
    huge.PageHeight = 2000000000;
    evt += QByteArray(reinterpret_cast<const char*>(ObjToRecord(huge).data()), 723);
    members["MainEvt.evt"] = evt;
    const QString path = freshTempDir("damaged") + "/damaged.kvp";
    packMembers(path, members);
    // Seen from the work area, this is the place that "../../outside.bmp" in the note list points
    // to. The file has to exist before the open, so that replacing or deleting it would show.
    const QString outside = QFileInfo(WorkFolder + "../..").canonicalFilePath() + "/outside.bmp";
    writeAll(outside, "keep me");

    pres.OpenProject(page, path);
    ASSERT_EQ(pres.NoteCount(), 3);
    EXPECT_EQ(pres.NoteList[1], "outside.bmp"); // reduced to a plain name in the work area
    EXPECT_EQ(page.PageBitmap.pixel(160, 60), qRgb(255, 0, 0));
    // The notes without a bitmap get a white page; the bogus objects paint nowhere.
    ASSERT_TRUE(pres.btnNextMouseUp(page));
    EXPECT_EQ(page.PageBitmap.pixel(10, 10), qRgb(255, 255, 255));
    ASSERT_TRUE(pres.btnNextMouseUp(page));
    EXPECT_EQ(page.PageBitmap.pixel(10, 10), qRgb(255, 255, 255));
    EXPECT_EQ(page.PageBitmap.size(), QSize(640, 360));
    // Deleting the note named like a file outside leaves that file alone.
    pres.DeleteNotes({1});
    EXPECT_EQ(readAll(outside), "keep me");
    QFile::remove(outside);
}

TEST_F(ProjectTest, MillionsOfSampleRecordsOpen) {
    auto members = handmadeMembers();
    QByteArray pts = members["Pts.evt"];
    TPoints s;
    s.ObjId = 123456; // an object that does not exist
    s.Step = 2;
    const TPtsRecord rec = PtsToRecord(s);
    const QByteArray one(reinterpret_cast<const char*>(rec.data()), PtsRecordSize);
    pts.reserve(pts.size() + 1200000 * PtsRecordSize);
    for (int i = 0; i < 1200000; ++i) pts += one;
    // These 20 bytes must not count as a sample: the number expected below is the project's own 13
    // points and the 1200000 added.
    pts += QByteArray(20, '\x7F'); // and a damaged tail
    members["Pts.evt"] = pts;
    const QString path = freshTempDir("big") + "/big.kvp";
    packMembers(path, members);
    pres.OpenProject(page, path);
    EXPECT_EQ(pres.Drawing.PointCount(), 13 + 1200000);
    EXPECT_EQ(page.PageBitmap.pixel(160, 60), qRgb(255, 0, 0));
}

TEST_F(ProjectTest, FailedSaveKeepsThePreviousFileTheWorkAreaAndTheModifiedFlag) {
    const QString dir = freshTempDir("full");
    const QString file = dir + "/p.kvp";
    pres.SaveProject(file);
    const QByteArray before = readAll(file);
    makeNotes(2);
    pres.SetModified();
    // Media that cannot be compressed, then a disk that takes no more than 64 KiB per file.
    QByteArray noise(1 << 20, '\0');
    quint32 x = 99;
    // A linear congruential generator with a fixed seed gives the same noise on every run. At 1
    // MiB it is sixteen times the size that the limit set below lets through.
    for (char& c : noise) c = char((x = x * 1103515245u + 12345u) >> 24);
    writeAll(WorkFolder + "$Audio.wma", noise);
    const QStringList workFiles = QDir(WorkFolder).entryList(QDir::Files);
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // Beyond the limit the system sends SIGXFSZ, which would end the whole test program. Once it
    // is ignored, the write fails with an error that SaveProject can report.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // The hard limit stays as it was, so the soft one can be raised again afterwards.
    small.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    // Stays empty if nothing is thrown, and the check for the message text then fails.
    QString message;
    try {
        pres.SaveProject(file);
    } catch (const std::runtime_error& e) {
        message = e.what();
    }
    // The limit holds for the whole process, so it is lifted before the checks and before the
    // second save, which needs the room.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_NE(message.indexOf("Cannot save \"p.kvp\""), -1) << message.toStdString();
    EXPECT_EQ(readAll(file), before);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"p.kvp"});
    EXPECT_TRUE(pres.ProjectModified);
    for (const QString& f : workFiles) EXPECT_TRUE(QFileInfo::exists(WorkFolder + f)) << f.toStdString();
    EXPECT_EQ(pres.NoteCount(), 2);
    // With room again the same presentation saves.
    pres.SaveProject(file);
    EXPECT_FALSE(pres.ProjectModified);
    EXPECT_NE(readAll(file), before);
}

// Files from strangers: each is refused with a clear message before it can cost the memory,
// disk or time its directory claims, and the presentation stays a sound new one.
TEST_F(ProjectTest, HostileArchivesAreRefusedWithAClearMessage) {
    const QString dir = freshTempDir("hostile");
    // Each case builds its archive in make and gives a part of the message that must refuse it.
    // The loop sends every case through expectOpenFails, so the new presentation left behind is
    // checked each time as well.
    struct Case {
        const char* what;
        std::function<void(const QString& path)> make;
        const char* message;
    };
    const Case cases[] = {
        {"a record member inflating to 129 MB of zeros",
         [](const QString& path) {
             auto m = handmadeMembers();
             // 129 << 20 is 135266304 bytes. Zeros deflate to a tiny fraction of that, so the size
             // of the archive itself gives no hint and the unpacked size has to decide.
             m["MainEvt.evt"] = QByteArray(129 << 20, '\0');
             packMembers(path, m);
         },
         "\"MainEvt.evt\" would unpack to 129 MB"},
        {"a note index of megabytes",
         [](const QString& path) {
             auto m = handmadeMembers();
             m["Notes.inx"] = QByteArray(5 << 20, 'x');
             packMembers(path, m);
         },
         "\"Notes.inx\" would unpack to"},
        {"two members for one file",
         [](const QString& path) {
             QList<QPair<QByteArray, QByteArray>> m;
             // The members of a working project are all present, so the clash of the two pictures
             // is the one thing left to refuse.
             for (auto [name, data] : handmadeMembers().asKeyValueRange()) m.append({name.toUtf8(), data});
             m.append(qMakePair(QByteArray("a/picture.bmp"), QByteArray("1")));
             m.append(qMakePair(QByteArray("b/picture.bmp"), QByteArray("2")));
             packRaw(path, m);
         },
         "\"picture.bmp\" twice"},
        {"more members than a project can hold",
         [](const QString& path) {
             QList<QPair<QByteArray, QByteArray>> m;
             // The <= makes one member more than MaxMembers. The names are plain numbers, so the
             // record members are absent too, and the expected message shows that the count is
             // checked before they are missed.
             for (int i = 0; i <= TArchiveLimits::MaxMembers; ++i) m.append({QByteArray::number(i), QByteArray()});
             packRaw(path, m);
         },
         "more than a Chalkon project can hold"},
        {"a note index listing more notes than a project can hold",
         [](const QString& path) {
             auto m = handmadeMembers();
             QByteArray inx;
             // From n0.bmp to n5000.bmp there are 5001 lines, one too many, yet they take up just
             // about 54 KB. It is the number of lines that is refused here, not the size of the
             // member.
             for (int i = 0; i <= TArchiveLimits::MaxNotes; ++i) inx += "n" + QByteArray::number(i) + ".bmp\r\n";
             m["Notes.inx"] = inx;
             packMembers(path, m);
         },
         "more than 5000 notes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir + "/" + QString::number(qHash(QByteArray(c.what))) + ".kvp";
        c.make(path);
        expectOpenFails(path, QString::fromUtf8(c.message));
    }
}

// A lecture whose sound is 64 MB of deflated zeros in a file of some 100 KB: the program and the
// batch export never unpack its media; the player (which plays them) refuses it before it
// writes anything. Media as the recorder stores them unpack where they are played.
TEST_F(ProjectTest, LectureMediaUnpackOnlyWherePlayedAndNoLargerThanTheFileAllows) {
    QList<QPair<QByteArray, QByteArray>> members;
    for (auto [name, data] : handmadeMembers().asKeyValueRange()) members.append({name.toUtf8(), data});
    // 64 << 20 is 67108864 bytes of zeros. The archive is made with packRaw because PackFolder
    // stores a .wma without deflating it, and the file would then be 64 MB itself.
    members.append({"$Audio.wma", QByteArray(64 << 20, '\0')});
    const QString bomb = freshTempDir("bomb") + "/lecture.kvt";
    packRaw(bomb, members);
    // The refusal weighs the unpacked size against the size of the file, so the test has no point
    // unless the file is small.
    ASSERT_LT(QFileInfo(bomb).size(), 1 << 20);

    pres.OpenProject(page, bomb); // the program
    EXPECT_FALSE(QFileInfo::exists(WorkFolder + "$Audio.wma"));
    EXPECT_EQ(pres.NoteCount(), 2);
    pres.LoadProject(page, bomb, {}, /*samplesInFile=*/true); // the batch export
    EXPECT_FALSE(QFileInfo::exists(WorkFolder + "$Audio.wma"));
    // The switch stays on from here, so the second lecture is opened as the player would open it.
    pres.UnpackMedia = true; // the player
    expectOpenFails(bomb, "its sound or video would unpack to 64 MB from a file of 0.1 MB");
    EXPECT_FALSE(QFileInfo::exists(WorkFolder + "$Audio.wma"));

    auto honest = handmadeMembers();
    // Noise hardly shrinks, so this 1 MiB of sound sits in a file of about the same size and
    // passes the comparison that stopped the zeros.
    QByteArray noise(1 << 20, '\0');
    quint32 x = 7;
    for (char& c : noise) c = char((x = x * 1103515245u + 12345u) >> 24);
    honest["$Audio.wma"] = noise;
    const QString lecture = freshTempDir("honest") + "/lecture.kvt";
    packMembers(lecture, honest);
    pres.OpenProject(page, lecture);
    EXPECT_EQ(readAll(WorkFolder + "$Audio.wma"), noise);
}

// A short note index naming one note thousands of times opens at once: notes are painted
// when shown, never all at opening, and members nothing uses are never unpacked.
TEST_F(ProjectTest, ManyNotesAndUnusedMembersCostNoDiskAtOpening) {
    auto m = handmadeMembers();
    // The split cuts at the carriage return, so first is the bare name and gets its line end back
    // before it is repeated. 3000 lines stay below the 5000 a project may list.
    const QByteArray first = m["Notes.inx"].split('\r').first();
    m["Notes.inx"] = (first + "\r\n").repeated(3000);
    m["unused.bin"] = QByteArray(1 << 20, 'u');
    const QString path = freshTempDir("many") + "/many.kvp";
    packMembers(path, m);

    pres.OpenProject(page, path);
    EXPECT_EQ(pres.NoteCount(), 3000);
    EXPECT_EQ(pres.NoteCacheList.size(), 3000);
    EXPECT_EQ(QDir(CacheFolder).entryList(QDir::Files), QStringList());
    // The hand-made members are exactly the files in use, so the work area must list their names
    // and nothing more. Both lists are sorted by name to be comparable.
    QStringList expected = handmadeMembers().keys(); // records and the pictures the notes use
    expected.sort();
    EXPECT_EQ(QDir(WorkFolder).entryList(QDir::Files, QDir::Name), expected);
    EXPECT_FALSE(QFileInfo::exists(WorkFolder + "unused.bin"));
    EXPECT_EQ(page.PageBitmap.pixel(160, 60), qRgb(255, 0, 0)); // note 1 shown, painted on demand

    // Leaving a note keeps its picture; the others still cost nothing.
    ASSERT_TRUE(pres.btnNextMouseUp(page));
    // Of 3000 notes just the one that was left has a picture on disk. The note now shown gets its
    // own when it is left in turn.
    EXPECT_EQ(QDir(CacheFolder).entryList(QDir::Files).size(), 1);
}
