// The page in the main window: scroll bars only where the page goes beyond the view, a desk
// with an edge around a page smaller than the view, and a note number that stays at one place
// on the screen whatever the page size, zoom and scroll position.
#include "shell/Canvas.h"
#include "view/PageView.h"
#include "view/Zoom.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>

namespace {

void showAndSettle(TfrmCanvas& canvas) {
    canvas.show();
    QTRY_VERIFY_WITH_TIMEOUT(!canvas.FirstShowPending(), 5000);
    QApplication::processEvents();
}

// Shows the current note as a page of `size`, as the note of a project made on another
// screen is shown: its picture becomes the note's cache picture and the note is shown.
void showNoteOfSize(TfrmCanvas& canvas, QSize size) {
    canvas.Zoom->ZoomCommand(TZoom::Zoom100);
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    canvas.Page.LoadPageBitmap(picture);
    canvas.Presentation.StoreCurrentNote(canvas.Page, canvas.Presentation.CurrentNote);
    canvas.Presentation.ShowCurrentNote(canvas.Page);
    QApplication::processEvents();
}

struct NumberBox {
    int minX = 1 << 30, maxX = -1, minY = 1 << 30;
    bool found() const { return maxX >= 0; }
};

// The dark pixels of the note number in the window's top-right corner (left of where a
// vertical scroll bar would be).
NumberBox findNumber(const QImage& shot) {
    NumberBox b;
    const int w = shot.width();
    for (int y = 0; y < 70; ++y)
        for (int x = w - 160; x < w - 18; ++x)
            if (qGray(shot.pixel(x, y)) < 60 && shot.pixelColor(x, y) != TPageDesk::EdgeColor) {
                b.minX = std::min(b.minX, x);
                b.maxX = std::max(b.maxX, x);
                b.minY = std::min(b.minY, y);
            }
    return b;
}

} // namespace

TEST(PageView, ScrollBarsDeskAndNoteNumberForEveryPageSizeAndZoom) {
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    const QSize win = canvas.size();
    ASSERT_GT(win.width(), 400);
    ASSERT_GT(win.height(), 300);

    struct Case {
        const char* name;
        QSize page;     // at 100 %
        int zoom;       // a TZoom command, 0 for none
        bool hBar, vBar;
        bool desk;      // part of the view lies beyond the page
    };
    const int W = win.width(), H = win.height();
    const Case cases[] = {
        {"equal", {W, H}, 0, false, false, false},
        {"wider and lower", {W + 300, H - 100}, 0, true, false, true},
        {"taller and narrower", {W - 100, H + 300}, 0, false, true, true},
        {"wider, as high", {W + 300, H}, 0, true, true, false}, // the bar covers the bottom
        {"smaller", {W - 200, H - 150}, 0, false, false, true},
        {"equal at 200 %", {W, H}, TZoom::Zoom200, true, true, false},
        {"small at 200 %", {W / 2 - 40, H / 2 - 40}, TZoom::Zoom200, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        showNoteOfSize(canvas, c.page);
        if (c.zoom) canvas.Zoom->ZoomCommand(c.zoom);
        QApplication::processEvents();
        QScrollBar* hb = canvas.ScrollBox1->horizontalScrollBar();
        QScrollBar* vb = canvas.ScrollBox1->verticalScrollBar();
        EXPECT_EQ(hb->isVisible(), c.hBar);
        EXPECT_EQ(vb->isVisible(), c.vBar);
        // Everything of the page can be reached, and no more.
        const QSize view = canvas.ScrollBox1->viewport()->size();
        EXPECT_EQ(hb->maximum(), std::max(0, canvas.Page.PageBitmap.width() - view.width()));
        EXPECT_EQ(vb->maximum(), std::max(0, canvas.Page.PageBitmap.height() - view.height()));

        // Scrolled to the far corner, the number is where it always is on the screen.
        hb->setValue(hb->maximum());
        vb->setValue(vb->maximum());
        QApplication::processEvents();
        const QImage shot = canvas.grab().toImage();
        const NumberBox number = findNumber(shot);
        ASSERT_TRUE(number.found()) << "no note number on the screen";
        const int anchorX = W - (c.vBar ? 30 : 10);
        EXPECT_LE(number.maxX, anchorX);
        EXPECT_GE(number.maxX, anchorX - 20);
        EXPECT_GE(number.minY, 10);
        EXPECT_LT(number.minY, 25);
        EXPECT_GT(number.maxX - number.minX, 30);

        // Beyond the page: the desk, and the edge along the page.
        const QRect pageOnScreen = canvas.pb->geometry().translated(canvas.ScrollBox1->viewport()->pos());
        if (c.desk) {
            const QPoint beyond = pageOnScreen.width() < view.width()
                                      ? QPoint(pageOnScreen.right() + 6, view.height() / 2)
                                      : QPoint(view.width() / 3, pageOnScreen.bottom() + 6);
            EXPECT_EQ(shot.pixelColor(beyond), TPageDesk::DeskColor) << beyond.x() << "," << beyond.y();
            const QPoint edge = pageOnScreen.width() < view.width()
                                    ? QPoint(pageOnScreen.right() + 1, view.height() / 2)
                                    : QPoint(view.width() / 3, pageOnScreen.bottom() + 1);
            EXPECT_EQ(shot.pixelColor(edge), TPageDesk::EdgeColor) << edge.x() << "," << edge.y();
        }
        // The page itself shows as it is.
        EXPECT_EQ(shot.pixelColor(view.width() / 4, view.height() / 4), QColor(Qt::white));
    }
}

// The number follows the note count and the current note while the view is scrolled.
TEST(PageView, NoteNumberFollowsTheNotesWhileScrolled) {
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    const QSize win = canvas.size();
    showNoteOfSize(canvas, {win.width(), win.height() + 400});
    canvas.ScrollBox1->verticalScrollBar()->setValue(300);
    canvas.Tools->Hooks.NewNote(1);
    QApplication::processEvents();
    EXPECT_EQ(canvas.NoteNumber->Text(), QStringLiteral("2/2"));
    canvas.Tools->Hooks.PreviousNote();
    QApplication::processEvents();
    EXPECT_EQ(canvas.NoteNumber->Text(), QStringLiteral("1/2"));
    EXPECT_TRUE(canvas.NoteNumber->isVisible());
    // Clicks go through the number to the page.
    const QPoint onNumber = canvas.NoteNumber->geometry().center();
    EXPECT_EQ(canvas.ScrollBox1->viewport()->childAt(onNumber), canvas.pb);
}
