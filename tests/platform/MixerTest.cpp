// TCMixer: the line search over a mixer's lines, and the real ALSA simple mixer reached
// through the sound server's ALSA plugin ("default" -> PulseAudio) of a private server.
#include "platform/Mixer.h"
#include "platform/Volume.h"

#include "PulseServer.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <memory>

using testsupport::PulseServer;
using namespace mixertype;

namespace {

TMixerLine Line(const std::string& name, bool capture, uint32_t type, unsigned channels = 2) {
    TMixerLine l;
    l.Name = name;
    l.Capture = capture;
    l.ComponentType = type;
    l.Channels = channels;
    return l;
}

// `count` recording lines of no particular kind, named "In 1", "In 2", ...
std::vector<TMixerLine> Inputs(int count) {
    std::vector<TMixerLine> lines;
    for (int i = 1; i <= count; ++i) lines.push_back(Line("In " + std::to_string(i), true, UndefinedSource));
    return lines;
}

std::vector<TMixerLine> With(std::vector<TMixerLine> lines, const TMixerLine& extra) {
    lines.push_back(extra);
    return lines;
}

struct SearchCase {
    const char* what;
    std::vector<TMixerLine> lines;
    uint32_t wanted;
    uint8_t kind;
    bool startFound;
    int line; // expected index, -1 none
};

class MixerSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(MixerSearch, FindsTheLineTheDialogNeeds) {
    const SearchCase& c = GetParam();
    const TMixerSearch r = SearchMixerLines(c.lines, c.wanted, c.kind);
    EXPECT_EQ(r.StartFound, c.startFound) << c.what;
    EXPECT_EQ(r.Line, c.line) << c.what;
}

const std::vector<TMixerLine> kSoundServer = {Line("Master", false, WaveOutSource),
                                              Line("Capture", true, MicrophoneSource)};
const std::vector<TMixerLine> kCard = {
    Line("Master", false, WaveOutSource), Line("Headphone", false, UndefinedSource),
    Line("PCM", false, WaveOutSource),    Line("Mic", false, MicrophoneSource),
    Line("Line", true, UndefinedSource),  Line("Mic", true, MicrophoneSource, 1)};

INSTANTIATE_TEST_SUITE_P(
    Lines, MixerSearch,
    ::testing::Values(
        SearchCase{"server: microphone from the recording input", kSoundServer, MicrophoneSource, 1, true, 1},
        SearchCase{"server: playback from the wave output", kSoundServer, WaveOutSource, 2, true, 0},
        SearchCase{"server: no undefined source to start from", kSoundServer, MicrophoneSource, 0, false, -1},
        SearchCase{"card: recording microphone, not the playback one", kCard, MicrophoneSource, 1, true, 5},
        SearchCase{"card: kind 0 enters the playback side", kCard, MicrophoneSource, 0, true, 3},
        SearchCase{"card: first wave output wins", kCard, WaveOutSource, 2, true, 0},
        SearchCase{"no recording lines at all", {Line("Master", false, WaveOutSource)}, MicrophoneSource, 1,
                   false, -1},
        SearchCase{"no wave output to start from", {Line("Capture", true, MicrophoneSource)}, WaveOutSource, 2,
                   false, -1},
        SearchCase{"\"Mic Volume\" of another type is found",
                   With(Inputs(3), Line("Mic Volume", true, UndefinedSource)), MicrophoneSource, 1, true, 3},
        SearchCase{"\"Microphone\" of another type is found",
                   With(Inputs(2), Line("Microphone", true, UndefinedSource)), MicrophoneSource, 1, true, 2},
        SearchCase{"names match exactly and by case",
                   With(With(Inputs(1), Line("microphone", true, UndefinedSource)),
                        Line("Mic Volume 2", true, UndefinedSource)),
                   MicrophoneSource, 1, true, -1},
        SearchCase{"the 20th source is examined", With(Inputs(19), Line("Mic", true, MicrophoneSource)),
                   MicrophoneSource, 1, true, 19},
        SearchCase{"the 21st source is never examined", With(Inputs(20), Line("Mic", true, MicrophoneSource)),
                   MicrophoneSource, 1, true, -1}));

TEST(MixerComponentType, NamesStandForTheClassicKinds) {
    struct {
        const char* name;
        bool capture;
        uint32_t type;
    } cases[] = {{"Master", false, WaveOutSource},  {"PCM", false, WaveOutSource},
                 {"Capture", true, MicrophoneSource}, {"Mic", true, MicrophoneSource},
                 {"Front Mic", false, MicrophoneSource}, {"Capture", false, UndefinedSource},
                 {"Master", true, UndefinedSource},  {"Line", true, UndefinedSource}};
    for (const auto& c : cases) EXPECT_EQ(MixerComponentType(c.name, c.capture), c.type) << c.name;
}

// No mixer reachable: not ready, reads 0, setting changes nothing and nothing is shown.
TEST(MixerWithoutDevice, EveryCallFailsCleanly) {
    for (const char* device : {"hw:97", "no_such_mixer"}) {
        TCMixer mixer(MicrophoneSource, 1, device);
        EXPECT_FALSE(mixer.Ready) << device;
        EXPECT_EQ(mixer.LineFound, 0) << device;
        EXPECT_FALSE(mixer.StartLineMissing) << device;
        EXPECT_EQ(mixer.Channels, 0u) << device;
        EXPECT_EQ(mixer.GetVolume(), 0u) << device;
        mixer.SetVolume(40000); // must not crash
        EXPECT_EQ(mixer.GetVolume(), 0u) << device;
    }
}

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

struct ServerCase {
    const char* what;
    QStringList modules;
    unsigned channels;
};

class MixerOnSoundServer : public ::testing::TestWithParam<ServerCase> {
protected:
    void SetUp() override {
        if (PulseServer::binary().isEmpty()) GTEST_SKIP() << "pulseaudio is not installed";
        QString why;
        ASSERT_TRUE(m_server.start(GetParam().modules, &why)) << why.toStdString();
        m_server.pactl({QStringLiteral("set-default-sink"), QStringLiteral("spk")});
        m_server.pactl({QStringLiteral("set-default-source"), QStringLiteral("loopmic")});
    }
    PulseServer m_server;
};

TEST_P(MixerOnSoundServer, PlaybackLevelIsTheDefaultOutputs) {
    TCMixer speaker(WaveOutSource, 2);
    ASSERT_TRUE(speaker.Ready);
    EXPECT_EQ(speaker.LineFound, -1);
    EXPECT_NE(speaker.VolumeControlId, 0u);
    EXPECT_EQ(speaker.Channels, GetParam().channels);

    for (const auto& [level, percent] : {std::pair{32768u, 50}, std::pair{65535u, 100}, std::pair{0u, 0},
                                         std::pair{45875u, 70}}) {
        speaker.SetVolume(level);
        const QList<int> shown = PactlPercents(m_server, QStringLiteral("sink"), QStringLiteral("spk"));
        ASSERT_EQ(shown.size(), int(GetParam().channels)) << level;
        for (int p : shown) EXPECT_NEAR(p, percent, 1) << level;
        EXPECT_NEAR(int(speaker.GetVolume()), int(level), 700) << level;
        int fromServer = -1;
        ASSERT_TRUE(GetSpeakerVolume(fromServer));
        EXPECT_NEAR(fromServer, percent, 1);
    }
    // Out of range counts as the top.
    speaker.SetVolume(70000);
    EXPECT_NEAR(int(speaker.GetVolume()), 65535, 700);
}

TEST_P(MixerOnSoundServer, MicrophoneLevelIsTheDefaultInputs) {
    TCMixer mic(MicrophoneSource, 1);
    ASSERT_TRUE(mic.Ready);
    ASSERT_EQ(mic.LineFound, -1);
    EXPECT_EQ(mic.Channels, GetParam().channels);

    mic.SetVolume(19661); // 30 %
    const QList<int> shown = PactlPercents(m_server, QStringLiteral("source"), QStringLiteral("loopmic"));
    ASSERT_EQ(shown.size(), int(GetParam().channels));
    for (int p : shown) EXPECT_NEAR(p, 30, 1);
    EXPECT_NEAR(int(mic.GetVolume()), 19661, 700);
    // A level set elsewhere is what the slider shows next time.
    m_server.pactl({QStringLiteral("set-source-volume"), QStringLiteral("loopmic"), QStringLiteral("80%")});
    EXPECT_NEAR(int(TCMixer(MicrophoneSource, 1).GetVolume()), 52428, 700);
}

TEST_P(MixerOnSoundServer, MissingStartingLineIsReportedOnceAndLeavesTheMixerAlone) {
    // The sound server's mixer has no line of undefined kind to start from.
    TCMixer fallback(MicrophoneSource, 0);
    EXPECT_TRUE(fallback.StartLineMissing);
    EXPECT_FALSE(fallback.Ready);
    EXPECT_EQ(fallback.GetVolume(), 0u);
    m_server.pactl({QStringLiteral("set-sink-volume"), QStringLiteral("spk"), QStringLiteral("40%")});
    fallback.SetVolume(65535);
    for (int p : PactlPercents(m_server, QStringLiteral("sink"), QStringLiteral("spk"))) EXPECT_EQ(p, 40);
}

INSTANTIATE_TEST_SUITE_P(
    Server, MixerOnSoundServer,
    ::testing::Values(
        ServerCase{"stereo", PulseServer::standardModules(), 2},
        ServerCase{"mono",
                   {QStringLiteral("module-null-sink sink_name=spk channels=1 channel_map=mono"),
                    QStringLiteral("module-remap-source master=spk.monitor source_name=loopmic channels=1 "
                                   "channel_map=mono master_channel_map=mono")},
                   1}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
