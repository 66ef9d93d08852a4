/*
 * Produces files for the player tests by driving the main window with synthetic mouse events.
 * RecordLecture does without live capture: it fills the contents header by hand, moves the
 * lecture's clock itself while drawing, puts a generated ASF file into the work area and clicks
 * Stop. That order matters, since Stop packs what the earlier steps left. SavePlainProject only
 * draws and saves. Either gives back an empty path when no file came out.
 */
#include "LectureFixture.h"

#include "CanvasTestSupport.h"
#include "TestSupport.h"

#include "base/Lang.h"
#include "base/Settings.h"
#include "base/WorkArea.h"
#include "notes/ProjectArchive.h"
#include "noteui/NoteCommands.h"
#include "record/RecordingControl.h"
#include "toolbars/DockedToolbar.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace fixtures {

// The strokes end at 1.5 s, 3.8 s and 6.5 s, so none overlap and the last 3.5 s hold sound alone.
TLectureRecipe TenSecondLecture(bool video) {
    TLectureRecipe recipe;
    recipe.Media.Seconds = 10.0;
    recipe.Media.Video = video;
    recipe.Strokes = {{1.0, 0.5, {60, 80}, {400, 120}},
                    {3.0, 0.8, {80, 300}, {500, 200}},
                    {6.0, 0.5, {100, 400}, {300, 450}}};
    return recipe;
}

namespace {

// A pen stroke through the page control with the lecture's clock moving as the pen does.
void drawTimedStroke(TfrmCanvas& canvas, const TLectureStroke& s) {
    QWidget* pb = canvas.pb;
    TPresentation& pres = canvas.Presentation;
    constexpr int Moves = 20;
    pres.RecordingClock = s.Start;
    QTest::mousePress(pb, Qt::LeftButton, {}, s.From);
    for (int i = 1; i <= Moves; ++i) {
        // Clock and pen advance by the same fraction: for the stroke at 3.0 s lasting 0.8 s, move
        // 10 of 20 sets the clock to 3.4 with the pen halfway, at (290, 250).
        pres.RecordingClock = s.Start + s.Length * i / Moves;
        const QPointF p = s.From + (s.To - s.From) * (double(i) / Moves);
        QMouseEvent move(QEvent::MouseMove, p, pb->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pb, &move);
    }
    QTest::mouseRelease(pb, Qt::LeftButton, {}, s.To);
}

} // namespace

TLectureFile RecordLecture(const QString& folder, const TLectureRecipe& recipe) {
    using namespace canvastest;
    // The program's own layout: its media module (which measures the recording) and language
    // files beside it.
    SetProgramFilePath(testsupport::binDir() + "/chalkon");
    const TSettings saved = Settings;
    // Puts the settings back on every way out, early returns included. Being declared before the
    // canvas, it runs after the canvas is destroyed.
    struct Back {
        const TSettings& s;
        ~Back() { Settings = s; }
    } back{saved};
    MsgAnswers boxes; // "play it now?" is answered No
    ErrorBoxes errors;
    TLectureFile file;
    auto canvas = std::make_unique<TfrmCanvas>(QStringList{});
    showAndSettle(*canvas);
    canvas->SetToolbarPosition(1);
    Settings.Record.ContentsType = recipe.Media.Video ? 0 : 1;
    Settings.Record.Folder = folder;
    Settings.Record.Nameing = false;
    Settings.Option.Record = true;

    TRecordingControl& rec = *canvas->Recording;
    rec.ContentsFileName = folder + "/lecture.kvt";
    rec.ContentsHeader.Clear();
    // The header numbers the kinds differently from the setting above: video is 2 here but 0
    // there, audio is 1 in both.
    rec.ContentsHeader.ContentType = recipe.Media.Video ? 2 : 1;
    if (recipe.Media.Video) {
        rec.ContentsHeader.VideoWidth = recipe.Media.Width;
        rec.ContentsHeader.VideoHeight = recipe.Media.Height;
    }
    const auto start = canvas->Presentation.PrepareLecture(canvas->Page);
    rec.ContentsHeader.StartNote = start.Note;
    rec.ContentsHeader.LastObjectIndex = start.LastObjectIndex;
    rec.SetRecordingState(TRecordingState::Lecture);
    for (const TLectureStroke& s : recipe.Strokes) drawTimedStroke(*canvas, s);
    // Moves the clock on to the media's full length before Stop, from 6.5 to 10.0 in the
    // ten-second recipe.
    canvas->Presentation.RecordingClock = recipe.Media.Seconds;

    // What the capture would have written into the work area.
    QString why;
    const QString media = WorkFolder + (recipe.Media.Video ? "$Video.wmv" : "$Audio.wma");
    if (!WriteAsf(media, recipe.Media, &why)) {
        // Path is still empty on this return, which tells the caller of the failure. ASSERT macros
        // need a void function, so they cannot be used here.
        ADD_FAILURE() << "cannot write the lecture's media: " << why.toStdString();
        return file;
    }
    if (recipe.DamagedMedia) {
        QFile damaged(media);
        // Opening for writing empties the file, so the garbage replaces the media whole under the
        // same name, and the member check below still applies.
        if (!damaged.open(QIODevice::WriteOnly)) {
            ADD_FAILURE() << "cannot damage the media";
            return file;
        }
        damaged.write(QByteArray(4096, '\x5a'));
    }
    QTest::mouseClick(canvas->DockedBar->btnStop, Qt::LeftButton);
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join("\n").toStdString();
    if (!QFileInfo(rec.ContentsFileName).isFile()) {
        ADD_FAILURE() << "no contents file written";
        return file;
    }
    // The media travels inside the contents file.
    QTemporaryDir unpacked;
    const QStringList members = UnpackArchive(rec.ContentsFileName, unpacked.path());
    EXPECT_TRUE(members.contains(QFileInfo(media).fileName())) << members.join(", ").toStdString();
    file.Path = rec.ContentsFileName;
    file.ViewSize = canvas->size();
    return file;
}

QString SavePlainProject(const QString& path) {
    using namespace canvastest;
    MsgAnswers boxes;
    ErrorBoxes errors;
    auto canvas = std::make_unique<TfrmCanvas>(QStringList{});
    showAndSettle(*canvas);
    drawStroke(canvas->pb, {50, 50}, {200, 100});
    try {
        canvas->NoteCommands->SaveProject(path);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        return {};
    }
    return QFileInfo(path).isFile() ? path : QString();
}

} // namespace fixtures
