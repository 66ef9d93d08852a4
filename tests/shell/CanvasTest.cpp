// The main window on the offscreen platform: first show, texts, messages, close and exit.
#include "base/Lang.h"
#include "base/Settings.h"
#include "base/WorkArea.h"
#include "noteui/NoteCommands.h"
#include "shell/Canvas.h"
#include "toolbars/PenWidth.h"
#include "widgets/Application.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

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

// ---------------------------------------------------------------------------------------------
// Message boxes from the floating ring, and the pen-width pop-up of the docked toolbar.

namespace {

void clickButton(QWidget* b) {
    const QPoint c = b->rect().center();
    QTest::mousePress(b, Qt::LeftButton, {}, c);
    QTest::mouseRelease(b, Qt::LeftButton, {}, c);
}

// Runs `trigger`, which opens a modal message box; hands the box to `look` and closes it.
void answerBox(const std::function<void()>& trigger, const std::function<void(QWidget*)>& look) {
    bool seen = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || !box->isVisible()) return;
        poll.stop();
        seen = true;
        look(box);
        box->close();
    });
    poll.start();
    trigger();
    EXPECT_TRUE(seen) << "no message box came";
}

} // namespace

// "Out of reduction range." after a zoom out from the ring's zoom palette: the box sits in the
// middle of the screen with the page as its parent, not over the ring that was clicked.
TEST(Canvas, MessageFromTheRingIsCentredOnTheScreen) {
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    TfrmFloatMain* ring = canvas.Floating->frmFloatMain;
    ASSERT_TRUE(ring->isVisible());
    const QRect screen = canvas.screen()->geometry();
    ring->move(screen.right() - 300, 40);
    clickButton(ring->btnZoom);
    ASSERT_TRUE(ring->frmFloatZoom->isVisible());
    clickButton(ring->frmFloatZoom->btnZoomIn);
    ASSERT_GT(canvas.Page.ZoomFactor, 1.0f);
    clickButton(ring->btnZoom);
    QRect shown;
    QWidget* parent = nullptr;
    QString text;
    answerBox([&] { clickButton(ring->frmFloatZoom->btnZoomOut); },
              [&](QWidget* box) {
                  shown = box->frameGeometry();
                  parent = box->parentWidget();
                  text = static_cast<QMessageBox*>(box)->text();
              });
    EXPECT_EQ(text, QStringLiteral("Out of reduction range."));
    EXPECT_EQ(parent, &canvas);
    EXPECT_LE((shown.center() - screen.center()).manhattanLength(), 2)
        << shown.center().x() << "," << shown.center().y();
    EXPECT_FALSE(shown.intersects(ring->geometry()));
    EXPECT_EQ(canvas.Page.ZoomFactor, 1.0f);
}

// After a width is picked in the pop-up, the first press on the page closes the pop-up and
// starts a stroke of that width: press, moves and release go through the window as real
// input does.
TEST(Canvas, FirstPressAfterThePenWidthPopupDraws) {
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    canvas.mnuBottom->trigger(); // docked at the bottom: the width button opens the pop-up
    ASSERT_EQ(canvas.Tools->ToolbarPosition, 1);
    QWindow* window = canvas.windowHandle();
    ASSERT_TRUE(window);
    QWidget* widthButton = canvas.DockedBar->btnWidth;
    ASSERT_TRUE(widthButton->isVisible());
    const QPoint buttonAt = widthButton->mapTo(&canvas, widthButton->rect().center());
    QTest::mouseClick(window, Qt::LeftButton, {}, buttonAt);
    TfrmPenWidth* pop = canvas.DockedBar->frmPenWidth;
    ASSERT_TRUE(pop->isVisible());

    // Drag the slider's thumb to width level 7 and let go.
    TWidthTracker* t = pop->janTracker1;
    QWindow* popWindow = pop->windowHandle();
    ASSERT_TRUE(popWindow);
    const auto inPop = [&](int value) { return t->mapTo(pop, t->ThumbCentre(value)); };
    QTest::mousePress(popWindow, Qt::LeftButton, {}, inPop(t->Value()));
    QTest::mouseMove(popWindow, inPop(11 - 7));
    QTest::mouseRelease(popWindow, Qt::LeftButton, {}, inPop(11 - 7));
    ASSERT_EQ(canvas.Tools->PenWidth, 7);
    ASSERT_EQ(canvas.Tools->CurrentTool, ToolFreePen);
    ASSERT_TRUE(pop->isVisible());

    // One drag on the page.
    const int before = canvas.Presentation.Drawing.ObjectCount();
    const QPoint from = canvas.pb->mapTo(&canvas, QPoint(200, 300));
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    EXPECT_FALSE(pop->isVisible());
    for (int i = 1; i <= 20; ++i) QTest::mouseMove(window, from + QPoint(10 * i, 2 * i));
    QTest::mouseRelease(window, Qt::LeftButton, {}, from + QPoint(200, 40));

    ASSERT_EQ(canvas.Presentation.Drawing.ObjectCount(), before + 1) << "the press only closed the pop-up";
    const TDrawObj& stroke = canvas.Presentation.Drawing.Object(before);
    EXPECT_EQ(stroke.Kind, dkFreePen);
    EXPECT_EQ(stroke.LineWidth, 7);
    int inked = 0;
    for (int x = 200; x <= 400; x += 10)
        if (canvas.Page.PageBitmap.pixelColor(x, 300 + (x - 200) / 5) != QColor(Qt::white)) ++inked;
    EXPECT_GE(inked, 18);

    // A press on the width button itself only closes the pop-up.
    QTest::mouseClick(window, Qt::LeftButton, {}, buttonAt);
    ASSERT_TRUE(pop->isVisible());
    QTest::mouseClick(window, Qt::LeftButton, {}, buttonAt);
    EXPECT_FALSE(pop->isVisible());
    EXPECT_EQ(canvas.Presentation.Drawing.ObjectCount(), before + 1);
}
