// Printing notes through the main menu's "Print note" on a private print server whose queue
// keeps every job: the range of notes, landscape colour pages, an empty range, no printer.
#include "CanvasTestSupport.h"

#include "CupsServer.h"
#include "noteui/NoteCommands.h"
#include "output/PrintNote.h"
#include "PdfCheck.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

using namespace canvastest;
using testsupport::CupsServer;
using testsupport::RenderPdf;

namespace {

const QColor kColours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};

// Four notes, each with a background picture of its own colour the size of the page.
void makeColouredNotes(TfrmCanvas& canvas, const QTemporaryDir& dir) {
    for (int n = 1; n <= 4; ++n) {
        if (n > 1) canvas.NoteCommands->NewNote(1);
        const QString file = dir.filePath(QString("note%1.png").arg(n));
        writePicture(file, canvas.Page.PageBitmap.size(), kColours[n - 1]);
        canvas.NoteCommands->SetNoteImage(file);
    }
}

struct PrintAnswer {
    QString printer;
    int first = 0, last = 0; // a range; 0: all notes
    QStringList listed = {}; // the printers the dialog offered
};

void answerPrintDialog(PrintAnswer& a) {
    whenDialog<TfrmPrint>([&a](TfrmPrint* d) {
        for (int i = 0; i < d->cbPrinters->count(); ++i) a.listed << d->cbPrinters->itemText(i);
        d->cbPrinters->setCurrentIndex(d->cbPrinters->findText(a.printer));
        if (a.first > 0) {
            // On the button's circle: a click far right of its text is not a click on it.
            QTest::mouseClick(d->rbSelPage, Qt::LeftButton, {}, QPoint(6, d->rbSelPage->height() / 2));
            EXPECT_TRUE(d->udFirstPage->isEnabled());
            d->udFirstPage->setValue(a.first);
            d->udLastPage->setValue(a.last);
        } else {
            QTest::mouseClick(d->rbEntirePage, Qt::LeftButton, {}, QPoint(6, d->rbEntirePage->height() / 2));
            EXPECT_FALSE(d->udFirstPage->isEnabled());
        }
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
}

class PrintNote : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(cups.start()) << cups.lastError().toStdString();
        ASSERT_TRUE(cups.addQueue(QStringLiteral("keep"), true)) << cups.lastError().toStdString();
        cups.exportEnvironment();
    }
    CupsServer cups;
};

} // namespace

// Notes 2 to 3 of 4: one job of two landscape colour pages, in order, each note filling the
// page width; the range's upper limit is the number of notes.
TEST_F(PrintNote, RangeOfNotesIsOneLandscapeColourJob) {
    MsgAnswers boxes;
    ErrorBoxes errors;
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    QTemporaryDir dir;
    makeColouredNotes(canvas, dir);
    PrintAnswer a{"keep", 2, 3};
    answerPrintDialog(a);
    canvas.mnuPrintNote->trigger();
    ASSERT_TRUE(errors.texts.isEmpty()) << errors.texts.join('\n').toStdString();
    EXPECT_TRUE(a.listed.contains("keep"));
    const QStringList jobs = cups.keptJobs(1, 20000);
    ASSERT_EQ(jobs.size(), 1) << cups.errorLog().toStdString();
    const auto pages = RenderPdf(jobs[0]);
    ASSERT_EQ(pages.count(), 2) << pages.error.toStdString();
    EXPECT_TRUE(pages.allLandscape());
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(pages.hasColour(i));
        EXPECT_TRUE(near(pages.centre(i), kColours[i + 1], 40)) << pages.centre(i).name().toStdString();
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// An empty range (4 to 3) sends no job; the next print is the first job the queue sees.
// The printer chosen stays chosen for the next print of the run.
TEST_F(PrintNote, EmptyRangeSendsNothing) {
    MsgAnswers boxes;
    ErrorBoxes errors;
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    QTemporaryDir dir;
    makeColouredNotes(canvas, dir);
    PrintAnswer empty{"keep", 4, 3};
    answerPrintDialog(empty);
    canvas.mnuPrintNote->trigger();
    EXPECT_TRUE(errors.texts.isEmpty()) << errors.texts.join('\n').toStdString();
    EXPECT_EQ(TfrmPrint::SelectedPrinter(), "keep");

    PrintAnswer all{"keep"};
    answerPrintDialog(all);
    canvas.mnuPrintNote->trigger();
    const QStringList jobs = cups.keptJobs(1, 20000);
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(CupsServer::readJob(jobs[0]).id, 1) << "the empty range sent no job";
    EXPECT_EQ(RenderPdf(jobs[0]).count(), 4);
}

// With no print server there is no printer: OK gives the message and nothing changes.
TEST(PrintNoteWithoutPrinter, GivesTheMessage) {
    CupsServer::exportServer(testsupport::freshTempDir(QStringLiteral("nocups")) + QStringLiteral("/cups.sock"));
    MsgAnswers boxes;
    ErrorBoxes errors;
    TfrmCanvas canvas({});
    showAndSettle(canvas);
    const int objects = canvas.Presentation.Drawing.ObjectCount();
    PrintAnswer a{"keep"};
    answerPrintDialog(a);
    canvas.mnuPrintNote->trigger();
    EXPECT_TRUE(a.listed.isEmpty());
    ASSERT_EQ(errors.texts.size(), 1);
    EXPECT_EQ(errors.texts[0], "Cannot print: no printer is installed.");
    EXPECT_EQ(canvas.Presentation.Drawing.ObjectCount(), objects);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
