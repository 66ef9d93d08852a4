// Damaged and hostile contents files: opening either refuses with a sentence that names the
// file, or replays what can be replayed. Never a crash, never a hang, never a frame of another
// size.
#include "base/WorkArea.h"
#include "draw/DrawRecord.h"
#include "draw/Page.h"
#include "notes/ContentsHeader.h"
#include "notes/Presentation.h"
#include "notes/ProjectArchive.h"
#include "notes/RecordingRecords.h"
#include "notes/RecordStream.h"
#include "replay/LectureModel.h"
#include "replay/Replay.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace {

// Makes one good lecture file through the notes model, then derives damaged files from it and
// plays them through TLecture and TReplay. The fixture makes the good file before a suite's tests
// run. A parameterised case either writes its output file whole or unpacks the good file into its
// own folder, overwrites bytes in the members and packs the folder again. The edits use fixed byte
// offsets, so they have to follow any change in the record layouts. Two more tests start from the
// same good file: one checks pixels against the recorded times, the other how the number of
// samples grows with repeated moves.
const QSize Screen(640, 400);

// A file that cannot be opened reads as empty bytes, so an edit of an absent member works on
// nothing instead of stopping the test.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves this function only, and
// the caller runs on. Truncating matters when the new bytes are fewer than the old ones, as no old
// tail may stay behind.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// Copies v in the machine's own byte order to an offset that need not be aligned. The type
// argument sets how many bytes are written, so callers name it where a literal would give another
// width.
template <class T>
void Put(QByteArray& b, qsizetype off, T v) {
    // A value that would not fit whole is dropped, and the array never grows. Four bytes at offset
    // 0 of a 3-byte array change nothing, since 4 > 3.
    if (off < 0 || off + qsizetype(sizeof(T)) > b.size()) return;
    std::memcpy(b.data() + off, &v, sizeof(T));
}

// A small lecture made through the notes model: two notes, strokes, a rectangle erased, a
// stroke moved, a zoom and a scroll, a turn back. Saved as a contents file at `path`.
void MakeLecture(const QString& root, const QString& path) {
    // Both folders are globals. They are pointed into the test's own directory while the lecture
    // is made and put back at the end.
    const QString oldWork = WorkFolder, oldCache = CacheFolder;
    WorkFolder = root + "/work/";
    CacheFolder = root + "/cache/";
    {
        TPresentation pres;
        // Set before NewPresentation. It empties both folders and makes them anew, so nothing from
        // an earlier run can get into the saved file.
        pres.CreateWorkAreaFn = [] {
            for (const QString& f : {WorkFolder, CacheFolder}) {
                QDir(f).removeRecursively();
                QDir().mkpath(f);
            }
        };
        TPage page;
        page.CreatePageBitmap(Screen);
        pres.WindowSize = Screen;
        pres.NewPresentation(page);
        // Installed before PrepareLecture and after NewPresentation, so objects reported through
        // the hook from here on get an event header on the timeline.
        pres.Hooks.RecordObject = [&pres](const TDrawObj& o) { RecordEventHeader(pres, o); };
        // The result is kept until the end, where its note and last object index go into the
        // contents header.
        const TPresentation::TLectureStart start = pres.PrepareLecture(page);
        pres.RecordingState = TRecordingState::Lecture;
        // Adds a stroke and records it as a pen would: begin, 20 samples 0.01 s apart, end. The
        // note number comes from CurrentNote at the time of the call, so the same lambda serves
        // both notes.
        const auto stroke = [&](double t, QPoint from) -> TDrawObj& {
            pres.RecordingClock = t;
            TDrawObj o;
            o.Kind = dkFreePen;
            o.Time = t;
            o.NoteNo = pres.CurrentNote;
            o.PageWidth = Screen.width();
            o.PageHeight = Screen.height();
            o.ShapeClass = 1;
            o.Color = 0xFF0000; // blue
            o.LineWidth = 4;
            // The samples refer to the stroke by Id, so the object has to be added before the
            // first point.
            const TDrawObj& s = pres.Drawing.AddObject(o);
            RecordStrokeBegin(pres, s);
            for (int i = 0; i < 20; ++i) {
                pres.RecordingClock = t + 0.01 * i;
                TPoints p;
                p.ObjId = s.Id;
                p.Time = pres.RecordingClock;
                // 1 marks the first sample, 3 the last and 2 those between.
                p.Step = std::uint8_t(i == 0 ? 1 : i == 19 ? 3 : 2);
                // x grows by 10 for each sample and y cycles through 0, 7 and 14, so a stroke from
                // 40,40 ends at 230,47.
                p.OrgPt = p.CurPt = p.BasePt = from + QPoint(10 * i, (i % 3) * 7);
                pres.Drawing.AddPoint(p);
                RecordStrokeSample(pres, p);
            }
            TDrawObj& done = pres.Drawing.Object(s.Id);
            // The bounds match the samples: 19 steps of 10 give a width of 190, and the highest
            // offset, 2 * 7, gives a height of 14.
            done.Bounds = done.OrgBounds = TSingleRect{float(from.x()), float(from.y()), 190.0f, 14.0f};
            RecordStrokeEnd(pres, done);
            return done;
        };
        TDrawObj& first = stroke(1.0, {40, 40});
        pres.RecordingClock = 2.0;
        TDrawObj rect;
        rect.Kind = dkFillRectangle;
        rect.Time = 2.0;
        rect.NoteNo = 1;
        rect.PageWidth = Screen.width();
        rect.PageHeight = Screen.height();
        // The middle of this rectangle is 360,240, the pixel that the undamaged lecture's test
        // looks at.
        rect.Bounds = rect.OrgBounds = TSingleRect{300, 200, 120, 80};
        rect.Color = 0x00FF00;
        rect.LineWidth = 3;
        const TDrawObj& r = pres.Drawing.AddObject(rect);
        RecordPlacedObject(pres, r);
        pres.RecordingClock = 3.0;
        // An erase takes two steps: the object itself is marked deleted, and a separate erase
        // object names it through RefId.
        pres.Drawing.Object(r.Id).Deleted = true;
        TDrawObj erase;
        erase.Kind = dkErase;
        erase.Action = daErased;
        erase.Time = 3.0;
        erase.RefId = r.Id;
        erase.NoteNo = 1;
        RecordEraseEvent(pres, pres.Drawing.AddObject(erase));
        pres.RecordingClock = 4.0;
        // OrgPt keeps the place where the pen drew, while CurPt and BasePt take the move. The
        // first sample goes from 40,40 to 70,100.
        for (TPoints& p : pres.Drawing.Samples(first.Id)) p.CurPt = p.BasePt = p.CurPt + QPoint(30, 60);
        first.Bounds.X += 30;
        first.Bounds.Y += 60;
        // Recorded after the samples and bounds have taken their new places, so that both hold the
        // moved state at this call.
        RecordChange(pres, first, daMoved);
        pres.RecordingClock = 5.0;
        TDrawObj zoom;
        zoom.Kind = dkZoom;
        zoom.Time = 5.0;
        zoom.NoteNo = 1;
        zoom.Zoom = 2.0f;
        RecordEventHeader(pres, pres.Drawing.AddObject(zoom));
        TDrawObj scroll;
        scroll.Kind = dkScroll;
        scroll.Time = 5.5;
        scroll.NoteNo = 1;
        scroll.ScrollX = 100;
        scroll.ScrollY = 120;
        RecordEventHeader(pres, pres.Drawing.AddObject(scroll));
        pres.RecordingClock = 5.8;
        // The old angle has to be saved before the next line overwrites it.
        first.PrevAngle = first.Angle;
        first.Angle = 180.0f;
        RecordChange(pres, first, daRotated);
        pres.RecordingClock = 6.0;
        // The second stroke below falls on the note made here, because the lambda reads
        // CurrentNote anew.
        pres.NewNote(page, 1);
        stroke(7.0, {60, 200});
        pres.RecordingClock = 8.0;
        pres.btnPrevMouseUp(page);
        pres.RecordingState = TRecordingState::Stopped;
        TContentsHeader h;
        h.ContentType = 1;
        // Written in units of 1e-7 s: 9.0 * 1e7 stands for the 9 s that the undamaged lecture's
        // test reads back.
        h.Duration = 9.0 * 1e7;
        h.WindowWidth = Screen.width();
        h.WindowHeight = Screen.height();
        h.StartNote = start.Note;
        h.LastObjectIndex = start.LastObjectIndex;
        const QByteArray bytes = h.ToBytes();
        QFile media(WorkFolder + "$Audio.wma");
        // 8192 bytes of filler, not sound. It has to be in the work folder before SaveProject for
        // the lecture to carry a media member.
        if (media.open(QIODevice::WriteOnly)) media.write(QByteArray(8192, 'w'));
        media.close();
        pres.SaveProject(path, &bytes);
    }
    WorkFolder = oldWork;
    CacheFolder = oldCache;
}

// The members of a contents file, changed and packed again.
using TDamage = std::function<void(const QString& folder)>;

// Reads the whole member, lets `edit` change it in memory and writes it back, so an edit may also
// shorten or lengthen it. A name that does not exist would create a new member from empty bytes.
void EditMember(const QString& folder, const char* name, const std::function<void(QByteArray&)>& edit) {
    QByteArray b = ReadAll(folder + "/" + name);
    edit(b);
    WriteAll(folder + "/" + name, b);
}

// Every record of a record file.
void EachRecord(QByteArray& b, int size, const std::function<void(qsizetype at, int index)>& f) {
    // A tail shorter than one record is not visited. The size is read again at each step, so a
    // callback that appends would lengthen the walk; append after it instead.
    for (qsizetype at = 0, i = 0; at + size <= b.size(); at += size, ++i) f(at, int(i));
}

struct HostileCase {
    // Serves as the test's name, the output file's name and the unpack folder's name. It must be
    // unique and hold only letters, digits and underscores, as googletest requires.
    const char* Name;
    // When both functions are set, `Whole` wins and this one is not called.
    TDamage Damage;      // on the unpacked members; null: `Whole` makes the file
    std::function<void(const QString& good, const QString& out)> Whole;
    bool Refused;        // Open must throw
};

// Googletest counts the parameterised tests and the TEST_F tests as separate suites, so the setup
// runs once for each and makes a fresh directory and good file. The tests of a suite share that
// file and must not change it. A TEST_F test has no parameter and must not call GetParam.
class HostileContents : public ::testing::TestWithParam<HostileCase> {
protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        good = dir->filePath("good.kvt");
        MakeLecture(dir->filePath("make"), good);
        // Only with the variable set are files also copied out as seeds. QFile::copy does not
        // overwrite, so a seed of the same name already in that folder stays as it is.
        if (const QString seeds = qEnvironmentVariable("CHALKON_REPLAY_SEEDS"); !seeds.isEmpty())
            QFile::copy(good, seeds + "/Good.kvt");
    }
    static void TearDownTestSuite() {
        // Deleting the object removes the directory with the files in it; the null pointer lets
        // the next suite start afresh.
        delete dir;
        dir = nullptr;
    }
    static QTemporaryDir* dir;
    static QString good;
};
QTemporaryDir* HostileContents::dir = nullptr;
QString HostileContents::good;

TEST_P(HostileContents, RefusesWithASentenceOrReplaysWhatItCan) {
    const HostileCase& c = GetParam();
    const QString out = dir->filePath(QString("%1.kvt").arg(c.Name));
    if (c.Whole) {
        c.Whole(good, out);
    } else {
        const QString folder = dir->filePath(c.Name);
        // Each case gets a folder of its own, so the damage of one cannot reach another.
        ASSERT_TRUE(QDir().mkpath(folder));
        UnpackArchive(good, folder);
        c.Damage(folder);
        PackFolder(folder, out);
    }
    // The damaged files seed the replay's fuzz target (tests/data/fuzz/replay).
    if (const QString seeds = qEnvironmentVariable("CHALKON_REPLAY_SEEDS"); !seeds.isEmpty() && QFileInfo(out).isFile())
        QFile::copy(out, seeds + "/" + QFileInfo(out).fileName());
    std::unique_ptr<TLecture> lecture;
    // Only std::runtime_error counts as a refusal. An exception of another type leaves the test
    // body and is reported as a failure.
    try {
        lecture = TLecture::Open(out);
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(c.Refused) << "refused: " << e.what();
        const QString text = QString::fromUtf8(e.what());
        // Checked for an unexpected refusal too, so the sentence must name the file in either
        // case.
        EXPECT_TRUE(text.contains(QFileInfo(out).fileName())) << e.what();
        return;
    }
    ASSERT_TRUE(lecture);
    EXPECT_FALSE(c.Refused) << "opened";
    const QSize view = lecture->ViewSize();
    ASSERT_TRUE(view.isValid() && !view.isEmpty());
    // Widened to 64 bits before multiplying, since the product of two absurd sides could overflow
    // an int and pass as small.
    EXPECT_LE(qint64(view.width()) * view.height(), 16384LL * 16384LL);
    const double d = lecture->Duration();
    // Stops the test here if it fails, because the times asked for below are computed from d.
    ASSERT_TRUE(std::isfinite(d));
    EXPECT_GE(d, 0.0);
    for (const TLecture::TNoteMark& m : lecture->NoteTurns()) {
        EXPECT_TRUE(std::isfinite(m.Time));
        EXPECT_GE(m.Note, 1);
        EXPECT_LE(m.Note, lecture->NoteCount());
    }
    TReplay replay(*lecture);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The order jumps on purpose: forward to the end, back to a quarter, then out of range and not
    // a number. The ordinary times at the end show that the replay still works after those.
    for (double t : {0.0, d / 3, d / 2, d, d / 4, -5.0, nan, 1e300, -1e300, 2.5, 5.7, 8.5}) {
        const QImage& f = replay.Frame(t);
        EXPECT_EQ(f.size(), view) << t;
        // The empty case needs its own test, because QRect::contains gives false for a null
        // rectangle even though no change is a valid answer.
        EXPECT_TRUE(f.rect().contains(replay.ChangedRect()) || replay.ChangedRect().isEmpty()) << t;
        EXPECT_GE(replay.CurrentNote(), 1);
    }
    // Notes are numbered from 1, so -3, 0 and 1000 ask for notes that the lecture lacks; a picture
    // of the view's size must come back all the same.
    for (int n : {-3, 0, 1, 2, 1000}) EXPECT_EQ(replay.NoteFrame(n).size(), view) << n;
}

// Refusal is expected for a file that is absent, not an archive or cut in half, and for one
// without MainEvt.evt or with an empty Notes.inx. The other entries must open and replay. Offsets
// are counted from the start of the record or, for KVT.dat, of the member.
const HostileCase Cases[] = {
    {"Missing", {}, [](const QString&, const QString&) {}, true},
    {"NotAnArchive", {}, [](const QString&, const QString& out) { WriteAll(out, QByteArray(5000, 'x')); }, true},
    {"Truncated", {},
     [](const QString& good, const QString& out) {
         const QByteArray b = ReadAll(good);
         WriteAll(out, b.left(b.size() / 2));
     },
     true},
    {"NoObjects", [](const QString& f) { QFile::remove(f + "/MainEvt.evt"); }, {}, true},
    {"NoNotes", [](const QString& f) { WriteAll(f + "/Notes.inx", QByteArray()); }, {}, true},
    // The media cut short: the drawing replays; the sound is the media reader's business.
    {"TruncatedMedia", [](const QString& f) { EditMember(f, "$Audio.wma", [](QByteArray& b) { b.truncate(7); }); },
     {}, false},
    {"NoTimeline",
     [](const QString& f) {
         for (const char* m : {"RecHeader.evt", "RecDetail.evt", "RecPts.evt"}) QFile::remove(f + "/" + m);
     },
     {}, false},
    {"ShortHeader", [](const QString& f) { WriteAll(f + "/KVT.dat", QByteArray("\x01\x00\x07", 3)); }, {}, false},
    {"AbsurdHeader",
     [](const QString& f) {
         EditMember(f, "KVT.dat", [](QByteArray& b) {
             Put<double>(b, 152, std::numeric_limits<double>::infinity());
             Put<std::int32_t>(b, 192, 1 << 30);
             Put<std::int32_t>(b, 196, -5);
             Put<std::int32_t>(b, 468, -7);
             Put<std::int32_t>(b, 472, std::numeric_limits<std::int32_t>::max());
             Put<std::int32_t>(b, 200, 9999);
         });
     },
     {}, false},
    {"NegativeDurationAndEveryObjectBefore",
     [](const QString& f) {
         EditMember(f, "KVT.dat", [](QByteArray& b) {
             // Unlike the infinity in the case before, -1e30 is finite, so a check for finite
             // numbers alone would let it through; the test also wants a duration of at least 0.
             Put<double>(b, 152, -1e30);
             Put<std::int32_t>(b, 472, -1000);
             Put<std::int32_t>(b, 468, 1000);
         });
     },
     {}, false},
    {"DetailsNameMissingObjects",
     [](const QString& f) {
         EditMember(f, "RecDetail.evt", [](QByteArray& b) {
             EachRecord(b, RecDetailRecordSize, [&](qsizetype at, int i) {
                 // Records with an odd index name a huge id and claim a move, those with an even
                 // index a negative id and a rotation.
                 Put<std::int32_t>(b, at + 7, i % 2 ? 987654321 : -5); // Id
                 Put<std::int32_t>(b, at + 3, std::numeric_limits<std::int32_t>::min()); // RefId
                 b[at + 1] = char(i % 2 ? daMoved : daRotated);
             });
         });
     },
     {}, false},
    {"ChangesOfTheWrongKindAndAbsurdShapes",
     [](const QString& f) {
         EditMember(f, "RecDetail.evt", [](QByteArray& b) {
             EachRecord(b, RecDetailRecordSize, [&](qsizetype at, int) {
                 b[at + 1] = char(daResized);
                 Put<float>(b, at + 105, std::numeric_limits<float>::quiet_NaN()); // Bounds.X
                 // Just within the range of a float, whose largest value is about 3.4e38, so
                 // doubling it gives infinity.
                 Put<float>(b, at + 113, 3e38f);                                  // Bounds.Width
                 Put<float>(b, at + 198, 1e30f);                                  // Angle
                 Put<std::int32_t>(b, at + 189, 1 << 30);                         // LineWidth
                 Put<std::int32_t>(b, at + 31, -1);                                // PageWidth
                 Put<double>(b, at + 15, std::numeric_limits<double>::quiet_NaN()); // Time
             });
         });
     },
     {}, false},
    {"PointsNameMissingDetails",
     [](const QString& f) {
         EditMember(f, "RecPts.evt", [](QByteArray& b) {
             EachRecord(b, RecPtsRecordSize, [&](qsizetype at, int i) {
                 // Cycles through below range, far above range and 0, so a third of the points all
                 // give the same valid-looking number.
                 Put<std::int32_t>(b, at + 4, i % 3 == 0 ? -1 : i % 3 == 1 ? 1 << 30 : 0);
                 Put<std::int32_t>(b, at + 39, std::numeric_limits<std::int32_t>::max());
             });
         });
     },
     {}, false},
    {"PartialRecords",
     [](const QString& f) {
         // Taking 5 bytes off leaves the last record incomplete and those before it whole.
         for (const char* m : {"RecHeader.evt", "RecDetail.evt", "RecPts.evt", "MainEvt.evt", "Pts.evt"})
             EditMember(f, m, [](QByteArray& b) { b.chop(std::min<qsizetype>(b.size(), 5)); });
     },
     {}, false},
    {"TimelineOutOfOrder",
     [](const QString& f) {
         EditMember(f, "MainEvt.evt", [](QByteArray& b) {
             // Times fall as the index rises: 50, 47, 44 and so on, below zero from index 17 (50 -
             // 51 = -1).
             EachRecord(b, DrawRecordSize, [&](qsizetype at, int i) { Put<double>(b, at + 11, 50.0 - 3.0 * i); });
         });
         EditMember(f, "Pts.evt", [](QByteArray& b) {
             // Neighbouring samples lie far apart in time: index 1 gets 999999, index 2 gets -2,
             // index 3 gets 999997.
             EachRecord(b, PtsRecordSize, [&](qsizetype at, int i) { Put<double>(b, at + 4, i % 2 ? 1e6 - i : -i); });
         });
     },
     {}, false},
    {"TimesNotNumbers",
     [](const QString& f) {
         EditMember(f, "MainEvt.evt", [](QByteArray& b) {
             EachRecord(b, DrawRecordSize, [&](qsizetype at, int i) {
                 // The three values take turns. A NaN compares false with everything, so a plain
                 // comparison of times cannot put such records in order.
                 Put<double>(b, at + 11, i % 3 == 0   ? std::numeric_limits<double>::quiet_NaN()
                                         : i % 3 == 1 ? std::numeric_limits<double>::infinity()
                                                      : -std::numeric_limits<double>::infinity());
             });
         });
         EditMember(f, "Pts.evt", [](QByteArray& b) {
             EachRecord(b, PtsRecordSize, [&](qsizetype at, int) {
                 Put<double>(b, at + 4, std::numeric_limits<double>::quiet_NaN());
             });
         });
     },
     {}, false},
    {"EventsGoneWild",
     [](const QString& f) {
         EditMember(f, "MainEvt.evt", [](QByteArray& b) {
             EachRecord(b, DrawRecordSize, [&](qsizetype at, int i) {
                 // The kind is the record's first byte. It is read as unsigned because char may be
                 // signed, and a value above 127 would then compare as negative.
                 const auto kind = quint8(b[at]);
                 if (kind == dkZoom) Put<float>(b, at + 455, i % 2 ? std::numeric_limits<float>::quiet_NaN() : 1e30f);
                 if (kind == dkScroll || kind == dkZoom) {
                     Put<std::int32_t>(b, at + 459, std::numeric_limits<std::int32_t>::max());
                     Put<std::int32_t>(b, at + 463, std::numeric_limits<std::int32_t>::min());
                 }
                 if (kind == dkErase) Put<std::int32_t>(b, at + 3, i); // erases itself
                 if (kind == dkNoteTurn) Put<std::int32_t>(b, at + 23, i % 2 ? 77 : -1);
             });
         });
     },
     {}, false},
    {"IdsThatAreNotIndices",
     [](const QString& f) {
         EditMember(f, "MainEvt.evt", [](QByteArray& b) {
             EachRecord(b, DrawRecordSize, [&](qsizetype at, int i) {
                 // Gives both kinds of bad id at once: records with an even index all share id 3,
                 // those with an odd index get distinct ids close to the largest int.
                 Put<std::int32_t>(b, at + 7, i % 2 ? std::numeric_limits<std::int32_t>::max() - i : 3);
             });
         });
     },
     {}, false},
    {"ObjectsOnNotesThatDoNotExist",
     [](const QString& f) {
         EditMember(f, "MainEvt.evt", [](QByteArray& b) {
             EachRecord(b, DrawRecordSize, [&](qsizetype at, int i) {
                 Put<std::int32_t>(b, at + 23, i % 2 ? 40000 : std::numeric_limits<std::int32_t>::min());
             });
         });
     },
     {}, false},
    {"PagesOfAbsurdSize",
     [](const QString& f) {
         EditMember(f, "MainEvt.evt", [](QByteArray& b) {
             EachRecord(b, DrawRecordSize, [&](qsizetype at, int) {
                 // 1 << 20 by 1 is only 1,048,576 pixels, far below the 268,435,456 the test
                 // allows, so a limit on area alone would not notice the long side.
                 Put<std::int32_t>(b, at + 27, 1 << 20);
                 Put<std::int32_t>(b, at + 31, 1);
             });
         });
     },
     {}, false},
    {"MissingNotePictures",
     [](const QString& f) {
         // The list of names is complete before the loop begins, so removing files does not
         // disturb it.
         for (const QString& n : QDir(f).entryList({"*.bmp"}, QDir::Files)) QFile::remove(f + "/" + n);
     },
     {}, false},
    {"NotePicturesThatAreNotPictures",
     [](const QString& f) {
         // Starts with the two letters that open a BMP file, so a look at the signature alone
         // would accept it.
         for (const QString& n : QDir(f).entryList({"*.bmp"}, QDir::Files)) WriteAll(f + "/" + n, "BM garbage");
     },
     {}, false},
};

INSTANTIATE_TEST_SUITE_P(Damaged, HostileContents, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.Name); });

// The good lecture itself opens, and its moments are what was recorded: the rectangle is
// there from 2 s until its erase at 3 s, the stroke moves at 4 s, the zoom at 5 s, the scroll
// at 5.5 s, the stroke turns at 5.8 s.
TEST_F(HostileContents, TheUndamagedLectureReplaysItsEvents) {
    const auto lecture = TLecture::Open(good);
    ASSERT_TRUE(lecture);
    EXPECT_EQ(lecture->ViewSize(), Screen);
    EXPECT_DOUBLE_EQ(lecture->Duration(), 9.0);
    TReplay replay(*lecture);
    // Looks at the middle of the filled rectangle. Its colour 0x00FF00 is green whichever end the
    // red byte is at.
    const auto green = [&](double t) {
        const QImage& f = replay.Frame(t);
        return f.pixel(360, 240) == qRgb(0, 255, 0);
    };
    EXPECT_FALSE(green(1.9));
    EXPECT_TRUE(green(2.0));
    EXPECT_TRUE(green(2.99));
    EXPECT_FALSE(green(3.0));
    // Asked after the erase at 3.0 has been shown, so the replay has to go back and bring the
    // rectangle up again.
    EXPECT_TRUE(green(2.5)) << "back again";
    // The stroke's first sample: at 40,40 until the move, then 30,60 further.
    const auto inkAt = [&](double t, QPoint p) { return qRed(replay.Frame(t).pixel(p)) < 128; };
    EXPECT_FALSE(inkAt(0.99, {40, 40}));
    EXPECT_TRUE(inkAt(3.5, {40, 40}));
    EXPECT_FALSE(inkAt(4.0, {40, 40}));
    EXPECT_TRUE(inkAt(4.0, {70, 100}));
    EXPECT_TRUE(inkAt(1.5, {40, 40})) << "back before the move";
    // At 200 % the moved stroke's start is at twice its place.
    EXPECT_TRUE(inkAt(5.2, {140, 200}));
    // Scrolled by 100, 120.
    EXPECT_TRUE(inkAt(5.6, {40, 80}));
    // Turned half round about the middle of its bounds (165, 107): the first sample goes to
    // 260, 114, at 200 % and scrolled 420, 108.
    EXPECT_FALSE(inkAt(5.9, {40, 80}));
    EXPECT_TRUE(inkAt(5.9, {420, 108}));
    // Going back before the turn, the stroke's last sample is at 260,107, drawn at 420,94. That is
    // 14 pixels above the tested point, which therefore stays clear.
    EXPECT_FALSE(inkAt(5.7, {420, 108})) << "not before the turn";
    EXPECT_EQ(replay.CurrentNote(), 1);
    // The picture is not needed; the call moves the replay to that time, and CurrentNote then
    // answers for it.
    replay.Frame(7.5);
    EXPECT_EQ(replay.CurrentNote(), 2);
    replay.Frame(8.5);
    EXPECT_EQ(replay.CurrentNote(), 1);
}

} // namespace

namespace {

// A stroke of 20,000 samples moved 2,000 times, the moves without their recorded points (a
// stroke's points are all moved with it, so each move would otherwise need the whole stroke
// again): the opened lecture holds about as many samples as the file, not samples times moves.
TEST_F(HostileContents, ManyMovesOfALongStrokeCostMemoryLinearInTheFile) {
    // A copy of the stroke for each move would come to 20,000 * 2,000 = 40,000,000 samples, far
    // over the limit checked below.
    constexpr int ExtraSamples = 20000, Moves = 2000;
    const QString folder = dir->filePath("many-moves");
    ASSERT_TRUE(QDir().mkpath(folder));
    UnpackArchive(good, folder);
    std::int32_t stroke = -1;
    EditMember(folder, "Pts.evt", [&](QByteArray& b) {
        ASSERT_GE(b.size(), 51);
        // The first sample record belongs to the stroke that is moved, and its first four bytes
        // are the object's id. The search for the move record below relies on this value, so
        // Pts.evt has to be edited first.
        std::memcpy(&stroke, b.constData(), 4);
        QByteArray sample = b.left(51);
        sample[16] = 2; // a pen move
        QByteArray more;
        for (int i = 0; i < ExtraSamples; ++i) more += sample;
        // Put in right after the first sample, so the added pen moves lie inside the stroke,
        // before its last sample.
        b.insert(51, more);
    });
    EditMember(folder, "RecDetail.evt", [&](QByteArray& b) {
        QByteArray move;
        EachRecord(b, RecDetailRecordSize, [&](qsizetype at, int) {
            std::int32_t id = 0;
            std::memcpy(&id, b.constData() + at + 7, 4);
            // Keeps the first move record of this very stroke as a pattern. The id has to match,
            // as a move of another object would leave the long stroke alone.
            if (move.isEmpty() && std::uint8_t(b[at + 1]) == daMoved && id == stroke) move = b.mid(at, RecDetailRecordSize);
        });
        ASSERT_FALSE(move.isEmpty());
        for (int k = 0; k < Moves; ++k) {
            QByteArray copy = move;
            // The times run from 4.0 to 4.9995, so all the moves come before the zoom at 5 s.
            Put(copy, 15, 4.0 + 0.0005 * k);
            b += copy;
        }
    });
    // Counted in the edited members, 51 bytes to a drawn sample and 56 to a recorded one, so the
    // limit below grows with the file itself.
    const qint64 fileSamples = ReadAll(folder + "/Pts.evt").size() / 51 + ReadAll(folder + "/RecPts.evt").size() / 56;
    const QString out = dir->filePath("ManyMovesOfALongStroke.kvt");
    PackFolder(folder, out);
    if (const QString seeds = qEnvironmentVariable("CHALKON_REPLAY_SEEDS"); !seeds.isEmpty())
        QFile::copy(out, seeds + "/" + QFileInfo(out).fileName());

    const auto lecture = TLecture::Open(out);
    ASSERT_TRUE(lecture);
    const TLectureModel* m = lecture->Model();
    ASSERT_TRUE(m);
    // Guards against an opening that stays small by dropping the long stroke's samples; the limit
    // below would pass then too.
    EXPECT_GE(m->Pres->Drawing.PointCount(), ExtraSamples);
    size_t shapes = 0;
    for (const TReplayObject& o : m->Objects) shapes = std::max(shapes, o.Versions.size());
    EXPECT_GE(shapes, size_t(Moves)); // every move is a shape of its own
    // The stroke's samples, once more as drawn (before its first move), and those recorded.
    EXPECT_LE(m->Pres->Drawing.PointCount(), 2 * fileSamples);
    TReplay replay(*lecture);
    // One time before the moves, two among them and one after the turn back to the first note.
    for (double t : {1.5, 4.2, 4.9, 8.5}) EXPECT_EQ(replay.Frame(t).size(), Screen) << t;
}

} // namespace
