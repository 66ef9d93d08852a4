// The clipart gallery through the main window: the note palette's clipart button opens it,
// a double click and a drag onto the page place pictures, "Set background" and the user's
// folders, which survive a restart through the settings file.
#include "CanvasTestSupport.h"
#include "ChildOnX.h"

#include "base/Lang.h"
#include "base/Settings.h"
#include "draw/DrawObj.h"
#include "gallery/Gallery.h"
#include "toolbars/ToolState.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QLabel>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QTest>
#include <QProcess>

using namespace canvastest;

namespace {

// root/red.png 40 x 30, root/notes.txt, root/Sub/Blue.JPG, root/Sub/Deep/green.gif
struct GalleryTree {
    QTemporaryDir dir;
    QString root;
    GalleryTree() {
        root = dir.filePath("My pictures");
        QDir().mkpath(root + "/Sub/Deep");
        writePicture(root + "/red.png", {40, 30}, Qt::red);
        writePicture(root + "/Sub/Blue.JPG", {2400, 1800}, Qt::blue);
        QImage(8, 8, QImage::Format_RGB32).save(root + "/Sub/Deep/green.gif");
        QFile txt(root + "/notes.txt");
        txt.open(QIODevice::WriteOnly);
        txt.write("not a picture");
    }
};

struct SettingsBack {
    TSettings saved = Settings;
    ~SettingsBack() { Settings = saved; }
};

const TDrawObj* lastPicture(const TfrmCanvas& canvas) {
    const TDrawing& d = canvas.Presentation.Drawing;
    for (int i = d.ObjectCount() - 1; i >= 0; --i)
        if (d.Object(i).Kind == dkPicture && !d.Object(i).Deleted) return &d.Object(i);
    return nullptr;
}

QTreeWidgetItem* rootNamed(QTreeWidget* tree, const QString& name) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == name) return tree->topLevelItem(i);
    return nullptr;
}

QListWidgetItem* itemNamed(QListWidget* list, const QString& name) {
    const auto found = list->findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

// Opens the gallery the way the teacher does: the clipart button's hook of the tool state.
TfrmGallery* openGallery(TfrmCanvas& canvas) {
    canvas.Tools->Hooks.ShowClipart();
    return canvas.Gallery;
}

QStringList rootNames(QTreeWidget* tree) {
    QStringList names;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) names << tree->topLevelItem(i)->text(0);
    return names;
}

} // namespace

// The tree: "Clipart" first, then the user's folder with its sub-folders read as they are
// opened; a folder lists only its pictures, each with a thumbnail made off the window's thread.
TEST(Gallery, TreeListsFoldersAndPicturesWithThumbnails) {
    SettingsBack back;
    GalleryTree tree;
    MsgAnswers boxes;
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    // The settings are read at the first show; the user's folder is one of them.
    Settings.Gallery.UserFolders = {"Mine|" + tree.root};
    TfrmGallery* g = openGallery(canvas);
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->isVisible());
    EXPECT_EQ(g->windowTitle(), LangText(u"Clipart", 400));
    EXPECT_EQ(rootNames(g->tv1), (QStringList{"Clipart", "Mine"}));
    EXPECT_EQ(g->tv1->topLevelItem(0)->data(0, Qt::UserRole).toString(), TfrmGallery::ClipartFolder());

    QTreeWidgetItem* mine = rootNamed(g->tv1, "Mine");
    ASSERT_EQ(mine->childCount(), 1);
    EXPECT_EQ(mine->child(0)->text(0), "Sub");
    g->tv1Click(mine);
    EXPECT_EQ(g->GalleryFolder, tree.root);
    ASSERT_EQ(g->lv1->count(), 1);
    EXPECT_EQ(g->lv1->item(0)->text(), "red.png");
    QTRY_COMPARE_WITH_TIMEOUT(g->PendingThumbnails(), 0, 5000);
    const QImage thumb = g->lv1->item(0)->icon().pixmap(100, 100).toImage();
    EXPECT_TRUE(near(thumb.pixelColor(50, 50), Qt::red));
    EXPECT_EQ(thumb.pixelColor(50, 5).alpha(), 0) << "a 40 x 30 picture stays small and centred";

    // A sub-folder: its own sub-folder shows when it is opened; upper-case extensions count.
    QTreeWidgetItem* sub = mine->child(0);
    sub->setExpanded(true);
    ASSERT_EQ(sub->childCount(), 1);
    EXPECT_EQ(sub->child(0)->text(0), "Deep");
    g->tv1Click(sub);
    ASSERT_EQ(g->lv1->count(), 1);
    EXPECT_EQ(g->lv1->item(0)->text(), "Blue.JPG");
    QTRY_COMPARE_WITH_TIMEOUT(g->PendingThumbnails(), 0, 5000);

    // A click shows the preview, scaled into its box with the proportions kept.
    g->lv1Click(g->lv1->item(0));
    const QPixmap preview = g->ImgView321->pixmap();
    EXPECT_LE(preview.width(), g->ImgView321->width());
    EXPECT_LE(preview.height(), g->ImgView321->height());
    EXPECT_NEAR(double(preview.width()) / preview.height(), 4.0 / 3.0, 0.02);

    // A folder that went away lists nothing.
    Settings.Gallery.UserFolders.clear();
    EXPECT_TRUE(TfrmGallery::PictureFiles(tree.root + "/gone").isEmpty());
}

// A double click places the picture centred on the note (at the top-left corner when it is
// larger than the window) and selects it; a drag from the list onto the page places it where
// it is dropped.
TEST(Gallery, DoubleClickCentresAndDragPlacesWhereDropped) {
    SettingsBack back;
    GalleryTree tree;
    MsgAnswers boxes;
    ErrorBoxes errors;
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    Settings.Gallery.UserFolders = {"Mine|" + tree.root};
    TfrmGallery* g = openGallery(canvas);
    g->tv1Click(rootNamed(g->tv1, "Mine"));

    QListWidgetItem* red = itemNamed(g->lv1, "red.png");
    ASSERT_NE(red, nullptr);
    emit g->lv1->itemDoubleClicked(red);
    const TDrawObj* placed = lastPicture(canvas);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->FileName, "red.png");
    EXPECT_EQ(placed->Bounds.X, float((canvas.width() - 40) / 2));
    EXPECT_EQ(placed->Bounds.Y, float((canvas.height() - 30) / 2));
    EXPECT_EQ(canvas.Tools->CurrentTool, ToolSelect);
    ASSERT_EQ(canvas.Selection->Sel.SelList.size(), 1u);
    EXPECT_EQ(canvas.Selection->Sel.SelList[0].Obj, placed);

    // Larger than the window: at (0, 0).
    g->tv1Click(rootNamed(g->tv1, "Mine")->child(0));
    g->lv1DblClick(itemNamed(g->lv1, "Blue.JPG"));
    const TDrawObj* big = lastPicture(canvas);
    ASSERT_NE(big, placed);
    EXPECT_EQ(big->Bounds.X, 0.f);
    EXPECT_EQ(big->Bounds.Y, 0.f);

    // The drag: the list hands the picture over as a file, the page takes it at the pointer.
    g->tv1Click(rootNamed(g->tv1, "Mine"));
    red = itemNamed(g->lv1, "red.png");
    std::unique_ptr<QMimeData> mime(g->lv1->model()->mimeData({g->lv1->indexFromItem(red)}));
    ASSERT_TRUE(mime->hasUrls());
    const QPoint at(300, 200);
    QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas.pb, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas.pb, &move);
    ASSERT_TRUE(move.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas.pb, &drop);
    const TDrawObj* dropped = lastPicture(canvas);
    ASSERT_NE(dropped, big);
    EXPECT_EQ(dropped->Bounds.X, 300.f);
    EXPECT_EQ(dropped->Bounds.Y, 200.f);
    EXPECT_TRUE(near(canvas.Page.PageBitmap.pixelColor(305, 205), Qt::red));
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join('\n').toStdString();
}

// "Set background" needs a selected picture and is disabled while a lecture records.
TEST(Gallery, SetBackgroundNeedsSelectionAndNoRecording) {
    SettingsBack back;
    GalleryTree tree;
    MsgAnswers boxes;
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    // The settings are read at the first show; the user's folder is one of them.
    Settings.Gallery.UserFolders = {"Mine|" + tree.root};
    TfrmGallery* g = openGallery(canvas);
    g->tv1Click(rootNamed(g->tv1, "Mine"));
    const QStringList notesBefore = canvas.Presentation.NoteList;

    g->lv1->clearSelection();
    g->lv1->setCurrentItem(nullptr);
    QTest::mouseClick(g->btnBG, Qt::LeftButton);
    EXPECT_EQ(canvas.Presentation.NoteList, notesBefore) << "nothing without a selected picture";
    EXPECT_FALSE(near(canvas.Page.PageBitmap.pixelColor(canvas.Page.PageBitmap.rect().center()), Qt::red));

    g->lv1->setCurrentItem(itemNamed(g->lv1, "red.png"));
    QTest::mouseClick(g->btnBG, Qt::LeftButton);
    EXPECT_NE(canvas.Presentation.NoteList, notesBefore);
    // A small background picture sits in the middle of the note.
    const QPoint middle(canvas.Page.PageBitmap.width() / 2, canvas.Page.PageBitmap.height() / 2);
    EXPECT_TRUE(near(canvas.Page.PageBitmap.pixelColor(middle), Qt::red)) << "the note's background is the picture";

    g->hide();
    canvas.Presentation.RecordingState = TRecordingState::Lecture;
    openGallery(canvas);
    EXPECT_FALSE(g->btnBG->isEnabled());
    canvas.Presentation.RecordingState = TRecordingState::None;
    g->hide();
    openGallery(canvas);
    EXPECT_TRUE(g->btnBG->isEnabled());
}

// Add and Delete: the empty-field message keeps the Add dialog open; added folders go to
// the settings and come back from the settings file; deleting the second of three user
// folders removes exactly that entry; the "Clipart" folder cannot be deleted.
TEST(Gallery, AddAndDeleteUserFoldersSurviveARestart) {
    SettingsBack back;
    GalleryTree tree;
    MsgAnswers boxes;
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    Settings.Gallery.UserFolders.clear();
    TfrmGallery* g = openGallery(canvas);

    // The dialog answered as the teacher would: fill the fields, press OK.
    QString name, folder;
    bool accepted = false;
    g->RunAddDialog = [&](TfrmAddGallery& d) {
        d.edt1->setText(name);
        d.edt2->setText(folder);
        QTest::mouseClick(d.btn2, Qt::LeftButton);
        accepted = d.result() == QDialog::Accepted;
        return d.result();
    };
    name = "";
    folder = tree.root;
    g->btnAddClick();
    EXPECT_FALSE(accepted);
    EXPECT_EQ(boxes.texts, QStringList{LangText(u"Messages", 110)});
    EXPECT_TRUE(Settings.Gallery.UserFolders.isEmpty());

    for (const char* n : {"One", "Two|bar", "Three"}) {
        name = QString::fromLatin1(n);
        folder = tree.root + "/Sub";
        g->btnAddClick();
        ASSERT_TRUE(accepted);
    }
    // A "|" in the name would cut the stored entry in the wrong place: it is left out.
    EXPECT_EQ(rootNames(g->tv1), (QStringList{"Clipart", "One", "Twobar", "Three"}));
    const QString sub = tree.root + "/Sub";
    EXPECT_EQ(Settings.Gallery.UserFolders, (QStringList{"One|" + sub, "Twobar|" + sub, "Three|" + sub}));

    // Delete the second user folder, answering Yes.
    boxes.texts.clear();
    boxes.answers = {mrYes};
    g->tv1->setCurrentItem(rootNamed(g->tv1, "Twobar")->child(0)); // a sub-folder: its root goes
    g->btnDelClick();
    EXPECT_EQ(boxes.texts, QStringList{LangText(u"Messages", 106)});
    EXPECT_EQ(rootNames(g->tv1), (QStringList{"Clipart", "One", "Three"}));
    EXPECT_EQ(Settings.Gallery.UserFolders, (QStringList{"One|" + sub, "Three|" + sub}));
    EXPECT_EQ(g->GalleryFolder, TfrmGallery::ClipartFolder()) << "the first root is listed";
    EXPECT_TRUE(QDir(sub).exists()) << "folders on disk are never deleted";

    // The "Clipart" root stays.
    boxes.texts.clear();
    g->tv1->setCurrentItem(g->tv1->topLevelItem(0));
    g->btnDelClick();
    EXPECT_EQ(boxes.texts, QStringList{LangText(u"Messages", 107)});
    EXPECT_EQ(g->tv1->topLevelItemCount(), 3);

    // Through the settings file and back, as at the next start.
    QTemporaryDir cfg;
    const QString file = cfg.filePath("Config.ini");
    SaveSettingsTo(file, Settings, QPoint(0, 0), 1);
    TSettings reread = DefaultSettings();
    int penWidth = 1;
    LoadSettingsFrom(file, reread, penWidth);
    EXPECT_EQ(reread.Gallery.UserFolders, (QStringList{"One|" + sub, "Three|" + sub}));
}

// The preview follows the picture the teacher took, also when it was dragged onto the page
// rather than clicked: real windows on an X server, the real pointer.
TEST(GalleryOnX, PreviewFollowsADraggedPictureChild) {
    if (!testsupport::IsChildOnX()) GTEST_SKIP() << "runs on its own X server";
    SettingsBack back;
    MsgAnswers boxes;
    QTemporaryDir dir;
    writePicture(dir.filePath("a-red.png"), {60, 40}, Qt::red);
    writePicture(dir.filePath("b-blue.png"), {60, 40}, Qt::blue);
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    Settings.Gallery.UserFolders = {"Mine|" + dir.path()};
    TfrmGallery* g = openGallery(canvas);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(g));
    g->move(0, 0);
    g->tv1Click(rootNamed(g->tv1, "Mine"));
    QTest::qWait(500);
    const auto centreOf = [&](const QString& name) {
        QListWidgetItem* item = itemNamed(g->lv1, name);
        return g->lv1->viewport()->mapToGlobal(g->lv1->visualItemRect(item).center());
    };
    const auto previewColour = [&] {
        const QImage shown = g->ImgView321->pixmap().toImage();
        return shown.isNull() ? QColor() : shown.pixelColor(shown.width() / 2, shown.height() / 2);
    };
    const auto waitColour = [&](QColor c) {
        QElapsedTimer t;
        t.start();
        while (!near(previewColour(), c) && t.elapsed() < 5000) QTest::qWait(30);
        return near(previewColour(), c);
    };
    // A click on the red picture previews it.
    const QPoint red = centreOf("a-red.png");
    testsupport::Xdo({"mousemove", QString::number(red.x()), QString::number(red.y()), "click", "1"});
    ASSERT_TRUE(waitColour(Qt::red)) << "the click did not preview the picture";

    // The blue one dragged onto the page, below the gallery.
    const QPoint blue = centreOf("b-blue.png");
    const QPoint onPage(g->frameGeometry().center().x(), g->frameGeometry().bottom() + 120);
    QStringList drag{"mousemove", QString::number(blue.x()), QString::number(blue.y()), "mousedown", "1"};
    for (int k = 1; k <= 20; ++k)
        drag << "mousemove" << QString::number(blue.x() + (onPage.x() - blue.x()) * k / 20)
             << QString::number(blue.y() + (onPage.y() - blue.y()) * k / 20) << "sleep" << "0.02";
    drag << "sleep" << "0.3" << "mousemove" << QString::number(onPage.x() + 2) << QString::number(onPage.y() + 2)
         << "sleep" << "0.3" << "mouseup" << "1";
    const int before = canvas.Presentation.Drawing.ObjectCount();
    // The hand moves while the program runs (a drag has its own event loop).
    QProcess hand;
    hand.start(QStringLiteral("xdotool"), drag);
    ASSERT_TRUE(hand.waitForStarted(5000));
    QElapsedTimer moving;
    moving.start();
    while (hand.state() != QProcess::NotRunning && moving.elapsed() < 20000) QTest::qWait(20);
    QTest::qWait(300);
    // It lands on the page where it was let go.
    const TDrawObj* dropped = nullptr;
    QElapsedTimer t;
    t.start();
    while (!(dropped = lastPicture(canvas)) && t.elapsed() < 5000) QTest::qWait(30);
    EXPECT_TRUE(dropped && canvas.Presentation.Drawing.ObjectCount() > before) << "nothing was dropped";
    EXPECT_TRUE(waitColour(Qt::blue)) << "the preview still shows " << previewColour().name().toStdString();
    testsupport::KeepShot(testsupport::RootShot(), QStringLiteral("gallery_preview_after_drag.png"));
}

TEST(GalleryX, PreviewFollowsADraggedPicture) {
    testsupport::XvfbServer::Options o;
    o.width = 1280;
    o.height = 800;
    o.compositor = true;
    o.windowManager = true;
    testsupport::RunChildOnX(QStringLiteral("GalleryOnX.PreviewFollowsADraggedPictureChild"), o);
}
