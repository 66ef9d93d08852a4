// The update check's model: the description format, version order, the address rules, file
// names, and whole checks and downloads against a server on 127.0.0.1 that the test runs.
#include "platform/UpdateCheck.h"

#include "LocalHttpServer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTest>

namespace {

QByteArray sha256Hex(const QByteArray& data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

QByteArray packageBytes(int size) {
    QByteArray data(size, '\0');
    QRandomGenerator gen(1225);
    for (char& c : data) c = char(gen.bounded(256));
    return data;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A server offering `version` with a package of `package` bytes and a checksum of `checksumOf`.
struct Offer {
    TLocalHttpServer server;
    QByteArray package;
    explicit Offer(const QString& version, int size = 300 * 1024, QByteArray checksumOf = {}) {
        package = packageBytes(size);
        if (checksumOf.isNull()) checksumOf = package;
        const QByteArray description = "version=" + version.toUtf8() + "\npackage=" +
                                       server.Url("/files/chalkon-" + version + ".tar.gz").toEncoded() +
                                       "\nsha256=" + sha256Hex(checksumOf) + "\nnotes=Better pens.\n";
        server.Set("/update.txt", {200, description, {}, -1});
        server.Set("/files/chalkon-" + version + ".tar.gz", {200, package, {}, -1});
    }
};

// Waits for one of the check's final signals; true when `spy` got it.
bool waitFor(QSignalSpy& spy, int ms = 10000) { return spy.count() > 0 || spy.wait(ms); }

// Runs the event loop until `condition` holds (true) or `ms` have passed (false).
bool until(const std::function<bool()>& condition, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms) return false;
        QTest::qWait(10);
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The description format

TEST(UpdateDescription, ReadsWellFormedAndRefusesBadDescriptions) {
    const QByteArray sha(64, 'a');
    const QByteArray good = "version=4.1.0\npackage=https://chalkon.org/dl/chalkon-4.1.0.deb\nsha256=" + sha + "\n";
    struct Case {
        QByteArray text;
        bool ok;
        const char* versionOrError; // the version read, or a piece of the error
    };
    const Case cases[] = {
        {good, true, "4.1.0"},
        // Windows line ends, a byte order mark, comments, blanks, upper-case keys, unknown keys.
        {"\xEF\xBB\xBF# Chalkon\r\n\r\n  VERSION = 4.2 \r\nPackage=https://h.example/p.deb\r\nchannel=beta\r\nSHA256=" +
             QByteArray(64, 'F') + "\r\n",
         true, "4.2"},
        {"", false, "\"version\" is missing"},
        {"package=https://h.example/p.deb\nsha256=" + sha + "\n", false, "\"version\" is missing"},
        {"version=4.1\nsha256=" + sha + "\n", false, "\"package\" is missing"},
        {"version=4.1\npackage=https://h.example/p.deb\n", false, "\"sha256\" is missing"},
        {"version=4.1\npackage=https://h.example/p.deb\nsha256=" + QByteArray(63, 'a') + "\n", false, "64 hexadecimal"},
        {"version=4.1\npackage=https://h.example/p.deb\nsha256=" + QByteArray(63, 'a') + "g\n", false, "64 hexadecimal"},
        {"version=4.x\npackage=https://h.example/p.deb\nsha256=" + sha + "\n", false, "not a version"},
        {"version=\npackage=https://h.example/p.deb\nsha256=" + sha + "\n", false, "not a version"},
        {good + "version=9.9\n", false, "given twice"},
        {"version=4.1\npackage=ftp://h.example/p.deb\nsha256=" + sha + "\n", false, "not a web address"},
        {"version=4.1\npackage=p.deb\nsha256=" + sha + "\n", false, "not a web address"},
        {"version=4.1\npackage=https:///p.deb\nsha256=" + sha + "\n", false, "not a web address"},
        {good + "just words\n", false, "line 4 has no"},
        // A captive portal's login page instead of the description.
        {"<html><body>Please log in</body></html>\n", false, "line 1 has no"},
        {"version=4.1\nnotes=caf\xE9\n", false, "not UTF-8"},
        {good + "size=1048576\n", true, "4.1.0"},
        {good + "size=0\n", false, "\"size\" is not a number of bytes"},
        {good + "size=-5\n", false, "\"size\" is not a number of bytes"},
        {good + "size=12kB\n", false, "\"size\" is not a number of bytes"},
        {good + "size=1073741825\n", false, "\"size\" is not a number of bytes"},
        {good + "size=99999999999999999999\n", false, "\"size\" is not a number of bytes"},
        {good + "size=10\nsize=10\n", false, "\"size\" is given twice"},
    };
    for (const Case& c : cases) {
        const TUpdateDescription d = ParseUpdateDescription(c.text);
        EXPECT_EQ(d.Ok, c.ok) << c.text.constData();
        if (c.ok)
            EXPECT_EQ(d.Offer.Version, QString::fromLatin1(c.versionOrError)) << c.text.constData();
        else
            EXPECT_TRUE(d.Error.contains(QString::fromLatin1(c.versionOrError)))
                << c.text.constData() << " -> " << d.Error.toStdString();
    }

    const TUpdateDescription d = ParseUpdateDescription(good + "notes=  Pens that stay sharp.  \nnotes=second\n");
    ASSERT_TRUE(d.Ok);
    EXPECT_EQ(d.Offer.Package, QUrl("https://chalkon.org/dl/chalkon-4.1.0.deb"));
    EXPECT_EQ(d.Offer.Sha256, QByteArray::fromHex(sha));
    EXPECT_EQ(d.Offer.Sha256.size(), 32);
    EXPECT_EQ(d.Offer.Notes, "Pens that stay sharp.");
    EXPECT_EQ(d.Offer.Size, -1);
    EXPECT_EQ(ParseUpdateDescription(good + "size=1048576\n").Offer.Size, 1048576);
}

TEST(UpdateVersion, ComparesDottedNumbersPartByPart) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    const Case cases[] = {
        {"4.1", "4.0.0.1", 1},   {"4.0.0.1", "4.0.0.1", 0}, {"4.0.0", "4.0.0.1", -1},
        {"4.10", "4.9", 1},      {"4.1", "4.1.0.0", 0},     {"10", "9", 1},
        {"4.0.0.01", "4.0.0.1", 0}, {"3.99.99", "4", -1},   {"999999999", "999999998", 1},
    };
    for (const Case& c : cases) {
        const int got = CompareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b));
        EXPECT_EQ((got > 0) - (got < 0), c.order) << c.a << " vs " << c.b;
        const int back = CompareVersions(QString::fromLatin1(c.b), QString::fromLatin1(c.a));
        EXPECT_EQ((back > 0) - (back < 0), -c.order) << c.b << " vs " << c.a;
    }
    for (const char* v : {"4", "4.0.0.12", "999999999", "1.2.3.4.5.6.7.8"})
        EXPECT_TRUE(IsValidVersion(QString::fromLatin1(v))) << v;
    for (const char* v : {"", "4.", ".4", "4..1", "v4", "4.1a", "1234567890", "1.2.3.4.5.6.7.8.9", "4 .1", "-1", "4,1"})
        EXPECT_FALSE(IsValidVersion(QString::fromLatin1(v))) << v;
    EXPECT_TRUE(IsValidVersion(ProgramVersion()));
}

TEST(UpdateAddress, HttpsEverywherePlainHttpOnlyToThisMachine) {
    struct Case {
        const char* url;
        bool httpsOnly;
        bool allowed;
    };
    const Case cases[] = {
        {"https://chalkon.org/releases/update.txt", true, true},
        {"HTTPS://chalkon.org/x", true, true},
        {"http://chalkon.org/releases/update.txt", false, false},
        {"http://127.0.0.1:8080/update.txt", false, true},
        {"http://127.1.2.3/update.txt", false, true},
        {"http://localhost/update.txt", false, true},
        {"http://[::1]:99/update.txt", false, true},
        {"http://127.0.0.1:8080/update.txt", true, false}, // after https, never back to http
        {"http://10.0.0.1/update.txt", false, false},
        {"http://127.0.0.1.example.com/update.txt", false, false},
        {"ftp://127.0.0.1/update.txt", false, false},
        {"file:///tmp/update.txt", false, false},
        {"update.txt", false, false},
        {"", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AllowedUpdateAddress(QUrl(QString::fromLatin1(c.url)), c.httpsOnly), c.allowed) << c.url;
}

TEST(UpdateAddress, EnvironmentOverridesTheStoredAddress) {
    const QByteArray saved = qgetenv("CHALKON_UPDATE_URL");
    const bool wasSet = qEnvironmentVariableIsSet("CHALKON_UPDATE_URL");
    qunsetenv("CHALKON_UPDATE_URL");
    EXPECT_EQ(UpdateAddress(" https://a.example/u.txt "), "https://a.example/u.txt");
    qputenv("CHALKON_UPDATE_URL", "");
    EXPECT_EQ(UpdateAddress("https://a.example/u.txt"), ""); // switched off for this machine
    qputenv("CHALKON_UPDATE_URL", "https://mirror.example/u.txt");
    EXPECT_EQ(UpdateAddress("https://a.example/u.txt"), "https://mirror.example/u.txt");
    if (wasSet)
        qputenv("CHALKON_UPDATE_URL", saved);
    else
        qunsetenv("CHALKON_UPDATE_URL");
}

TEST(UpdateAddress, ProxyComesFromTheEnvironment) {
    struct Case {
        QStringList env; // name=value pairs
        const char* target;
        QNetworkProxy::ProxyType type;
        const char* host;
        int port;
    };
    const auto none = QNetworkProxy::NoProxy;
    const auto http = QNetworkProxy::HttpProxy;
    const Case cases[] = {
        {{}, "https://chalkon.org/u.txt", none, "", 0},
        {{"https_proxy=http://proxy.school:3128"}, "https://chalkon.org/u.txt", http, "proxy.school", 3128},
        {{"HTTPS_PROXY=proxy.school:3128"}, "https://chalkon.org/u.txt", http, "proxy.school", 3128},
        {{"http_proxy=http://p:1"}, "https://chalkon.org/u.txt", none, "", 0},
        {{"all_proxy=socks5://s.school:1085"}, "https://chalkon.org/u.txt", QNetworkProxy::Socks5Proxy, "s.school", 1085},
        {{"https_proxy=http://p.school:3128", "no_proxy=localhost,.chalkon.org"}, "https://dl.chalkon.org/u.txt", none, "", 0},
        {{"https_proxy=http://p.school:3128", "no_proxy=chalkon.org"}, "https://chalkon.org/u.txt", none, "", 0},
        {{"https_proxy=http://p.school:3128", "no_proxy=other.org"}, "https://chalkon.org/u.txt", http, "p.school", 3128},
        {{"https_proxy=http://p.school:3128", "no_proxy=*"}, "https://chalkon.org/u.txt", none, "", 0},
        {{"http_proxy=http://p.school:3128"}, "http://127.0.0.1:8000/u.txt", none, "", 0},
        {{"https_proxy=ftp://p.school:21"}, "https://chalkon.org/u.txt", none, "", 0},
    };
    for (const Case& c : cases) {
        QProcessEnvironment env;
        for (const QString& pair : c.env) env.insert(pair.section('=', 0, 0), pair.section('=', 1));
        const QNetworkProxy proxy = UpdateProxyFor(QUrl(QString::fromLatin1(c.target)), env);
        EXPECT_EQ(proxy.type(), c.type) << c.env.join(' ').toStdString() << " " << c.target;
        if (c.type != none) {
            EXPECT_EQ(proxy.hostName(), QString::fromLatin1(c.host));
            EXPECT_EQ(proxy.port(), c.port);
        }
    }
    QProcessEnvironment env;
    env.insert("https_proxy", "http://ann:s%40cret@p.school:3128");
    const QNetworkProxy withUser = UpdateProxyFor(QUrl("https://chalkon.org/u.txt"), env);
    EXPECT_EQ(withUser.user(), "ann");
    EXPECT_EQ(withUser.password(), "s@cret");
}

TEST(UpdateFileName, PackageNamesBecomePlainFileNames) {
    struct Case {
        const char* url;
        const char* name;
    };
    const Case cases[] = {
        {"https://h.example/a/b/chalkon-4.1.deb", "chalkon-4.1.deb"},
        {"https://h.example/dl/chalkon-4.1.deb?token=1#top", "chalkon-4.1.deb"},
        {"https://h.example/dl/..%2F..%2Fetc%2Fpasswd", "_._etc_passwd"},
        {"https://h.example/dl/a%5Cb.deb", "a_b.deb"},
        {"https://h.example/dl/%2E%2E", "chalkon-update"},
        {"https://h.example/dl/..", "chalkon-update"},
        {"https://h.example/", "chalkon-update"},
        {"https://h.example", "chalkon-update"},
        {"https://h.example/dl/.profile", "profile"},
        {"https://h.example/dl/na%0Ame%00.deb", "name.deb"},
        {"https://h.example/dl/chalkon%20setup.deb", "chalkon setup.deb"},
        {"https://h.example/dl/%C3%A9t%C3%A9.deb", "\xC3\xA9t\xC3\xA9.deb"},
        {"https://h.example/dl/chalkon..deb", "chalkon.deb"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PackageFileName(QUrl(QString::fromLatin1(c.url))), QString::fromUtf8(c.name)) << c.url;

    const QString longName = PackageFileName(QUrl("https://h.example/" + QString(500, 'x') + ".deb"));
    EXPECT_LE(longName.size(), 200);
    EXPECT_TRUE(longName.endsWith(".deb"));

    EXPECT_EQ(NumberedFileName("chalkon-4.1.deb", 1), "chalkon-4.1.deb");
    EXPECT_EQ(NumberedFileName("chalkon-4.1.deb", 2), "chalkon-4.1 (2).deb");
    EXPECT_EQ(NumberedFileName("chalkon-4.1.tar.gz", 3), "chalkon-4.1 (3).tar.gz");
    EXPECT_EQ(NumberedFileName("chalkon-update", 2), "chalkon-update (2)");
}

// ---------------------------------------------------------------------------------------------
// Whole checks against the local server

TEST(UpdateCheck, NewerVersionIsOfferedAndSavedWithItsChecksum) {
    Offer offer("99.0");
    const QString downloads = QDir::homePath() + "/Downloads";
    QDir(downloads).removeRecursively(); // made by the download

    TUpdateCheck check;
    QSignalSpy offered(&check, &TUpdateCheck::Offered);
    QSignalSpy failed(&check, &TUpdateCheck::Failed);
    check.Check(offer.server.Url("/update.txt"));
    EXPECT_EQ(offered.count(), 0); // never answered inside the call
    ASSERT_TRUE(waitFor(offered)) << failed.value(0).value(0).toString().toStdString();
    EXPECT_EQ(check.State(), TUpdateCheck::TState::Offered);
    EXPECT_EQ(check.Offer().Version, "99.0");
    EXPECT_EQ(check.Offer().Notes, "Better pens.");

    QSignalSpy started(&check, &TUpdateCheck::DownloadStarted);
    QSignalSpy progress(&check, &TUpdateCheck::Progress);
    QSignalSpy saved(&check, &TUpdateCheck::Saved);
    check.Download();
    ASSERT_TRUE(waitFor(saved)) << failed.value(0).value(0).toString().toStdString();
    ASSERT_EQ(started.count(), 1);
    EXPECT_EQ(started[0][0].toString(), "chalkon-99.0.tar.gz");
    ASSERT_GE(progress.count(), 1);
    EXPECT_EQ(progress.last()[0].toLongLong(), offer.package.size());
    EXPECT_EQ(progress.last()[1].toLongLong(), offer.package.size());
    const QString path = saved[0][0].toString();
    EXPECT_EQ(path, downloads + "/chalkon-99.0.tar.gz");
    EXPECT_EQ(check.SavedPath(), path);
    EXPECT_EQ(readAll(path), offer.package);
    EXPECT_TRUE(QFileInfo(path).permissions() & QFileDevice::ReadOther);
    EXPECT_EQ(filesIn(downloads), QStringList{"chalkon-99.0.tar.gz"}); // no temporary file left
    QDir(downloads).removeRecursively();
}

TEST(UpdateCheck, AnExistingFileIsNeverOverwritten) {
    Offer offer("99.0");
    const QString folder = testsupport::freshTempDir("dl");
    for (const char* name : {"chalkon-99.0.tar.gz", "chalkon-99.0 (2).tar.gz"}) {
        QFile f(folder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the user's own file");
    }
    TUpdateCheck check;
    check.SetDownloadFolder(folder);
    QSignalSpy offered(&check, &TUpdateCheck::Offered);
    QSignalSpy saved(&check, &TUpdateCheck::Saved);
    check.Check(offer.server.Url("/update.txt"));
    ASSERT_TRUE(waitFor(offered));
    check.Download();
    ASSERT_TRUE(waitFor(saved));
    EXPECT_EQ(saved[0][0].toString(), folder + "/chalkon-99.0 (3).tar.gz");
    EXPECT_EQ(readAll(folder + "/chalkon-99.0 (3).tar.gz"), offer.package);
    EXPECT_EQ(readAll(folder + "/chalkon-99.0.tar.gz"), "the user's own file");
    EXPECT_EQ(readAll(folder + "/chalkon-99.0 (2).tar.gz"), "the user's own file");
    EXPECT_EQ(filesIn(folder).size(), 3);
    QDir(folder).removeRecursively();
}

TEST(UpdateCheck, WrongChecksumLeavesNoFile) {
    Offer offer("99.0", 300 * 1024, "something else");
    const QString folder = testsupport::freshTempDir("dl");
    TUpdateCheck check;
    check.SetDownloadFolder(folder);
    QSignalSpy offered(&check, &TUpdateCheck::Offered);
    QSignalSpy saved(&check, &TUpdateCheck::Saved);
    QSignalSpy failed(&check, &TUpdateCheck::Failed);
    check.Check(offer.server.Url("/update.txt"));
    ASSERT_TRUE(waitFor(offered));
    check.Download();
    ASSERT_TRUE(waitFor(failed));
    EXPECT_TRUE(failed[0][0].toString().contains("checksum")) << failed[0][0].toString().toStdString();
    EXPECT_EQ(saved.count(), 0);
    EXPECT_EQ(check.State(), TUpdateCheck::TState::Failed);
    EXPECT_EQ(offer.server.Requests("/files/chalkon-99.0.tar.gz"), 1);
    EXPECT_TRUE(filesIn(folder).isEmpty()) << filesIn(folder).join(", ").toStdString();
    QDir(folder).removeRecursively();
}

TEST(UpdateCheck, SameOrOlderVersionIsNotOffered) {
    for (const QString& version : {ProgramVersion(), QStringLiteral("4"), QStringLiteral("3.9.9")}) {
        Offer offer(version);
        TUpdateCheck check;
        QSignalSpy offered(&check, &TUpdateCheck::Offered);
        QSignalSpy upToDate(&check, &TUpdateCheck::UpToDate);
        check.Check(offer.server.Url("/update.txt"));
        ASSERT_TRUE(waitFor(upToDate)) << version.toStdString();
        EXPECT_EQ(upToDate[0][0].toString(), version);
        EXPECT_EQ(offered.count(), 0);
        check.Download(); // nothing offered: nothing fetched
        QTest::qWait(50);
        EXPECT_EQ(offer.server.Requests("/files/chalkon-" + version + ".tar.gz"), 0);
    }
    // The comparison is with the version the check was given.
    Offer offer("4.5");
    TUpdateCheck check;
    check.SetCurrentVersion("4.4.9");
    QSignalSpy offered(&check, &TUpdateCheck::Offered);
    check.Check(offer.server.Url("/update.txt"));
    EXPECT_TRUE(waitFor(offered));
}

// Nothing answering, nothing sensible answering, or too slow: a failure and nothing else.
TEST(UpdateCheck, FailuresOfTheDescriptionAreReported) {
    TLocalHttpServer server;
    server.Set("/portal.txt", {200, "<html>Log in first</html>\n", {}, -1});
    server.Set("/huge.txt", {200, QByteArray(TUpdateCheck::MaxDescriptionBytes + 10, '#'), {}, -1});
    server.Set("/gone.txt", {404, "not here", {}, -1});
    server.Set("/slow.txt", {200, "version=99\n", {}, 3});
    const QByteArray plainPackage =
        "version=99\npackage=http://chalkon.org/p.deb\nsha256=" + QByteArray(64, '0') + "\n";
    server.Set("/plain.txt", {200, plainPackage, {}, -1});
    struct Case {
        QUrl url;
        const char* reason;
    };
    const Case cases[] = {
        {QUrl(QStringLiteral("http://127.0.0.1:%1/update.txt").arg(TLocalHttpServer::ClosedPort())), ""},
        {server.Url("/portal.txt"), "bad update description"},
        {server.Url("/huge.txt"), "larger than"},
        {server.Url("/gone.txt"), ""},
        {server.Url("/slow.txt"), ""},
        {server.Url("/plain.txt"), "is not https"},
        {QUrl("http://chalkon.org/releases/update.txt"), "is not https"}, // refused before any transfer
        {QUrl("not an address"), "is not https"},
    };
    for (const Case& c : cases) {
        TUpdateCheck check;
        check.SetTimeouts(500, 500);
        QSignalSpy failed(&check, &TUpdateCheck::Failed);
        QSignalSpy offered(&check, &TUpdateCheck::Offered);
        QSignalSpy upToDate(&check, &TUpdateCheck::UpToDate);
        check.Check(c.url);
        ASSERT_TRUE(waitFor(failed)) << c.url.toString().toStdString();
        EXPECT_TRUE(failed[0][0].toString().contains(QString::fromLatin1(c.reason)))
            << c.url.toString().toStdString() << " -> " << failed[0][0].toString().toStdString();
        EXPECT_EQ(offered.count() + upToDate.count(), 0);
        EXPECT_EQ(check.State(), TUpdateCheck::TState::Failed);
    }
    server.Release("/slow.txt");
}

TEST(UpdateCheck, RedirectsAreFollowedOnlyToAllowedAddresses) {
    Offer offer("99.0");
    offer.server.Set("/moved.txt", {302, "", offer.server.Url("/update.txt").toEncoded(), -1});
    offer.server.Set("/away.txt", {302, "", "http://chalkon.org/update.txt", -1});
    offer.server.Set("/loop.txt", {302, "", offer.server.Url("/loop.txt").toEncoded(), -1});

    // The package moved too: the redirect's own text never reaches the file.
    const QString packagePath = "/files/chalkon-99.0.tar.gz";
    offer.server.Set("/latest/chalkon.tar.gz", {301, "Moved Permanently", offer.server.Url(packagePath).toEncoded(), -1});
    offer.server.Set("/update.txt", {200, "version=99.0\npackage=" + offer.server.Url("/latest/chalkon.tar.gz").toEncoded() +
                                             "\nsha256=" + sha256Hex(offer.package) + "\n", {}, -1});
    const QString folder = testsupport::freshTempDir("dl");
    TUpdateCheck moved;
    moved.SetDownloadFolder(folder);
    QSignalSpy offered(&moved, &TUpdateCheck::Offered);
    QSignalSpy saved(&moved, &TUpdateCheck::Saved);
    moved.Check(offer.server.Url("/moved.txt"));
    ASSERT_TRUE(waitFor(offered));
    moved.Download();
    ASSERT_TRUE(waitFor(saved));
    EXPECT_EQ(saved[0][0].toString(), folder + "/chalkon.tar.gz");
    EXPECT_EQ(readAll(folder + "/chalkon.tar.gz"), offer.package);
    QDir(folder).removeRecursively();

    struct Case {
        const char* path;
        const char* reason;
    };
    for (const Case& c : {Case{"/away.txt", "refused"}, Case{"/loop.txt", "more than"}}) {
        TUpdateCheck check;
        QSignalSpy failed(&check, &TUpdateCheck::Failed);
        check.Check(offer.server.Url(QString::fromLatin1(c.path)));
        ASSERT_TRUE(waitFor(failed)) << c.path;
        EXPECT_TRUE(failed[0][0].toString().contains(QString::fromLatin1(c.reason))) << failed[0][0].toString().toStdString();
        EXPECT_EQ(check.State(), TUpdateCheck::TState::Failed);
    }
    EXPECT_EQ(offer.server.Requests("/loop.txt"), TUpdateCheck::MaxRedirects + 1);
}

TEST(UpdateCheck, ServerWithAnUntrustedCertificateIsRefused) {
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS library";
    TLocalHttpServer server(testsupport::dataPath("update/selfsigned.crt"), testsupport::dataPath("update/selfsigned.key"));
    server.Set("/update.txt", {200, "version=99\npackage=https://127.0.0.1/p.deb\nsha256=" + QByteArray(64, '0') + "\n", {}, -1});
    TUpdateCheck check;
    QSignalSpy failed(&check, &TUpdateCheck::Failed);
    QSignalSpy offered(&check, &TUpdateCheck::Offered);
    check.Check(server.Url("/update.txt"));
    ASSERT_TRUE(waitFor(failed));
    EXPECT_EQ(offered.count(), 0);
    EXPECT_EQ(server.Requests("/update.txt"), 0); // the request itself was never sent
}

TEST(UpdateCheck, CancelHalfWayLeavesNoFile) {
    Offer offer("99.0");
    offer.server.Set("/files/chalkon-99.0.tar.gz", {200, offer.package, {}, 100 * 1024});
    const QString folder = testsupport::freshTempDir("dl");
    TUpdateCheck check;
    check.SetDownloadFolder(folder);
    QSignalSpy offered(&check, &TUpdateCheck::Offered);
    QSignalSpy cancelled(&check, &TUpdateCheck::Cancelled);
    QSignalSpy saved(&check, &TUpdateCheck::Saved);
    QSignalSpy failed(&check, &TUpdateCheck::Failed);
    check.Check(offer.server.Url("/update.txt"));
    ASSERT_TRUE(waitFor(offered));

    qint64 received = 0;
    QObject::connect(&check, &TUpdateCheck::Progress, [&](qint64 r, qint64) { received = r; });
    check.Download();
    ASSERT_TRUE(until([&] { return received >= 100 * 1024; })) << received;
    EXPECT_EQ(received, 100 * 1024);
    for (const QString& f : filesIn(folder)) EXPECT_TRUE(f.endsWith(".part")) << f.toStdString(); // if any
    EXPECT_FALSE(QFile::exists(folder + "/chalkon-99.0.tar.gz"));
    check.Cancel();
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_EQ(check.State(), TUpdateCheck::TState::Cancelled);
    offer.server.Release("/files/chalkon-99.0.tar.gz");
    QTest::qWait(100);
    EXPECT_EQ(saved.count() + failed.count(), 0);
    EXPECT_TRUE(filesIn(folder).isEmpty()) << filesIn(folder).join(", ").toStdString();
    QDir(folder).removeRecursively();
}

// A package without end: stopped at the size the description states (or, without one, at the
// largest package), read no faster than it is written, and nothing of it is kept.
TEST(UpdateCheck, AnEndlessPackageStopsAtItsStatedSize) {
    struct Case {
        const char* what;
        QByteArray sizeLine;
        qint64 maxPackage;
        const char* reason;
        qint64 limit;
    } cases[] = {
        {"the description's size", "size=2097152\n", TUpdateCheck::MaxPackageBytes, "larger than the 2097152 bytes", 2 << 20},
        {"no size: the largest package", "", 3 << 20, "larger than 3145728 bytes", 3 << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TLocalHttpServer server;
        const QByteArray description = "version=99.0\npackage=" + server.Url("/files/endless.deb").toEncoded() +
                                       "\nsha256=" + sha256Hex("x") + "\n" + c.sizeLine;
        server.Set("/update.txt", {200, description, {}, -1});
        TLocalHttpServer::Answer endless;
        endless.Endless = true;
        server.Set("/files/endless.deb", endless);
        const QString folder = testsupport::freshTempDir("dl");
        TUpdateCheck check;
        check.SetDownloadFolder(folder);
        check.SetMaxPackageBytes(c.maxPackage);
        QSignalSpy offered(&check, &TUpdateCheck::Offered);
        QSignalSpy failed(&check, &TUpdateCheck::Failed);
        qint64 received = 0;
        QObject::connect(&check, &TUpdateCheck::Progress, [&](qint64 r, qint64) { received = r; });
        check.Check(server.Url("/update.txt"));
        ASSERT_TRUE(waitFor(offered));
        check.Download();
        ASSERT_TRUE(waitFor(failed, 30000));
        EXPECT_TRUE(failed[0][0].toString().contains(c.reason)) << failed[0][0].toString().toStdString();
        EXPECT_LE(received, c.limit);
        EXPECT_GE(received, c.limit - TUpdateCheck::ReadBufferBytes);
        EXPECT_TRUE(filesIn(folder).isEmpty()) << filesIn(folder).join(", ").toStdString();
        QDir(folder).removeRecursively();
    }
}

// A package the server announces with another length than the description states is refused
// before it is read; one that ends short of it is not kept.
TEST(UpdateCheck, APackageOfAnotherSizeThanStatedIsNotKept) {
    const QByteArray package = packageBytes(4096);
    for (qint64 stated : {qint64(2048), qint64(8192)}) {
        SCOPED_TRACE(stated);
        TLocalHttpServer server;
        const QByteArray description = "version=99.0\npackage=" + server.Url("/files/p.deb").toEncoded() +
                                       "\nsha256=" + sha256Hex(package) + "\nsize=" + QByteArray::number(stated) + "\n";
        server.Set("/update.txt", {200, description, {}, -1});
        server.Set("/files/p.deb", {200, package, {}, -1});
        const QString folder = testsupport::freshTempDir("dl");
        TUpdateCheck check;
        check.SetDownloadFolder(folder);
        QSignalSpy offered(&check, &TUpdateCheck::Offered);
        QSignalSpy failed(&check, &TUpdateCheck::Failed);
        check.Check(server.Url("/update.txt"));
        ASSERT_TRUE(waitFor(offered));
        EXPECT_EQ(check.Offer().Size, stated);
        check.Download();
        ASSERT_TRUE(waitFor(failed));
        EXPECT_TRUE(failed[0][0].toString().contains("announces 4096 bytes")) << failed[0][0].toString().toStdString();
        EXPECT_TRUE(filesIn(folder).isEmpty());
        QDir(folder).removeRecursively();
    }
}

// Cancel in the middle of an endless download: cancelled there and then, nothing more arrives
// and nothing is kept.
TEST(UpdateCheck, CancelDuringAnEndlessDownloadStopsAtOnce) {
    TLocalHttpServer server;
    const QByteArray description = "version=99.0\npackage=" + server.Url("/files/endless.deb").toEncoded() +
                                   "\nsha256=" + sha256Hex("x") + "\n";
    server.Set("/update.txt", {200, description, {}, -1});
    TLocalHttpServer::Answer endless;
    endless.Endless = true;
    server.Set("/files/endless.deb", endless);
    const QString folder = testsupport::freshTempDir("dl");
    TUpdateCheck check;
    check.SetDownloadFolder(folder);
    QSignalSpy offered(&check, &TUpdateCheck::Offered);
    QSignalSpy cancelled(&check, &TUpdateCheck::Cancelled);
    QSignalSpy failed(&check, &TUpdateCheck::Failed);
    qint64 received = 0;
    int progressAfterCancel = 0;
    QObject::connect(&check, &TUpdateCheck::Progress, [&](qint64 r, qint64) {
        received = r;
        if (cancelled.count()) ++progressAfterCancel;
    });
    check.Check(server.Url("/update.txt"));
    ASSERT_TRUE(waitFor(offered));
    check.Download();
    ASSERT_TRUE(until([&] { return received >= 8 << 20; }, 30000)) << received;
    check.Cancel();
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_EQ(check.State(), TUpdateCheck::TState::Cancelled);
    EXPECT_TRUE(filesIn(folder).isEmpty()) << filesIn(folder).join(", ").toStdString();
    QTest::qWait(200);
    EXPECT_EQ(progressAfterCancel, 0);
    EXPECT_EQ(failed.count(), 0);
    QDir(folder).removeRecursively();
}

// The object going away mid-download (the program closed) takes its temporary file with it.
TEST(UpdateCheck, DestroyedHalfWayLeavesNoFile) {
    Offer offer("99.0");
    offer.server.Set("/files/chalkon-99.0.tar.gz", {200, offer.package, {}, 100 * 1024});
    const QString folder = testsupport::freshTempDir("dl");
    {
        TUpdateCheck check;
        check.SetDownloadFolder(folder);
        QSignalSpy offered(&check, &TUpdateCheck::Offered);
        check.Check(offer.server.Url("/update.txt"));
        ASSERT_TRUE(waitFor(offered));
        qint64 received = 0;
        QObject::connect(&check, &TUpdateCheck::Progress, [&](qint64 r, qint64) { received = r; });
        check.Download();
        ASSERT_TRUE(until([&] { return received >= 100 * 1024; })) << received;
    }
    EXPECT_TRUE(filesIn(folder).isEmpty()) << filesIn(folder).join(", ").toStdString();
    QDir(folder).removeRecursively();
}
