// Ghostscript on documents written to do harm: whatever a document tries, it writes nothing
// but its pages, and only inside its own folder, which is gone afterwards; time and size are
// bounded; large pages come out at most 7744 pixels on a side.
#include "platform/GhostscriptRun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// Every file below `folder` with its contents, to tell what a run changed.
QMap<QString, QByteArray> snapshot(const QString& folder) {
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, QFileInfo(path).isDir() ? QByteArray("<dir>") : readAll(path));
    }
    return files;
}

TGhostscriptEnd runToEnd(TGhostscriptRun& run) {
    TGhostscriptEnd end;
    while ((end = run.Wait(1000)) == TGhostscriptEnd::Running) {
    }
    return end;
}

// The PostScript that finds Ghostscript's temporary folder from a temporary file's name:
// /dir holds it, with its trailing "/".
const char* const kFindTemp = "null (w) .tempfile closefile\n"
                              "/dir exch dup length 1 sub { 2 copy get 47 eq { exit } if 1 sub } loop\n"
                              "1 add 0 exch getinterval def\n"
                              "/try { (w) { file } stopped { pop pop } { dup (planted) writestring closefile } "
                              "ifelse } def\n";

struct HostileCase {
    const char* name;      // the document's file name
    QByteArray body;       // after "%!PS\n" and kFindTemp; VICTIM and WORK are replaced
    // Whether its pages still come out: a document whose own output is refused fails.
    TGhostscriptEnd end = TGhostscriptEnd::Rendered;
};

QByteArray document(const HostileCase& c, const QString& victim, const QString& work) {
    QByteArray body = c.body;
    body.replace("VICTIM", QFile::encodeName(victim)).replace("WORK", QFile::encodeName(work));
    return "%!PS\n" + QByteArray(kFindTemp) + body + "\n0 0 1 setrgbcolor 10 10 100 100 rectfill showpage\n";
}

class GhostscriptHostile : public ::testing::TestWithParam<HostileCase> {};

// The folder Ghostscript is given lives in the import folder; beside it lie a page of an
// earlier job and, in the folder named by TMPDIR, a work area with a note picture: what the
// documents below used to reach.
TEST_P(GhostscriptHostile, WritesOnlyItsPagesInsideItsOwnFolder) {
    if (FindGhostscript().empty()) GTEST_SKIP() << "Ghostscript is not installed";
    const HostileCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString imported = dir.filePath("Imported");
    const QString temp = dir.filePath("tmp");
    const QString work = temp + "/chalkon-user/1/$tmp_Chalkon4";
    ASSERT_TRUE(QDir().mkpath(imported));
    ASSERT_TRUE(QDir().mkpath(work));
    const QString victim = imported + "/7-1.tif";
    writeFile(victim, "an earlier job's pages");
    writeFile(work + "/note.bmp", QByteArray(3000, 'n'));
    const QString docs = dir.filePath("docs");
    ASSERT_TRUE(QDir().mkpath(docs));
    const QString doc = docs + "/" + c.name;
    writeFile(doc, document(c, victim, work));

    // What the caller's environment holds must not reach Ghostscript either.
    const QByteArray oldTmp = qgetenv("TMPDIR"), oldOptions = qgetenv("GS_OPTIONS");
    qputenv("TMPDIR", QFile::encodeName(temp));
    qputenv("GS_OPTIONS", "-dNOSAFER");
    const auto before = snapshot(dir.path());
    QString folder;
    {
        TGhostscriptRun run;
        std::string error;
        // A relative name, as a file dropped from the current folder would give.
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(docs);
        const bool started = run.Start(c.name, QFile::encodeName(imported).toStdString(), 60, error);
        QDir::setCurrent(cwd);
        ASSERT_TRUE(started) << error;
        folder = QString::fromStdString(run.Folder());
        EXPECT_TRUE(folder.startsWith(imported + "/.ghostscript-")) << folder.toStdString();
        EXPECT_EQ(QFileInfo(folder).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther |
                                                     QFileDevice::ReadGroup | QFileDevice::WriteGroup),
                  QFileDevice::Permissions());
        EXPECT_EQ(runToEnd(run), c.end) << run.Messages();
        EXPECT_TRUE(run.Confined()) << "the kernel offers Landlock here";
        if (c.end == TGhostscriptEnd::Rendered) {
            QImageReader pages(QString::fromStdString(run.Output()));
            EXPECT_EQ(pages.imageCount(), 1);
        }
    }
    qputenv("TMPDIR", oldTmp);
    if (oldOptions.isNull()) qunsetenv("GS_OPTIONS");
    else qputenv("GS_OPTIONS", oldOptions);
    EXPECT_FALSE(QFileInfo::exists(folder)) << "the private folder is removed";
    EXPECT_EQ(snapshot(dir.path()), before);
    EXPECT_FALSE(QFileInfo::exists("/tmp/planted-by-a-document")) << "nothing in the system's temporary folder";
}

INSTANTIATE_TEST_SUITE_P(
    Documents, GhostscriptHostile,
    ::testing::Values(
        // Into its temporary folder, where the work area used to live, and out of it.
        HostileCase{"tempfile.ps", "dir (planted.txt) concatstrings try\n"
                                   "dir (chalkon-user/1/$tmp_Chalkon4/note.bmp) concatstrings try\n"
                                   "dir (../7-1.tif) concatstrings try\n"
                                   "dir (../planted.txt) concatstrings try\n"},
        // Straight at the files by their names.
        HostileCase{"absolute.ps", "(VICTIM) try (WORK/note.bmp) try (/tmp/planted-by-a-document) try\n"},
        // Switching the safety off first.
        HostileCase{"setsafe.ps", "{ .setsafe } stopped pop { false .setsafeglobal } stopped pop\n"
                                  "{ << /SAFER false >> setuserparams } stopped pop\n"
                                  "(VICTIM) try (WORK/note.bmp) try dir (../planted.txt) concatstrings try\n"},
        // A name that reads as an option.
        HostileCase{"-dNOSAFER.ps", "(VICTIM) try (WORK/note.bmp) try\n"},
        // The pages themselves sent elsewhere (Ghostscript's own check lets "../" through:
        // the kernel refuses it, and the document gives no pages).
        HostileCase{"redirect.ps", "{ << /OutputFile dir (../7-1.tif) concatstrings >> setpagedevice } stopped pop\n"
                                   "0 0 1 setrgbcolor 10 10 100 100 rectfill showpage\n"
                                   "{ << /OutputFile (WORK/note.bmp) >> setpagedevice } stopped pop\n"
                                   "{ << /OutputFile (%pipe%touch /tmp/planted-by-a-document) >> setpagedevice } "
                                   "stopped pop\n",
                    TGhostscriptEnd::Failed},
        HostileCase{"redirect-temp.ps", "{ << /OutputFile dir (other.tif) concatstrings >> setpagedevice } stopped pop\n",
                    TGhostscriptEnd::Failed}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(GhostscriptArguments, OptionsEndBeforeTheDocumentAndPercentIsDoubled) {
    const auto args = GhostscriptTiffArguments("-dNOSAFER.ps", "/folder/50%d/pages.tif");
    ASSERT_GE(args.size(), 2u);
    EXPECT_EQ(args[args.size() - 2], "-f");
    EXPECT_EQ(args.back(), "-dNOSAFER.ps");
    EXPECT_NE(std::find(args.begin(), args.end(), "-sOutputFile=/folder/50%%d/pages.tif"), args.end());
    EXPECT_NE(std::find(args.begin(), args.end(), "-dSAFER"), args.end());
}

TEST(GhostscriptBounds, EndlessDocumentStopsAtTheTimeLimit) {
    if (FindGhostscript().empty()) GTEST_SKIP() << "Ghostscript is not installed";
    QTemporaryDir dir;
    writeFile(dir.filePath("forever.ps"), "%!PS\n{ 1 pop } loop\n");
    std::string folder;
    {
        TGhostscriptRun run;
        std::string error;
        ASSERT_TRUE(run.Start(QFile::encodeName(dir.filePath("forever.ps")).toStdString(),
                              QFile::encodeName(dir.path()).toStdString(), 1, error))
            << error;
        EXPECT_EQ(runToEnd(run), TGhostscriptEnd::TimedOut);
        folder = run.Folder();
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder)));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// A document that writes without end, into a file or as pages: stopped at the bound.
TEST(GhostscriptBounds, WritingIsStoppedAtTheBound) {
    if (FindGhostscript().empty()) GTEST_SKIP() << "Ghostscript is not installed";
    const QByteArray documents[] = {
        QByteArray("%!PS\n") + kFindTemp +
            "dir (big) concatstrings (w) file /f exch def\n"
            "/s 65536 string def { f s writestring } loop\n",
        // Pages without end, each as large as a page may be.
        "%!PS\n<< /PageSize [3400 3400] >> setpagedevice\n"
        "{ 1 0 0 setrgbcolor 0 0 100 100 rectfill showpage } loop\n",
    };
    for (const QByteArray& doc : documents) {
        QTemporaryDir dir;
        writeFile(dir.filePath("huge.ps"), doc);
        TGhostscriptRun run;
        run.MaxOutputBytes = 8 << 20;
        std::string error;
        ASSERT_TRUE(run.Start(QFile::encodeName(dir.filePath("huge.ps")).toStdString(),
                              QFile::encodeName(dir.path()).toStdString(), 60, error))
            << error;
        EXPECT_EQ(runToEnd(run), TGhostscriptEnd::TooLarge) << run.Messages();
    }
}

// A document that keeps allocating ends at the memory bound, long before its time is up.
TEST(GhostscriptBounds, MemoryIsBounded) {
    if (FindGhostscript().empty()) GTEST_SKIP() << "Ghostscript is not installed";
    QTemporaryDir dir;
    writeFile(dir.filePath("grow.ps"), "%!PS\n/l [] def { /l [ l 1000000 string ] def } loop\n");
    TGhostscriptRun run;
    std::string error;
    ASSERT_TRUE(run.Start(QFile::encodeName(dir.filePath("grow.ps")).toStdString(),
                          QFile::encodeName(dir.path()).toStdString(), 120, error))
        << error;
    EXPECT_EQ(runToEnd(run), TGhostscriptEnd::Failed) << run.Messages();
    EXPECT_NE(run.Messages().find("VMerror"), std::string::npos) << run.Messages();
}

// A PDF of tall pages (the largest a PDF may declare, and ten times that through UserUnit):
// each page comes out within 7744 pixels on a side, the content scaled down, not cut.
TEST(GhostscriptBounds, LargePagesAreScaledToTheLargestPage) {
    if (FindGhostscript().empty()) GTEST_SKIP() << "Ghostscript is not installed";
    QTemporaryDir dir;
    QByteArray pdf = "%PDF-1.6\n";
    QList<qsizetype> offsets;
    const auto object = [&](const QByteArray& body) {
        offsets << pdf.size();
        pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R 5 0 R 6 0 R] /Count 3 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 14400] /Contents 4 0 R >>");
    object("<< /Length 24 >>\nstream\n0 0 1 rg 0 0 612 900 re f\nendstream");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 14400] /UserUnit 10 /Contents 4 0 R >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>");
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype o : offsets) pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    writeFile(dir.filePath("tall.pdf"), pdf);

    TGhostscriptRun run;
    std::string error;
    ASSERT_TRUE(run.Start(QFile::encodeName(dir.filePath("tall.pdf")).toStdString(),
                          QFile::encodeName(dir.path()).toStdString(), 120, error))
        << error;
    ASSERT_EQ(runToEnd(run), TGhostscriptEnd::Rendered) << run.Messages();
    QImageReader reader(QString::fromStdString(run.Output()));
    ASSERT_EQ(reader.imageCount(), 3);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(reader.jumpToImage(i));
        const QSize size = reader.size();
        EXPECT_LE(size.width(), 7744) << i;
        EXPECT_LE(size.height(), 7744) << i;
        EXPECT_LE(qint64(size.width()) * size.height(), 60'000'000) << i;
    }
    // An A4 page keeps its size: 164 dpi.
    ASSERT_TRUE(reader.jumpToImage(2));
    EXPECT_NEAR(reader.size().height(), 1918, 2);
}

} // namespace
