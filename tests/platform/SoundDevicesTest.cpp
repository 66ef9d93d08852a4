// Audio capture devices and the speaker/microphone volume against a private sound server.
#include "platform/CaptureDevices.h"
#include "platform/Volume.h"

#include "PulseServer.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <memory>
#include <sys/socket.h>
#include <sys/un.h>

using testsupport::PulseServer;

namespace {

// The percentages pactl shows for a sink's or source's channels.
QList<int> PactlPercents(const PulseServer& server, const QString& what, const QString& name) {
    const auto [code, out] = server.pactl({QStringLiteral("get-%1-volume").arg(what), name});
    QList<int> percents;
    if (code != 0) return percents;
    static const QRegularExpression re(QStringLiteral("(\\d+)%"));
    for (auto it = re.globalMatch(out.section(u'\n', 0, 0)); it.hasNext();)
        percents << it.next().captured(1).toInt();
    return percents;
}

int IndexOf(const QList<TCaptureDevice>& list, const QString& id) {
    for (int i = 0; i < list.size(); ++i)
        if (list[i].Id == id) return i;
    return -1;
}

class SoundDevices : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (PulseServer::binary().isEmpty()) return;
        s_server = std::make_unique<PulseServer>();
        if (!s_server->start(PulseServer::standardModules(), &s_why)) s_server.reset();
    }
    static void TearDownTestSuite() { s_server.reset(); }
    void SetUp() override {
        if (PulseServer::binary().isEmpty()) GTEST_SKIP() << "pulseaudio is not installed";
        ASSERT_TRUE(s_server) << s_why.toStdString();
    }
    static std::unique_ptr<PulseServer> s_server;
    static QString s_why;
};
std::unique_ptr<PulseServer> SoundDevices::s_server;
QString SoundDevices::s_why;

} // namespace

TEST_F(SoundDevices, MicrophoneComesBeforeTheMonitorOfTheOutput) {
    const QList<TCaptureDevice> list = EnumerateAudioCaptureDevices();
    const int mic = IndexOf(list, QStringLiteral("loopmic"));
    const int monitor = IndexOf(list, QStringLiteral("spk.monitor"));
    ASSERT_GE(mic, 0);
    ASSERT_GE(monitor, 0);
    EXPECT_LT(mic, monitor); // the server itself lists the monitor first
    EXPECT_EQ(list.size(), 2);
    for (const TCaptureDevice& d : list) EXPECT_FALSE(d.FriendlyName.isEmpty());
    // The friendly name is the server's description of the source.
    EXPECT_TRUE(list[monitor].FriendlyName.startsWith(QStringLiteral("Monitor of")))
        << list[monitor].FriendlyName.toStdString();
}

TEST_F(SoundDevices, LevelsSetAreReadBackAndSeenByTheServer) {
    struct Case {
        bool speaker;
        int set, expect;
    };
    const Case cases[] = {
        {true, 30, 30}, {true, 0, 0},   {true, 100, 100}, {true, 57, 57},
        {true, 150, 100}, {true, -5, 0}, // outside the range: the nearest end
        {false, 70, 70}, {false, 5, 5}, {false, 100, 100}, {false, 33, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.speaker ? "speaker " : "mic ") + std::to_string(c.set));
        ASSERT_TRUE(c.speaker ? SetSpeakerVolume(c.set) : SetMicVolume(c.set));
        int got = -1;
        ASSERT_TRUE(c.speaker ? GetSpeakerVolume(got) : GetMicVolume(got));
        EXPECT_NEAR(got, c.expect, 1);
        const QList<int> seen =
            c.speaker ? PactlPercents(*s_server, QStringLiteral("sink"), QStringLiteral("spk"))
                      : PactlPercents(*s_server, QStringLiteral("source"),
                                      QStringLiteral("loopmic"));
        ASSERT_EQ(seen.size(), 2); // both channels, set alike
        for (int p : seen) EXPECT_NEAR(p, c.expect, 1);
    }
}

TEST_F(SoundDevices, ABalancedOutputIsSetEvenAndReadAtItsLoudestChannel) {
    ASSERT_EQ(s_server->pactl({"set-sink-volume", "spk", "20%", "80%"}).first, 0);
    int got = -1;
    ASSERT_TRUE(GetSpeakerVolume(got));
    EXPECT_NEAR(got, 80, 1);
    ASSERT_TRUE(SetSpeakerVolume(45));
    const QList<int> seen = PactlPercents(*s_server, "sink", "spk");
    ASSERT_EQ(seen.size(), 2);
    EXPECT_NEAR(seen[0], 45, 1);
    EXPECT_NEAR(seen[1], 45, 1);
}

TEST_F(SoundDevices, AMonitorAsDefaultInputIsNoMicrophone) {
    ASSERT_EQ(s_server->pactl({"set-default-source", "spk.monitor"}).first, 0);
    int got = -1;
    EXPECT_FALSE(GetMicVolume(got));
    EXPECT_FALSE(SetMicVolume(50));
    // The monitor's own level was left alone.
    const QList<int> seen = PactlPercents(*s_server, "source", "spk.monitor");
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0], 100);
    ASSERT_EQ(s_server->pactl({"set-default-source", "loopmic"}).first, 0);
    EXPECT_TRUE(GetMicVolume(got));
}

TEST(SoundServerMissing, CallsFailAndTheListIsEmpty) {
    if (PulseServer::binary().isEmpty()) GTEST_SKIP() << "pulseaudio is not installed";
    // A server that ran and was stopped: its address still names the dead socket.
    PulseServer server;
    QString why;
    ASSERT_TRUE(server.start(PulseServer::standardModules(), &why)) << why.toStdString();
    int level = -1;
    ASSERT_TRUE(GetSpeakerVolume(level));
    server.stop(/*keepAddress=*/true);

    EXPECT_TRUE(EnumerateAudioCaptureDevices().isEmpty());
    EXPECT_FALSE(GetSpeakerVolume(level));
    EXPECT_FALSE(GetMicVolume(level));
    EXPECT_FALSE(SetSpeakerVolume(30));
    EXPECT_FALSE(SetMicVolume(70));
    server.stop();
    // No address at all and nothing in this process's runtime folder: no server anywhere,
    // and none is started on our behalf.
    EXPECT_TRUE(EnumerateAudioCaptureDevices().isEmpty());
    EXPECT_FALSE(GetSpeakerVolume(level));
    EXPECT_FALSE(QFile::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/pulse/native"));
}

TEST(SoundServerMissing, AServerWithoutDevicesHasNoLevels) {
    if (PulseServer::binary().isEmpty()) GTEST_SKIP() << "pulseaudio is not installed";
    PulseServer server;
    QString why;
    ASSERT_TRUE(server.start({}, &why)) << why.toStdString();
    int level = -1;
    EXPECT_FALSE(GetSpeakerVolume(level));
    EXPECT_FALSE(GetMicVolume(level));
    EXPECT_FALSE(SetSpeakerVolume(30));
    EXPECT_FALSE(SetMicVolume(30));
    EXPECT_TRUE(EnumerateAudioCaptureDevices().isEmpty());
}

TEST(SoundServerMissing, AServerThatNeverAnswersDoesNotHangTheCalls) {
    // A socket that takes connections but never says a word: each call gives up by itself.
    const QString path = QDir::tempPath() + QStringLiteral("/silent-server");
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    ASSERT_LT(size_t(p.size()), sizeof addr.sun_path);
    memcpy(addr.sun_path, p.constData(), size_t(p.size()));
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(fd, 8), 0);
    const QByteArray old = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:" + p);
    int level = -1;
    EXPECT_FALSE(GetSpeakerVolume(level));
    EXPECT_TRUE(EnumerateAudioCaptureDevices().isEmpty());
    if (old.isEmpty())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", old);
    close(fd);
    QFile::remove(path);
}
