// While the window is idle, the notes next to the one shown are painted into their caches, so
// that turning to them is a load; notes further away cost nothing.
#include "base/WorkArea.h"
#include "draw/Page.h"
#include "notes/NoteRender.h"
#include "notes/Presentation.h"
#include "noteui/NoteCommands.h"
#include "shell/Canvas.h"

#include "../notes/NotesTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

// A filled rectangle of its own colour on each note, so that every note looks different.
void markNote(TPresentation& pres, const TPage& page, int note) {
    pres.Drawing.AddObject(
        notestest::rectObj(note, QRect(20 * note, 30, 60, 40), TColor(0x101010 * note), page.PageBitmap.size()));
}

bool cached(const TPresentation& pres, int n) { return QFileInfo::exists(CacheFolder + pres.NoteCacheList[n - 1]); }

} // namespace

TEST(CacheAhead, NeighboursArePaintedWhileTheWindowIsIdle) {
    const QString file = testsupport::freshTempDir("ahead") + "/five.kvp";
    {
        TPresentation pres;
        TPage page;
        pres.WindowSize = QSize(400, 300);
        pres.NewPresentation(page);
        markNote(pres, page, 1);
        for (int n = 2; n <= 5; ++n) {
            pres.NewNote(page, 1);
            markNote(pres, page, n);
        }
        pres.SaveProject(file);
    }

    TfrmCanvas canvas({});
    canvas.show();
    QTRY_VERIFY_WITH_TIMEOUT(!canvas.FirstShowPending(), 5000);
    canvas.NoteCommands->OpenProject(file);
    TPresentation& pres = canvas.Presentation;
    ASSERT_EQ(pres.NoteCount(), 5);
    ASSERT_EQ(pres.CurrentNote, 1);
    QTRY_VERIFY_WITH_TIMEOUT(cached(pres, 2) && cached(pres, 3), 5000);
    QTest::qWait(600);
    EXPECT_FALSE(cached(pres, 4));
    EXPECT_FALSE(cached(pres, 5));

    // What was painted ahead is what painting the note when shown gives.
    const QString cache2 = CacheFolder + pres.NoteCacheList[1];
    const QImage ahead = LoadPicture(cache2).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(ahead.size(), QSize(400, 300));
    ASSERT_TRUE(QFile::remove(cache2));
    EXPECT_EQ(pres.NoteImage(canvas.Page, 2).convertToFormat(QImage::Format_RGB32), ahead);
    ASSERT_TRUE(pres.CacheNote(canvas.Page, 2));
    EXPECT_FALSE(pres.CacheNote(canvas.Page, 2)); // there already
    EXPECT_FALSE(pres.CacheNote(canvas.Page, 1)); // the current note

    // Turning to note 2 shows it, and brings note 4 into reach.
    ASSERT_TRUE(pres.btnNextMouseUp(canvas.Page));
    EXPECT_EQ(canvas.Page.PageBitmap.convertToFormat(QImage::Format_RGB32), ahead);
    QTRY_VERIFY_WITH_TIMEOUT(cached(pres, 4), 5000);
    QTest::qWait(300);
    EXPECT_FALSE(cached(pres, 5));
}
