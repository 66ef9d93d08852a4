// The main window makes the virtual printer the user's default printer while it lives: in the
// window itself, and in the real program ended by the desktop (SIGTERM).
#include "CupsServer.h"
#include "RealProgram.h"
#include "TestSupport.h"
#include "platform/DefaultPrinter.h"
#include "shell/Canvas.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <thread>

namespace {

using testsupport::CupsServer;

// libcups reads its environment once per thread: each question gets a thread of its own.
std::string userDefault() {
    std::string name;
    std::thread t([&] { name = GetDefaultPrinterName(); });
    t.join();
    return name;
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class DefaultPrinterProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(options.isValid());
        // The machine-wide option file is read too: a private, empty one keeps it out.
        qputenv("CUPS_SERVERROOT", QFile::encodeName(options.path()));
        ASSERT_TRUE(server.start()) << server.lastError().toStdString();
        server.exportEnvironment();
        QFile::remove(QDir::homePath() + "/.cups/lpoptions");
        ASSERT_TRUE(server.addQueue("Office", true)) << server.lastError().toStdString();
        ASSERT_TRUE(server.addQueue(kVirtualPrinterQueue, false, kVirtualPrinterName))
            << server.lastError().toStdString();
    }
    void TearDown() override { qunsetenv("CUPS_SERVERROOT"); }

    QTemporaryDir options;
    CupsServer server;
};

TEST_F(DefaultPrinterProgram, MainWindowSwitchesAtFirstShowAndGivesBackWhenDestroyed) {
    ASSERT_EQ(userDefault(), "Office");
    {
        TfrmCanvas canvas({});
        canvas.show();
        QTRY_VERIFY_WITH_TIMEOUT(!canvas.FirstShowPending(), 5000);
        EXPECT_EQ(userDefault(), kVirtualPrinterQueue);
    }
    EXPECT_EQ(userDefault(), "Office");
    EXPECT_FALSE(readFile(QDir::homePath() + "/.cups/lpoptions").contains("Default "));
}

TEST_F(DefaultPrinterProgram, RealProgramGivesTheDefaultBackWhenTheDesktopEndsIt) {
    testsupport::XvfbServer x;
    ASSERT_TRUE(x.running());
    const QString root = testsupport::freshTempDir(QStringLiteral("printer"));
    QProcessEnvironment env = testsupport::privateProgramEnv(x, root);
    const QString lpoptions = env.value(QStringLiteral("HOME")) + "/.cups/lpoptions";

    QProcess program;
    program.setProcessEnvironment(env); // CUPS_SERVER and CUPS_SERVERROOT come along
    program.start(testsupport::binDir() + "/chalkon", {});
    ASSERT_TRUE(program.waitForStarted(5000));
    const bool switched = testsupport::waitFor(
        [&] { return readFile(lpoptions).contains(QByteArray("Default ") + kVirtualPrinterQueue); }, 30000);
    EXPECT_TRUE(switched) << "the program never made the virtual printer the default";

    ::kill(program.processId(), SIGTERM);
    const bool ended = program.waitForFinished(30000);
    if (!ended) {
        program.kill();
        program.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "the program did not end on SIGTERM";
    EXPECT_FALSE(readFile(lpoptions).contains("Default ")) << readFile(lpoptions).toStdString();
    QDir(root).removeRecursively();
}

} // namespace
