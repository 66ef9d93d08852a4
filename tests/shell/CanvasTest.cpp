// The main window on the offscreen platform: first show, texts, messages, close and exit.
#include "notes/ui/NoteCommands.h"
#include "shell/Application.h"
#include "shell/Canvas.h"
#include "base/Lang.h"
#include "base/Settings.h"
#include "base/WorkArea.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

namespace {

struct ErrorBoxRecorder {
    QStringList texts;
    ErrorBoxRecorder() {
        TChalkonApp::SetErrorBoxRunner([this](const QString& t) { texts << t; });
    }
    ~ErrorBoxRecorder() { TChalkonApp::SetErrorBoxRunner({}); }
};

// Shows the window and waits until the first-show sequence has run.
void showAndSettle(TfrmCanvas& canvas) {
    canvas.show();
    QTRY_VERIFY_WITH_TIMEOUT(!canvas.FirstShowPending(), 5000);
}

} // namespace

TEST(Canvas, FirstShowBuildsABorderlessWhitePageWithTexts) {
    ErrorBoxRecorder errors;
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join('\n').toStdString();
    EXPECT_TRUE(canvas.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(canvas.windowTitle(), QStringLiteral("Chalkon 4"));
    EXPECT_FALSE(canvas.lblRecTime->isVisible());
    EXPECT_EQ(canvas.lblRecTime->text(), QStringLiteral("0:00:00"));
    EXPECT_FALSE(canvas.pnlTopBottom->isVisible());
    EXPECT_FALSE(canvas.pnlLeftRight->isVisible());
    EXPECT_EQ(canvas.pnlTopBottom->height(), 45);
    EXPECT_EQ(canvas.pnlLeftRight->width(), 51);
    EXPECT_EQ(canvas.tmrBtn->interval(), 300);
    // The page bitmap covers the window and starts in the note colour (white by default).
    EXPECT_EQ(canvas.Page.PageBitmap.size(), canvas.size());
    EXPECT_EQ(canvas.Page.PageBitmap.pixelColor(10, 10), QColor(Qt::white));
    // Menu captions come from the language table.
    EXPECT_EQ(canvas.mnuNew->text(), QStringLiteral("New presentation"));
    EXPECT_EQ(canvas.mnuPosition->title(), QStringLiteral("Toolbar position"));
    EXPECT_EQ(canvas.mnuFloating->text(), QStringLiteral("Floation toolbar"));
    EXPECT_EQ(canvas.mnuReset->text(), QStringLiteral("Reset to initial shape"));
    // The work area exists after the new presentation of the first show.
    EXPECT_TRUE(QDir(WorkFolder).exists());
    EXPECT_TRUE(QDir(CacheFolder).exists());
}

TEST(Canvas, WorkAreaFailureIsShownAndTheWindowStillRuns) {
    ErrorBoxRecorder errors;
    // A regular file where the work folder must go makes its creation fail.
    const QString saved = qEnvironmentVariable("TMPDIR");
    const QString blocked = QDir::tempPath() + "/blocked";
    QFile f(blocked);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    qputenv("TMPDIR", (blocked + "/inner").toLocal8Bit());
    {
        TfrmCanvas canvas({});
        showAndSettle(canvas);
        ASSERT_EQ(errors.texts.size(), 1);
        EXPECT_EQ(errors.texts.first(), QStringLiteral("Cannot Create Work Area!"));
        EXPECT_TRUE(canvas.isVisible());
    }
    qputenv("TMPDIR", saved.toLocal8Bit());
    QFile::remove(blocked);
}

TEST(Canvas, RestoreOnlyWhenParkedForThePlayer) {
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    canvas.move(-10000, 0);
    canvas.HandleCopyData(TfrmCanvas::WM_CANVAS_RESTORE, QString());
    EXPECT_EQ(canvas.x(), -10000);
    canvas.move(TfrmCanvas::ParkedForPlayer, 0);
    canvas.HandleCopyData(TfrmCanvas::WM_CANVAS_RESTORE, QString());
    EXPECT_EQ(canvas.x(), 0);
}

TEST(Canvas, PrintJobNoticeBringsTheWindowBackAndLeavesWindowMode) {
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    canvas.Tools->ScreenMode = 1;
    canvas.move(TfrmCanvas::ParkedForDocument, 0);
    canvas.HandleCopyData(TfrmCanvas::COPYDATA_PRINT_JOB, QStringLiteral("/opt/x/Imported"));
    EXPECT_EQ(canvas.x(), 0);
    EXPECT_EQ(canvas.Tools->ScreenMode, 3);
}

TEST(Canvas, ExitWritesTheSettingsWithTheToolbarPosition) {
    QFile::remove(ConfigFilePath());
    {
        TfrmCanvas canvas({});
        showAndSettle(canvas);
        canvas.Tools->PenWidth = 4;
    }
    QFile file(ConfigFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("ToolPos=5")));
    EXPECT_TRUE(text.contains(QStringLiteral("Width=4")));
}

// A second start hands over its argument: a contents file is opened, anything else only
// brings the window forward.
TEST(Canvas, OpenRequestOpensContentsFilesOnly) {
    ErrorBoxRecorder errors;
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    const QString dir = QDir::tempPath();
    const QString kvt = dir + QStringLiteral("/lesson.KVT");
    const QString kvp = dir + QStringLiteral("/project.kvp");
    canvas.Presentation.NewNote(canvas.Page, 1); // two notes
    ASSERT_EQ(canvas.Presentation.NoteCount(), 2);
    canvas.Presentation.SaveProject(kvt);
    canvas.Presentation.SaveProject(kvp);
    canvas.Presentation.NewPresentation(canvas.Page);
    ASSERT_EQ(canvas.Presentation.NoteCount(), 1);

    canvas.HandleCopyData(TfrmCanvas::COPYDATA_OPEN_FILE, kvp);
    QTest::qWait(50);
    EXPECT_EQ(canvas.Presentation.NoteCount(), 1);

    canvas.HandleCopyData(TfrmCanvas::COPYDATA_OPEN_FILE, kvt);
    QTRY_COMPARE(canvas.Presentation.NoteCount(), 2);
    EXPECT_EQ(canvas.Presentation.ProjectFileName, kvt);
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join('\n').toStdString();
}

TEST(Canvas, ProjectOnTheCommandLineIsOpenAfterTheFirstShow) {
    const QString kvp = QDir::tempPath() + QStringLiteral("/start.kvp");
    {
        TfrmCanvas maker({});
        showAndSettle(maker);
        maker.Presentation.NewNote(maker.Page, 1);
        maker.Presentation.NewNote(maker.Page, 1);
        maker.Presentation.SaveProject(kvp);
    }
    TfrmCanvas canvas({kvp});
    showAndSettle(canvas);
    EXPECT_EQ(canvas.Presentation.NoteCount(), 3);
    EXPECT_EQ(canvas.Presentation.ProjectFileName, kvp);
}

// The whole road of a stroke through the main window: press, moves and release on the page
// control store one free-pen object and leave ink in the page bitmap.
TEST(Canvas, DragOnThePageDrawsAStroke) {
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    const int before = canvas.Presentation.Drawing.ObjectCount();
    QTest::mousePress(canvas.pb, Qt::LeftButton, {}, QPoint(100, 100));
    for (int x = 110; x <= 300; x += 10) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 100), canvas.pb->mapToGlobal(QPointF(x, 100)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas.pb, &move);
    }
    QTest::mouseRelease(canvas.pb, Qt::LeftButton, {}, QPoint(300, 100));
    ASSERT_EQ(canvas.Presentation.Drawing.ObjectCount(), before + 1);
    const TDrawObj& stroke = canvas.Presentation.Drawing.Object(before);
    EXPECT_EQ(stroke.Kind, dkFreePen);
    EXPECT_EQ(stroke.NoteNo, canvas.Presentation.CurrentNote);
    EXPECT_TRUE(canvas.Presentation.ProjectModified);
    EXPECT_NE(canvas.Page.PageBitmap.pixelColor(200, 100), QColor(Qt::white));
}

namespace {
void drag(QWidget* w, QPoint from, QPoint to, Qt::KeyboardModifiers mods = {}) {
    QTest::mousePress(w, Qt::LeftButton, mods, from);
    for (int i = 1; i <= 10; ++i) {
        const QPointF p = from + (to - from) * i / 10.0;
        QMouseEvent move(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, mods);
        QApplication::sendEvent(w, &move);
    }
    QTest::mouseRelease(w, Qt::LeftButton, mods, to);
}
} // namespace

// Several tools through the main window, then a save and a reopen: the note repaints
// pixel-identical and object ids still equal their list positions.
TEST(Canvas, ToolsThenSaveAndReopenRepaintIdentically) {
    ErrorBoxRecorder errors;
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    drag(canvas.pb, {100, 100}, {400, 180});            // free pen
    canvas.Tools->SelectTool(ToolRectangle);
    drag(canvas.pb, {500, 400}, {300, 250});            // rectangle dragged up-left
    canvas.Tools->SelectTool(ToolSingleArrow);
    drag(canvas.pb, {600, 600}, {800, 650});
    canvas.Tools->SelectTool(ToolSelect);
    drag(canvas.pb, {50, 50}, {450, 200});              // rectangle selection of the stroke
    EXPECT_FALSE(canvas.Selection->Sel.SelList.empty());
    canvas.RefreshPage(true, false);
    const QImage before = canvas.Page.PageBitmap.copy();

    const QString path = QDir::tempPath() + QStringLiteral("/tools.kvp");
    canvas.Presentation.SaveProject(path);
    canvas.NoteCommands->OpenProject(path);
    canvas.RefreshPage(true, false);
    EXPECT_EQ(canvas.Page.PageBitmap, before);
    const TDrawing& d = canvas.Presentation.Drawing;
    for (int i = 0; i < d.ObjectCount(); ++i) EXPECT_EQ(d.Object(i).Id, i);
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join('\n').toStdString();
}
