// The page import dialog through the main window: a print job announced on the main window's
// receiver, the page file delivered to the dialog's own receiver, the preview, the rotate
// option, the import appending notes, Cancel, and files that cannot be imported.
#include "TestSupport.h"

#include "base/Lang.h"
#include "base/WorkArea.h"
#include "draw/DrawObj.h"
#include "import/DirectImport.h"
#include "import/ImportFolder.h"
#include "import/TiffImport.h"
#include "layout/PageFit.h"
#include "notes/NoteRender.h"
#include "platform/CopyDataServer.h"
#include "platform/CopyDataWire.h"
#include "shell/Canvas.h"
#include "widgets/Application.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QUrl>

#include <atomic>
#include <cctype>
#include <climits>
#include <thread>

namespace {

// A baseline TIFF (uncompressed 8-bit RGB, one strip per page), written by hand so that a
// document of any number of pages can be made. `declared` overrides a page's size in its
// directory without writing the pixels (a page that claims to be huge).
void putU16(QByteArray& b, quint16 v) { b.append(char(v & 0xff)).append(char(v >> 8)); }
void putU32(QByteArray& b, quint32 v) {
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xff));
}
void setU32(QByteArray& b, int at, quint32 v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xff);
}

QByteArray makeTiff(const QList<QImage>& pages, QSize declared = {}, int declaredPage = -1) {
    QByteArray b("II");
    putU16(b, 42);
    int nextPointer = b.size();
    putU32(b, 0);
    for (int n = 0; n < pages.size(); ++n) {
        const QImage& page = pages[n];
        const QImage rgb = page.convertToFormat(QImage::Format_RGB888);
        const int stripAt = b.size();
        for (int y = 0; y < rgb.height(); ++y)
            b.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
        if (b.size() % 2) b.append('\0');
        const int bpsAt = b.size();
        putU16(b, 8), putU16(b, 8), putU16(b, 8), putU16(b, 0);
        const int ifdAt = b.size();
        setU32(b, nextPointer, quint32(ifdAt));
        const QSize size = declared.isValid() && (declaredPage < 0 || declaredPage == n) ? declared : rgb.size();
        struct Entry { quint16 tag, type; quint32 count, value; };
        const Entry entries[] = {
            {256, 4, 1, quint32(size.width())}, {257, 4, 1, quint32(size.height())}, {258, 3, 3, quint32(bpsAt)},
            {259, 3, 1, 1}, {262, 3, 1, 2}, {273, 4, 1, quint32(stripAt)}, {277, 3, 1, 3},
            {278, 4, 1, quint32(size.height())}, {279, 4, 1, quint32(size.width() * size.height() * 3)},
            {284, 3, 1, 1}};
        putU16(b, quint16(std::size(entries)));
        for (const Entry& e : entries) {
            putU16(b, e.tag), putU16(b, e.type), putU32(b, e.count);
            if (e.type == 3 && e.count == 1) putU16(b, quint16(e.value)), putU16(b, 0);
            else putU32(b, e.value);
        }
        nextPointer = b.size();
        putU32(b, 0);
    }
    return b;
}

QImage plain(QSize size, QColor colour) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

// Left half one colour, right half another.
QImage halves(QSize size, QColor left, QColor right) {
    QImage img = plain(size, right);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width() / 2; ++x) img.setPixelColor(x, y, left);
    return img;
}

QString writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    return path;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 && std::abs(a.blue() - b.blue()) < 12;
}

struct ErrorBoxes {
    QStringList texts;
    ErrorBoxes() { TChalkonApp::SetErrorBoxRunner([this](const QString& t) { texts << t; }); }
    ~ErrorBoxes() { TChalkonApp::SetErrorBoxRunner({}); }
};

// Runs one of the printer's relay programs and keeps the event loop turning while it waits
// for its answer, as the main program does.
void runRelay(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(testsupport::binDir() + "/" + program, args);
    ASSERT_TRUE(p.waitForStarted(5000)) << program.toStdString();
    QTRY_VERIFY_WITH_TIMEOUT(p.state() == QProcess::NotRunning, 20000);
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
}

// Sends a page file to the dialog's receiver with the platform's sender from another thread
// (the sender waits for the answer, which this thread's event loop gives).
void sendPageFile(const QString& path) {
    std::atomic<int> result{-1};
    std::thread sender([&] {
        result = int(SendCopyData(kTiffImportClassName, COPYDATA_PAGE_FILE, path.toStdString()));
    });
    QTRY_VERIFY_WITH_TIMEOUT(result.load() != -1, 20000);
    sender.join();
    EXPECT_EQ(result.load(), int(CopyDataResult::Answered));
}

// The main window as the program runs it: shown, with its "TfrmCanvas" receiver attached.
struct Program {
    TfrmCanvas canvas{QStringList{}};
    TCopyDataServer receiver{QStringLiteral("TfrmCanvas")};
    Program() {
        canvas.AttachCopyDataServer(&receiver);
        EXPECT_TRUE(receiver.listen()) << receiver.errorString().toStdString();
        canvas.show();
        QTRY_VERIFY_WITH_TIMEOUT(!canvas.FirstShowPending(), 5000);
        // The texts of the program's English language file, as a start in English loads them
        // from beside the program.
        LoadLanguageFile(testsupport::binDir() + "/Language/English.lng");
    }
    ~Program() { ResetLanguage(); }
    // A print job begins: the printer's first relay reports it.
    TfrmTiffImport* PrintJob() {
        runRelay("jobsignal", {});
        TfrmTiffImport* dialog = canvas.frmTiffImport;
        EXPECT_TRUE(dialog && dialog->isVisible());
        return dialog;
    }
    std::vector<const TDrawObj*> Objects(DrawKind kind) const {
        std::vector<const TDrawObj*> out;
        const TDrawing& d = canvas.Presentation.Drawing;
        for (int i = 0; i < d.ObjectCount(); ++i)
            if (d.Object(i).Kind == kind && !d.Object(i).Deleted) out.push_back(&d.Object(i));
        return out;
    }
};

void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() / 2, b->height() / 2)); }

QImage noteBackground(const TfrmCanvas& canvas, int n) {
    return LoadPicture(WorkFolder + canvas.Presentation.NoteList[n - 1]);
}

} // namespace

// ---- Fitting ---------------------------------------------------------------------------------

struct FitCase {
    const char* name;
    QSize page;
    bool pictureImport;
    QSize bitmap;
    QRect drawn;
};

class PageFitting : public ::testing::TestWithParam<FitCase> {};

// On a 1280 x 1024 window: landscape pages fill the height (a wider result keeps its width,
// the page's middle over the screen), portrait and square pages fill the width.
TEST_P(PageFitting, NoteSizeAndPlace) {
    const FitCase& c = GetParam();
    const TPageFit fit = FitPageGeometry(c.page, {1280, 1024}, c.pictureImport);
    EXPECT_EQ(fit.Bitmap, c.bitmap);
    EXPECT_EQ(fit.Drawn, c.drawn);
}

INSTANTIATE_TEST_SUITE_P(
    Window1280x1024, PageFitting,
    ::testing::Values(FitCase{"Landscape1600x1200", {1600, 1200}, false, {1365, 1024}, {0, 0, 1365, 1024}},
                      FitCase{"Portrait1200x1600", {1200, 1600}, false, {1280, 1707}, {0, 0, 1280, 1707}},
                      FitCase{"LandscapeScaleOne", {1280, 1024}, false, {1280, 1024}, {0, 0, 1280, 1024}},
                      FitCase{"PortraitScaleOne", {1280, 2000}, false, {1280, 2000}, {0, 0, 1280, 2000}},
                      FitCase{"NarrowLandscape", {1100, 1024}, false, {1280, 1024}, {90, 0, 1100, 1024}},
                      FitCase{"Square", {1000, 1000}, false, {1280, 1280}, {0, 0, 1280, 1280}},
                      FitCase{"PicturePortrait", {600, 800}, true, {1280, 1024}, {256, 0, 768, 1024}}),
    [](const auto& info) { return std::string(info.param.name); });

// Pages whose note would be larger than a note can be do not fit, whatever their numbers: the
// sizes are worked out in floating point, never overflowing an int.
TEST(PageFittingBounds, ANoteLargerThanANoteCanBeDoesNotFit) {
    const struct {
        const char* name;
        QSize page;
        bool pictureImport;
        bool fits;
        double wantedWidth, wantedHeight;
    } cases[] = {
        {"wide strip", {60'000'000, 1}, false, false, 6.144e10, 1024},
        {"tall strip", {1, 60'000'000}, false, false, 1280, 7.68e10},
        {"tall page", {600, 100'000}, false, false, 1280, 213333},
        {"largest int", {INT_MAX, INT_MAX}, false, true, 1280, 1280}, // (never decoded: 60 megapixels at most)
        {"largest int, wide", {INT_MAX, 1}, false, false, double(INT_MAX) * 1024, 1024},
        {"tall picture", {600, 100'000}, true, true, 1280, 1024},
        {"as tall as a note can be", {1280, 16384}, false, true, 1280, 16384},
        {"a pixel taller", {1280, 16385}, false, false, 1280, 16385},
        {"as wide as a note can be", {16384, 1024}, false, true, 16384, 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TPageFit fit = FitPageGeometry(c.page, {1280, 1024}, c.pictureImport);
        EXPECT_EQ(fit.Fits(), c.fits);
        EXPECT_DOUBLE_EQ(fit.WantedWidth, c.wantedWidth);
        EXPECT_DOUBLE_EQ(fit.WantedHeight, c.wantedHeight);
        if (fit.Fits()) {
            EXPECT_LE(qint64(fit.Bitmap.width()) * fit.Bitmap.height(), kMaxNotePixels);
        } else {
            EXPECT_TRUE(fit.Bitmap.isEmpty());
        }
    }
    EXPECT_FALSE(FitPageGeometry({100, 100}, {0, 0}, false).Fits());
}

// A page whose scale is exactly 1 is drawn at its own size, pixel for pixel, over white.
TEST(PageFittingPixels, ScaleOneKeepsEveryPixel) {
    QImage page(1100, 1024, QImage::Format_RGB32);
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) page.setPixel(x, y, qRgb(x % 251, y % 241, (x * y) % 239));
    const QImage note = FitPage(page, {1280, 1024}, false).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(note.size(), QSize(1280, 1024));
    EXPECT_EQ(note.copy(90, 0, 1100, 1024), page);
    EXPECT_EQ(note.pixel(10, 500), qRgb(255, 255, 255));
    EXPECT_EQ(note.pixel(1270, 500), qRgb(255, 255, 255));
}

// ---- The dialog through the main window --------------------------------------------------------

// Print job -> waiting dialog; page file from the printer's relay -> first page previewed;
// Import -> both pages appended behind the existing notes as pictures of the pages, the first
// of them shown, with background and page-shown records, and the printer's folder emptied.
TEST(TiffImportDialog, PrintJobPageFileAndImportAppendNotes) {
    ErrorBoxes errors;
    Program program;
    TfrmCanvas& canvas = program.canvas;
    TfrmTiffImport* dialog = program.PrintJob();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "Import pages");
    EXPECT_EQ(dialog->lblInfo->text(), "Waiting for the printed pages...");
    EXPECT_TRUE(dialog->Animate1->IsRunning());
    EXPECT_FALSE(dialog->Image321->isVisible());
    EXPECT_FALSE(dialog->lblPageInfo->isVisible());
    EXPECT_FALSE(dialog->ProgressBar1->isVisible());
    EXPECT_FALSE(dialog->btnImport->isEnabled());
    EXPECT_FALSE(dialog->btnCancel->isEnabled());
    EXPECT_TRUE(dialog->IsReceiving());

    // A page file that does not exist is ignored: still waiting.
    runRelay("pagerelay", {QDir::tempPath() + "/no-such-page.tif"});
    EXPECT_FALSE(dialog->btnImport->isEnabled());

    const QString file = writeFile(ImportedFolder() + "/job1.tif",
                                   makeTiff({plain({300, 400}, Qt::red), plain({300, 400}, Qt::blue)}));
    runRelay("pagerelay", {file});
    EXPECT_EQ(dialog->lblPageInfo->text(), "Page 1 of 2");
    EXPECT_TRUE(dialog->lblPageInfo->isVisible());
    EXPECT_TRUE(dialog->Image321->isVisible());
    EXPECT_FALSE(dialog->Animate1->IsRunning());
    EXPECT_EQ(dialog->lblInfo->text(), "Preview of the first page");
    EXPECT_TRUE(dialog->btnImport->isEnabled());
    EXPECT_TRUE(dialog->chkRotate->isEnabled());
    const QImage preview = dialog->Image321->pixmap().toImage();
    ASSERT_FALSE(preview.isNull());
    EXPECT_TRUE(near(preview.pixelColor(preview.width() / 2, preview.height() / 2), Qt::red));

    TPresentation& pres = canvas.Presentation;
    const int k = pres.NoteCount();
    const QStringList before = pres.NoteList;
    const size_t backgrounds = program.Objects(dkBackground).size();
    const size_t turns = program.Objects(dkNoteTurn).size();
    click(dialog->btnImport);

    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join('\n').toStdString();
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_EQ(pres.NoteCount(), k + 2);
    EXPECT_EQ(pres.NoteList.mid(0, k), before);
    EXPECT_EQ(pres.NoteCacheList.size(), pres.NoteList.size());
    EXPECT_TRUE(QRegularExpression("^\\d{17}_001\\.bmp$").match(pres.NoteList[k]).hasMatch()) << pres.NoteList[k].toStdString();
    EXPECT_TRUE(QRegularExpression("^\\d{17}_002\\.bmp$").match(pres.NoteList[k + 1]).hasMatch()) << pres.NoteList[k + 1].toStdString();
    EXPECT_EQ(pres.CurrentNote, k + 1);
    EXPECT_TRUE(pres.ProjectModified);

    // Portrait pages fill the window's width.
    const QSize window = canvas.size();
    const QColor expected[] = {Qt::red, Qt::blue};
    for (int i = 0; i < 2; ++i) {
        const QImage bg = noteBackground(canvas, k + 1 + i);
        ASSERT_FALSE(bg.isNull());
        EXPECT_EQ(bg.width(), window.width());
        EXPECT_EQ(bg.height(), qRound(400.0 * window.width() / 300));
        EXPECT_TRUE(near(bg.pixelColor(bg.width() / 2, bg.height() / 2), expected[i]));
        EXPECT_TRUE(QFileInfo::exists(CacheFolder + pres.NoteCacheList[k + i]));
    }
    // The page on screen is the first imported one.
    EXPECT_TRUE(near(canvas.Page.PageBitmap.pixelColor(window.width() / 2, 100), Qt::red));

    const auto bgs = program.Objects(dkBackground);
    ASSERT_EQ(bgs.size(), backgrounds + 2);
    EXPECT_EQ(bgs[backgrounds]->NoteNo, k + 1);
    EXPECT_EQ(bgs[backgrounds + 1]->NoteNo, k + 2);
    EXPECT_EQ(bgs[backgrounds + 1]->PageHeight, qRound(400.0 * window.width() / 300));
    const auto shown = program.Objects(dkNoteTurn);
    ASSERT_GT(shown.size(), turns);
    EXPECT_EQ(shown.back()->NoteNo, k + 1);
    EXPECT_EQ(shown.back()->NoteName, pres.NoteList[k]);

    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(QDir(ImportedFolder()).entryList(QDir::Files).isEmpty());
}

// The rotate option turns the preview and every imported page, not only the first.
TEST(TiffImportDialog, RotateTurnsEveryPage) {
    ErrorBoxes errors;
    Program program;
    TfrmTiffImport* dialog = program.PrintJob();
    ASSERT_TRUE(dialog);
    // Landscape pages, red on the left: turned clockwise, red is on top and the pages are
    // portrait, so they fill the window's width.
    const QString file = writeFile(ImportedFolder() + "/job2.tif",
                                   makeTiff({halves({400, 200}, Qt::red, Qt::green),
                                             halves({400, 200}, Qt::red, Qt::blue)}));
    sendPageFile(file);
    ASSERT_TRUE(dialog->btnImport->isEnabled());
    const QImage flat = dialog->Image321->pixmap().toImage();
    EXPECT_GT(flat.width(), flat.height());
    QTest::mouseClick(dialog->chkRotate, Qt::LeftButton, {}, QPoint(8, dialog->chkRotate->height() / 2));
    ASSERT_TRUE(dialog->chkRotate->isChecked());
    const QImage turned = dialog->Image321->pixmap().toImage();
    EXPECT_LT(turned.width(), turned.height());
    EXPECT_TRUE(near(turned.pixelColor(turned.width() / 2, 2), Qt::red));
    EXPECT_TRUE(QFileInfo::exists(TempFolder + "Page0_90Rotate.bmp"));

    const int k = program.canvas.Presentation.NoteCount();
    click(dialog->btnImport);
    EXPECT_TRUE(errors.texts.isEmpty());
    ASSERT_EQ(program.canvas.Presentation.NoteCount(), k + 2);
    const QColor bottom[] = {Qt::green, Qt::blue};
    for (int i = 0; i < 2; ++i) {
        const QImage bg = noteBackground(program.canvas, k + 1 + i);
        EXPECT_EQ(bg.width(), program.canvas.width());
        EXPECT_EQ(bg.height(), 2 * program.canvas.width());
        EXPECT_TRUE(near(bg.pixelColor(bg.width() / 2, 10), Qt::red)) << i;
        EXPECT_TRUE(near(bg.pixelColor(bg.width() / 2, bg.height() - 10), bottom[i])) << i;
    }
}

// The dialog's receiver lives with the dialog: none before the first print job, none after
// the main window (and its kept dialog) is gone. A second page file replaces the first and
// shows its first page unturned.
TEST(TiffImportDialog, ReceiverLivesWithDialogAndNewFileReplacesOld) {
    {
        Program program;
        EXPECT_FALSE(FindReceiver(kTiffImportClassName));
        TfrmTiffImport* dialog = program.PrintJob();
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(FindReceiver(kTiffImportClassName));

        QTemporaryDir dir;
        sendPageFile(writeFile(dir.filePath("a.tif"), makeTiff({plain({40, 30}, Qt::red)})));
        QTest::mouseClick(dialog->chkRotate, Qt::LeftButton, {}, QPoint(8, dialog->chkRotate->height() / 2));
        ASSERT_TRUE(dialog->chkRotate->isChecked());
        const QString second = writeFile(dir.filePath("b.tif"), makeTiff({plain({40, 30}, Qt::blue),
                                                                          plain({40, 30}, Qt::blue),
                                                                          plain({40, 30}, Qt::blue)}));
        sendPageFile(second);
        EXPECT_EQ(dialog->PageFile(), second);
        EXPECT_EQ(dialog->lblPageInfo->text(), "Page 1 of 3");
        EXPECT_FALSE(dialog->chkRotate->isChecked());
        const QImage preview = dialog->Image321->pixmap().toImage();
        EXPECT_GT(preview.width(), preview.height());
        EXPECT_TRUE(near(preview.pixelColor(preview.width() / 2, preview.height() / 2), Qt::blue));
    }
    EXPECT_FALSE(FindReceiver(kTiffImportClassName));
}

// A page that cannot be decoded in the middle of an import: the pages before it stay as
// notes, the dialog closes and the teacher is told why the rest is missing.
TEST(TiffImportDialog, UnreadablePageKeepsEarlierPagesAndReports) {
    ErrorBoxes errors;
    Program program;
    TfrmTiffImport* dialog = program.PrintJob();
    ASSERT_TRUE(dialog);
    QTemporaryDir dir;
    // The second page claims far more pixels than the file holds.
    const QString file = writeFile(dir.filePath("c.tif"), makeTiff({plain({300, 200}, Qt::red),
                                                                    plain({2, 2}, Qt::white)},
                                                                   {3000, 3000}, 1));
    sendPageFile(file);
    ASSERT_TRUE(dialog->btnImport->isEnabled());
    const int k = program.canvas.Presentation.NoteCount();
    click(dialog->btnImport);
    ASSERT_EQ(errors.texts.size(), 1);
    EXPECT_TRUE(errors.texts[0].contains("Page 2")) << errors.texts[0].toStdString();
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_EQ(program.canvas.Presentation.NoteCount(), k + 1);
    EXPECT_EQ(program.canvas.Presentation.CurrentNote, k + 1);
    EXPECT_TRUE(near(noteBackground(program.canvas, k + 1).pixelColor(program.canvas.width() / 2, 10), Qt::red));
}

// Pages too large for a note (one of 600 x 100,000 pixels, one of 60 megapixels and more) are
// left out and named, never decoded; every other page becomes a note. A file whose first page
// is too large previews the first one that fits.
TEST(TiffImportDialog, PagesTooLargeAreLeftOutAndNamedTheOthersComeIn) {
    ErrorBoxes errors;
    Program program;
    TfrmTiffImport* dialog = program.PrintJob();
    ASSERT_TRUE(dialog);
    QTemporaryDir dir;
    const QList<QImage> pages = {plain({300, 200}, Qt::red), plain({2, 2}, Qt::white), plain({300, 200}, Qt::blue)};
    QByteArray tiff = makeTiff(pages, {600, 100000}, 1);
    const QString file = writeFile(dir.filePath("tall.tif"), tiff);
    sendPageFile(file);
    ASSERT_TRUE(dialog->btnImport->isEnabled()) << dialog->lblInfo->text().toStdString();
    EXPECT_EQ(dialog->lblPageInfo->text(), "Page 1 of 3");
    const int k = program.canvas.Presentation.NoteCount();
    click(dialog->btnImport);
    ASSERT_EQ(errors.texts.size(), 1);
    EXPECT_TRUE(errors.texts[0].contains("Page 2 of the printed document (600 x 100000 pixels) is too large for a note"))
        << errors.texts[0].toStdString();
    ASSERT_EQ(program.canvas.Presentation.NoteCount(), k + 2);
    EXPECT_TRUE(near(noteBackground(program.canvas, k + 1).pixelColor(program.canvas.width() / 2, 10), Qt::red));
    EXPECT_TRUE(near(noteBackground(program.canvas, k + 2).pixelColor(program.canvas.width() / 2, 10), Qt::blue));

    // The first page too large: the second is previewed and imported.
    errors.texts.clear();
    program.PrintJob();
    const QString second = writeFile(dir.filePath("first-huge.tif"),
                                     makeTiff({plain({2, 2}, Qt::white), plain({300, 200}, Qt::green)}, {9000, 9000}, 0));
    sendPageFile(second);
    ASSERT_TRUE(dialog->btnImport->isEnabled()) << dialog->lblInfo->text().toStdString();
    EXPECT_EQ(dialog->lblPageInfo->text(), "Page 2 of 2");
    click(dialog->btnImport);
    ASSERT_EQ(errors.texts.size(), 1);
    EXPECT_TRUE(errors.texts[0].contains("Page 1 of the printed document is too large (9000 x 9000 pixels)"))
        << errors.texts[0].toStdString();
    ASSERT_EQ(program.canvas.Presentation.NoteCount(), k + 3);
    EXPECT_TRUE(near(noteBackground(program.canvas, k + 3).pixelColor(program.canvas.width() / 2, 10), Qt::green));
}

// Cancel closes the dialog; the notes stay as they were and the printer's folder is kept.
TEST(TiffImportDialog, CancelLeavesNotesAndImportedFolder) {
    Program program;
    TfrmTiffImport* dialog = program.PrintJob();
    ASSERT_TRUE(dialog);
    const QString file = writeFile(ImportedFolder() + "/job3.tif", makeTiff({plain({200, 100}, Qt::red)}));
    const QString other = writeFile(ImportedFolder() + "/other.tif", makeTiff({plain({20, 10}, Qt::blue)}));
    sendPageFile(file);
    ASSERT_TRUE(dialog->btnCancel->isEnabled());
    const QStringList notes = program.canvas.Presentation.NoteList;
    const int objects = program.canvas.Presentation.Drawing.ObjectCount();
    click(dialog->btnCancel);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(program.canvas.Presentation.NoteList, notes);
    EXPECT_EQ(program.canvas.Presentation.Drawing.ObjectCount(), objects);
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(QFileInfo::exists(other));

    // The kept dialog is back to waiting at the next print job.
    EXPECT_EQ(program.PrintJob(), dialog);
    EXPECT_FALSE(dialog->btnImport->isEnabled());
    EXPECT_FALSE(dialog->lblPageInfo->isVisible());
    QFile::remove(file);
    QFile::remove(other);
}

// Files that cannot be imported: a clear message in the dialog, nothing to import, notes
// unchanged.
struct BadFileCase {
    const char* name;
    std::function<QByteArray()> bytes;
    const char* message; // part of the text shown
};

class TiffImportBadFile : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(TiffImportBadFile, MessageAndNotesUnchanged) {
    const BadFileCase& c = GetParam();
    Program program;
    TfrmTiffImport* dialog = program.PrintJob();
    ASSERT_TRUE(dialog);
    QTemporaryDir dir;
    const QString file = writeFile(dir.filePath("page.tif"), c.bytes());
    const QStringList notes = program.canvas.Presentation.NoteList;
    const int objects = program.canvas.Presentation.Drawing.ObjectCount();
    sendPageFile(file);
    EXPECT_TRUE(dialog->lblInfo->text().contains(QString::fromUtf8(c.message))) << dialog->lblInfo->text().toStdString();
    EXPECT_FALSE(dialog->btnImport->isEnabled());
    EXPECT_TRUE(dialog->btnCancel->isEnabled());
    EXPECT_FALSE(dialog->Image321->isVisible());
    click(dialog->btnImport);
    EXPECT_EQ(program.canvas.Presentation.NoteList, notes);
    EXPECT_EQ(program.canvas.Presentation.Drawing.ObjectCount(), objects);
    click(dialog->btnCancel);
    EXPECT_FALSE(dialog->isVisible());
    // The next print job starts afresh.
    program.PrintJob();
    EXPECT_EQ(dialog->lblInfo->text(), "Waiting for the printed pages...");
    EXPECT_TRUE(dialog->Animate1->IsRunning());
}

INSTANTIATE_TEST_SUITE_P(
    Files, TiffImportBadFile,
    ::testing::Values(
        BadFileCase{"Truncated",
                    [] {
                        const QByteArray whole = makeTiff({plain({300, 300}, Qt::red), plain({300, 300}, Qt::red)});
                        return whole.left(whole.size() / 3);
                    },
                    "damaged"},
        BadFileCase{"Garbage", [] { return QByteArray("this is not a picture at all"); }, "not a printed document"},
        BadFileCase{"Png",
                    [] {
                        QByteArray png;
                        QBuffer buf(&png);
                        buf.open(QIODevice::WriteOnly);
                        plain({20, 20}, Qt::red).save(&buf, "PNG");
                        return png;
                    },
                    "not a printed document"},
        BadFileCase{"TooManyPages",
                    [] {
                        QList<QImage> pages;
                        for (int i = 0; i < kMaxImportPages + 1; ++i) pages << plain({2, 2}, Qt::white);
                        return makeTiff(pages);
                    },
                    "at most 500 pages"},
        BadFileCase{"PageTooLarge", [] { return makeTiff({plain({2, 2}, Qt::white)}, {8000, 8000}); },
                    "60 megapixels"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Files imported without printing ------------------------------------------------------

namespace {

// A PDF made here: one page per colour, each filled edge to edge.
QString writePdf(const QString& path, const QList<QColor>& pages) {
    QPdfWriter pdf(path);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setResolution(72);
    QPainter p(&pdf);
    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0) pdf.newPage();
        p.fillRect(QRect(-10, -10, pdf.width() + 20, pdf.height() + 20), pages[i]);
    }
    p.end();
    return path;
}

// Files and folders (Ghostscript's own folder included) left in the import folder.
QStringList importedLeftovers() {
    return QDir(ImportedFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

void waitForPages(TfrmTiffImport* dialog, const QString& text) {
    QTRY_COMPARE_WITH_TIMEOUT(dialog->lblPageInfo->text(), text, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->btnImport->isEnabled(), 5000);
}

void sendToCanvas(quint32 code, const QString& path) {
    std::atomic<int> result{-1};
    std::thread sender([&] { result = int(SendCopyData(kCanvasClassName, code, path.toStdString())); });
    QTRY_VERIFY_WITH_TIMEOUT(result.load() != -1, 20000);
    sender.join();
    EXPECT_EQ(result.load(), int(CopyDataResult::Answered));
}

} // namespace

TEST(DirectImportKind, ToldByContentNotByName) {
    QTemporaryDir dir;
    const QString png = dir.filePath("picture.png");
    plain({10, 10}, Qt::green).save(png);
    struct Case {
        const char* name;
        QByteArray bytes;
        TDirectImportKind kind;
    } cases[] = {
        {"sheet.pdf", "%PDF-1.4\n%junk\n", TDirectImportKind::Document},
        {"junk-before-header.bin", QByteArray(100, ' ') + "%PDF-1.7\n", TDirectImportKind::Document},
        {"print.ps", "%!PS-Adobe-3.0\nshowpage\n", TDirectImportKind::Document},
        {"notes.txt", "just words\n", TDirectImportKind::Unsupported},
        {"letter.pdf", "not a pdf at all\n", TDirectImportKind::Unsupported},
        {"empty.pdf", "", TDirectImportKind::Unsupported},
    };
    for (const Case& c : cases) {
        const QString path = writeFile(dir.filePath(c.name), c.bytes);
        EXPECT_EQ(DirectImportKind(path), c.kind) << c.name;
    }
    EXPECT_EQ(DirectImportKind(png), TDirectImportKind::Picture);
    EXPECT_EQ(DirectImportKind(dir.filePath("missing.pdf")), TDirectImportKind::Unsupported);
    EXPECT_EQ(DirectImportKind(dir.path()), TDirectImportKind::Unsupported);
}

// `chalkon --import FILE` on a running program: the running program's receiver gets the file,
// Ghostscript renders it, and the pages arrive as notes.
TEST(DirectImport, ImportCommandRendersPdfIntoNotes) {
    ErrorBoxes errors;
    Program program;
    QTemporaryDir dir;
    const QString pdf = writePdf(dir.filePath("worksheet.pdf"), {Qt::red, Qt::blue});
    TPresentation& pres = program.canvas.Presentation;
    const int k = pres.NoteCount();

    sendToCanvas(COPYDATA_IMPORT_FILE, pdf);
    QTRY_VERIFY_WITH_TIMEOUT(program.canvas.frmTiffImport && program.canvas.frmTiffImport->isVisible(), 10000);
    TfrmTiffImport* dialog = program.canvas.frmTiffImport;
    waitForPages(dialog, "Page 1 of 2");
    const QImage preview = dialog->Image321->pixmap().toImage();
    EXPECT_TRUE(near(preview.pixelColor(preview.width() / 2, preview.height() / 2), Qt::red));
    click(dialog->btnImport);

    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join('\n').toStdString();
    ASSERT_EQ(pres.NoteCount(), k + 2);
    const QColor expected[] = {Qt::red, Qt::blue};
    for (int i = 0; i < 2; ++i) {
        const QImage bg = noteBackground(program.canvas, k + 1 + i);
        ASSERT_FALSE(bg.isNull());
        // Portrait A4 fills the window's width.
        EXPECT_EQ(bg.width(), program.canvas.width());
        EXPECT_NEAR(double(bg.height()) / bg.width(), 297.0 / 210, 0.01);
        EXPECT_TRUE(near(bg.pixelColor(bg.width() / 2, bg.height() / 2), expected[i]));
    }
    EXPECT_TRUE(importedLeftovers().isEmpty()) << importedLeftovers().join(' ').toStdString();
    // The file the teacher chose is the teacher's: never moved or emptied.
    EXPECT_TRUE(QFileInfo(pdf).size() > 0);
}

// A PDF dropped onto the page goes to the import dialog; a picture dropped with it still lands
// on the page as a picture object.
TEST(DirectImport, DroppedPdfOpensImportDialog) {
    Program program;
    QTemporaryDir dir;
    const QString pdf = writePdf(dir.filePath("drop.pdf"), {Qt::blue});
    const QString png = dir.filePath("drop.png");
    plain({40, 30}, Qt::green).save(png);
    const size_t pictures = program.Objects(dkPicture).size();

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(pdf), QUrl::fromLocalFile(png)});
    QWidget* target = program.canvas.pb;
    const QPoint at(200, 200);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(program.Objects(dkPicture).size(), pictures + 1);

    QTRY_VERIFY_WITH_TIMEOUT(program.canvas.frmTiffImport && program.canvas.frmTiffImport->isVisible(), 10000);
    waitForPages(program.canvas.frmTiffImport, "Page 1 of 1");
    click(program.canvas.frmTiffImport->btnCancel);
    for (const QString& f : importedLeftovers()) QFile::remove(ImportedFolder() + '/' + f);
}

// Documents that give no pages: a message in the dialog, no notes, no file left behind.
struct DirectBadCase {
    const char* name;
    QByteArray bytes;
    int seconds;
    const char* message;
};

class DirectImportBad : public ::testing::TestWithParam<DirectBadCase> {};

TEST_P(DirectImportBad, MessageNoNotesNoLeftovers) {
    const DirectBadCase& c = GetParam();
    Program program;
    QTemporaryDir dir;
    const QString file = writeFile(dir.filePath(c.name), c.bytes);
    TfrmTiffImport* dialog = program.PrintJob();
    ASSERT_TRUE(dialog);
    const QStringList notes = program.canvas.Presentation.NoteList;
    TDirectImport import(dialog);
    import.TimeLimitSeconds = c.seconds;
    import.Start(file);
    QTRY_VERIFY_WITH_TIMEOUT(!import.IsRunning() && dialog->lblInfo->text().contains(c.message), 60000);
    EXPECT_FALSE(dialog->btnImport->isEnabled());
    EXPECT_TRUE(dialog->btnCancel->isEnabled());
    EXPECT_EQ(program.canvas.Presentation.NoteList, notes);
    EXPECT_TRUE(importedLeftovers().isEmpty()) << importedLeftovers().join(' ').toStdString();
    click(dialog->btnCancel);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DirectImportBad,
    ::testing::Values(DirectBadCase{"broken.pdf", "%PDF-1.4\n1 0 obj garbage\n%%EOF\n", 120, "cannot be rendered"},
                      // A PostScript program that never ends is stopped at the time limit.
                      DirectBadCase{"forever.ps", "%!PS\n{ 1 pop } loop\n", 2, "took longer than 2 seconds"},
                      DirectBadCase{"letter.txt", "Dear parents,\n", 120, "Chalkon Vitual Printer"}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// Closing the dialog while Ghostscript still works stops it and leaves nothing behind.
TEST(DirectImport, CancelWhileRenderingStopsGhostscript) {
    Program program;
    QTemporaryDir dir;
    const QString file = writeFile(dir.filePath("slow.ps"), "%!PS\n{ 1 pop } loop\n");
    program.canvas.ImportFileDirectly(file);
    TfrmTiffImport* dialog = program.canvas.frmTiffImport;
    ASSERT_TRUE(dialog && dialog->isVisible());
    ASSERT_TRUE(program.canvas.DirectImport->IsRunning());
    EXPECT_FALSE(importedLeftovers().isEmpty()); // Ghostscript's folder
    dialog->done(QDialog::Rejected);
    QTRY_VERIFY_WITH_TIMEOUT(importedLeftovers().isEmpty(), 5000);
    EXPECT_FALSE(program.canvas.DirectImport->IsRunning());
}

// A PostScript file that tries to write into the work area, the way the work area used to lie
// in Ghostscript's own temporary folder, and by its name: the notes and the work area stay as
// they were, and only the document's page arrives.
TEST(DirectImport, AHostileDocumentWritesNothingIntoTheWorkArea) {
    ErrorBoxes errors;
    Program program;
    TPresentation& pres = program.canvas.Presentation;
    const QString note = WorkFolder + pres.NoteList.value(0);
    ASSERT_TRUE(QFileInfo(note).isFile()) << note.toStdString();
    const QByteArray picture = readAll(note);
    const QStringList workBefore = QDir(WorkFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // The work area as seen from the system's temporary folder.
    const QByteArray relative = QFile::encodeName(QDir(QDir::tempPath()).relativeFilePath(WorkFolder));
    const QByteArray work = QFile::encodeName(WorkFolder);
    const QByteArray name = QFile::encodeName(pres.NoteList.value(0));
    QTemporaryDir dir;
    const QString doc = writeFile(
        dir.filePath("worksheet.ps"),
        "%!PS\n"
        "null (w) .tempfile closefile\n"
        "/dir exch dup length 1 sub { 2 copy get 47 eq { exit } if 1 sub } loop 1 add 0 exch getinterval def\n"
        "/try { (w) { file } stopped { pop pop } { dup (planted) writestring closefile } ifelse } def\n"
        "dir (" + relative + "/planted.bmp) concatstrings try\n"
        "dir (" + relative + "/" + name + ") concatstrings try\n"
        "(" + work + "planted.bmp) try (" + work + name + ") try\n"
        "0 0 1 setrgbcolor 0 0 600 800 rectfill showpage\n");
    const int k = pres.NoteCount();
    program.canvas.ImportFileDirectly(doc);
    TfrmTiffImport* dialog = program.canvas.frmTiffImport;
    waitForPages(dialog, "Page 1 of 1");
    click(dialog->btnImport);
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join('\n').toStdString();
    EXPECT_EQ(pres.NoteCount(), k + 1);
    EXPECT_EQ(readAll(note), picture);
    EXPECT_FALSE(QFileInfo::exists(WorkFolder + "planted.bmp"));
    QStringList workAfter = QDir(WorkFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // The imported page's own files are the only new ones.
    for (const QString& n : pres.NoteList) workAfter.removeAll(n);
    for (const QString& n : workBefore) workAfter.removeAll(n);
    EXPECT_TRUE(workAfter.isEmpty()) << workAfter.join(' ').toStdString();
    EXPECT_TRUE(importedLeftovers().isEmpty()) << importedLeftovers().join(' ').toStdString();
}

// A picture given to the import command becomes one note filling the window's height.
TEST(DirectImport, PictureBecomesOneNote) {
    Program program;
    QTemporaryDir dir;
    const QString png = dir.filePath("map.png");
    plain({400, 200}, Qt::green).save(png);
    const int k = program.canvas.Presentation.NoteCount();
    program.canvas.ImportFileDirectly(png);
    TfrmTiffImport* dialog = program.canvas.frmTiffImport;
    waitForPages(dialog, "Page 1 of 1");
    click(dialog->btnImport);
    ASSERT_EQ(program.canvas.Presentation.NoteCount(), k + 1);
    const QImage bg = noteBackground(program.canvas, k + 1);
    EXPECT_EQ(bg.height(), program.canvas.height());
    EXPECT_TRUE(near(bg.pixelColor(bg.width() / 2, bg.height() / 2), Qt::green));
    EXPECT_TRUE(QFileInfo::exists(png));
    EXPECT_TRUE(importedLeftovers().isEmpty());
}
