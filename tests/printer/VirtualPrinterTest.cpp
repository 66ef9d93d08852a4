// The virtual printer's backend on a private print server: a printed document becomes one
// multi-page TIFF in the Imported folder, the relays are started in order, a broken job leaves
// nothing behind.
#include "CupsServer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <cups/cups.h>

#include <optional>

#include <pwd.h>
#include <unistd.h>

namespace {

using testsupport::CupsServer;

QString backendProgram() { return testsupport::binDir() + "/chalkon-printer"; }
QString sourcePath(const QString& rel) { return QStringLiteral(CHALKON_TEST_DATA "/../../") + rel; }

void writeScript(const QString& path, const QString& body) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("#!/bin/sh\n" + body + "\n").toUtf8());
    f.close();
    ASSERT_TRUE(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

void writeTwoPagePdf(const QString& path) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter p(&writer);
    p.fillRect(QRect(50, 50, 200, 200), Qt::red);
    writer.newPage();
    p.fillRect(QRect(50, 50, 200, 200), Qt::blue);
    p.end();
}

// Waits (up to a minute, events not needed) until the job has ended; its final state.
ipp_jstate_t waitForJobEnd(const QString& queue, int jobId) {
    QDeadlineTimer deadline(60000);
    ipp_jstate_t state = IPP_JSTATE_PENDING;
    do {
        cups_job_t* jobs = nullptr;
        const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
        for (int i = 0; i < n; ++i)
            if (jobs[i].id == jobId) state = jobs[i].state;
        cupsFreeJobs(n, jobs);
        if (state >= IPP_JSTATE_CANCELED) return state;
        QThread::msleep(100);
    } while (!deadline.hasExpired());
    return state;
}

class VirtualPrinterBackend : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(relays()));
        ASSERT_TRUE(QDir().mkpath(imported()));
        // Relays that only note how they were called, and with which home.
        writeScript(relays() + "/jobsignal", "echo \"jobsignal $HOME\" >> '" + callLog() + "'");
        writeScript(relays() + "/pagerelay", "echo \"pagerelay $1\" >> '" + callLog() + "'");
        ASSERT_TRUE(server.start()) << server.lastError().toStdString();
        server.exportEnvironment();
        ASSERT_TRUE(server.installBackend(backendProgram(), "chalkon")) << server.lastError().toStdString();
        // The test runs as root and so do its jobs: the device URI must allow them, and it
        // points the pages at the test's own folder. Rendering gets 5 s instead of 120, so that
        // a job that never ends is given up within the test.
        const QString uri = "chalkon:" + relays() + "?imported=" + imported() + "&allowroot=1&seconds=5";
        ASSERT_TRUE(server.addQueue(queue, false, "Chalkon Vitual Printer", uri)) << server.lastError().toStdString();
        // Set up as the install script does: the program's PPD, a broken job is given up, not
        // left to stop the printer, and the print server checks who prints.
        QProcess lpadmin;
        lpadmin.start("lpadmin", {"-p", queue, "-P", sourcePath("printer/chalkon.ppd"), "-o",
                                  "printer-error-policy=abort-job", "-o", "printer-op-policy=authenticated"});
        ASSERT_TRUE(lpadmin.waitForFinished(30000));
        ASSERT_EQ(lpadmin.exitCode(), 0) << lpadmin.readAllStandardError().toStdString();
    }

    QString relays() const { return dir.path() + "/bin"; }
    QString imported() const { return dir.path() + "/Imported"; }
    QString callLog() const { return dir.path() + "/calls.txt"; }
    QStringList calls() const {
        QFile f(callLog());
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QStringList importedFiles() const {
        return QDir(imported()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    int print(const QString& file) {
        return cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.toUtf8().constData(), file.toLocal8Bit().constData(),
                              "document", 0, nullptr);
    }

    const QString queue = "Chalkon_Vitual_Printer";
    QTemporaryDir dir;
    CupsServer server;
};

TEST(VirtualPrinterDiscovery, NoArgumentsPrintsTheDeviceLine) {
    QProcess backend;
    backend.start(backendProgram(), {});
    ASSERT_TRUE(backend.waitForFinished(10000));
    EXPECT_EQ(backend.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(backend.readAllStandardOutput()),
              "direct chalkon \"Chalkon Vitual Printer\" \"Chalkon Vitual Printer\"\n");
}

TEST(VirtualPrinterDiscovery, RefusesWrongArgumentsAndUnknownUsers) {
    QTemporaryDir dir;
    struct Case {
        QStringList args;
        QString uri;
    } cases[] = {
        {{"1", "root"}, "chalkon:/usr/bin"},
        {{"1", "no-such-user-here", "t", "1", ""}, "chalkon:/usr/bin?imported=" + dir.path()},
        {{"x1", "root", "t", "1", ""}, "chalkon:/usr/bin?imported=" + dir.path() + "&allowroot=1"},
        {{"1", "root", "t", "1", ""}, "chalkon:/usr/bin?imported=" + dir.path()}, // root not allowed
        {{"1", "root", "t", "1", ""}, "chalkon:relative?imported=" + dir.path() + "&allowroot=1"},
    };
    for (const Case& c : cases) {
        QProcess backend;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DEVICE_URI", c.uri);
        backend.setProcessEnvironment(env);
        backend.start(backendProgram(), c.args);
        backend.closeWriteChannel();
        ASSERT_TRUE(backend.waitForFinished(10000));
        EXPECT_EQ(backend.exitCode(), 1) << c.args.join(' ').toStdString() << " " << c.uri.toStdString();
        EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}

// Runs the backend as CUPS would, with the job on standard input (five arguments). CUPS
// authenticated the job's owner (AUTH_UID) unless `authUid` says otherwise ("" for none);
// `extraEnv` adds more of what CUPS may tell.
QString uidOf(const QString& user) {
    const passwd* pw = getpwnam(user.toLocal8Bit().constData());
    return pw ? QString::number(pw->pw_uid) : QString();
}

int runBackendOnStdin(const QString& uri, const QString& user, const QByteArray& job,
                      const std::optional<QString>& authUid = std::nullopt, QString* log = nullptr,
                      const QStringList& extraEnv = {}) {
    QProcess backend;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DEVICE_URI", uri);
    for (const char* name : {"AUTH_UID", "AUTH_USERNAME", "AUTH_INFO_REQUIRED"}) env.remove(name);
    const QString auth = authUid ? *authUid : uidOf(user);
    if (!auth.isEmpty()) env.insert("AUTH_UID", auth);
    for (const QString& e : extraEnv) env.insert(e.section('=', 0, 0), e.section('=', 1));
    backend.setProcessEnvironment(env);
    backend.start(backendProgram(), {"7", user, "title", "1", ""});
    if (!backend.waitForStarted(10000)) return -1;
    backend.write(job);
    backend.closeWriteChannel();
    if (!backend.waitForFinished(60000)) return -1;
    if (log) *log = QString::fromLocal8Bit(backend.readAllStandardError());
    return backend.exitStatus() == QProcess::NormalExit ? backend.exitCode() : -1;
}

QByteArray twoPagePdfBytes(const QString& folder) {
    writeTwoPagePdf(folder + "/job.pdf");
    QFile f(folder + "/job.pdf");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(VirtualPrinterFolder, OnlyARealFolderOfTheJobsOwnerTakesThePages) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray job = twoPagePdfBytes(dir.path());
    ASSERT_FALSE(job.isEmpty());
    const QString real = dir.path() + "/real";
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QFile::link(real, dir.path() + "/link"));
    const QString others = dir.path() + "/others";
    ASSERT_TRUE(QDir().mkpath(others));
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(::chown(QFile::encodeName(others).constData(), nobody->pw_uid, nobody->pw_gid), 0);

    struct Case {
        const char* folder;
        int exitCode;
    } cases[] = {{"link", 1}, {"others", 1}, {"real", 0}, {"made/by/the/backend", 1}, {"new", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const QString folder = dir.path() + "/" + c.folder;
        EXPECT_EQ(runBackendOnStdin("chalkon:/nonexistent?allowroot=1&imported=" + folder, "root", job), c.exitCode);
        const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(files, c.exitCode == 0 ? QStringList{"7-1.tif"} : QStringList{});
    }
    // The same job again gets the next free name, never replacing the first.
    EXPECT_EQ(runBackendOnStdin("chalkon:/nonexistent?allowroot=1&imported=" + real, "root", job), 0);
    EXPECT_EQ(QDir(real).entryList(QDir::Files | QDir::Hidden), (QStringList{"7-1.tif", "7-2.tif"}));
    EXPECT_TRUE(QFileInfo(dir.path() + "/link").isSymLink());
}

// Only a job whose owner the print server authenticated is printed: not one whose user name
// is only what the client claimed, nor one authenticated as somebody else.
TEST(VirtualPrinterAuthentication, OnlyAJobAuthenticatedAsItsOwnerIsPrinted) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray job = twoPagePdfBytes(dir.path());
    const QString folder = dir.path() + "/Imported";
    struct Case {
        const char* what;
        std::optional<QString> authUid;
        QStringList env;
        int exitCode;
    } cases[] = {
        {"claimed only", QString(), {}, 1},
        {"authenticated as another user", QStringLiteral("65534"), {}, 1},
        {"not a user id", QStringLiteral("0x0"), {}, 1},
        {"another user's name", QString(), {"AUTH_USERNAME=nobody", "AUTH_INFO_REQUIRED=none"}, 1},
        // A queue that asks clients for a user name and password: that name is the client's word.
        {"a name the client gave", QString(), {"AUTH_USERNAME=root", "AUTH_INFO_REQUIRED=username,password"}, 1},
        // Root has no AUTH_UID from CUPS: its name, authenticated by the socket.
        {"authenticated by name", QString(), {"AUTH_USERNAME=root", "AUTH_INFO_REQUIRED=none"}, 0},
        {"authenticated as its owner", std::nullopt, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder).removeRecursively();
        QString log;
        EXPECT_EQ(runBackendOnStdin("chalkon:/nonexistent?allowroot=1&imported=" + folder, "root", job, c.authUid, &log,
                                    c.env),
                  c.exitCode);
        const QStringList files = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (c.exitCode == 0) {
            EXPECT_EQ(files, QStringList{"7-1.tif"});
        } else {
            EXPECT_TRUE(files.isEmpty()) << files.join(' ').toStdString();
            EXPECT_TRUE(log.contains("was not authenticated")) << log.toStdString();
        }
    }
}

// A job larger than the bound is refused while it is copied; nothing of it stays.
TEST(VirtualPrinterJobSize, AJobLargerThanTheBoundIsRefused) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A real document with 2 MB of comment after it.
    const QByteArray job = twoPagePdfBytes(dir.path()) + "%" + QByteArray(2 << 20, ' ') + "\n";
    const QString folder = dir.path() + "/Imported";
    QString log;
    EXPECT_EQ(runBackendOnStdin("chalkon:/nonexistent?allowroot=1&maxmb=1&imported=" + folder, "root", job, {}, &log), 1);
    EXPECT_TRUE(log.contains("larger than 1 MB")) << log.toStdString();
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_EQ(runBackendOnStdin("chalkon:/nonexistent?allowroot=1&maxmb=3&imported=" + folder, "root", job), 0);
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"7-1.tif"});
}

TEST(VirtualPrinterFolder, RunsAsTheJobsUserWhenStartedAsRoot) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // A folder every user may pass through (the test's own temporary folder is private).
    QByteArray pattern = "/tmp/chalkon-printer-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const QString top = QString::fromLocal8Bit(pattern);
    ASSERT_EQ(::chmod(pattern.constData(), 0711), 0);
    const QString relays = top + "/bin";
    const QString imported = top + "/Imported";
    ASSERT_TRUE(QDir().mkpath(relays));
    ASSERT_TRUE(QDir().mkpath(imported));
    ASSERT_EQ(::chmod(QFile::encodeName(relays).constData(), 0755), 0);
    ASSERT_EQ(::chown(QFile::encodeName(imported).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    // The relays note who they run as, into the pages folder (the only one nobody may write).
    for (const char* relay : {"jobsignal", "pagerelay"}) {
        const QString path = relays + "/" + relay;
        writeScript(path, QStringLiteral("echo \"%1 $(id -u) $HOME $1\" >> '%2/calls.txt'").arg(relay, imported));
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                    QFileDevice::ReadOther | QFileDevice::ExeOther));
    }
    QTemporaryDir dir;
    const QByteArray job = twoPagePdfBytes(dir.path());
    EXPECT_EQ(runBackendOnStdin("chalkon:" + relays + "?imported=" + imported, "nobody", job), 0);

    const QString page = imported + "/7-1.tif";
    const QFileInfo info(page);
    EXPECT_TRUE(info.exists());
    EXPECT_EQ(info.ownerId(), nobody->pw_uid);
    QFile calls(imported + "/calls.txt");
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    const QString uid = QString::number(nobody->pw_uid);
    EXPECT_EQ(QString::fromUtf8(calls.readAll()).split('\n', Qt::SkipEmptyParts),
              (QStringList{"jobsignal " + uid + " /nonexistent ", "pagerelay " + uid + " /nonexistent " + page}));
    QDir(top).removeRecursively();
}

TEST_F(VirtualPrinterBackend, TwoPageDocumentBecomesOneTwoPageTiffAndTheRelaysRunInOrder) {
    const QString pdf = dir.path() + "/two.pdf";
    writeTwoPagePdf(pdf);
    const int job = print(pdf);
    ASSERT_GT(job, 0) << cupsLastErrorString() << "\n" << server.errorLog().toStdString();
    ASSERT_EQ(waitForJobEnd(queue, job), IPP_JSTATE_COMPLETED) << server.errorLog().toStdString();

    const QString expected = QString::number(job) + "-1.tif";
    ASSERT_EQ(importedFiles(), QStringList{expected}) << "partial files must not stay";
    const QString page = imported() + "/" + expected;
    QImageReader reader(page);
    ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
    EXPECT_EQ(reader.imageCount(), 2);
    const QImage first = reader.read();
    ASSERT_FALSE(first.isNull());
    // An A4 page at the backend's resolution: about 1918 pixels on its long side.
    EXPECT_NEAR(first.height(), 1918, 4);
    EXPECT_LT(first.width(), first.height());

    const passwd* pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("jobsignal ") + pw->pw_dir, "pagerelay " + page}));
}

TEST_F(VirtualPrinterBackend, BrokenJobIsAbortedAndLeavesNoFile) {
    const QString junk = dir.path() + "/junk.pdf";
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\nthis is not a document at all\n");
    }
    const int job = print(junk);
    ASSERT_GT(job, 0) << cupsLastErrorString() << "\n" << server.errorLog().toStdString();
    EXPECT_EQ(waitForJobEnd(queue, job), IPP_JSTATE_ABORTED);
    EXPECT_TRUE(importedFiles().isEmpty()) << importedFiles().join(' ').toStdString();
    // The program was told a job began, but no page file was announced.
    const QStringList c = calls();
    ASSERT_EQ(c.size(), 1);
    EXPECT_TRUE(c[0].startsWith("jobsignal "));
}

// A PostScript program that never ends: Ghostscript is stopped at the time limit, the job is
// given up and nothing half-made is left for the program to import.
TEST_F(VirtualPrinterBackend, EndlessJobIsStoppedAtTheTimeLimit) {
    const QString endless = dir.path() + "/endless.ps";
    {
        QFile f(endless);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\n{ 1 pop } loop\nshowpage\n%%EOF\n");
    }
    // Sent raw ("lp -o raw"), as a program may: no filter of the print server stands between
    // the PostScript and the backend's Ghostscript.
    cups_option_t* options = nullptr;
    const int count = cupsAddOption("raw", "true", 0, &options);
    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.toUtf8().constData(), endless.toLocal8Bit().constData(),
                                   "endless", count, options);
    cupsFreeOptions(count, options);
    ASSERT_GT(job, 0) << cupsLastErrorString() << "\n" << server.errorLog().toStdString();
    EXPECT_EQ(waitForJobEnd(queue, job), IPP_JSTATE_ABORTED);
    EXPECT_TRUE(importedFiles().isEmpty()) << importedFiles().join(' ').toStdString();
    const QStringList c = calls();
    ASSERT_EQ(c.size(), 1);
    EXPECT_TRUE(c[0].startsWith("jobsignal "));
    EXPECT_TRUE(server.errorLog().contains("did not finish within 5 s")) << server.errorLog().toStdString();
}

// A queue whose print server does not check who prints: the backend refuses every job, before
// it tells the program anything.
TEST_F(VirtualPrinterBackend, AJobOnAQueueThatDoesNotAuthenticateIsRefused) {
    const QString open = "Open_Queue";
    const QString uri = "chalkon:" + relays() + "?imported=" + imported() + "&allowroot=1&seconds=5";
    ASSERT_TRUE(server.addQueue(open, false, "Chalkon Vitual Printer", uri)) << server.lastError().toStdString();
    QProcess lpadmin;
    lpadmin.start("lpadmin", {"-p", open, "-o", "printer-error-policy=abort-job"});
    ASSERT_TRUE(lpadmin.waitForFinished(30000));
    const QString pdf = dir.path() + "/two.pdf";
    writeTwoPagePdf(pdf);
    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, open.toUtf8().constData(), pdf.toLocal8Bit().constData(),
                                   "document", 0, nullptr);
    ASSERT_GT(job, 0) << cupsLastErrorString() << "\n" << server.errorLog().toStdString();
    EXPECT_EQ(waitForJobEnd(open, job), IPP_JSTATE_ABORTED);
    EXPECT_TRUE(importedFiles().isEmpty()) << importedFiles().join(' ').toStdString();
    EXPECT_TRUE(calls().isEmpty()) << calls().join('\n').toStdString();
    EXPECT_TRUE(server.errorLog().contains("was not authenticated")) << server.errorLog().toStdString();
}

// Printing under another user's name: the print server asks who prints, the socket's
// credentials do not match, and no job is made.
TEST_F(VirtualPrinterBackend, AClaimedUserNameIsNotTakenForTheOwner) {
    const QString pdf = dir.path() + "/two.pdf";
    writeTwoPagePdf(pdf);
    cupsSetPasswordCB2([](const char*, http_t*, const char*, const char*, void*) -> const char* { return nullptr; },
                       nullptr);
    cupsSetUser("nobody");
    const int job = print(pdf);
    cupsSetUser(nullptr);
    cupsSetPasswordCB2(nullptr, nullptr);
    if (job > 0) {
        EXPECT_EQ(waitForJobEnd(queue, job), IPP_JSTATE_ABORTED);
    }
    EXPECT_TRUE(importedFiles().isEmpty()) << importedFiles().join(' ').toStdString();
    EXPECT_TRUE(calls().isEmpty()) << calls().join('\n').toStdString();
}

// A printed PostScript program that tries to write into the folder of the pages, beside its
// own folder and by absolute names: only its page arrives.
TEST_F(VirtualPrinterBackend, AHostileDocumentWritesNothingButItsPages) {
    const QString earlier = imported() + "/99-1.tif";
    {
        QFile f(earlier);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("an earlier job's pages");
    }
    const QString doc = dir.path() + "/hostile.ps";
    {
        QFile f(doc);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%!PS\n"
                "null (w) .tempfile closefile\n"
                "/dir exch dup length 1 sub { 2 copy get 47 eq { exit } if 1 sub } loop 1 add 0 exch getinterval def\n"
                "/try { (w) { file } stopped { pop pop } { dup (planted) writestring closefile } ifelse } def\n"
                "dir (../99-1.tif) concatstrings try dir (../planted.tif) concatstrings try\n"
                "(" + QFile::encodeName(earlier) + ") try (" + QFile::encodeName(dir.path()) + "/planted) try\n"
                "{ .setsafe } stopped pop (" + QFile::encodeName(earlier) + ") try\n"
                "0 0 1 setrgbcolor 10 10 100 100 rectfill showpage\n");
    }
    cups_option_t* options = nullptr;
    const int count = cupsAddOption("raw", "true", 0, &options);
    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.toUtf8().constData(), doc.toLocal8Bit().constData(),
                                   "hostile", count, options);
    cupsFreeOptions(count, options);
    ASSERT_GT(job, 0) << cupsLastErrorString() << "\n" << server.errorLog().toStdString();
    ASSERT_EQ(waitForJobEnd(queue, job), IPP_JSTATE_COMPLETED) << server.errorLog().toStdString();
    EXPECT_EQ(importedFiles(), (QStringList{QString::number(job) + "-1.tif", "99-1.tif"}));
    QFile f(earlier);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "an earlier job's pages");
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/planted"));
}

TEST(VirtualPrinterInstall, ScriptSetsUpTheQueueWithColourAndPaperSizes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString programs = dir.path() + "/program folder";
    ASSERT_TRUE(QDir().mkpath(programs));
    writeScript(programs + "/jobsignal", "exit 0");
    writeScript(programs + "/pagerelay", "exit 0");
    CupsServer server;
    ASSERT_TRUE(server.start()) << server.lastError().toStdString();
    server.exportEnvironment();

    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CUPS_BACKEND_DIR", server.backendFolder());
    env.insert("PREFIX", dir.path() + "/no-prefix"); // nothing installed there: use the arguments
    script.setProcessEnvironment(env);
    script.start("bash", {sourcePath("scripts/install-printer"), programs, backendProgram()});
    ASSERT_TRUE(script.waitForFinished(60000));
    ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo(server.backendFolder() + "/chalkon").isExecutable());

    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, "Chalkon_Vitual_Printer", nullptr);
    ASSERT_NE(dest, nullptr);
    const char* info = cupsGetOption("printer-info", dest->num_options, dest->options);
    EXPECT_STREQ(info, "Chalkon Vitual Printer");
    const char* uri = cupsGetOption("device-uri", dest->num_options, dest->options);
    EXPECT_STREQ(uri, QString("chalkon:" + dir.path() + "/program%20folder").toUtf8().constData());
    cupsFreeDests(1, dest);

    // Applications offer colour and the two paper sizes, colour and A4 first.
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 "ipp://localhost/printers/Chalkon_Vitual_Printer");
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    ASSERT_NE(response, nullptr) << cupsLastErrorString();
    auto values = [&](const char* name) {
        QStringList list;
        if (ipp_attribute_t* a = ippFindAttribute(response, name, IPP_TAG_ZERO))
            for (int i = 0; i < ippGetCount(a); ++i) {
                const char* v = ippGetString(a, i, nullptr);
                list << (v ? QString::fromUtf8(v) : QString::number(ippGetBoolean(a, i)));
            }
        return list;
    };
    EXPECT_EQ(values("color-supported"), QStringList{"1"});
    EXPECT_EQ(values("print-color-mode-default"), QStringList{"color"});
    EXPECT_EQ(values("media-default"), QStringList{"iso_a4_210x297mm"});
    EXPECT_TRUE(values("media-supported").contains("na_letter_8.5x11in"))
        << values("media-supported").join(' ').toStdString();
    ippDelete(response);
}

} // namespace
