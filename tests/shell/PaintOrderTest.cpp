// The paint-order commands of the main window's object menu. Bring to front and bring forward:
// only the selected object is drawn again on top, its original is erased with an erase event,
// nothing else in the lists changes. Send to back and send backward: the objects that must
// come above the selection are drawn again on top the same way. Either way the project reopens
// showing the same page.
#include "noteui/NoteCommands.h"
#include "shell/Canvas.h"
#include "widgets/Application.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTest>

namespace {

void showAndSettle(TfrmCanvas& canvas) {
    canvas.show();
    QTRY_VERIFY_WITH_TIMEOUT(!canvas.FirstShowPending(), 5000);
}

void drag(QWidget* w, QPoint from, QPoint to) {
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 10; ++i) {
        const QPointF p = from + (to - from) * i / 10.0;
        QMouseEvent move(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    }
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);
}

constexpr TColor Red = 0x0000FF, Blue = 0xFF0000, Black = 0x000000, Lime = 0x00FF01;

// Where two objects overlap, and which of them shows there at the start.
constexpr QPoint RedUnderBlue(275, 160);  // red rectangle and blue rectangle
constexpr QPoint RedUnderInk(200, 200);   // red rectangle and the black stroke
constexpr QPoint InkUnderBlue(350, 200);  // the stroke and the blue rectangle

enum class Cmd { Front, Forward };

struct OrderCase {
    const char* Name;
    QPoint ClickToSelect;           // selects the object on top there
    TColor Selected;                // its colour
    bool FrontOffered, ForwardOffered;
    Cmd Command;
    // Colours on the page afterwards at RedUnderBlue, RedUnderInk, InkUnderBlue.
    std::array<TColor, 3> After;
};

class PaintOrder : public ::testing::TestWithParam<OrderCase> {};

QRgb Rgb(TColor c) { return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// A red rectangle, a black stroke across it, a blue rectangle over both, a lime one apart.
void BuildScene(TfrmCanvas& canvas) {
    TToolState& tools = *canvas.Tools;
    // (Choosing a colour returns to a drawing tool: the colour goes first.)
    tools.SetPenColor(Red);
    tools.SelectTool(ToolFillRectangle);
    drag(canvas.pb, {100, 100}, {300, 300});
    tools.SetPenColor(Black);
    tools.SetPenWidth(5);
    tools.SelectTool(ToolFreePen);
    drag(canvas.pb, {150, 200}, {400, 200});
    tools.SetPenColor(Blue);
    tools.SelectTool(ToolFillRectangle);
    drag(canvas.pb, {250, 150}, {450, 350});
    tools.SetPenColor(Lime);
    tools.SelectTool(ToolFillRectangle);
    drag(canvas.pb, {600, 450}, {700, 550});
    const QImage& page = canvas.Page.PageBitmap;
    ASSERT_EQ(page.pixel(RedUnderBlue), Rgb(Blue));
    ASSERT_EQ(page.pixel(RedUnderInk), Rgb(Black));
    ASSERT_EQ(page.pixel(InkUnderBlue), Rgb(Blue));

}


TEST_P(PaintOrder, RaisesOnlyTheSelectedObject) {
    const OrderCase c = GetParam();
    QStringList errors;
    TChalkonApp::SetErrorBoxRunner([&](const QString& t) { errors << t; });
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    BuildScene(canvas);
    TToolState& tools = *canvas.Tools;
    const QImage& page = canvas.Page.PageBitmap;
    TDrawing& d = canvas.Presentation.Drawing;
    const std::vector<TDrawObj> objectsBefore(d.DrawList().begin(), d.DrawList().end());
    const int samplesBefore = d.PointCount();

    tools.SelectTool(ToolSelect);
    QTest::mouseClick(canvas.pb, Qt::LeftButton, {}, c.ClickToSelect);
    ASSERT_EQ(canvas.Selection->Sel.SelList.size(), 1u);
    const TDrawObj original = *canvas.Selection->Sel.SelList[0].Obj;
    ASSERT_EQ(original.Color, c.Selected);

    emit canvas.mnuPopup->aboutToShow();
    EXPECT_EQ(canvas.mnuBtF->isEnabled(), c.FrontOffered);
    EXPECT_EQ(canvas.mnuBF->isEnabled(), c.ForwardOffered);
    const bool offered = c.Command == Cmd::Front ? c.FrontOffered : c.ForwardOffered;
    (c.Command == Cmd::Front ? canvas.mnuBtF : canvas.mnuBF)->trigger();

    // Counts: the copy and one erase event, the stroke's samples once more; or nothing at all.
    const int originalSamples = d.SampleCount(original.Id);
    ASSERT_EQ(d.ObjectCount(), int(objectsBefore.size()) + (offered ? 2 : 0));
    EXPECT_EQ(d.PointCount(), samplesBefore + (offered ? originalSamples : 0));
    for (const TDrawObj& was : objectsBefore)
        EXPECT_EQ(d.Object(was.Id).Deleted, offered && was.Id == original.Id) << was.Id;
    if (offered) {
        const TDrawObj& copy = d.Object(int(objectsBefore.size()));
        const TDrawObj& erase = d.Object(int(objectsBefore.size()) + 1);
        EXPECT_EQ(copy.Kind, original.Kind);
        EXPECT_EQ(copy.Color, original.Color);
        EXPECT_EQ(copy.Time, original.Time);
        EXPECT_EQ(copy.Bounds, original.Bounds);
        EXPECT_EQ(d.SampleCount(copy.Id), originalSamples);
        for (const TPoints& s : d.Samples(copy.Id)) EXPECT_EQ(s.ObjId, copy.Id);
        EXPECT_EQ(erase.Kind, dkErase);
        EXPECT_EQ(erase.RefId, original.Id);
        EXPECT_EQ(canvas.Selection->Sel.SelList[0].Obj, &copy);
    }
    for (int i = 0; i < d.ObjectCount(); ++i) EXPECT_EQ(d.Object(i).Id, i);

    // The page shows the new order.
    const QPoint probes[] = {RedUnderBlue, RedUnderInk, InkUnderBlue};
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(page.pixel(probes[i]), Rgb(c.After[i])) << "probe " << i;

    // Saved and opened again: the same lists, the same page.
    canvas.Selection->ClearSelection();
    canvas.RefreshPage(true, false);
    const QImage shown = page.copy();
    const int objects = d.ObjectCount(), samples = d.PointCount();
    const QString path = QDir::tempPath() + QStringLiteral("/order.kvp");
    canvas.Presentation.SaveProject(path);
    canvas.NoteCommands->OpenProject(path);
    canvas.RefreshPage(true, false);
    EXPECT_EQ(d.ObjectCount(), objects);
    EXPECT_EQ(d.PointCount(), samples);
    EXPECT_EQ(canvas.Page.PageBitmap, shown);
    QFile::remove(path);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    TChalkonApp::SetErrorBoxRunner({});
}

INSTANTIATE_TEST_SUITE_P(
    Commands, PaintOrder,
    ::testing::Values(
        // Under the stroke and the blue rectangle: to the front yes, one step is not possible.
        OrderCase{"RedToFront", {120, 120}, Red, true, false, Cmd::Front, {Red, Red, Blue}},
        OrderCase{"RedForwardRefused", {120, 120}, Red, true, false, Cmd::Forward, {Blue, Black, Blue}},
        // The stroke lies only under the blue rectangle: one step forward passes it.
        OrderCase{"InkForward", {180, 200}, Black, true, true, Cmd::Forward, {Blue, Black, Black}},
        OrderCase{"InkToFront", {180, 200}, Black, true, true, Cmd::Front, {Blue, Black, Black}},
        // Nothing lies over the blue or the lime rectangle.
        OrderCase{"BlueAlreadyOnTop", {420, 320}, Blue, false, false, Cmd::Front, {Blue, Black, Blue}},
        OrderCase{"LimeApart", {650, 500}, Lime, false, false, Cmd::Forward, {Blue, Black, Blue}}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------------------------
// Send to back and send backward

struct LowerCase {
    const char* Name;
    QPoint ClickToSelect;
    TColor Selected;
    bool BackOffered, BackwardOffered;
    bool Backward;                  // send backward, else send to back
    std::vector<TColor> AppendedAgain; // colours of the objects drawn again on top, in order
    std::array<TColor, 3> After;    // at RedUnderBlue, RedUnderInk, InkUnderBlue
};

class LowerOrder : public ::testing::TestWithParam<LowerCase> {};

TEST_P(LowerOrder, ObjectsThatMustComeAboveAreDrawnAgain) {
    const LowerCase c = GetParam();
    QStringList errors;
    TChalkonApp::SetErrorBoxRunner([&](const QString& t) { errors << t; });
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    // Both commands are on the object menu, each after its raising twin.
    QStringList texts;
    for (QAction* a : canvas.mnuPopup->actions())
        if (!a->isSeparator()) texts << a->text();
    EXPECT_EQ(texts.join(", ").toStdString(),
              "Cut, Copy, Paste, Delete, Select all, Bring to front, Send to back, Bring forward, Send backward, "
              "Reset to initial shape");
    BuildScene(canvas);
    const QImage& page = canvas.Page.PageBitmap;
    TDrawing& d = canvas.Presentation.Drawing;
    const std::vector<TDrawObj> before(d.DrawList().begin(), d.DrawList().end());

    canvas.Tools->SelectTool(ToolSelect);
    QTest::mouseClick(canvas.pb, Qt::LeftButton, {}, c.ClickToSelect);
    ASSERT_EQ(canvas.Selection->Sel.SelList.size(), 1u);
    const int selectedId = canvas.Selection->Sel.SelList[0].Obj->Id;
    ASSERT_EQ(canvas.Selection->Sel.SelList[0].Obj->Color, c.Selected);

    emit canvas.mnuPopup->aboutToShow();
    EXPECT_EQ(canvas.mnuStB->isEnabled(), c.BackOffered);
    EXPECT_EQ(canvas.mnuSB->isEnabled(), c.BackwardOffered);
    (c.Backward ? canvas.mnuSB : canvas.mnuStB)->trigger();

    // Recorded as paint order is recorded: each object drawn again is a copy at the end with its
    // samples and time, and its original is erased by an erase event right after the copy.
    const size_t n = c.AppendedAgain.size();
    ASSERT_EQ(d.ObjectCount(), int(before.size() + 2 * n));
    for (size_t k = 0; k < n; ++k) {
        const TDrawObj& copy = d.Object(int(before.size() + 2 * k));
        const TDrawObj& erase = d.Object(int(before.size() + 2 * k + 1));
        EXPECT_EQ(copy.Color, c.AppendedAgain[k]) << k;
        EXPECT_EQ(erase.Kind, dkErase);
        ASSERT_GE(erase.RefId, 0);
        const TDrawObj& original = d.Object(erase.RefId);
        EXPECT_TRUE(original.Deleted);
        EXPECT_EQ(original.Color, copy.Color);
        EXPECT_EQ(original.Time, copy.Time);
        EXPECT_EQ(d.SampleCount(copy.Id), d.SampleCount(original.Id));
    }
    // The selected object itself stays where it is, still selected.
    EXPECT_FALSE(d.Object(selectedId).Deleted);
    ASSERT_EQ(canvas.Selection->Sel.SelList.size(), 1u);
    EXPECT_EQ(canvas.Selection->Sel.SelList[0].Obj->Id, selectedId);

    const QPoint probes[] = {RedUnderBlue, RedUnderInk, InkUnderBlue};
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(page.pixel(probes[i]), Rgb(c.After[i])) << "probe " << i;

    canvas.Selection->ClearSelection();
    canvas.RefreshPage(true, false);
    const QImage shown = page.copy();
    shown.save(QCoreApplication::applicationDirPath() + QStringLiteral("/paintorder_%1.png").arg(c.Name));
    const QString path = QDir::tempPath() + QStringLiteral("/lowered.kvp");
    canvas.Presentation.SaveProject(path);
    canvas.NoteCommands->OpenProject(path);
    canvas.RefreshPage(true, false);
    EXPECT_EQ(canvas.Page.PageBitmap, shown);
    QFile::remove(path);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    TChalkonApp::SetErrorBoxRunner({});
}

INSTANTIATE_TEST_SUITE_P(
    Commands, LowerOrder,
    ::testing::Values(
        // The blue rectangle covers the red one and the stroke: to the back, both come above it.
        LowerCase{"BlueToBack", {420, 320}, Blue, true, true, false, {Red, Black}, {Red, Black, Black}},
        // One step back passes only the stroke, the nearest object under it.
        LowerCase{"BlueBackward", {420, 320}, Blue, true, true, true, {Black}, {Blue, Black, Black}},
        // Under the red rectangle: the red one comes above, and with it the blue one that lies
        // over the red one.
        LowerCase{"InkToBack", {180, 200}, Black, true, true, false, {Red, Blue}, {Blue, Red, Blue}},
        LowerCase{"InkBackward", {180, 200}, Black, true, true, true, {Red, Blue}, {Blue, Red, Blue}},
        // Already at the bottom, or touching nothing: nothing to do.
        LowerCase{"RedAtTheBottom", {120, 120}, Red, false, false, false, {}, {Blue, Black, Blue}},
        LowerCase{"LimeApart", {650, 500}, Lime, false, false, true, {}, {Blue, Black, Blue}}),
    [](const auto& info) { return std::string(info.param.Name); });

// A picture placed over ink goes behind it: the ink shows through where they overlap.
TEST(LowerOrder, PictureOverInkGoesBehindIt) {
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    const QImage& page = canvas.Page.PageBitmap;
    const QPoint centre = page.rect().center();
    TToolState& tools = *canvas.Tools;
    tools.SetPenColor(Black);
    tools.SetPenWidth(5);
    tools.SelectTool(ToolFreePen);
    drag(canvas.pb, centre - QPoint(150, 0), centre + QPoint(150, 0));
    ASSERT_EQ(page.pixel(centre), Rgb(Black));
    QImage picture(200, 120, QImage::Format_RGB32);
    picture.fill(qRgb(0, 200, 0));
    const QString file = QDir::tempPath() + QStringLiteral("/green-card.png");
    ASSERT_TRUE(picture.save(file));
    canvas.Figures->PicturePath = file;
    canvas.Figures->PlacePicture(-1, -1, file); // centred on the screen, over the ink
    canvas.RefreshPage(true, false);
    ASSERT_EQ(page.pixel(centre), qRgb(0, 200, 0));

    tools.SelectTool(ToolSelect);
    QTest::mouseClick(canvas.pb, Qt::LeftButton, {}, centre + QPoint(0, 40));
    ASSERT_EQ(canvas.Selection->Sel.SelList.size(), 1u);
    ASSERT_EQ(canvas.Selection->Sel.SelList[0].Obj->Kind, dkPicture);
    emit canvas.mnuPopup->aboutToShow();
    ASSERT_TRUE(canvas.mnuStB->isEnabled());
    canvas.mnuStB->trigger();
    canvas.Selection->ClearSelection();
    canvas.RefreshPage(true, false);
    EXPECT_EQ(page.pixel(centre), Rgb(Black)) << "the ink is still under the picture";
    EXPECT_EQ(page.pixel(centre + QPoint(0, 40)), qRgb(0, 200, 0));
    page.save(QCoreApplication::applicationDirPath() + QStringLiteral("/paintorder_picture_behind_ink.png"));
    QFile::remove(file);
}

} // namespace
