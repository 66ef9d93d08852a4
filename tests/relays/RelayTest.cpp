// The two relay programs, run as the virtual printer's backend runs them, against receivers
// living in this test process.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/CopyDataServer.h"
#include "platform/CopyDataWire.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <memory>
#include <vector>

namespace {

struct TReceived {
    quint32 code;
    QString path;
};

// A receiver of one window class that records what reaches it.
class TReceiver {
public:
    explicit TReceiver(const char* className) : server_(QString::fromLatin1(className)) {
        QObject::connect(
            &server_, &TCopyDataServer::copyDataReceived, &server_,
            [this](quint32 code, const QString& path) { got.push_back({code, path}); },
            Qt::DirectConnection);
    }
    bool listen() { return server_.listen(); }
    std::vector<TReceived> got;

private:
    TCopyDataServer server_;
};

QString Relay(const char* name) { return testsupport::binDir() + QLatin1Char('/') + QLatin1String(name); }

// Runs a relay to its end with the event loop turning, so the receivers here can answer.
void RunRelay(const char* name, const QStringList& args, const QString& workDir = {}) {
    QProcess p;
    if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
    p.start(Relay(name), args);
    ASSERT_TRUE(p.waitForStarted(10000)) << name;
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 60000)) << name;
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << name;
    EXPECT_EQ(p.exitCode(), 0) << name;
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty()) << name; // nothing for the user
}

} // namespace

TEST(Relays, JobsignalNamesTheImportedFolderBesideItselfToTheMainWindow) {
    TReceiver canvas(kCanvasClassName);
    TReceiver dialog(kTiffImportClassName);
    ASSERT_TRUE(canvas.listen());
    ASSERT_TRUE(dialog.listen());

    RunRelay("jobsignal", {QStringLiteral("ignored argument")});
    ASSERT_EQ(canvas.got.size(), 1u);
    EXPECT_EQ(canvas.got[0].code, COPYDATA_PRINT_JOB);
    const QString folder = QFileInfo(testsupport::binDir()).canonicalFilePath();
    EXPECT_EQ(canvas.got[0].path, folder + QStringLiteral("/Imported"));
    EXPECT_TRUE(dialog.got.empty());
}

TEST(Relays, PagerelayHandsItsArgumentToThePageImportDialog) {
    TReceiver canvas(kCanvasClassName);
    TReceiver dialog(kTiffImportClassName);
    ASSERT_TRUE(canvas.listen());
    ASSERT_TRUE(dialog.listen());

    const QString work = QFileInfo(testsupport::freshTempDir(QStringLiteral("spool"))).canonicalFilePath();
    const QString longPath = QStringLiteral("/spool/") + QString(293, QLatin1Char('p')); // 300
    struct Case {
        QStringList args;
        QString expect;
    } cases[] = {
        {{QStringLiteral("/srv/Imported/job 7-1.tif")}, QStringLiteral("/srv/Imported/job 7-1.tif")},
        {{longPath}, longPath.left(256)},
        {{}, QString()}, // no argument: an empty path, which the dialog ignores
        {{QStringLiteral("page-2.tif")}, work + QStringLiteral("/page-2.tif")},
        {{QStringLiteral("/a.tif"), QStringLiteral("/b.tif")}, QStringLiteral("/a.tif")},
    };
    for (const auto& c : cases) {
        dialog.got.clear();
        RunRelay("pagerelay", c.args, work);
        ASSERT_EQ(dialog.got.size(), 1u) << c.expect.toStdString();
        EXPECT_EQ(dialog.got[0].code, COPYDATA_PAGE_FILE);
        EXPECT_EQ(dialog.got[0].path, c.expect);
    }
    EXPECT_TRUE(canvas.got.empty());
}

TEST(Relays, EndQuietlyWhenTheirWindowDoesNotExist) {
    // Nothing listens at all.
    RunRelay("jobsignal", {});
    RunRelay("pagerelay", {QStringLiteral("/srv/Imported/lost.tif")});

    // Only the main window exists: a page that arrives without the dialog is not delivered,
    // and the main window does not take it instead.
    TReceiver canvas(kCanvasClassName);
    ASSERT_TRUE(canvas.listen());
    RunRelay("pagerelay", {QStringLiteral("/srv/Imported/lost.tif")});
    EXPECT_TRUE(canvas.got.empty());
}
