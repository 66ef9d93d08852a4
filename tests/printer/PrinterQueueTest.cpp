// printer-queue, which the package's maintainer scripts, its trigger and the print server's
// start-up hook run: the queue comes once, as the virtual printer needs it, never takes the
// server's default, never comes back after an administrator removed it, and only a queue of
// ours is removed. A missing print server fails softly and leaves the queue owed.
#include "CupsServer.h"
#include "platform/DefaultPrinter.h"
#include "InstalledTree.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <tuple>

#include <cups/cups.h>

namespace {

using testsupport::CupsServer;

const QString kQueue = QStringLiteral("Chalkon_Vitual_Printer");

class PrinterQueueScript : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(programs()));
        ASSERT_TRUE(QDir().mkpath(state()));
    }

    void startServer() {
        ASSERT_TRUE(server.start()) << server.lastError().toStdString();
        server.exportEnvironment();
        ASSERT_TRUE(server.installBackend(testsupport::binDir() + QStringLiteral("/chalkon-printer"), QStringLiteral("chalkon")))
            << server.lastError().toStdString();
    }

    // Runs printer-queue as the package does: the programs folder and PPD given, the package's
    // state kept in the test's folder.
    std::pair<int, QString> run(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CHALKON_STATE_DIR"), state());
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        QStringList all = {testsupport::sourceDir() + QStringLiteral("/printer/printer-queue")};
        all << args;
        if (args.value(0) == QLatin1String("add"))
            all << programs() << testsupport::sourceDir() + QStringLiteral("/printer/chalkon.ppd");
        p.start(QStringLiteral("sh"), all);
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            return {-1, QStringLiteral("did not end")};
        }
        return {p.exitCode(), QString::fromLocal8Bit(p.readAll())};
    }

    // An attribute of the queue as the print server reports it; empty when there is no queue.
    static QString attribute(const char* name) {
        const QByteArray uri = "ipp://localhost/printers/" + kQueue.toUtf8();
        ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
        ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
        QString value;
        if (response && ippGetStatusCode(response) <= IPP_STATUS_OK_CONFLICTING) {
            if (ipp_attribute_t* a = ippFindAttribute(response, name, IPP_TAG_ZERO)) {
                const char* v = ippGetString(a, 0, nullptr);
                value = v ? QString::fromUtf8(v) : QString::number(ippGetBoolean(a, 0));
            }
        }
        ippDelete(response);
        return value;
    }
    static bool queueExists() { return !attribute("printer-name").isEmpty(); }

    static bool admin(const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral("lpadmin"), args);
        return p.waitForFinished(30000) && p.exitCode() == 0;
    }

    QString programs() const { return dir.path() + QStringLiteral("/program folder"); }
    QString state() const { return dir.path() + QStringLiteral("/state"); }
    QString pending() const { return state() + QStringLiteral("/printer-queue-pending"); }
    void owe() {
        QFile f(pending());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    QTemporaryDir dir;
    CupsServer server;
};

TEST_F(PrinterQueueScript, AddsTheQueueAndLeavesTheServersDefaultAsItWas) {
    const struct {
        const char* name;
        const char* serverDefault; // a queue made the default before, or none
    } cases[] = {{"a server without a default", nullptr}, {"a server with its own default", "Classroom"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startServer();
        if (c.serverDefault) {
            ASSERT_TRUE(server.addQueue(QLatin1String(c.serverDefault), true)) << server.lastError().toStdString();
        }

        const auto [rc, out] = run({QStringLiteral("add")});
        ASSERT_EQ(rc, 0) << out.toStdString();
        EXPECT_EQ(attribute("printer-info"), QStringLiteral("Chalkon Vitual Printer"));
        EXPECT_EQ(attribute("device-uri"), QStringLiteral("chalkon:") + dir.path() + QStringLiteral("/program%20folder"));
        EXPECT_EQ(attribute("printer-error-policy"), QStringLiteral("abort-job"));
        EXPECT_EQ(attribute("printer-is-shared"), QStringLiteral("0"));
        EXPECT_EQ(attribute("printer-is-accepting-jobs"), QStringLiteral("1"));
        EXPECT_EQ(GetServerDefaultPrinterName(), std::string(c.serverDefault ? c.serverDefault : ""));

        // A second run (an upgrade, the trigger) keeps what the administrator changed.
        ASSERT_TRUE(admin({QStringLiteral("-p"), kQueue, QStringLiteral("-D"), QStringLiteral("Our printer")}));
        const auto [rc2, out2] = run({QStringLiteral("add")});
        EXPECT_EQ(rc2, 0) << out2.toStdString();
        EXPECT_EQ(attribute("printer-info"), QStringLiteral("Our printer"));
        server.stop();
    }
}

TEST_F(PrinterQueueScript, AQueueIsOwedUntilItIsThereAndNotBroughtBackAfterItsRemoval) {
    startServer();
    // Nothing owed (an upgrade): nothing happens.
    auto [rc, out] = run({QStringLiteral("add"), QStringLiteral("--if-pending")});
    EXPECT_EQ(rc, 0) << out.toStdString();
    EXPECT_FALSE(queueExists());

    // Owed (the first installation, a later start of the print server): the queue comes.
    owe();
    std::tie(rc, out) = run({QStringLiteral("add"), QStringLiteral("--if-pending")});
    EXPECT_EQ(rc, 0) << out.toStdString();
    EXPECT_TRUE(queueExists());
    EXPECT_FALSE(QFileInfo::exists(pending()));

    // The administrator removes it: it stays away.
    ASSERT_TRUE(admin({QStringLiteral("-x"), kQueue}));
    std::tie(rc, out) = run({QStringLiteral("add"), QStringLiteral("--if-pending")});
    EXPECT_EQ(rc, 0) << out.toStdString();
    EXPECT_FALSE(queueExists());
}

TEST_F(PrinterQueueScript, WithoutAPrintServerItFailsSoftlyAndTheQueueStaysOwed) {
    CupsServer::exportServer(dir.path() + QStringLiteral("/nobody-listens.sock"));
    owe();
    for (const QStringList& args : {QStringList{QStringLiteral("add"), QStringLiteral("--if-pending")},
                                    QStringList{QStringLiteral("add")}, QStringList{QStringLiteral("remove")}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const auto [rc, out] = run(args);
        EXPECT_EQ(rc, 3) << out.toStdString();
        EXPECT_TRUE(out.contains(QLatin1String("no print server is running"))) << out.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(pending()));
}

TEST_F(PrinterQueueScript, RemovesOnlyAQueueThatPrintsToChalkon) {
    startServer();
    // Someone's own queue under the same name, printing elsewhere, stays.
    ASSERT_TRUE(server.addQueue(kQueue, false, QStringLiteral("Another printer"))) << server.lastError().toStdString();
    auto [rc, out] = run({QStringLiteral("remove")});
    EXPECT_EQ(rc, 0) << out.toStdString();
    EXPECT_TRUE(queueExists());

    ASSERT_TRUE(admin({QStringLiteral("-x"), kQueue}));
    std::tie(rc, out) = run({QStringLiteral("add")});
    ASSERT_EQ(rc, 0) << out.toStdString();
    ASSERT_TRUE(queueExists());
    std::tie(rc, out) = run({QStringLiteral("remove")});
    EXPECT_EQ(rc, 0) << out.toStdString();
    EXPECT_FALSE(queueExists());
    // Nothing left to remove is no failure.
    std::tie(rc, out) = run({QStringLiteral("remove")});
    EXPECT_EQ(rc, 0) << out.toStdString();
}

} // namespace
