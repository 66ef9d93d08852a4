// The private print server of the print tests, and printing notes through it with Qt's own
// printer support, as the print command does.
#include "notes/NotePrint.h"

#include "CupsServer.h"
#include "PdfCheck.h"
#include "RealProgram.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

using testsupport::CupsServer;
using testsupport::freshTempDir;
using testsupport::RenderPdf;

namespace {

// Uses the effective user, whose rights decide what the process may write. The entry lies in
// storage owned by the C library, so the name is copied out at once; an unknown user gives an
// empty string.
QString currentUser() {
    const passwd* entry = getpwuid(geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

// A printer on one of the server's queues, set up the way the print command sets it up.
void setUp(QPrinter& printer, const QString& queue, QPageLayout::Orientation orientation,
           QPrinter::ColorMode colour) {
    // Native output goes through the print system, while Qt's PDF output would write a file
    // without touching the queue.
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(queue);
    printer.setPageOrientation(orientation);
    printer.setColorMode(colour);
}

// Each channel may differ by at most 39: against an expected 230, a seen 191 passes and 190 does
// not. The margin leaves room for colour conversion on the way through the print system and the
// renderer.
bool near(const QColor& seen, const QColor& expected) {
    return std::abs(seen.red() - expected.red()) < 40 &&
           std::abs(seen.green() - expected.green()) < 40 &&
           std::abs(seen.blue() - expected.blue()) < 40;
}

class CupsServerTest : public ::testing::Test {
protected:
    // An ASSERT that fails here makes GoogleTest skip the test body, so no test runs against a
    // half-started server. The environment is exported last, once the server and its default queue
    // exist.
    void SetUp() override {
        ASSERT_TRUE(cups.start()) << cups.lastError().toStdString();
        ASSERT_TRUE(cups.addQueue(QStringLiteral("keep"), true)) << cups.lastError().toStdString();
        cups.exportEnvironment();
    }
    // All kept jobs once `count` are there, with the scheduler's log when they are not.
    QStringList jobs(int count) {
        // Waits up to a minute, since the scheduler handles jobs in processes of its own after the
        // painter has finished.
        const QStringList kept = cups.keptJobs(count, 60000);
        // ASSERT cannot be used in a function that returns a value, so a wrong count is only
        // recorded here. Callers must assert the size themselves before they index the list.
        EXPECT_EQ(kept.size(), count) << cups.errorLog().toStdString();
        return kept;
    }
    // GoogleTest builds a new fixture for each test, so each one has its own server and its job
    // numbers start at 1.
    CupsServer cups;
};

// The orientation and colour mode go into the printer; the two flags are what the rendered pages
// must then show.
struct PrintCase {
    const char* what;
    QPageLayout::Orientation orientation;
    QPrinter::ColorMode colour;
    bool landscape;
    bool coloured;
};

TEST_F(CupsServerTest, QtPrintsThroughTheQueueIntoAKeptJob) {
    EXPECT_TRUE(QPrinterInfo::availablePrinterNames().contains(QStringLiteral("keep")));
    EXPECT_EQ(QPrinterInfo::defaultPrinterName(), QStringLiteral("keep"));

    // The second case shows that the checks can fail: a grey portrait job reads as such.
    const PrintCase cases[] = {
        {"landscape in colour", QPageLayout::Landscape, QPrinter::Color, true, true},
        {"portrait in grey", QPageLayout::Portrait, QPrinter::GrayScale, false, false},
    };
    // Counts the jobs sent so far and doubles as the expected id of the newest one.
    int printed = 0;
    for (const PrintCase& c : cases) {
        SCOPED_TRACE(c.what);
        {
            QPrinter printer(QPrinter::HighResolution);
            setUp(printer, QStringLiteral("keep"), c.orientation, c.colour);
            printer.setDocName(QString::fromLatin1(c.what));
            ASSERT_TRUE(printer.isValid());
            QPainter painter;
            ASSERT_TRUE(painter.begin(&printer));
            const QRect area(0, 0, printer.width(), printer.height());
            // Cutting a quarter off each side leaves the middle half: of 4000 units of width, 1000
            // to 3000 is filled. The second page cuts off thirds and uses another colour.
            painter.fillRect(area.adjusted(area.width() / 4, area.height() / 4, -area.width() / 4,
                                           -area.height() / 4),
                             QColor(230, 120, 20));
            ASSERT_TRUE(printer.newPage());
            painter.fillRect(area.adjusted(area.width() / 3, area.height() / 3, -area.width() / 3,
                                           -area.height() / 3),
                             QColor(20, 60, 220));
            // Ending the painter completes the document and hands it to the queue; until then
            // there is no job to wait for.
            ASSERT_TRUE(painter.end());
        }
        const QStringList kept = jobs(++printed);
        ASSERT_EQ(kept.size(), printed);
        // The newest job comes last in the list, so in the second round this reads job 2 and not
        // job 1 again.
        const CupsServer::KeptJob job = CupsServer::readJob(kept.last());
        EXPECT_EQ(job.id, printed);
        EXPECT_EQ(job.queue, QStringLiteral("keep"));
        EXPECT_EQ(job.title, QString::fromLatin1(c.what));
        EXPECT_EQ(job.copies, 1);
        EXPECT_EQ(job.runAs, currentUser()); // the backend can write into the test's folders

        const auto pages = RenderPdf(job.document);
        // A document that cannot be rendered stops here with its reason, before pages are looked
        // up by index.
        ASSERT_TRUE(pages.error.isEmpty()) << pages.error.toStdString();
        ASSERT_EQ(pages.count(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(pages.landscape(i), c.landscape) << "page " << i + 1;
            EXPECT_EQ(pages.hasColour(i), c.coloured) << "page " << i + 1;
        }
    }
}

TEST(CupsServer, NoServerMeansNoPrinters) {
    // A socket path where nothing listens: the machine has no print server.
    CupsServer::exportServer(freshTempDir(QStringLiteral("nocups")) + QStringLiteral("/cups.sock"));
    EXPECT_TRUE(QPrinterInfo::availablePrinterNames().isEmpty());
    EXPECT_TRUE(QPrinterInfo::defaultPrinter().isNull());
}

// The description is checked only when it is not empty and the name is accepted.
struct QueueCase {
    const char* name;
    const char* description;
    bool accepted;
};

TEST_F(CupsServerTest, QueueNamesFollowTheRulesOfCups) {
    const QueueCase cases[] = {
        {"keep_2", "", true},
        {"Chalkon Vitual Printer", "", false}, // CUPS refuses spaces in queue names
        {"Chalkon_Vitual_Printer", "Chalkon Vitual Printer", true},
    };
    for (const QueueCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The result of addQueue and the list Qt sees must agree: a refused name may not leave a
        // queue behind.
        EXPECT_EQ(cups.addQueue(QString::fromUtf8(c.name), false, QString::fromUtf8(c.description)),
                  c.accepted);
        EXPECT_EQ(QPrinterInfo::availablePrinterNames().contains(QString::fromUtf8(c.name)),
                  c.accepted);
        if (!c.accepted) {
            EXPECT_FALSE(cups.lastError().isEmpty());
        } else if (*c.description) {
            EXPECT_EQ(QPrinterInfo::printerInfo(QString::fromUtf8(c.name)).description(),
                      QString::fromUtf8(c.description));
        }
    }
    EXPECT_EQ(QPrinterInfo::defaultPrinterName(), QStringLiteral("keep")); // unchanged
}

TEST_F(CupsServerTest, StopsByItsPid) {
    // Taken before stop(), as the process must still be identified after the object has let go of
    // it.
    const pid_t pid = cups.pid();
    ASSERT_GT(pid, 0);
    cups.stop();
    EXPECT_FALSE(cups.running());
    // Signal 0 sends nothing and only checks whether the process exists. A child that has ended
    // but was not waited for would still be found.
    const int signalled = kill(pid, 0);
    // Copied at once, because the checks that follow may make calls that overwrite errno.
    const int error = errno;
    EXPECT_EQ(signalled, -1);
    EXPECT_EQ(error, ESRCH); // gone, and reaped
    // Points Qt at the stopped server, so the empty list below comes from this server being gone.
    cups.exportEnvironment();
    EXPECT_TRUE(QPrinterInfo::availablePrinterNames().isEmpty());
}

TEST_F(CupsServerTest, QueuesCanPrintIntoABackendOfTheirOwn) {
    // A backend of the test's own: it writes "<job id> <queue>" into a file of this folder.
    const QString dir = freshTempDir(QStringLiteral("backend"));
    const QString script = dir + QStringLiteral("/mark");
    {
        // The block closes the file, so the whole script is on disk before it is installed.
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // CUPS runs a backend without arguments to list devices, hence the early exit. For a job
        // the first argument is the id and a sixth, if given, is the file; otherwise the data
        // comes on standard input and has to be read. The result is written under another name and
        // then moved, so the waiting test never sees a half-written file.
        file.write(QStringLiteral("#!/bin/sh\n"
                                  "[ $# -eq 0 ] && exit 0\n"
                                  "if [ $# -ge 6 ]; then cat \"$6\"; else cat; fi > /dev/null\n"
                                  "echo \"$1 $PRINTER\" > '%1/marked.part'\n"
                                  "mv '%1/marked.part' '%1/marked'\n")
                       .arg(dir)
                       .toUtf8());
    }
    // The name given here is the scheme of the device address: a queue on mark:/x runs this
    // script, and the queue on missing:/x is refused because no backend has that name.
    ASSERT_TRUE(cups.installBackend(script, QStringLiteral("mark")))
        << cups.lastError().toStdString();
    ASSERT_TRUE(cups.addQueue(QStringLiteral("own"), false, {}, QStringLiteral("mark:/x")))
        << cups.lastError().toStdString();
    EXPECT_FALSE(cups.addQueue(QStringLiteral("none"), false, {}, QStringLiteral("missing:/x")));

    {
        QPrinter printer(QPrinter::HighResolution);
        setUp(printer, QStringLiteral("own"), QPageLayout::Portrait, QPrinter::Color);
        // Declared after the printer, so it is destroyed first; that ends the painting and sends
        // the job while the printer still exists.
        QPainter painter(&printer);
        painter.fillRect(QRect(0, 0, 100, 100), Qt::red);
    }
    const QString marked = dir + QStringLiteral("/marked");
    ASSERT_TRUE(testsupport::waitFor([&] { return QFileInfo::exists(marked); }, 60000))
        << cups.errorLog().toStdString();
    QFile file(marked);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Id 1 because this is the first job on this test's server, followed by the queue name the
    // script received.
    EXPECT_EQ(file.readAll(), QByteArray("1 own\n"));
    EXPECT_TRUE(cups.keptJobs(0, 0).isEmpty()); // the keep backend saw nothing
    QDir(dir).removeRecursively();
}

// Notes 1..3 in these colours.
const QColor kNoteColours[] = {Qt::red, Qt::green, Qt::blue};

// Notes count from 1 and the colours from 0, so n must be 1 to 3; 0 or 4 would read outside the
// array.
QImage notePicture(int n) {
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    image.fill(kNoteColours[n - 1]);
    return image;
}

TEST_F(CupsServerTest, NotesPrintOneLandscapeColourPageEach) {
    {
        QPrinter printer(QPrinter::HighResolution);
        setUp(printer, QStringLiteral("keep"), QPageLayout::Landscape, QPrinter::Color);
        // Both ends of the range are included: 1 to 3 gives three pages in one job.
        PrintNotePictures(printer, 1, 3, notePicture);
    }
    {
        // An empty range sends no job at all: the next job is the second one.
        QPrinter printer(QPrinter::HighResolution);
        setUp(printer, QStringLiteral("keep"), QPageLayout::Landscape, QPrinter::Color);
        PrintNotePictures(printer, 3, 2, notePicture);
        // Uses the printer that was just given the empty range, so that call must leave it fit for
        // a real job.
        PrintNotePictures(printer, 2, 2, notePicture);
    }
    // Three print calls, but only two jobs are expected.
    const QStringList kept = jobs(2);
    ASSERT_EQ(kept.size(), 2);

    const auto all = RenderPdf(kept[0]);
    ASSERT_EQ(all.count(), 3) << all.error.toStdString();
    EXPECT_TRUE(all.allLandscape());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(near(all.centre(i), kNoteColours[i]))
            << "page " << i + 1 << ": " << all.centre(i).name().toStdString();

    // Had the empty range sent a job, this one would have id 3.
    EXPECT_EQ(CupsServer::readJob(kept[1]).id, 2);
    const auto one = RenderPdf(kept[1]);
    ASSERT_EQ(one.count(), 1) << one.error.toStdString();
    // The range 2 to 2 prints note 2, whose colour at index 1 is green.
    EXPECT_TRUE(near(one.centre(0), Qt::green));
}

TEST(NotePrintWithoutServer, IsAClearError) {
    CupsServer::exportServer(freshTempDir(QStringLiteral("nocups")) + QStringLiteral("/cups.sock"));
    QPrinter printer(QPrinter::HighResolution);
    setUp(printer, QStringLiteral("keep"), QPageLayout::Landscape, QPrinter::Color);
    try {
        PrintNotePictures(printer, 1, 1, notePicture);
        // Reached only when nothing was thrown. An exception of a type not caught below would
        // leave the test body, which GoogleTest also reports as a failure.
        FAIL() << "printing without a print server raised no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot print: the printer is not available.");
    }
}

} // namespace
