// The whole printing route on a desktop: a private print server with our backend as "Chalkon
// Vitual Printer", the real program on a private X display with a window manager and a
// compositor, a two-page PDF printed with `lp`. The import dialog waits, shows the first page,
// turns it, and Import puts the pages on the page as notes.
#include "CupsServer.h"
#include "RealProgram.h"
#include "TestSupport.h"
#include "platform/DefaultPrinter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

using testsupport::CupsServer;

// Page 1: upper half red, lower half white. Page 2: blue. Turned by 90 degrees the red half
// of page 1 is on the right.
void writeWorksheet(const QString& path) {
    QPdfWriter pdf(path);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setResolution(72);
    QPainter p(&pdf);
    p.fillRect(QRect(-10, -10, pdf.width() + 20, pdf.height() / 2 + 10), Qt::red);
    pdf.newPage();
    p.fillRect(QRect(-10, -10, pdf.width() + 20, pdf.height() + 20), Qt::blue);
    p.end();
}

void writeScript(const QString& path, const QString& body) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("#!/bin/sh\n" + body + "\n").toUtf8());
    f.close();
    ASSERT_TRUE(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

QString run(const QStringList& argv, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(argv.first(), argv.mid(1));
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// The client area of the first window named `name`, or an empty rectangle.
Rect findWindow(const QString& name, const QProcessEnvironment& env) {
    const QString id = run({"xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"}, env)
                           .section('\n', 0, 0);
    if (id.isEmpty()) return {};
    // xwininfo's absolute corner is the client area's; xdotool's geometry is off by the
    // window manager's title bar under some window managers.
    const QString info = run({"xwininfo", "-id", id}, env);
    Rect r;
    auto field = [&](const char* label) {
        const QRegularExpression re(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(label)));
        return re.match(info).captured(1).toInt();
    };
    r.x = field("Absolute upper-left X");
    r.y = field("Absolute upper-left Y");
    r.w = field("Width");
    r.h = field("Height");
    return r;
}

bool isRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }
bool isWhite(QRgb c) { return qRed(c) > 220 && qGreen(c) > 220 && qBlue(c) > 220; }

} // namespace

TEST(PrintToNotes, LpTwoPagesWaitPreviewRotateImport) {
    QTemporaryDir options;
    ASSERT_TRUE(options.isValid());
    qputenv("CUPS_SERVERROOT", QFile::encodeName(options.path()));
    CupsServer server;
    ASSERT_TRUE(server.start()) << server.lastError().toStdString();
    server.exportEnvironment();
    ASSERT_TRUE(server.installBackend(testsupport::binDir() + "/chalkon-printer", "chalkon"))
        << server.lastError().toStdString();

    testsupport::XvfbServer::Options xo;
    xo.width = 1280;
    xo.height = 800;
    xo.compositor = true;
    xo.windowManager = true;
    testsupport::XvfbServer x(xo);
    ASSERT_TRUE(x.running());
    const QString root = testsupport::freshTempDir(QStringLiteral("print"));
    const QProcessEnvironment env = testsupport::privateProgramEnv(x, root);
    const QString home = env.value("HOME");
    const QString imported = home + "/.local/share/Chalkon/Imported";
    ASSERT_TRUE(QDir().mkpath(imported));

    // The backend runs the relays in the session of the user who printed. This test's "session"
    // is the program's private runtime folder: the relay folder of the queue holds the two real
    // relays, started with that folder.
    const QString relays = root + "/relays";
    ASSERT_TRUE(QDir().mkpath(relays));
    for (const char* relay : {"jobsignal", "pagerelay"})
        writeScript(relays + "/" + relay, QStringLiteral("XDG_RUNTIME_DIR='%1' exec '%2/%3' \"$@\"")
                                              .arg(env.value("XDG_RUNTIME_DIR"), testsupport::binDir(), relay));
    const QString uri = "chalkon:" + relays + "?imported=" + imported + "&allowroot=1";
    ASSERT_TRUE(server.addQueue(kVirtualPrinterQueue, false, kVirtualPrinterName, uri))
        << server.lastError().toStdString();
    // As the install script sets it up: the print server checks who prints.
    QProcess lpadmin;
    lpadmin.start("lpadmin", {"-p", kVirtualPrinterQueue, "-o", "printer-op-policy=authenticated"});
    ASSERT_TRUE(lpadmin.waitForFinished(30000));
    ASSERT_EQ(lpadmin.exitCode(), 0) << lpadmin.readAllStandardError().toStdString();

    QProcess program;
    struct Ender {
        QProcess& p;
        ~Ender() {
            if (p.state() == QProcess::NotRunning) return;
            ::kill(p.processId(), SIGTERM);
            if (!p.waitForFinished(30000)) {
                p.kill();
                p.waitForFinished(5000);
            }
        }
    } ender{program};
    program.setProcessEnvironment(env);
    program.start(testsupport::binDir() + "/chalkon", {});
    ASSERT_TRUE(program.waitForStarted(5000));
    ASSERT_TRUE(testsupport::waitFor([&] { return findWindow("Chalkon", env).w > 0 ||
                                                  !run({"xdotool", "search", "--class", "chalkon"}, env).isEmpty(); },
                                     30000));
    QTest::qWait(1500); // the first show's steps

    const QString pdf = root + "/worksheet.pdf";
    writeWorksheet(pdf);
    const QString lp = run({"lp", "-d", kVirtualPrinterQueue, pdf}, env);
    ASSERT_TRUE(lp.startsWith("request id is")) << lp.toStdString();

    // The dialog comes up (waiting), then shows the first page: red above, white below.
    Rect dialog;
    ASSERT_TRUE(testsupport::waitFor([&] { return (dialog = findWindow("Import pages", env)).w > 0; }, 60000))
        << server.errorLog().toStdString();
    const QPoint previewCentre(dialog.x + 23 + 212, dialog.y + 38 + 122);
    QImage shot;
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            shot = testsupport::screenshot(x);
            return isRed(shot.pixel(previewCentre + QPoint(0, -40))) && isWhite(shot.pixel(previewCentre + QPoint(0, 40)));
        },
        60000))
        << "no preview of the first page; server log:\n" << server.errorLog().toStdString();
    shot.save(root + "/preview.png");

    // Rotate: the red half turns to the right.
    run({"xdotool", "mousemove", QString::number(dialog.x + 20), QString::number(dialog.y + 307), "click", "1"}, env);
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            shot = testsupport::screenshot(x);
            return isRed(shot.pixel(previewCentre + QPoint(60, 0))) && isWhite(shot.pixel(previewCentre + QPoint(-60, 0)));
        },
        20000))
        << dialog.x << "," << dialog.y << " " << dialog.w << "x" << dialog.h << " the preview did not turn; screen in " << (root + "/turn.png").toStdString() << (shot.save("/tmp/e2e-turn.png") ? "" : "");

    // Import: the first new note is on screen, turned (a landscape page filling the height).
    run({"xdotool", "mousemove", QString::number(dialog.x + 334), QString::number(dialog.y + 338), "click", "1"}, env);
    ASSERT_TRUE(testsupport::waitFor([&] { return findWindow("Import pages", env).w == 0; }, 30000));
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            shot = testsupport::screenshot(x);
            // 1918 x 1356 turned page at 800 pixels high: 1131 wide from the left edge.
            return isRed(shot.pixel(850, 300)) && isWhite(shot.pixel(280, 300));
        },
        20000))
        << "the imported page is not on screen";
    shot.save(root + "/imported.png");
    // The printer's pages are used up.
    EXPECT_TRUE(QDir(imported).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    qunsetenv("CUPS_SERVERROOT");
    QDir(root).removeRecursively();
}
