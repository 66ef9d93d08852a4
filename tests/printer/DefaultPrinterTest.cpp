// The virtual printer as the user's default printer while the program runs, on a private print
// server. Only the user's own printer options change; the server's default stays.
#include "CupsServer.h"

#include "platform/DefaultPrinter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cups/cups.h>

#include <functional>
#include <thread>

namespace {

using testsupport::CupsServer;

// libcups reads its environment once per thread: every step runs on a thread of its own, so
// that it sees this test's server and option folder.
void onFreshThread(const std::function<void()>& step) {
    std::thread t(step);
    t.join();
}

std::string userDefault() {
    std::string name;
    onFreshThread([&] { name = GetDefaultPrinterName(); });
    return name;
}

class DefaultPrinterRules : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(options.isValid());
        ASSERT_TRUE(server.start()) << server.lastError().toStdString();
        server.exportEnvironment();
        // The user's options live in HOME (private to the test process); the machine-wide
        // option file is read too: a private, empty one keeps the machine's choices out.
        qputenv("CUPS_SERVERROOT", QFile::encodeName(options.path()));
        QFile::remove(userOptions());
        ASSERT_TRUE(server.addQueue("Office", true)) << server.lastError().toStdString();
        ASSERT_TRUE(server.addQueue("Other", false)) << server.lastError().toStdString();
    }
    void TearDown() override { qunsetenv("CUPS_SERVERROOT"); }

    void addVirtualPrinter(bool makeDefault) {
        ASSERT_TRUE(server.addQueue(kVirtualPrinterQueue, makeDefault, kVirtualPrinterName))
            << server.lastError().toStdString();
    }
    static QString userOptions() { return QDir::homePath() + "/.cups/lpoptions"; }
    std::string serverDefault() {
        std::string name;
        onFreshThread([&] { name = GetServerDefaultPrinterName(); });
        return name;
    }

    QTemporaryDir options;
    CupsServer server;
};

TEST_F(DefaultPrinterRules, SwitchAndGiveBack) {
    struct Case {
        const char* what;
        bool installed;
        bool virtualIsServerDefault;
        std::string userChoice; // the user's own default before the run ("" = the server's)
        bool switched;
        std::string duringRun;
        std::string afterRun;
    } cases[] = {
        {"the server's default comes back", true, false, "", true, kVirtualPrinterQueue, "Office"},
        {"the user's own default comes back", true, false, "Other", true, kVirtualPrinterQueue, "Other"},
        {"already the server's default", true, true, "", false, kVirtualPrinterQueue, kVirtualPrinterQueue},
        {"already the user's default", true, false, kVirtualPrinterQueue, false, kVirtualPrinterQueue,
         kVirtualPrinterQueue},
        {"no virtual printer: nothing changes", false, false, "", false, "Office", "Office"},
    };
    bool fresh = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!fresh) { // every case on a server of its own
            TearDown();
            server.stop();
            SetUp();
        }
        fresh = false;
        if (c.installed) addVirtualPrinter(c.virtualIsServerDefault);
        const std::string serverBefore = serverDefault();
        if (!c.userChoice.empty()) {
            bool set = false;
            onFreshThread([&] { set = SetDefaultPrinter(c.userChoice); });
            ASSERT_TRUE(set);
        }
        TDefaultPrinterSwitch sw;
        onFreshThread([&] { sw.Setup(); });
        EXPECT_EQ(sw.Switched(), c.switched);
        EXPECT_EQ(userDefault(), c.duringRun);
        onFreshThread([&] { sw.Restore(); });
        EXPECT_EQ(userDefault(), c.afterRun);
        EXPECT_EQ(serverDefault(), serverBefore) << "the server's default is never changed";
    }
}

TEST_F(DefaultPrinterRules, AServerDefaultIsGivenBackWithoutPinningIt) {
    addVirtualPrinter(false);
    TDefaultPrinterSwitch sw;
    onFreshThread([&] { sw.Setup(); });
    ASSERT_TRUE(sw.Switched());
    onFreshThread([&] { sw.Restore(); });
    // The user's options name no default of their own: a later change of the server's default
    // reaches the user again.
    QFile lpoptions(userOptions());
    if (lpoptions.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(lpoptions.readAll().contains("Default "));
    }
    onFreshThread([&] {
        ipp_t* request = ippNewRequest(IPP_OP_CUPS_SET_DEFAULT);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     "ipp://localhost/printers/Other");
        ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/admin/"));
    });
    EXPECT_EQ(userDefault(), "Other");
}

TEST_F(DefaultPrinterRules, ADefaultChosenByHandDuringTheRunStays) {
    addVirtualPrinter(false);
    TDefaultPrinterSwitch sw;
    onFreshThread([&] { sw.Setup(); });
    onFreshThread([&] { SetDefaultPrinter("Other"); });
    onFreshThread([&] { sw.Restore(); });
    EXPECT_EQ(userDefault(), "Other");
}

TEST_F(DefaultPrinterRules, PrinterDefaultsArePortraitA4NormalQuality) {
    addVirtualPrinter(false);
    struct Case {
        bool portrait;
        const char* orientation;
    } cases[] = {{true, "3"}, {false, "4"}};
    for (const Case& c : cases) {
        bool ok = false;
        onFreshThread([&] { ok = SetPrinterDefaults(kVirtualPrinterQueue, c.portrait); });
        ASSERT_TRUE(ok);
        onFreshThread([&] {
            cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, kVirtualPrinterQueue, nullptr);
            ASSERT_NE(dest, nullptr);
            auto option = [&](const char* name) {
                const char* v = cupsGetOption(name, dest->num_options, dest->options);
                return std::string(v ? v : "");
            };
            EXPECT_EQ(option("orientation-requested"), c.orientation);
            EXPECT_EQ(option("media"), "A4");
            EXPECT_EQ(option("print-quality"), "4");
            cupsFreeDests(1, dest);
        });
    }
    bool ok = true;
    onFreshThread([&] { ok = SetPrinterDefaults("No_Such_Queue", true); });
    EXPECT_FALSE(ok);
}

} // namespace
