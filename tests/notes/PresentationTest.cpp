// Notes: creation with paper kinds, paging, the note cache, reordering and deletion.
#include "NotesTestSupport.h"

#include "notes/NoteRender.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

using namespace notestest;

// The fixture's SetUp has already called NewPresentation, so this looks at its result. The
// background comes first in the object list and the note turn second, with ids counting from 0.
TEST_F(PresentationTest, NewPresentationHasOnePlainNote) {
    EXPECT_EQ(pres.NoteCount(), 1);
    EXPECT_EQ(pres.CurrentNote, 1);
    EXPECT_TRUE(pres.NoteList[0].startsWith("d_"));
    EXPECT_EQ(pres.NoteList[0].size(), 2 + 17 + 4);
    EXPECT_EQ(pres.CurrentNoteName, pres.NoteList[0]);
    ASSERT_EQ(pres.Drawing.ObjectCount(), 2);
    const TDrawObj& bg = pres.Drawing.Object(0);
    const TDrawObj& turn = pres.Drawing.Object(1);
    EXPECT_EQ(bg.Kind, dkBackground);
    EXPECT_EQ(turn.Kind, dkNoteTurn);
    for (const TDrawObj* o : {&bg, &turn}) {
        EXPECT_EQ(o->NoteNo, 1);
        EXPECT_EQ(o->PageWidth, 640);
        EXPECT_EQ(o->PageHeight, 360);
        EXPECT_TRUE(o->PlainPaper);
        EXPECT_EQ(o->Time, 0.0);
        EXPECT_EQ(o->NoteName, pres.NoteList[0]);
    }
    EXPECT_EQ(bg.Id, 0);
    EXPECT_EQ(turn.Id, 1);
    // The background file holds the white page.
    const QImage file(WorkFolder + pres.NoteList[0]);
    ASSERT_EQ(file.size(), QSize(640, 360));
    EXPECT_EQ(file.pixel(5, 5), qRgb(255, 255, 255));
    // Creating the presentation adds two objects and writes a file, yet does not count as a change
    // to be saved.
    EXPECT_FALSE(pres.ProjectModified);
    EXPECT_EQ(pres.ProjectState, 0);
}

// The "d_" prefix of the file name and IsExtendable go together: plain notes and kind 2 have both,
// the other paper kinds neither.
TEST_F(PresentationTest, PaperKindsNamesAndPictures) {
    const struct {
        int kind;
        bool prefixed;
    } kinds[] = {{1, true}, {2, true}, {3, false}, {4, false}, {5, false}, {6, false}};
    Settings.Note.Color = 12; // blue note colour for plain notes
    // The page holds its own copy of the note settings, as set in SetUp, so a changed colour has
    // to be copied over again.
    page.Note = Settings.Note;
    for (const auto& k : kinds) {
        pres.NewNote(page, k.kind);
        EXPECT_EQ(pres.CurrentNoteName.startsWith("d_"), k.prefixed) << k.kind;
        EXPECT_EQ(pres.IsExtendable(pres.CurrentNote), k.prefixed) << k.kind;
        const QImage bg(WorkFolder + pres.CurrentNoteName);
        ASSERT_FALSE(bg.isNull()) << k.kind;
        if (k.kind == 1) {
            EXPECT_EQ(bg.pixel(100, 100), qRgb(0, 0, 255));
        } else {
            // The paper picture stretched over the page equals the picture scaled directly.
            const QImage paper = QImage(TPresentation::PaperFile(k.kind));
            ASSERT_FALSE(paper.isNull()) << k.kind;
            // The comparison is exact, so the expected picture must be made with the same white
            // ground and smooth scaling as the note's background. Another render hint would change
            // the blended pixels.
            QImage expect(bg.size(), QImage::Format_ARGB32_Premultiplied);
            expect.fill(Qt::white);
            QPainter p(&expect);
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            p.drawImage(expect.rect(), paper);
            p.end();
            // QImage's comparison fails on differing formats, so both sides are brought to RGB32
            // first.
            EXPECT_EQ(bg.convertToFormat(QImage::Format_RGB32), expect.convertToFormat(QImage::Format_RGB32))
                << k.kind;
        }
    }
    EXPECT_TRUE(TPresentation::PaperFile(2).endsWith("/Paper/BlackBoard.gif"));
    EXPECT_TRUE(TPresentation::PaperFile(5).endsWith("/Paper/ManuScript_k.gif"));
    // The language is looked up at the time of the call: SetUp's 1033 gives the _k file and 1041
    // the _j file. The size loop below therefore measures the _j picture for kind 5.
    LanguageId = 1041;
    EXPECT_TRUE(TPresentation::PaperFile(5).endsWith("/Paper/ManuScript_j.gif"));
    for (int kind = 2; kind <= 6; ++kind) {
        const QImage paper(TPresentation::PaperFile(kind));
        EXPECT_GE(paper.width(), 1920) << kind;
        EXPECT_GE(paper.height(), 1080) << kind;
    }
}

TEST_F(PresentationTest, NewNoteOnNoteTwoOfFiveBecomesNoteThree) {
    // makeNotes leaves the last note current, so the loop pages back from 5 to 2. A new note goes
    // in right after the current one.
    makeNotes(5);
    while (pres.CurrentNote > 2) ASSERT_TRUE(pres.btnPrevMouseUp(page));
    const QStringList before = pres.NoteList;
    pres.NewNote(page, 4);
    EXPECT_EQ(pres.CurrentNote, 3);
    ASSERT_EQ(pres.NoteCount(), 6);
    EXPECT_EQ(pres.NoteList[2], pres.CurrentNoteName);
    EXPECT_EQ(pres.NoteList.mid(0, 2), before.mid(0, 2));
    // The former notes 3 to 5 sit at index 2 of the old list and at index 3 of the new one, in the
    // same order.
    EXPECT_EQ(pres.NoteList.mid(3), before.mid(2));
    // Markers of former notes 3..5 now carry 4..6; the new note's cache is written at once.
    EXPECT_EQ(noteNos(dkFillRectangle), (std::vector<int>{1, 2, 4, 5, 6}));
    ASSERT_EQ(pres.NoteCacheList.size(), 6);
    EXPECT_EQ(pres.NoteCacheList[2], pres.CurrentNoteName);
    EXPECT_TRUE(QFileInfo::exists(CacheFolder + pres.CurrentNoteName));
    // Its background and note-turn objects name note 3.
    const TDrawObj& last = pres.Drawing.Object(pres.Drawing.ObjectCount() - 1);
    EXPECT_EQ(last.Kind, dkNoteTurn);
    EXPECT_EQ(last.NoteNo, 3);
    // Paging shows each note with its own marker: note 4 is the former note 3.
    ASSERT_TRUE(pres.btnNextMouseUp(page));
    EXPECT_EQ(pres.CurrentNote, 4);
    EXPECT_EQ(pres.CurrentNoteName, before[2]);
}

TEST_F(PresentationTest, PagingStoresLoadsAndRecordsNoteTurns) {
    makeNotes(3);
    addRect(3, QRect(100, 100, 50, 50), 0x00FF00);
    // Taken before paging, since turning the note replaces the page's content.
    const QImage third = page.PageBitmap.copy();
    ASSERT_TRUE(pres.btnPrevMouseUp(page));
    EXPECT_EQ(pres.CurrentNote, 2);
    EXPECT_EQ(page.PageBitmap.pixel(120, 120), qRgb(255, 255, 255));
    // Counted after the step back, so that the turn recorded by that step is not included in the
    // difference checked below.
    const int objects = pres.Drawing.ObjectCount();
    ASSERT_TRUE(pres.btnNextMouseUp(page));
    EXPECT_EQ(pres.CurrentNote, 3);
    // The green square was never stored explicitly, so its return shows that leaving a note writes
    // the page to the cache first.
    EXPECT_EQ(page.PageBitmap.convertToFormat(QImage::Format_RGB32), third.convertToFormat(QImage::Format_RGB32));
    ASSERT_EQ(pres.Drawing.ObjectCount(), objects + 1);
    const TDrawObj& turn = pres.Drawing.Object(objects);
    EXPECT_EQ(turn.Kind, dkNoteTurn);
    EXPECT_EQ(turn.NoteNo, 3);
    EXPECT_EQ(turn.NoteName, pres.NoteList[2]);
}

// The return value tells whether the note changed. At either end the call must leave the object
// list and the cache folder as they were.
TEST_F(PresentationTest, NextOnLastAndPreviousOnFirstDoNothing) {
    makeNotes(2);
    QStringList files = QDir(CacheFolder).entryList(QDir::Files);
    const int objects = pres.Drawing.ObjectCount();
    EXPECT_FALSE(pres.btnNextMouseUp(page));
    EXPECT_EQ(pres.CurrentNote, 2);
    EXPECT_EQ(pres.Drawing.ObjectCount(), objects);
    EXPECT_EQ(QDir(CacheFolder).entryList(QDir::Files), files); // nothing stored either

    ASSERT_TRUE(pres.btnPrevMouseUp(page));
    files = QDir(CacheFolder).entryList(QDir::Files);
    const QByteArray cache = readAll(CacheFolder + pres.NoteCacheList[0]);
    const int objects1 = pres.Drawing.ObjectCount();
    addRect(1, QRect(200, 200, 20, 20)); // a change on the page that is not stored
    EXPECT_FALSE(pres.btnPrevMouseUp(page));
    EXPECT_EQ(pres.CurrentNote, 1);
    // The one extra object is the rectangle just added; a recorded note turn would make it two.
    EXPECT_EQ(pres.Drawing.ObjectCount(), objects1 + 1);
    // addRect also painted the rectangle on the page, so storing the page here would have changed
    // the bytes of this cache file.
    EXPECT_EQ(readAll(CacheFolder + pres.NoteCacheList[0]), cache);
    EXPECT_EQ(QDir(CacheFolder).entryList(QDir::Files), files);
}

TEST_F(PresentationTest, PagingButtonsFollowThePosition) {
    std::vector<std::pair<bool, bool>> seen;
    pres.Hooks.UpdatePagingButtons = [&](bool prev, bool next) { seen.push_back({prev, next}); };
    // Note 1 is already current, and the hook is still called: GoToNote reports the button states
    // even when the note stays the same.
    pres.GoToNote(1);
    EXPECT_EQ(seen.back(), std::make_pair(false, false)); // a single note: both greyed
    makeNotes(3);
    pres.GoToNote(1);
    EXPECT_EQ(seen.back(), std::make_pair(false, true));
    pres.GoToNote(2);
    EXPECT_EQ(seen.back(), std::make_pair(true, true));
    pres.GoToNote(3);
    EXPECT_EQ(seen.back(), std::make_pair(true, false));
}

TEST_F(PresentationTest, DraggingNoteOneOntoNoteFourOfFour) {
    makeNotes(4);
    // A deleted object of note 2 keeps its number: reordering skips deleted objects.
    TDrawObj& gone = addRect(2, QRect(50, 50, 10, 10));
    gone.Deleted = true;
    // Storing the current note gives note 4 its up-to-date cache entry, so that the cache list has
    // four names to move along with the notes.
    pres.StoreCurrentNote(page, pres.CurrentNote); // as the note list dialog does first
    const QStringList names = pres.NoteList;
    const QStringList caches = pres.NoteCacheList;
    // MoveNote takes list indexes from 0, while NoteNo counts from 1. Moving index 0 to 3 turns
    // note 1 into 4 and shifts notes 2, 3 and 4 down by one.
    pres.MoveNote(0, 3);
    EXPECT_EQ(pres.NoteList, (QStringList{names[1], names[2], names[3], names[0]}));
    ASSERT_EQ(caches.size(), 4);
    EXPECT_EQ(pres.NoteCacheList, (QStringList{caches[1], caches[2], caches[3], caches[0]}));
    // Markers were made on notes 1..4 in order, then the deleted one on 2.
    EXPECT_EQ(noteNos(dkFillRectangle), (std::vector<int>{4, 1, 2, 3, 2}));
    // Backgrounds follow their notes too.
    std::vector<int> bgs = noteNos(dkBackground);
    EXPECT_EQ(bgs, (std::vector<int>{4, 1, 2, 3}));
    // And back the other way: note 4 onto note 1.
    pres.MoveNote(3, 0);
    EXPECT_EQ(pres.NoteList, names);
    EXPECT_EQ(noteNos(dkFillRectangle), (std::vector<int>{1, 2, 3, 4, 2}));
}

TEST_F(PresentationTest, DeletingNotesTwoAndThreeOfFive) {
    makeNotes(5);
    pres.btnPrevMouseUp(page); // every note has its cache file now
    ASSERT_EQ(pres.NoteCacheList.size(), 5);
    const QStringList names = pres.NoteList;
    const QStringList caches = pres.NoteCacheList;
    // These are list indexes from 0, so notes 3 and 2 go. With the higher index first, the lower
    // one still points at the right note after the first removal.
    pres.DeleteNotes({2, 1});
    EXPECT_EQ(pres.NoteList, (QStringList{names[0], names[3], names[4]}));
    EXPECT_EQ(pres.NoteCacheList, (QStringList{caches[0], caches[3], caches[4]}));
    // Objects of deleted notes stay in the list, flagged Deleted. Former notes 4 and 5 become 2
    // and 3. The marker of note 3 also ends at 2: it moves down when note 2 goes, so unlike
    // MoveNote this renumbers deleted objects too.
    EXPECT_EQ(noteNos(dkFillRectangle), (std::vector<int>{1, 2, 2, 2, 3}));
    EXPECT_EQ(deletedFlags(dkFillRectangle), (std::vector<bool>{false, true, true, false, false}));
    for (int i : {1, 2}) {
        EXPECT_FALSE(QFileInfo::exists(WorkFolder + names[i]));
        EXPECT_FALSE(QFileInfo::exists(CacheFolder + caches[i]));
    }
    for (int i : {0, 3, 4}) EXPECT_TRUE(QFileInfo::exists(WorkFolder + names[i]));
}

TEST_F(PresentationTest, PictureBecomesTheNoteBackground) {
    makeNotes(2);
    addRect(2, QRect(300, 20, 40, 40), 0x00FF00);
    // A 200 x 100 red picture in PNG format.
    QImage pic(200, 100, QImage::Format_RGB32);
    pic.fill(qRgb(255, 0, 0));
    const QString picPath = testsupport::freshTempDir("pic") + "/red.png";
    ASSERT_TRUE(pic.save(picPath));
    const QString oldName = pres.CurrentNoteName;
    // Starts as true so that the false checked below can come only from the hook having been
    // called.
    bool extendable = true;
    pres.Hooks.UpdateExtendCommand = [&](bool e) { extendable = e; };
    pres.SetNoteImage(page, picPath);
    const QString newName = pres.NoteList[1];
    EXPECT_NE(newName, oldName);
    // A picture note gets a name without the "d" of extendable notes, and the hook turns the
    // extend command off to match.
    EXPECT_FALSE(newName.startsWith("d"));
    EXPECT_FALSE(extendable);
    EXPECT_FALSE(QFileInfo::exists(WorkFolder + oldName));
    EXPECT_EQ(readAll(WorkFolder + newName), readAll(picPath)); // a byte copy
    EXPECT_EQ(pres.NoteCacheList[1], newName);
    // Centred at its size on the 640 x 360 page, white around, the object above it.
    EXPECT_EQ(page.PageBitmap.pixel(320, 180), qRgb(255, 0, 0));
    // Centred, the picture starts at ((640 - 200) / 2, (360 - 100) / 2) = (220, 130). This point
    // lies just inside that corner and the next one just outside.
    EXPECT_EQ(page.PageBitmap.pixel(221, 131), qRgb(255, 0, 0));
    EXPECT_EQ(page.PageBitmap.pixel(218, 128), qRgb(255, 255, 255));
    // The green square covers (300, 20) to (339, 59), so this pixel shows that the note's objects
    // are painted again on the new background.
    EXPECT_EQ(page.PageBitmap.pixel(320, 40), qRgb(0, 255, 0));
    const QImage cache = LoadPicture(CacheFolder + newName);
    EXPECT_EQ(cache.pixel(320, 180), qRgb(255, 0, 0));
    // The rebuilt cache fits the picture to the page as it was shown.
    const QImage shown = page.PageBitmap.convertToFormat(QImage::Format_RGB32);
    // The rebuild makes the cache anew from the background file and the objects, and must give the
    // same pixels as the page on screen.
    pres.RebuildNoteCache(page);
    EXPECT_EQ(LoadPicture(CacheFolder + newName).convertToFormat(QImage::Format_RGB32), shown);

    const QString bad = testsupport::freshTempDir("pic") + "/bad.png";
    writeAll(bad, "not a picture");
    // The file has a picture's extension but text inside, so it is the content that gets rejected.
    // The note keeps its previous background name after the throw.
    EXPECT_THROW(pres.SetNoteImage(page, bad), std::runtime_error);
    EXPECT_EQ(pres.NoteList[1], newName);
}

TEST_F(PresentationTest, NamesStayUniqueWithinOneMillisecond) {
    for (int i = 0; i < 5; ++i) pres.NewNote(page, 3);
    QSet<QString> unique(pres.NoteList.begin(), pres.NoteList.end());
    // Six names: the note made by SetUp and the five added here. A repeated name would make two
    // notes share one background file.
    EXPECT_EQ(unique.size(), 6);
    pres.btnPrevMouseUp(page);
    QSet<QString> caches(pres.NoteCacheList.begin(), pres.NoteCacheList.end());
    EXPECT_EQ(caches.size(), pres.NoteCacheList.size());
}

TEST_F(PresentationTest, ModifiedFlagAndSaveCommand) {
    bool saveEnabled = false;
    pres.Hooks.SetSaveEnabled = [&](bool e) { saveEnabled = e; };
    pres.SetModified();
    EXPECT_TRUE(pres.ProjectModified);
    EXPECT_TRUE(saveEnabled);
    // Cleared by hand so that the next SetModified call has something to show. While a lecture is
    // being recorded it leaves the flag alone.
    pres.ProjectModified = false;
    pres.RecordingState = TRecordingState::Lecture;
    pres.SetModified();
    EXPECT_FALSE(pres.ProjectModified);
    // Recording has to end first, or the SetModified call below would be ignored and the save
    // would have no flag to clear.
    pres.RecordingState = TRecordingState::None;
    const QString file = testsupport::freshTempDir("save") + "/a.kvp";
    pres.SetModified();
    pres.SaveProject(file);
    // Saving both clears the flag and turns the save command off again through the hook.
    EXPECT_FALSE(pres.ProjectModified);
    EXPECT_FALSE(saveEnabled);
}
