// Batch export of a project's notes from the command line.
#include "NotesTestSupport.h"

#include "notes/ExportNotes.h"

#include <QDir>
#include <QFileInfo>

#include <map>
#include <mutex>

using namespace notestest;
using testsupport::dataPath;
using testsupport::freshTempDir;

class ExportNotesTest : public PresentationTest {};

TEST_F(ExportNotesTest, EveryNoteAsThePageShowsIt) {
    const QString out = freshTempDir("export") + "/pictures";
    // A presentation of this process stands for a running program: its work area must stay.
    makeNotes(2);
    const QString work = WorkFolder;
    const bool hadConfig = QFileInfo::exists(ConfigFilePath());

    EXPECT_EQ(RunExportNotes({"chalkon", "--export-notes", dataPath("handmade.kvp"), out}), 0);
    EXPECT_EQ(QDir(out).entryList(QDir::Files), (QStringList{"001.png", "002.png"}));
    const QImage first(out + "/001.png");
    ASSERT_EQ(first.size(), QSize(320, 180));
    EXPECT_EQ(first.pixel(160, 60), qRgb(255, 0, 0));
    EXPECT_EQ(first.pixel(160, 120), qRgb(0, 0, 255));
    EXPECT_EQ(first.pixel(300, 10), qRgb(255, 255, 255)); // no note number drawn
    const QImage second(out + "/002.png");
    EXPECT_EQ(second.pixel(160, 90), qRgb(0, 255, 0));

    // The same pixels the program shows after opening the project.
    pres.OpenProject(page, dataPath("handmade.kvp"));
    EXPECT_EQ(first.convertToFormat(QImage::Format_RGB32), page.PageBitmap.convertToFormat(QImage::Format_RGB32));

    // Nothing of the running presentation was touched, nor the settings file.
    EXPECT_EQ(WorkFolder, work);
    pres.NewPresentation(page);
    EXPECT_EQ(QFileInfo::exists(ConfigFilePath()), hadConfig);
}

TEST_F(ExportNotesTest, KeepsTheWorkAreaOfARunningProgram) {
    makeNotes(2);
    const QStringList before = QDir(WorkFolder).entryList(QDir::Files);
    ASSERT_EQ(before.size(), 2);
    EXPECT_EQ(RunExportNotes({"--export-notes", dataPath("handmade.kvp"), freshTempDir("e"), "--format", "bmp"}), 0);
    EXPECT_EQ(QDir(WorkFolder).entryList(QDir::Files), before);
}

TEST_F(ExportNotesTest, FormatsAndErrors) {
    const QString out = freshTempDir("fmt");
    EXPECT_EQ(RunExportNotes({"--export-notes", dataPath("handmade.kvp"), out, "--format=jpg"}), 0);
    EXPECT_TRUE(QFileInfo::exists(out + "/001.jpg"));
    EXPECT_EQ(QImage(out + "/002.jpg").size(), QSize(320, 180));

    const struct {
        QStringList args;
        int code;
    } cases[] = {
        {{"--export-notes"}, 2},
        {{"--export-notes", dataPath("handmade.kvp")}, 2},
        {{"--export-notes", dataPath("handmade.kvp"), out, "--format", "gif"}, 2},
        {{"--export-notes", dataPath("handmade.kvp"), out, "--frobnicate"}, 2},
        {{"--export-notes", dataPath("no-such.kvp"), out}, 1},
        {{"--export-notes", dataPath("make_project_fixtures.py"), out}, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(RunExportNotes(c.args), c.code) << c.args.join(' ').toStdString();
    EXPECT_TRUE(IsExportNotesCommand(QStringList{"chalkon", "--export-notes", "a", "b"}));
    EXPECT_FALSE(IsExportNotesCommand(QStringList{"chalkon", "a.kvp"}));
}

// The export reads the samples of each note from the sample file as it paints the note. The
// strokes of one note need not be together in that file: here note 1 gets a stroke after
// note 2's, and one sample names no object at all.
TEST_F(ExportNotesTest, NotesPaintedFromTheSampleFileEqualTheShownNotes) {
    addStroke(1, {{20, 20}, {200, 40}, {300, 150}}, 0x0000FF, 6);
    pres.NewNote(page, 1);
    addStroke(2, {{50, 300}, {400, 100}}, 0x00FF00, 9);
    ASSERT_TRUE(pres.btnPrevMouseUp(page));
    addStroke(1, {{600, 20}, {500, 300}, {100, 330}}, 0xFF00FF, 3);
    TPoints stray;
    stray.ObjId = 9999;
    stray.Step = 1;
    stray.OrgPt = stray.CurPt = stray.BasePt = QPoint(5, 5);
    pres.Drawing.AddPoint(stray);
    const QString file = freshTempDir("samples") + "/p.kvp";
    pres.SaveProject(file);

    // As the program shows them.
    TPresentation shown;
    shown.WindowSize = pres.WindowSize;
    TPage shownPage;
    shownPage.Note = page.Note;
    shown.OpenProject(shownPage, file);
    std::vector<QImage> expected;
    for (int n = 1; n <= 2; ++n) expected.push_back(shown.NoteImage(shownPage, n));

    TPresentation painted;
    painted.WindowSize = pres.WindowSize;
    TPage paintPage;
    paintPage.Note = page.Note;
    painted.LoadProject(paintPage, file, {}, /*samplesInFile=*/true);
    EXPECT_EQ(painted.Drawing.PointCount(), 0);
    std::mutex lock;
    std::map<int, QImage> got;
    painted.RenderNotes(paintPage, [&](int n, QImage& img) {
        const std::lock_guard<std::mutex> hold(lock);
        got[n] = img;
    });
    ASSERT_EQ(got.size(), 2u);
    for (int n = 1; n <= 2; ++n) {
        EXPECT_EQ(got[n].convertToFormat(QImage::Format_RGB32), expected[size_t(n - 1)].convertToFormat(QImage::Format_RGB32))
            << "note " << n;
        EXPECT_EQ(painted.NoteImage(paintPage, n).convertToFormat(QImage::Format_RGB32),
                  expected[size_t(n - 1)].convertToFormat(QImage::Format_RGB32));
    }
    EXPECT_NE(expected[0], expected[1]);

    // Without its samples in memory the presentation must never be saved over a project.
    const QByteArray before = readAll(file);
    EXPECT_THROW(painted.SaveProject(file), std::runtime_error);
    EXPECT_EQ(readAll(file), before);
    TPresentation again;
    TPage againPage;
    again.OpenProject(againPage, file);
    EXPECT_EQ(again.Drawing.PointCount(), pres.Drawing.PointCount());
}
