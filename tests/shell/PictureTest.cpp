// Pictures through the main window: the insert-pictures command answered "No", and picture
// files dragged from a file manager and dropped on the page.
#include "base/WorkArea.h"
#include "CanvasTestSupport.h"
#include "noteui/NoteCommands.h"
#include "shell/Canvas.h"
#include "toolbars/FloatPalettes.h"
#include "widgets/Application.h"
#include "widgets/MsgBox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <deque>

using namespace canvastest;

namespace {

QMimeData* filesMime(const QStringList& files) {
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString& f : files) urls << QUrl::fromLocalFile(f);
    mime->setUrls(urls);
    return mime;
}

// A drag from a file manager over the page control: enter, one move, and the drop if the
// page accepted the drag. Returns whether it was accepted.
bool dragAndDrop(QWidget* pb, const QStringList& files, QPoint at) {
    std::unique_ptr<QMimeData> mime(filesMime(files));
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, mime.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(pb, &enter);
    if (!enter.isAccepted()) return false;
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, mime.get(), Qt::LeftButton,
                        Qt::NoModifier);
    QApplication::sendEvent(pb, &move);
    if (!move.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, mime.get(), Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(pb, &drop);
    return drop.isAccepted();
}

std::vector<const TDrawObj*> pictures(const TfrmCanvas& canvas) {
    std::vector<const TDrawObj*> out;
    const TDrawing& d = canvas.Presentation.Drawing;
    for (int i = 0; i < d.ObjectCount(); ++i)
        if (d.Object(i).Kind == dkPicture && !d.Object(i).Deleted) out.push_back(&d.Object(i));
    return out;
}

} // namespace

// The paper palette's picture button, its file dialog and the question answered "No": every
// readable file becomes a picture object centred on the screen, copied into the work folder,
// painted on the page and selected with the select tool; the unreadable one is named.
TEST(Pictures, InsertAnsweredNoPlacesSelectedPictureObjects) {
    ErrorBoxes errors;
    MsgAnswers boxes;
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    QTemporaryDir dir;
    const QString red = writePicture(dir.filePath("red.png"), {200, 100}, Qt::red);
    const QString blue = writePicture(dir.filePath("blue.bmp"), {120, 80}, Qt::blue);
    const QString bad = dir.filePath("broken.png");
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    QStringList asked;
    canvas.NoteCommands->GetPictureFileNames = [&](QWidget*) {
        asked << "dialog";
        return QStringList{red, bad, blue};
    };
    boxes.answers = {mrNo, mrOk};
    canvas.Presentation.ProjectModified = false;
    const int before = canvas.Presentation.Drawing.ObjectCount();

    TRegionButton* button = canvas.Floating->frmFloatNote->btnLoadImage;
    canvas.Floating->frmFloatNote->show();
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, button->height() / 2));

    ASSERT_EQ(asked.size(), 1);
    ASSERT_EQ(boxes.texts.size(), 2);
    EXPECT_EQ(boxes.texts[0], "Selected image is set as background for new note.");
    EXPECT_TRUE(boxes.texts[1].contains("broken.png"));
    EXPECT_EQ(canvas.Presentation.NoteCount(), 1); // no new notes
    const auto placed = pictures(canvas);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(canvas.Presentation.Drawing.ObjectCount(), before + 2);
    const QSize screen = canvas.screen()->geometry().size();
    const std::pair<const TDrawObj*, std::tuple<QString, QSize, QColor>> expected[] = {
        {placed[0], {"red.png", {200, 100}, Qt::red}}, {placed[1], {"blue.bmp", {120, 80}, Qt::blue}}};
    for (const auto& [obj, want] : expected) {
        const auto& [name, size, colour] = want;
        EXPECT_EQ(obj->FileName, name);
        EXPECT_EQ(obj->NoteNo, canvas.Presentation.CurrentNote);
        EXPECT_TRUE(QFileInfo::exists(WorkFolder + name)) << name.toStdString();
        EXPECT_EQ(obj->Bounds, (TSingleRect{float((screen.width() - size.width()) / 2),
                                             float((screen.height() - size.height()) / 2), float(size.width()),
                                             float(size.height())}));
        // The later picture lies over the earlier one; each shows its colour where it is on top.
        const QPoint inside(int(obj->Bounds.X) + 3, int(obj->Bounds.Y) + 3);
        if (obj == placed[1]) {
            EXPECT_TRUE(near(canvas.Page.PageBitmap.pixelColor(inside), colour));
        }
    }
    EXPECT_TRUE(near(canvas.Page.PageBitmap.pixelColor(int(placed[0]->Bounds.X) + 2, int(placed[0]->Bounds.Y) + 2),
                     Qt::red));
    EXPECT_EQ(canvas.Figures->PictureFileList, (QStringList{"red.png", "blue.bmp"}));
    EXPECT_TRUE(canvas.Presentation.ProjectModified);
    // Selected newest first, with the select tool current.
    EXPECT_EQ(canvas.Tools->CurrentTool, ToolSelect);
    ASSERT_EQ(canvas.Selection->Sel.SelList.size(), 2u);
    EXPECT_EQ(canvas.Selection->Sel.SelList[0].Obj, placed[1]);
    EXPECT_EQ(canvas.Selection->Sel.SelList[1].Obj, placed[0]);
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join('\n').toStdString();
}

// "Cancel" places nothing and leaves the project unmodified.
TEST(Pictures, InsertCancelledChangesNothing) {
    MsgAnswers boxes;
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    QTemporaryDir dir;
    const QString red = writePicture(dir.filePath("red.png"), {50, 50}, Qt::red);
    canvas.NoteCommands->GetPictureFileNames = [&](QWidget*) { return QStringList{red}; };
    boxes.answers = {mrCancel};
    canvas.Presentation.ProjectModified = false;
    const int before = canvas.Presentation.Drawing.ObjectCount();
    canvas.Tools->Hooks.LoadImages();
    EXPECT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(canvas.Presentation.Drawing.ObjectCount(), before);
    EXPECT_FALSE(canvas.Presentation.ProjectModified);
}

struct DropCase {
    const char* Name;
    int ZoomCommand;   // TZoom command before the drop, 0 for none
    QPoint Scroll;     // scroll position asked for
    QPoint InView;     // drop point in the visible part of the page (viewport pixels)
};

class DropCases : public ::testing::TestWithParam<DropCase> {};

// A picture file dropped on the page lands with its top-left corner under the pointer, in
// page-bitmap pixels: the scroll position and the zoom are taken into account.
TEST_P(DropCases, DroppedPictureLandsUnderThePointer) {
    const DropCase c = GetParam();
    ErrorBoxes errors;
    MsgAnswers boxes;
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    if (c.ZoomCommand) canvas.Zoom->ZoomCommand(c.ZoomCommand);
    canvas.Zoom->ScrollTo(c.Scroll);
    QTemporaryDir dir;
    const QString green = writePicture(dir.filePath("green.png"), {160, 90}, Qt::green);
    const QPoint scroll = canvas.ScrollPosition();
    const QPoint onPb = canvas.pb->mapFrom(canvas.ScrollBox1->viewport(), c.InView);
    ASSERT_EQ(onPb, c.InView + scroll); // the page control is the page bitmap, scrolled
    const float zoom = canvas.Page.ZoomFactor;

    ASSERT_TRUE(dragAndDrop(canvas.pb, {green}, onPb));

    const auto placed = pictures(canvas);
    ASSERT_EQ(placed.size(), 1u);
    const TDrawObj& obj = *placed[0];
    const QSize size(qRound(160 * canvas.Page.PageBitmap.width() / double(canvas.width())),
                     qRound(90 * canvas.Page.PageBitmap.height() / double(canvas.height())));
    EXPECT_EQ(obj.Bounds, (TSingleRect{float(onPb.x()), float(onPb.y()), float(size.width()), float(size.height())}))
        << "zoom " << zoom;
    EXPECT_EQ(obj.PageWidth, canvas.Page.PageBitmap.width());
    EXPECT_EQ(obj.FileName, "green.png");
    EXPECT_TRUE(QFileInfo::exists(WorkFolder + "green.png"));
    EXPECT_TRUE(near(canvas.Page.PageBitmap.pixelColor(onPb + QPoint(5, 5)), Qt::green));
    EXPECT_TRUE(near(canvas.Page.PageBitmap.pixelColor(onPb + QPoint(size.width() - 5, size.height() - 5)), Qt::green));
    EXPECT_FALSE(near(canvas.Page.PageBitmap.pixelColor(onPb - QPoint(3, 3)), Qt::green));
    EXPECT_EQ(canvas.Tools->CurrentTool, ToolSelect);
    ASSERT_EQ(canvas.Selection->Sel.SelList.size(), 1u);
    EXPECT_EQ(canvas.Selection->Sel.SelList[0].Obj, &obj);
    EXPECT_TRUE(canvas.Presentation.ProjectModified);
    EXPECT_TRUE(boxes.texts.isEmpty());
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Views, DropCases,
                         ::testing::Values(DropCase{"Plain", 0, {0, 0}, {300, 200}},
                                           DropCase{"Scrolled200", TZoom::Zoom200, {700, 400}, {120, 80}},
                                           DropCase{"Zoom300Corner", TZoom::Zoom300, {1500, 900}, {20, 30}}),
                         [](const auto& info) { return std::string(info.param.Name); });

// What is no picture is refused while dragging; of several files the pictures are placed (one
// a little lower right of the other) and the rest named in a message.
TEST(Pictures, DropTakesPicturesOnlyAndNamesTheRest) {
    MsgAnswers boxes;
    boxes.answers = {mrOk};
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    QTemporaryDir dir;
    const QString text = dir.filePath("lesson.txt");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("plain words");
    }
    const int before = canvas.Presentation.Drawing.ObjectCount();
    EXPECT_FALSE(dragAndDrop(canvas.pb, {text}, {100, 100}));
    EXPECT_EQ(canvas.Presentation.Drawing.ObjectCount(), before);
    EXPECT_TRUE(boxes.texts.isEmpty());

    const QString a = writePicture(dir.filePath("a.png"), {40, 40}, Qt::red);
    const QString b = writePicture(dir.filePath("b.jpg"), {40, 40}, Qt::blue);
    EXPECT_TRUE(dragAndDrop(canvas.pb, {a, text, b}, {100, 100}));
    const auto placed = pictures(canvas);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0]->Bounds.X, 100.0f);
    EXPECT_GT(placed[1]->Bounds.X, 100.0f);
    EXPECT_GT(placed[1]->Bounds.Y, 100.0f);
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].contains("lesson.txt"));
    EXPECT_EQ(canvas.Selection->Sel.SelList.size(), 2u);
}
