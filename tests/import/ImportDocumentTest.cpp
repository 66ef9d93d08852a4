// The import command driven through the note palette's office button of a real main window,
// with a private print server holding the virtual printer's queue: the help window and its
// check box, the open dialog's filter by language, pictures printed by the program itself and
// documents handed to xdg-open while the window steps aside.
#include "CanvasTestSupport.h"
#include "CupsServer.h"
#include "PdfCheck.h"
#include "TestSupport.h"

#include "base/Lang.h"
#include "base/Settings.h"
#include "import/ImportDocument.h"
#include "import/ImportFolder.h"
#include "import/TiffImport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace canvastest;
using testsupport::CupsServer;

namespace {

// One recorded call of the program launcher. The arguments stay a list, so a test can tell one
// argument holding spaces from several arguments.
struct Launch {
    QString program;
    QStringList arguments;
};

// The main window on a print server with the virtual printer; the open dialog and the program
// launcher answer from the test, and every global the command touches is put back afterwards.
class ImportDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetProgramFilePath(testsupport::binDir() + "/chalkon");
        ASSERT_TRUE(cups.start()) << cups.lastError().toStdString();
        ASSERT_TRUE(cups.addQueue(QString::fromUtf8(kVirtualPrinterQueue), false,
                                  QString::fromUtf8(kVirtualPrinterName)))
            << cups.lastError().toStdString();
        cups.exportEnvironment();
        // The copy has to be taken before the two assignments below overwrite the global hooks,
        // because TearDown writes it back whole.
        hooksBefore = ImportDocumentHooks();
        // The answer is read from `chosen` when the dialog is asked for, not now, so a test can
        // set it any time before the import. Left untouched it is empty, which counts as
        // cancelled.
        ImportDocumentHooks().GetOpenFileName = [this](QWidget*, const QString& filter) {
            filters << filter;
            return chosen;
        };
        // Reports success without starting anything, so the command carries on as if the
        // document's program had opened.
        ImportDocumentHooks().StartDetached = [this](const QString& program, const QStringList& args) {
            launches.push_back({program, args});
            return true;
        };
        showImportMsgBefore = Settings.Option.ShowImportMsg;
        QDir().mkpath(ImportedFolder());
        // Planted before each test as a probe: whether it still exists afterwards shows if the
        // command emptied the folder.
        leftOver = ImportedFolder() + "/old-page.tif";
        QFile f(leftOver);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    void TearDown() override {
        ImportDocumentHooks() = hooksBefore;
        Settings.Option.ShowImportMsg = showImportMsgBefore;
        // The import may already have deleted this file; remove() then just returns false.
        QFile::remove(leftOver);
    }
    // Calls the hook directly instead of clicking the button. A failed ASSERT here leaves only
    // this helper, not the test that called it.
    void importThroughOfficeButton(TfrmCanvas& canvas) {
        ASSERT_TRUE(canvas.Tools->Hooks.ImportOffice);
        canvas.Tools->Hooks.ImportOffice();
    }

    CupsServer cups;
    TImportDocumentHooks hooksBefore;
    bool showImportMsgBefore = true;
    QString chosen; // what the open dialog answers (empty: cancelled)
    // Gains one entry per request for the open dialog, so its size also tells how often the dialog
    // was asked for.
    QStringList filters;
    std::vector<Launch> launches;
    QString leftOver; // a page file of an earlier import in the "Imported" folder
};

// Gives an empty string when the file cannot be opened, so the caller must check for empty text
// before comparing.
QString readUtf8(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// --- help window ---------------------------------------------------------------------------

struct HelpCase {
    quint16 languageId;
    const char* file;
    bool tick; // the teacher ticks "do not show again"
};

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ImportHelpWindow : public ImportDocumentTest, public ::testing::WithParamInterface<HelpCase> {};

// The help text of the language, the check box deciding whether it comes again; the dialog
// cancelled afterwards leaves the earlier page files alone.
TEST_P(ImportHelpWindow, ShowsLanguageFileAndCheckBoxClearsSetting) {
    const HelpCase c = GetParam();
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    LanguageId = c.languageId;
    Settings.Option.ShowImportMsg = true;
    const QString expectedText = readUtf8(testsupport::binDir() + "/Help/" + c.file);
    // Without this check a missing help file could go unnoticed, as an empty memo would equal the
    // empty expected text.
    ASSERT_FALSE(expectedText.trimmed().isEmpty()) << c.file;

    // The checks in the handler run only if the window appears; this flag makes the test fail when
    // it never does.
    bool shown = false;
    // Registered before the import starts, since the test body gets no further until that call
    // returns. The handler itself has to press OK to let the import go on.
    whenDialog<TfrmImportMsg>([&](TfrmImportMsg* d) {
        shown = true;
        EXPECT_EQ(TfrmImportMsg::HelpFileName(c.languageId), QString::fromUtf8(c.file));
        EXPECT_EQ(d->Memo1->toPlainText(), expectedText);
        EXPECT_TRUE(d->Memo1->isReadOnly());
        EXPECT_TRUE(filters.isEmpty()) << "the help comes before the open dialog";
        // Clicks near the left edge, where the box itself is drawn. The middle of a wide check box
        // can lie beyond its label, where a click does nothing.
        if (c.tick) QTest::mouseClick(d->chkShowMsg, Qt::LeftButton, {}, QPoint(6, d->chkShowMsg->height() / 2));
        // Checked in both cases: an unticked case also proves that the box starts out clear.
        EXPECT_EQ(d->chkShowMsg->isChecked(), c.tick);
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    importThroughOfficeButton(canvas);

    EXPECT_TRUE(shown);
    // The setting ends up as the opposite of the tick: the 1033 case ticks the box and expects
    // false, the 1040 case leaves it and expects true.
    EXPECT_EQ(Settings.Option.ShowImportMsg, !c.tick);
    ASSERT_EQ(filters.size(), 1);
    EXPECT_EQ(filters[0], ImportDialogFilter(c.languageId));
    EXPECT_TRUE(launches.empty());
    EXPECT_TRUE(QFile::exists(leftOver)) << "a cancelled dialog leaves the Imported folder alone";
    EXPECT_EQ(canvas.x(), 0);
}

// 1040 and 2064 expect the same file, and 1036 expects the one 1033 gets. Both states of the check
// box occur among the cases.
INSTANTIATE_TEST_SUITE_P(Languages, ImportHelpWindow,
                         ::testing::Values(HelpCase{1033, "HelpImport_eng.txt", true},
                                           HelpCase{1040, "HelpImport_Ita.txt", false},
                                           HelpCase{2064, "HelpImport_Ita.txt", true},
                                           HelpCase{1041, "HelpImport_Jpn.txt", true},
                                           HelpCase{1042, "HelpImport_kor.txt", false},
                                           HelpCase{1036, "HelpImport_eng.txt", false}));

// --- filter --------------------------------------------------------------------------------

struct FilterCase {
    quint16 languageId;
    const char* text;
    bool hwp;
};

// Labels and patterns alternate between the bars, eight pairs in all. The uneven spacing, as in "|
// *.XLS", matters because the test compares the whole text exactly.
const char* const kFilterOthers =
    "All file|*.*|MS Office PowerPoint|*.ppt; *.pptx|MS Office Word|*.DOC; *.DOCX|MS Office Excel| *.XLS; "
    "*.XLSX|Acrobat file|*.pdf|Image file|*.bmp; *.jpg; *.gif; *.png; *.wmf; *.emf; *.tiff|txt file|*.txt|Html "
    "file|*.html; *.htm";
// Not just the other text with an entry added: "Acrobat File" has a capital F here, so the two
// constants cannot be built from one another.
const char* const kFilterKorean =
    "All file|*.*|MS Office PowerPoint|*.ppt; *.pptx|MS Office Word|*.DOC; *.DOCX|MS Office Excel| *.XLS; "
    "*.XLSX|Acrobat File|*.pdf|Image file|*.bmp; *.jpg; *.gif; *.png; *.wmf; *.emf; *.tiff|txt file|*.txt|Html "
    "file|*.html; *.htm|HWP file|*.hwp";

// Needs no window or print server, as the test calls the two filter functions directly with a
// language number.
class ImportFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(ImportFilter, ByLanguage) {
    const FilterCase c = GetParam();
    EXPECT_EQ(ImportFilterText(c.languageId), QString::fromUtf8(c.text));
    // Qt separates the entries of a file dialog filter with two semicolons, so each label and
    // pattern pair becomes one element here.
    const QStringList entries = ImportDialogFilter(c.languageId).split(";;");
    ASSERT_EQ(entries.size(), c.hwp ? 9 : 8);
    // "*.*" turns into "*", since as a plain glob "*.*" would miss names without a dot.
    EXPECT_EQ(entries[0], "All file (*)");
    // Each extension appears in lower and upper case, whichever way the source text spells it:
    // "*.DOC; *.DOCX" becomes four patterns, so both spellings match where file names are
    // case-sensitive.
    EXPECT_EQ(entries[2], "MS Office Word (*.doc *.DOC *.docx *.DOCX)");
    EXPECT_EQ(entries[5], "Image file (*.bmp *.BMP *.jpg *.JPG *.gif *.GIF *.png *.PNG *.wmf *.WMF *.emf *.EMF "
                          "*.tiff *.TIFF)");
    // Compares two truth values, so it also fails if the HWP entry turns up last for a language
    // that should not have it.
    EXPECT_EQ(entries.last() == "HWP file (*.hwp *.HWP)", c.hwp);
}

INSTANTIATE_TEST_SUITE_P(Languages, ImportFilter,
                         ::testing::Values(FilterCase{1033, kFilterOthers, false}, FilterCase{1041, kFilterOthers, false},
                                           FilterCase{1040, kFilterOthers, false}, FilterCase{1042, kFilterKorean, true},
                                           FilterCase{2052, kFilterOthers, false}));

// --- pictures ------------------------------------------------------------------------------

struct PictureCase {
    const char* name;
    QSize size;
    // The expected orientation of the printed page; a square picture counts as landscape.
    bool landscape;
};

class ImportPicture : public ImportDocumentTest, public ::testing::WithParamInterface<PictureCase> {};

// The program prints the picture itself: one colour page on the virtual printer, turned like
// the picture, and the next page import knows it is a picture.
TEST_P(ImportPicture, PrintedInColourOnVirtualPrinter) {
    const PictureCase c = GetParam();
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    // With the help window on, the import would stop at a dialog that no handler in this test
    // closes.
    Settings.Option.ShowImportMsg = false;
    const QString dir = testsupport::freshTempDir("picture");
    chosen = writePicture(dir + "/" + c.name, c.size, Qt::red);

    importThroughOfficeButton(canvas);

    EXPECT_TRUE(launches.empty());
    EXPECT_EQ(canvas.x(), 0) << "the window stays for a picture";
    EXPECT_FALSE(QFile::exists(leftOver)) << "the Imported folder is emptied before printing";
    const QStringList jobs = cups.keptJobs(1, 20000);
    ASSERT_EQ(jobs.size(), 1) << cups.errorLog().toStdString();
    EXPECT_EQ(CupsServer::readJob(jobs[0]).queue, QString::fromUtf8(kVirtualPrinterQueue));
    const testsupport::PdfPages pages = testsupport::RenderPdf(jobs[0]);
    ASSERT_EQ(pages.count(), 1) << pages.error.toStdString();
    EXPECT_EQ(pages.landscape(0), c.landscape);
    EXPECT_TRUE(pages.hasColour(0));
    EXPECT_TRUE(near(pages.centre(0), Qt::red, 40)) << pages.centre(0).name().toStdString();

    // The mark passes from window to dialog: the import sets it on the window, and PrintJobNotice,
    // called by hand here, hands it to the page import dialog and clears it. Left set, it would
    // make the next job look like a picture too.
    EXPECT_TRUE(canvas.PictureImport);
    canvas.PrintJobNotice();
    ASSERT_TRUE(canvas.frmTiffImport);
    EXPECT_TRUE(canvas.frmTiffImport->PictureImport);
    EXPECT_FALSE(canvas.PictureImport);
    canvas.frmTiffImport->btnCancelClick();
    QDir(dir).removeRecursively();
}

// "TALL.PNG" checks that an upper-case extension still counts as a picture; otherwise it would go
// to the launcher and `launches` would not be empty.
INSTANTIATE_TEST_SUITE_P(Shapes, ImportPicture,
                         ::testing::Values(PictureCase{"wide board.png", {300, 200}, true},
                                           PictureCase{"TALL.PNG", {200, 300}, false},
                                           PictureCase{"square.bmp", {100, 100}, true}));

// --- documents -----------------------------------------------------------------------------

class ImportOtherFile : public ImportDocumentTest, public ::testing::WithParamInterface<const char*> {};

// Anything else opens in its own program through xdg-open, the path as one argument whatever
// it holds; the window steps aside and comes back when it is activated.
TEST_P(ImportOtherFile, OpenedWithXdgOpenWhileWindowParks) {
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    Settings.Option.ShowImportMsg = false;
    const QString dir = testsupport::freshTempDir("document");
    chosen = dir + "/" + QString::fromUtf8(GetParam());
    QFile f(chosen);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("content");
    // Closed before the import so that the content is on disk when the command gets the path.
    f.close();

    importThroughOfficeButton(canvas);

    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].program, "xdg-open");
    // The list must hold exactly one element, the unchanged path. Splitting at spaces or adding
    // shell quoting would break the comparison for names with blanks, quotes, $ or a semicolon.
    EXPECT_EQ(launches[0].arguments, QStringList{chosen});
    EXPECT_EQ(canvas.x(), TfrmCanvas::ParkedForDocument);
    // Pins the number itself; the line above would still pass if the constant were changed.
    EXPECT_EQ(canvas.x(), -10000);
    EXPECT_TRUE(canvas.ParkedForDocumentNow());
    EXPECT_FALSE(canvas.PictureImport);
    EXPECT_FALSE(QFile::exists(leftOver)) << "the Imported folder is emptied before opening";

    QEvent activate(QEvent::WindowActivate);
    // sendEvent delivers at once, so the window's position can be checked right after it without
    // running the event loop.
    QApplication::sendEvent(&canvas, &activate);
    EXPECT_EQ(canvas.x(), 0);
    EXPECT_FALSE(canvas.ParkedForDocumentNow());
    QDir(dir).removeRecursively();
}

// "photo.jpeg" and "scan.tif" are pictures by name yet expected to go to xdg-open; the dialog's
// image entry lists only the spellings .jpg and .tiff.
INSTANTIATE_TEST_SUITE_P(Files, ImportOtherFile,
                         ::testing::Values("lesson plan.pdf", "it's \"our\" $HOME; ls.docx", "photo.jpeg",
                                           "scan.tif", "notes.txt"));

// --- no virtual printer --------------------------------------------------------------------

TEST(ImportDocumentNoPrinter, MessageNamesInstallScript) {
    SetProgramFilePath(testsupport::binDir() + "/chalkon");
    // The socket path lies in a fresh folder where no server was started, so the virtual printer's
    // queue cannot be found.
    CupsServer::exportServer(testsupport::freshTempDir("nocups") + "/cups.sock");
    const TImportDocumentHooks before = ImportDocumentHooks();
    bool asked = false;
    // Should the dialog be asked for after all, it answers as cancelled, so the test ends with a
    // failed check rather than a real dialog.
    ImportDocumentHooks().GetOpenFileName = [&](QWidget*, const QString&) {
        asked = true;
        return QString();
    };
    {
        // The inner block destroys the window before the hooks are put back, so it lives entirely
        // under the test's own dialog answer.
        TfrmCanvas canvas({});
        showAndSettle(canvas);
        MsgAnswers answers;
        canvas.Tools->Hooks.ImportOffice();
        ASSERT_EQ(answers.texts.size(), 1);
        EXPECT_TRUE(answers.texts[0].contains("scripts/install-printer")) << answers.texts[0].toStdString();
        EXPECT_TRUE(answers.texts[0].contains(kVirtualPrinterName));
        // The printer is checked first: the message comes instead of the open dialog, not after a
        // file was chosen.
        EXPECT_FALSE(asked);
        EXPECT_EQ(canvas.x(), 0);
    }
    ImportDocumentHooks() = before;
}

} // namespace
