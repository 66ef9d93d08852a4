// The copy-data wire, its receiver and the single-instance rule, across real processes.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/CopyDataServer.h"
#include "platform/CopyDataWire.h"
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

struct TReceived {
    quint32 code;
    QString path;
};

// Collects what a server receives, connected directly as the real windows do.
struct TCollector {
    std::vector<TReceived> got;
    std::vector<quint32> refused;
    std::function<void(quint32, const QString&)> onMessage;

    void attach(TCopyDataServer& server) {
        QObject::connect(
            &server, &TCopyDataServer::copyDataReceived, &server,
            [this](quint32 code, const QString& path) {
                got.push_back({code, path});
                if (onMessage) onMessage(code, path);
            },
            Qt::DirectConnection);
        QObject::connect(&server, &TCopyDataServer::peerRefused, &server,
                         [this](quint32 uid) { refused.push_back(uid); });
    }
};

QString ProbePath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/chalkon_platform_probe");
}

// Runs the probe while the event loop keeps the in-process servers answering; returns its
// standard output, trimmed.
QString RunProbe(const QStringList& args, QProcess::ProcessState* stillRunning = nullptr,
                 const QString& workDir = {}) {
    QProcess p;
    if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
    p.start(ProbePath(), args);
    if (!p.waitForStarted(10000)) return QStringLiteral("<not started>");
    const bool done = QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 60000);
    if (stillRunning) *stillRunning = p.state();
    if (!done) {
        p.kill();
        p.waitForFinished(5000);
        return QStringLiteral("<timeout>");
    }
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Sets an environment variable for one test and puts the old value back.
class TEnvGuard {
public:
    explicit TEnvGuard(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = std::make_unique<std::string>(v);
    }
    ~TEnvGuard() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }
    void set(const QString& v) { setenv(name_, v.toLocal8Bit().constData(), 1); }
    void unset() { unsetenv(name_); }

private:
    const char* name_;
    std::unique_ptr<std::string> old_;
};

// A client socket in this very process, connected but never blocking the event loop.
int RawConnect(const QString& socketPath) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = socketPath.toLocal8Bit();
    std::memcpy(addr.sun_path, p.constData(), p.size() + 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool WaitAnswer(int fd) {
    unsigned char b = 0;
    return QTest::qWaitFor([&] { return recv(fd, &b, 1, MSG_DONTWAIT) == 1; }, 20000) && b == 1;
}

} // namespace

// ---------------------------------------------------------------- the wire format

TEST(CopyDataWire, MessageIsCodeLittleEndianThenZeroFilledPathBuffer) {
    const auto msg = EncodeCopyDataMessage(0x04030201u, "/a/b.kvt");
    ASSERT_EQ(msg.size(), 261u);
    EXPECT_EQ(msg[0], 0x01);
    EXPECT_EQ(msg[1], 0x02);
    EXPECT_EQ(msg[2], 0x03);
    EXPECT_EQ(msg[3], 0x04);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(msg.data() + 4), 8), "/a/b.kvt");
    for (std::size_t i = 4 + 8; i < msg.size(); ++i) ASSERT_EQ(msg[i], 0) << "byte " << i;

    TCopyDataMessage back;
    ASSERT_TRUE(DecodeCopyDataMessage(msg.data(), msg.size(), back));
    EXPECT_EQ(back.code, 0x04030201u);
    EXPECT_EQ(back.path, "/a/b.kvt");
}

TEST(CopyDataWire, LongPathsAreCutTo256BytesOnACharacterBoundary) {
    const std::string euro = "\xE2\x82\xAC";       // 3 bytes
    const std::string emoji = "\xF0\x9F\x98\x80";  // 4 bytes
    struct Case {
        std::string in;
        std::size_t expectBytes;
    } cases[] = {
        {std::string(300, 'a'), 256},
        {std::string(256, 'a'), 256},
        {std::string(255, 'a') + "\xC3\xA9", 255},   // é would straddle the limit
        {std::string(254, 'a') + "\xC3\xA9", 256},   // é fits exactly
        {std::string(254, 'a') + euro, 254},
        {std::string(253, 'a') + euro + "b", 256},
        {std::string(253, 'a') + emoji, 253},
        {std::string(10, 'a') + std::string("\0tail", 5), 10}, // an inner NUL ends the path
    };
    for (const auto& c : cases) {
        const auto buf = MakeCopyDataBuffer(c.in);
        const std::string out = DecodeCopyDataPath(buf.data(), buf.size());
        EXPECT_EQ(out.size(), c.expectBytes);
        EXPECT_EQ(out, c.in.substr(0, c.expectBytes));
        EXPECT_EQ(buf[256], 0); // always terminated
        // Still valid UTF-8: the cut never leaves a lead byte without its continuation.
        EXPECT_FALSE(QString::fromUtf8(out).contains(QChar::ReplacementCharacter));
    }
}

TEST(CopyDataWire, DecodingNeverReadsPastWhatArrived) {
    // The buffer sits at the end of a larger block whose tail is poisoned: a decoder that
    // read past its size would pick the 'X' up.
    std::vector<unsigned char> block(400, 'X');
    std::fill(block.begin(), block.begin() + 300, 'A');
    EXPECT_EQ(DecodeCopyDataPath(block.data(), 300), std::string(256, 'A')); // no NUL at all
    EXPECT_EQ(DecodeCopyDataPath(block.data(), 257), std::string(256, 'A'));
    EXPECT_EQ(DecodeCopyDataPath(block.data(), 20), std::string(20, 'A'));
    EXPECT_EQ(DecodeCopyDataPath(block.data(), 0), "");
    EXPECT_EQ(DecodeCopyDataPath(nullptr, 10), "");
    block[5] = 0;
    EXPECT_EQ(DecodeCopyDataPath(block.data(), 300), "AAAAA");

    TCopyDataMessage m;
    EXPECT_FALSE(DecodeCopyDataMessage(block.data(), 3, m)); // not even the code
    const unsigned char onlyCode[4] = {2, 0, 0, 0};
    ASSERT_TRUE(DecodeCopyDataMessage(onlyCode, 4, m));
    EXPECT_EQ(m.code, 2u);
    EXPECT_EQ(m.path, "");
}

TEST(CopyDataWire, OnlyTheSameUserIsAPeer) {
    EXPECT_TRUE(CopyDataPeerAllowed(1000, 1000));
    EXPECT_TRUE(CopyDataPeerAllowed(0, 0));
    EXPECT_FALSE(CopyDataPeerAllowed(65534, 0));
    EXPECT_FALSE(CopyDataPeerAllowed(0, 1000)); // not even root talks to a user's program
    EXPECT_FALSE(CopyDataPeerAllowed(1001, 1000));
}

TEST(CopyDataWire, RelativeArgumentsAreMadeAbsolute) {
    const std::string cwd = QDir::currentPath().toStdString();
    EXPECT_EQ(AbsoluteArgumentPath(""), "");
    EXPECT_EQ(AbsoluteArgumentPath("/x/y.kvt"), "/x/y.kvt");
    EXPECT_EQ(AbsoluteArgumentPath("y.kvt"), (cwd == "/" ? "" : cwd) + "/y.kvt");
}

// ---------------------------------------------------------------- the socket folder

TEST(CopyDataFolder, IsMadePrivateUnderTheRuntimeFolder) {
    TEnvGuard env("XDG_RUNTIME_DIR");
    const QString run = testsupport::freshTempDir(QStringLiteral("run"));
    env.set(run);
    std::string err;
    const std::string dir = CopyDataSocketDir(true, &err);
    EXPECT_EQ(QString::fromStdString(dir), run + QStringLiteral("/chalkon-4")) << err;
    struct stat st {};
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(CopyDataSocketPath("TfrmCanvas"), dir + "/TfrmCanvas.sock");
    EXPECT_EQ(CopyDataSocketPath("../evil"), ""); // a class name never leaves the folder
}

TEST(CopyDataFolder, RefusesAFolderThatIsNotPrivatelyOurs) {
    TEnvGuard env("XDG_RUNTIME_DIR");
    struct Case {
        const char* what;
        std::function<void(const std::string& dir)> spoil;
    } cases[] = {
        {"mode 0755", [](const std::string& d) { mkdir(d.c_str(), 0700); chmod(d.c_str(), 0755); }},
        {"symlink", [](const std::string& d) {
             const std::string target = d + "-target";
             mkdir(target.c_str(), 0700);
             symlink(target.c_str(), d.c_str());
         }},
        {"plain file", [](const std::string& d) { ::close(::open(d.c_str(), O_CREAT | O_WRONLY, 0600)); }},
        {"other owner", [](const std::string& d) {
             mkdir(d.c_str(), 0700);
             if (chown(d.c_str(), 65534, 65534) != 0) chmod(d.c_str(), 0701); // not root: spoil mode
         }},
    };
    for (const auto& c : cases) {
        const QString run = testsupport::freshTempDir(QStringLiteral("run"));
        env.set(run);
        const std::string dir = run.toStdString() + "/chalkon-4";
        c.spoil(dir);
        std::string err;
        EXPECT_EQ(CopyDataSocketDir(true, &err), "") << c.what;
        EXPECT_FALSE(err.empty()) << c.what;
        TCopyDataServer server(QStringLiteral("TfrmCanvas"));
        EXPECT_FALSE(server.listen()) << c.what;
        TSingleInstanceLock lock;
        EXPECT_FALSE(lock.tryAcquire()) << c.what;
    }
}

// Without a usable runtime folder the sockets live in a private folder under /tmp whose name
// nobody can know in advance. Another local user who makes the names a start could once be
// predicted with (wide open, or a link), or who plants a folder under the recorded name after
// /tmp was emptied, cannot stop the program from starting.
TEST(CopyDataFolder, WithoutARuntimeFolderAFolderNobodyElseCanMakeFirst) {
    TEnvGuard env("XDG_RUNTIME_DIR");
    const auto plant = [](const std::string& path) {
        if (mkdir(path.c_str(), 0777) != 0) return false;
        chmod(path.c_str(), 0777);
        if (geteuid() == 0 && chown(path.c_str(), 65534, 65534) != 0) return false;
        return true;
    };
    const std::string predictable = "/tmp/chalkon-4-" + std::to_string(geteuid());
    const bool planted = plant(predictable);
    // A runtime folder others may write into is no runtime folder.
    const QString open = testsupport::freshTempDir(QStringLiteral("open-run"));
    chmod(QFile::encodeName(open).constData(), 0777);
    const struct {
        const char* what;
        std::function<void()> set;
    } settings[] = {{"unset", [&] { env.unset(); }},
                    {"relative", [&] { env.set(QStringLiteral("run")); }},
                    {"writable by others", [&] { env.set(open); }}};
    std::vector<std::string> made;
    for (const auto& setting : settings) {
        SCOPED_TRACE(setting.what);
        setting.set();
        std::string err;
        const std::string dir = CopyDataSocketDir(true, &err);
        ASSERT_FALSE(dir.empty()) << err;
        const std::string prefix = "/tmp/chalkon-" + std::to_string(geteuid()) + "-";
        EXPECT_EQ(dir.rfind(prefix, 0), 0u) << dir;
        EXPECT_EQ(dir.substr(dir.size() - 10), "/chalkon-4") << dir;
        const std::string parent = dir.substr(0, dir.size() - 10);
        for (const std::string& f : {parent, dir}) {
            struct stat st {};
            ASSERT_EQ(lstat(f.c_str(), &st), 0) << f;
            EXPECT_TRUE(S_ISDIR(st.st_mode)) << f;
            EXPECT_EQ(st.st_mode & 07777, 0700u) << f;
            EXPECT_EQ(st.st_uid, geteuid()) << f;
        }
        // Recorded: the relays and later starts find the same folder without making one.
        EXPECT_EQ(CopyDataSocketDir(false), dir);
        EXPECT_EQ(CopyDataSocketDir(true), dir);
        TCopyDataServer server(QStringLiteral("TfrmCanvas"));
        EXPECT_TRUE(server.listen());
        made.push_back(parent);
    }
    // The recorded name taken by somebody else (as after a reboot): a new folder is made.
    const std::string old = made.back();
    ASSERT_EQ(rename(old.c_str(), (old + "-moved").c_str()), 0);
    if (plant(old)) {
        std::string err;
        const std::string dir = CopyDataSocketDir(true, &err);
        ASSERT_FALSE(dir.empty()) << err;
        EXPECT_NE(dir.rfind(old + "/", 0), 0u) << dir;
        made.push_back(dir.substr(0, dir.size() - 10));
        rmdir(old.c_str());
    }
    made.push_back(old + "-moved");
    for (const std::string& f : made) QDir(QString::fromStdString(f)).removeRecursively();
    if (planted) rmdir(predictable.c_str());
}

// ---------------------------------------------------------------- the receiver

TEST(CopyDataServer, DeliversCodeAndPathFromAnotherProcessAndAnswers) {
    TCopyDataServer server(QStringLiteral("TfrmTiffImport"));
    TCollector col;
    col.attach(server);
    ASSERT_TRUE(server.listen()) << server.errorString().toStdString();
    EXPECT_TRUE(FindReceiver("TfrmTiffImport"));
    EXPECT_FALSE(FindReceiver("TfrmCanvas"));

    const QString longPath = QStringLiteral("/") + QString(299, QLatin1Char('p'));
    struct Case {
        QString code, path, expect;
    } cases[] = {
        {QStringLiteral("2"), QStringLiteral("/home/u/Imported/page 1.tif"),
         QStringLiteral("/home/u/Imported/page 1.tif")},
        {QStringLiteral("2"), QString::fromUtf8("/tmp/\xED\x95\x9C\xEA\xB8\x80.tif"),
         QString::fromUtf8("/tmp/\xED\x95\x9C\xEA\xB8\x80.tif")},
        {QStringLiteral("3"), longPath, longPath.left(256)}, // 300 characters arrive as 256
        {QStringLiteral("4294967295"), QString(), QString()},
    };
    for (const auto& c : cases) {
        col.got.clear();
        EXPECT_EQ(RunProbe({QStringLiteral("send"), QStringLiteral("TfrmTiffImport"), c.code, c.path}),
                  QStringLiteral("Answered"));
        ASSERT_EQ(col.got.size(), 1u) << c.path.toStdString();
        EXPECT_EQ(col.got[0].code, c.code.toUInt());
        EXPECT_EQ(col.got[0].path, c.expect);
    }
    // The presence probe above (FindReceiver) delivered nothing.
    col.got.clear();
    EXPECT_TRUE(FindReceiver("TfrmTiffImport"));
    QTest::qWait(50);
    EXPECT_TRUE(col.got.empty());
}

TEST(CopyDataServer, SenderWaitsUntilTheHandlerHasReturned) {
    TCopyDataServer server(QStringLiteral("TfrmCanvas"));
    TCollector col;
    col.attach(server);
    ASSERT_TRUE(server.listen());

    QProcess sender;
    bool senderAliveInHandler = false;
    col.onMessage = [&](quint32, const QString&) {
        // A nested event loop inside the handler, as a question box would run. The sender
        // must still be waiting for the answer afterwards.
        QTest::qWait(300);
        senderAliveInHandler = sender.state() == QProcess::Running &&
                               sender.bytesAvailable() == 0;
    };
    sender.start(ProbePath(), {QStringLiteral("send"), QStringLiteral("TfrmCanvas"),
                               QStringLiteral("1"), QStringLiteral("/x.kvt")});
    ASSERT_TRUE(sender.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sender.state() == QProcess::NotRunning; }, 60000));
    EXPECT_TRUE(senderAliveInHandler);
    EXPECT_EQ(QString::fromUtf8(sender.readAllStandardOutput()).trimmed(), QStringLiteral("Answered"));
    ASSERT_EQ(col.got.size(), 1u);
    EXPECT_EQ(col.got[0].path, QStringLiteral("/x.kvt"));
}

TEST(CopyDataServer, APayloadWithoutAnyNulIsReadSafely) {
    TCopyDataServer server(QStringLiteral("TfrmTiffImport"));
    TCollector col;
    col.attach(server);
    ASSERT_TRUE(server.listen());

    // 4 code bytes and 300 'A's: more than the buffer, and no terminator anywhere.
    const int fd = RawConnect(server.socketPath());
    ASSERT_GE(fd, 0);
    std::vector<unsigned char> raw(4 + 300, 'A');
    raw[0] = 2; raw[1] = 0; raw[2] = 0; raw[3] = 0;
    ASSERT_EQ(send(fd, raw.data(), raw.size(), MSG_NOSIGNAL), static_cast<ssize_t>(raw.size()));
    EXPECT_TRUE(WaitAnswer(fd));
    ::close(fd);
    ASSERT_EQ(col.got.size(), 1u); // exactly one message per connection
    EXPECT_EQ(col.got[0].code, 2u);
    EXPECT_EQ(col.got[0].path, QString(256, QLatin1Char('A')));
}

TEST(CopyDataServer, AShortMessageIsTakenWhenThePeerCloses) {
    TCopyDataServer server(QStringLiteral("TfrmTiffImport"));
    TCollector col;
    col.attach(server);
    ASSERT_TRUE(server.listen());

    const unsigned char shortMsg[] = {2, 0, 0, 0, '/', 'p', '.', 't', 'i', 'f'}; // no NUL
    int fd = RawConnect(server.socketPath());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(send(fd, shortMsg, sizeof(shortMsg), MSG_NOSIGNAL), static_cast<ssize_t>(sizeof(shortMsg)));
    shutdown(fd, SHUT_WR);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !col.got.empty(); }, 20000));
    EXPECT_EQ(col.got[0].path, QStringLiteral("/p.tif"));
    ::close(fd);

    // Fewer bytes than the code: nothing is delivered.
    col.got.clear();
    fd = RawConnect(server.socketPath());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(send(fd, shortMsg, 3, MSG_NOSIGNAL), 3);
    ::close(fd);
    QTest::qWait(100);
    EXPECT_TRUE(col.got.empty());
    EXPECT_TRUE(server.isListening());
}

TEST(CopyDataServer, OneLiveServerPerClassAndStaleSocketsAreReplaced) {
    const std::string path = CopyDataSocketPath("TfrmCanvas", true);
    ASSERT_FALSE(path.empty());
    {
        // A socket file left behind by a process that died: nobody listens on it.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        ::unlink(path.c_str());
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        ::close(fd);
    }
    EXPECT_FALSE(FindReceiver("TfrmCanvas"));
    EXPECT_EQ(SendCopyData("TfrmCanvas", 1, "/x.kvt"), CopyDataResult::NoReceiver);

    auto first = std::make_unique<TCopyDataServer>(QStringLiteral("TfrmCanvas"));
    TCollector col;
    col.attach(*first);
    ASSERT_TRUE(first->listen()) << first->errorString().toStdString();
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    TCopyDataServer second(QStringLiteral("TfrmCanvas"));
    EXPECT_FALSE(second.listen()); // the class's window exists
    EXPECT_EQ(RunProbe({QStringLiteral("send"), QStringLiteral("TfrmCanvas"), QStringLiteral("3"),
                        QStringLiteral("/f")}),
              QStringLiteral("Answered"));
    EXPECT_EQ(col.got.size(), 1u); // the live one still serves

    first.reset(); // the window goes away: socket gone, class free again
    EXPECT_NE(stat(path.c_str(), &st), 0);
    EXPECT_FALSE(FindReceiver("TfrmCanvas"));
    EXPECT_TRUE(second.listen());
}

TEST(CopyDataServer, AReceiverThatNeverAnswersCannotHoldTheSenderForever) {
    // A process that listens on the class's socket but never takes a connection (hung).
    const std::string path = CopyDataSocketPath("TfrmTiffImport", true);
    ASSERT_FALSE(path.empty());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ::unlink(path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(::listen(fd, 4), 0);

    EXPECT_TRUE(FindReceiver("TfrmTiffImport")); // it exists ...
    EXPECT_EQ(SendCopyData("TfrmTiffImport", 2, "/p.tif", 200), CopyDataResult::NoAnswer); // ... but is mute
    ::close(fd);
    ::unlink(path.c_str());
}

TEST(CopyDataServer, TheHandlerMayDeleteTheServer) {
    auto* server = new TCopyDataServer(QStringLiteral("TfrmTiffImport"));
    QPointer<TCopyDataServer> guard(server);
    QString got;
    QObject::connect(
        server, &TCopyDataServer::copyDataReceived, server,
        [&](quint32, const QString& path) {
            got = path;
            delete guard.data(); // the dialog closes while handling its page
        },
        Qt::DirectConnection);
    ASSERT_TRUE(server->listen());
    EXPECT_EQ(RunProbe({QStringLiteral("send"), QStringLiteral("TfrmTiffImport"), QStringLiteral("2"),
                        QStringLiteral("/last.tif")}),
              QStringLiteral("Answered"));
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(got, QStringLiteral("/last.tif"));
    EXPECT_FALSE(FindReceiver("TfrmTiffImport"));
}

TEST(CopyDataServer, RefusesAPeerOfAnotherUser) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty()) GTEST_SKIP() << "setpriv not found";

    TCopyDataServer server(QStringLiteral("TfrmCanvas"));
    TCollector col;
    col.attach(server);
    ASSERT_TRUE(server.listen());

    // The private folder alone keeps "nobody" out. To reach the peer check, the client keeps
    // the right to pass folder permissions (CAP_DAC_OVERRIDE) but runs as uid 65534: exactly
    // the case the check is there for.
    auto run = [&](bool asNobody) {
        QProcess p;
        QStringList args;
        if (asNobody)
            args << QStringLiteral("--reuid=65534") << QStringLiteral("--regid=65534")
                 << QStringLiteral("--clear-groups") << QStringLiteral("--inh-caps=+dac_override")
                 << QStringLiteral("--ambient-caps=+dac_override");
        args << ProbePath() << QStringLiteral("raw") << server.socketPath();
        p.start(asNobody ? setpriv : ProbePath(), asNobody ? args : args.mid(1));
        EXPECT_TRUE(p.waitForStarted(10000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 60000));
        return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
    };
    const QString nobody = run(true);
    if (nobody.startsWith(QStringLiteral("noconnect")) || nobody.contains(QStringLiteral("setpriv")))
        GTEST_SKIP() << "cannot run a client as another user here: " << nobody.toStdString();
    EXPECT_EQ(nobody, QStringLiteral("noanswer"));
    EXPECT_TRUE(col.got.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !col.refused.empty(); }, 5000));
    EXPECT_EQ(col.refused[0], 65534u);

    // The same client as ourselves is served: the refusal was about the user.
    EXPECT_EQ(run(false), QStringLiteral("answer"));
    ASSERT_EQ(col.got.size(), 1u);
    EXPECT_EQ(col.got[0].path, QStringLiteral("raw"));
}

// ---------------------------------------------------------------- single instance

TEST(SingleInstance, RacingStartsGiveExactlyOneFirst) {
    constexpr int kStarts = 4;
    std::vector<std::unique_ptr<QProcess>> procs;
    for (int i = 0; i < kStarts; ++i) {
        procs.push_back(std::make_unique<QProcess>());
        procs.back()->start(ProbePath(), {QStringLiteral("acquire"), QStringLiteral("hold")});
    }
    for (auto& p : procs) ASSERT_TRUE(p->waitForStarted(10000));
    // Every start has decided once each printed its role; the First keeps holding the lock.
    std::vector<QString> roles(kStarts);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (int i = 0; i < kStarts; ++i)
                if (roles[i].isEmpty() && procs[i]->canReadLine())
                    roles[i] = QString::fromUtf8(procs[i]->readLine()).trimmed();
            return std::all_of(roles.begin(), roles.end(), [](const QString& r) { return !r.isEmpty(); });
        },
        60000));
    EXPECT_EQ(std::count(roles.begin(), roles.end(), QStringLiteral("First")), 1);
    // No main window exists here, so the others end silently.
    EXPECT_EQ(std::count(roles.begin(), roles.end(), QStringLiteral("NoWindow")), kStarts - 1);

    // While the First holds on, this process cannot take the lock either.
    TSingleInstanceLock lock;
    EXPECT_FALSE(lock.tryAcquire());
    for (auto& p : procs) {
        p->closeWriteChannel();
        ASSERT_TRUE(QTest::qWaitFor([&] { return p->state() == QProcess::NotRunning; }, 20000));
        EXPECT_EQ(p->exitCode(), 0);
    }
    // The First is gone, and with it the lock.
    EXPECT_TRUE(lock.tryAcquire());
    EXPECT_TRUE(lock.isHeld());
}

TEST(SingleInstance, ASecondStartForwardsItsArgumentToTheRunningWindowAndEnds) {
    TSingleInstanceLock lock;
    ASSERT_TRUE(lock.tryAcquire()) << lock.errorString();
    EXPECT_EQ(lock.path(), CopyDataSocketDir(false) + "/Chalkon 4.lock");

    // Lock held but no main window yet: the second start ends silently, sending nothing.
    EXPECT_EQ(RunProbe({QStringLiteral("acquire"), QStringLiteral("exit"), QStringLiteral("/a.kvt")}),
              QStringLiteral("NoWindow"));

    TCopyDataServer canvas(QStringLiteral("TfrmCanvas"));
    TCollector col;
    col.attach(canvas);
    ASSERT_TRUE(canvas.listen());

    const QString work = testsupport::freshTempDir(QStringLiteral("cwd"));
    const QString canonicalWork = QFileInfo(work).canonicalFilePath();
    struct Case {
        QStringList args;
        QString expect;
    } cases[] = {
        {{QStringLiteral("/home/u/Lecture.kvt")}, QStringLiteral("/home/u/Lecture.kvt")},
        {{QStringLiteral("rel/Lecture.KVT")}, canonicalWork + QStringLiteral("/rel/Lecture.KVT")},
        {{}, QString()}, // no argument: an empty path is still sent
        {{QStringLiteral("/") + QString(299, QLatin1Char('k'))}, QStringLiteral("/") + QString(255, QLatin1Char('k'))},
    };
    for (const auto& c : cases) {
        col.got.clear();
        EXPECT_EQ(RunProbe(QStringList{QStringLiteral("acquire"), QStringLiteral("exit")} + c.args,
                           nullptr, canonicalWork),
                  QStringLiteral("Forwarded"));
        ASSERT_EQ(col.got.size(), 1u);
        EXPECT_EQ(col.got[0].code, COPYDATA_OPEN_FILE);
        EXPECT_EQ(col.got[0].path, c.expect);
    }

    // Once the first instance is gone, a start is the first again.
    lock.release();
    canvas.close();
    EXPECT_EQ(RunProbe({QStringLiteral("acquire"), QStringLiteral("exit")}), QStringLiteral("First"));
}
