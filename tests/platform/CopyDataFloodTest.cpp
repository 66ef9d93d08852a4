// The receiver under abuse: peers that connect and never send, and a process that runs out of
// descriptors. It must keep answering real senders and must not spin.
#include <gtest/gtest.h>

#include "platform/CopyDataServer.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <vector>

#include <cerrno>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QString ProbePath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/chalkon_platform_probe");
}

// Lowers this process's descriptor limit to `headroom` above the descriptors open now, and
// puts the old limit back at the end.
class TFewDescriptors {
public:
    explicit TFewDescriptors(int headroom) {
        getrlimit(RLIMIT_NOFILE, &m_old);
        int highest = 0;
        for (const QString& name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System))
            highest = std::max(highest, name.toInt());
        rlimit low = m_old;
        low.rlim_cur = static_cast<rlim_t>(highest + 1 + headroom);
        m_ok = setrlimit(RLIMIT_NOFILE, &low) == 0;
    }
    ~TFewDescriptors() { restore(); }
    void restore() {
        if (m_ok) setrlimit(RLIMIT_NOFILE, &m_old);
        m_ok = false;
    }
    bool ok() const { return m_ok; }

private:
    rlimit m_old{};
    bool m_ok = false;
};

// How often the event loop woke up during `ms` of otherwise idle time.
int WakeUpsWhileIdle(int ms) {
    int wakeUps = 0;
    auto* dispatcher = QAbstractEventDispatcher::instance();
    const auto c = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] { ++wakeUps; });
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(c);
    return wakeUps;
}

// A client of the receiver in this process that never sends; true once the receiver closed it.
bool ClosedByPeer(int fd) {
    unsigned char b = 0;
    const ssize_t n = recv(fd, &b, 1, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

int ConnectIdle(const QString& socketPath) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = socketPath.toLocal8Bit();
    std::memcpy(addr.sun_path, p.constData(), p.size() + 1);
    // The receiver's backlog is short: let it take connections while we make them.
    for (int attempt = 0; attempt < 2000; ++attempt) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) return fd;
        ::close(fd);
        if (errno != EAGAIN) return -1;
        QTest::qWait(1);
    }
    return -1;
}

} // namespace

// A thousand connections that never send: the receiver keeps only a few of them, so a real
// sender arriving among them is answered while they are all still open on the peer's side, and
// the ones it keeps are dropped soon after.
TEST(CopyDataFlood, IdleConnectionsCannotCrowdOutARealSender) {
    TCopyDataServer server(QStringLiteral("TfrmTiffImport"));
    ASSERT_TRUE(server.listen()) << server.errorString().toStdString();
    std::vector<QString> got;
    QObject::connect(
        &server, &TCopyDataServer::copyDataReceived, &server,
        [&](quint32, const QString& path) { got.push_back(path); }, Qt::DirectConnection);

    std::vector<int> idle;
    for (int i = 0; i < 200; ++i) {
        const int fd = ConnectIdle(server.socketPath());
        ASSERT_GE(fd, 0) << i;
        idle.push_back(fd);
    }
    QProcess sender;
    sender.start(ProbePath(), {QStringLiteral("send"), QStringLiteral("TfrmTiffImport"), QStringLiteral("2"),
                               QStringLiteral("/among-idle.tif")});
    ASSERT_TRUE(sender.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sender.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(QString::fromUtf8(sender.readAllStandardOutput()).trimmed().toStdString(), "Answered");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].toStdString(), "/among-idle.tif");
    // Most of the idle ones were already pushed out to make room; the rest go after a short wait.
    const auto closed = [&] { return std::count_if(idle.begin(), idle.end(), ClosedByPeer); };
    EXPECT_GE(closed(), 150);
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed() == static_cast<long>(idle.size()); }, 30000));
    for (const int fd : idle) ::close(fd);
}

// The process runs out of descriptors under a flood of 1,024 idle connections from another
// process: the receiver neither spins nor stops answering, while the flood is still connected.
TEST(CopyDataFlood, OutOfDescriptorsTheReceiverRestsAndStillAnswers) {
    TCopyDataServer server(QStringLiteral("TfrmTiffImport"));
    ASSERT_TRUE(server.listen()) << server.errorString().toStdString();
    std::vector<QString> got;
    QObject::connect(
        &server, &TCopyDataServer::copyDataReceived, &server,
        [&](quint32, const QString& path) { got.push_back(path); }, Qt::DirectConnection);

    // Both helpers start before the limit is lowered: their pipes are open already. The
    // sender waits for a line on its input before it sends.
    QProcess sender;
    sender.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("read go && exec \"$0\" send TfrmTiffImport 2 /after-flood.tif"),
                  ProbePath()});
    ASSERT_TRUE(sender.waitForStarted(10000));
    QProcess flood;
    flood.start(ProbePath(), {QStringLiteral("idle"), server.socketPath(), QStringLiteral("1024")});
    ASSERT_TRUE(flood.waitForStarted(10000));

    TFewDescriptors few(20);
    ASSERT_TRUE(few.ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return flood.canReadLine(); }, 60000));
    const QString opened = QString::fromUtf8(flood.readLine()).trimmed();
    EXPECT_EQ(opened.toStdString(), "open 1024") << "the receiver stopped taking connections";

    // Idle: no more than a handful of wake-ups (timers) in half a second; a receiver retrying
    // a failing accept at once wakes thousands of times.
    EXPECT_LT(WakeUpsWhileIdle(500), 50);

    // A real sender is answered while the flood's connections are still open.
    ASSERT_EQ(flood.state(), QProcess::Running);
    sender.write("go\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return sender.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(QString::fromUtf8(sender.readAllStandardOutput()).trimmed().toStdString(), "Answered");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].toStdString(), "/after-flood.tif");
    EXPECT_EQ(flood.state(), QProcess::Running);

    few.restore();
    flood.closeWriteChannel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return flood.state() == QProcess::NotRunning; }, 30000));
    // Afterwards still idle, and still answering.
    EXPECT_LT(WakeUpsWhileIdle(500), 50);
    QProcess again;
    again.start(ProbePath(), {QStringLiteral("send"), QStringLiteral("TfrmTiffImport"), QStringLiteral("2"),
                              QStringLiteral("/later.tif")});
    ASSERT_TRUE(again.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return again.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(QString::fromUtf8(again.readAllStandardOutput()).trimmed().toStdString(), "Answered");
    EXPECT_EQ(got.size(), 2u);
}
