// The capture graph recording real sound from a private PulseAudio server (a 440 Hz tone
// played into its null output, recorded from the output's monitor) and, for video lectures,
// a generated picture through CHALKON_VIDEO_SOURCE. The recorded files are read back through
// the media module's own decoder.
#include "base/Lang.h"
#include "base/MediaLoader.h"
#include "base/Settings.h"
#include "base/WorkArea.h"
#include "CanvasTestSupport.h"
#include "notes/ContentsHeader.h"
#include "notes/ProjectArchive.h"
#include "platform/CaptureDevices.h"
#include "record/media/CaptureApi.h"
#include "record/RecordingControl.h"
#include "record/VideoCap.h"
#include "shell/Canvas.h"
#include "toolbars/DockedToolbar.h"

#include "PulseServer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <cmath>
#include <csignal>
#include <dlfcn.h>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

namespace {

constexpr qint64 Second = 10000000; // 100 ns units

// The module is loaded once per process, from beside the program: point the program's folder
// at the build's before any test asks for it.
class MediaEnvironment : public ::testing::Environment {
public:
    // The load happens inside the call to MediaModule, so the path has to be changed before it and
    // can be put back right after. A failed load is not reported here; the fixture's set-up
    // asserts it with the module's own message.
    void SetUp() override {
        const QString saved = ProgramFilePath();
        SetProgramFilePath(testsupport::binDir() + QStringLiteral("/chalkon"));
        MediaModule();
        SetProgramFilePath(saved);
    }
};
// The variable exists only so that the registration runs during static initialisation, before the
// tests start. GoogleTest takes ownership of the environment and deletes it.
const auto* const g_mediaEnvironment = ::testing::AddGlobalTestEnvironment(new MediaEnvironment);

// F must be the exact type of the exported function, because the cast checks nothing. A name the
// module does not export gives null, which the callers test before the call.
template <class F>
F mediaCall(const char* name) {
    return reinterpret_cast<F>(dlsym(MediaModule(), name));
}

// Both a missing function and a failed probe come back as a duration of -1, so a test that
// requires a duration above zero also catches a file that could not be read.
ChalkonMediaInfo probe(const QString& path) {
    ChalkonMediaInfo info{};
    const auto fn = mediaCall<ChalkonMediaProbeFn>("ChalkonMediaProbe");
    if (!fn || !fn(QFile::encodeName(path).constData(), &info)) info.duration = -1;
    return info;
}

// Filled by the two callbacks in decode(). A length of -1 with no sound and no pictures means that
// decoding never ran.
struct TDecoded {
    qint64 length = -1;
    std::vector<float> sound;
    int sampleRate = 0;
    int frames = 0;
    bool sizesAgree = true;
    QSize size;
    QImage sample; // the eleventh picture (or the last one of a shorter file)
};

TDecoded decode(const QString& path) {
    TDecoded out;
    const auto fn = mediaCall<ChalkonMediaDecodeFn>("ChalkonMediaDecode");
    if (!fn) return out;
    // Lambdas without captures convert to the plain function pointers the module expects. They
    // reach the result through the user pointer, which is the address of out.
    auto audio = [](void* user, const float* mono, int count, int rate) {
        auto* d = static_cast<TDecoded*>(user);
        d->sound.insert(d->sound.end(), mono, mono + count);
        d->sampleRate = rate;
        return 0;
    };
    auto video = [](void* user, const uint8_t* rgb, int stride, int w, int h, int64_t) {
        auto* d = static_cast<TDecoded*>(user);
        if (d->frames == 0) d->size = QSize(w, h);
        // The first picture sets the size and each later one is held against it, so one picture of
        // another size is remembered to the end.
        if (d->size != QSize(w, h)) d->sizesAgree = false;
        // A QImage built over foreign memory does not own it, so the copy is needed to keep the
        // picture once the decoder reuses its buffer. Each of the first eleven pictures replaces
        // the one before.
        if (d->frames <= 10) d->sample = QImage(rgb, w, h, stride, QImage::Format_RGB888).copy();
        ++d->frames;
        return 0;
    };
    out.length = fn(QFile::encodeName(path).constData(), audio, video, &out);
    return out;
}

// Goertzel power of one frequency over samples [from, from + n).
double tonePower(const std::vector<float>& x, size_t from, size_t n, double f, int rate) {
    // The loop below is a resonator tuned to f, with one multiplication by this constant per
    // sample. The result is not scaled by n, so only powers over equally long stretches can be
    // compared. The caller must keep from + n within the samples.
    const double c = 2 * std::cos(2 * M_PI * f / rate);
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < from + n; ++i) {
        const double s = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// The strongest frequency between 100 Hz and 2 kHz (5 Hz steps) in the middle second.
double dominantFrequency(const std::vector<float>& x, int rate) {
    // The window is one second, or the whole sound if that is shorter, and sits in the middle,
    // away from silence at the start or end. For 3 seconds at 44100 Hz it covers samples 44100 to
    // 88199.
    const size_t n = std::min<size_t>(x.size(), static_cast<size_t>(rate));
    const size_t from = (x.size() - n) / 2;
    double best = 0, bestF = 0;
    // The steps hit 440 exactly, as 100 + 68 * 5.
    for (double f = 100; f <= 2000; f += 5) {
        const double p = tonePower(x, from, n, f, rate);
        // Complete silence or an empty recording never exceeds zero, so the function then returns
        // 0, which is far from the tone the tests expect.
        if (p > best) best = p, bestF = f;
    }
    return bestF;
}

// An empty recording gives 0 and not a division by zero, so it fails the loudness check like
// silence does.
double rms(const std::vector<float>& x) {
    double sum = 0;
    for (float v : x) sum += double(v) * v;
    return x.empty() ? 0 : std::sqrt(sum / double(x.size()));
}

// FFmpeg's 75 % bars, left to right: white, yellow, cyan, green, magenta, red, blue, black.
const QColor Bars[8] = {QColor(255, 255, 255), QColor(191, 191, 0), QColor(0, 191, 191), QColor(0, 191, 0),
                        QColor(191, 0, 191),   QColor(191, 0, 0),   QColor(0, 0, 191),   QColor(0, 0, 0)};
// An FFmpeg filter source that generates the picture, so the tests need no camera. It is 640 by
// 480 at 25 pictures a second, whatever size and rate the profile asks for.
const char* const BarsSource = "lavfi:pal75bars=size=640x480:rate=25";

// Empty when the picture shows the bars; otherwise what differs.
std::string barsDiffer(const QImage& picture) {
    if (picture.isNull()) return "no picture";
    std::string diff;
    for (int i = 0; i < 8; ++i) {
        // Samples the centre of each bar at half height, away from the edges that scaling and
        // compression blur. The position follows the picture's width: the first bar is read at x =
        // 40 in a picture 640 wide and at x = 20 in one 320 wide.
        const QPoint at(int((i + 0.5) * picture.width() / 8), picture.height() / 2);
        const QColor c = picture.pixelColor(at);
        const QColor& e = Bars[i];
        // Lossy coding and the conversion between colour spaces shift the values a little. Any two
        // bars differ by at least 191 in some channel, so a tolerance of 24 cannot take one for
        // another.
        if (std::abs(c.red() - e.red()) > 24 || std::abs(c.green() - e.green()) > 24 ||
            std::abs(c.blue() - e.blue()) > 24)
            diff += "bar " + std::to_string(i) + " is " + c.name().toStdString() + " not " + e.name().toStdString() + "; ";
    }
    return diff;
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    // qWait keeps the event loop running, so calls queued for the UI thread are delivered during
    // the wait. The time counted is the sum of the 20 ms steps and the real wait can be longer.
    for (int waited = 0; !done() && waited < timeoutMs; waited += 20) QTest::qWait(20);
    // Asked once more, so a condition that came true during the last step still counts.
    return done();
}

// Each test gets its own sound server and a fresh folder. WorkFolder and the CHALKON_VIDEO_SOURCE
// variable are shared by the whole process, so they are saved before the test and put back after
// it.
class CaptureGraph : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved first: the tear-down puts them back even after a set-up that failed.
        m_savedWork = WorkFolder;
        m_savedSource = qgetenv("CHALKON_VIDEO_SOURCE");
        // When an ASSERT fails here, GoogleTest skips the test's body but still runs TearDown.
        ASSERT_TRUE(MediaModule()) << MediaModuleError().toStdString();
        m_dir = testsupport::freshTempDir(QStringLiteral("capture"));
        QString why;
        ASSERT_TRUE(m_pulse.start(testsupport::PulseServer::standardModules(), &why)) << why.toStdString();
        // The trailing slash is required, because the tests append file names to WorkFolder
        // directly.
        WorkFolder = m_dir + QLatin1Char('/');
        // A source set in the surrounding environment must not reach the tests; those that want a
        // picture set their own.
        qunsetenv("CHALKON_VIDEO_SOURCE");
    }
    void TearDown() override {
        WorkFolder = m_savedWork;
        // An unset variable reads back as an empty array, so it is unset again and not left as an
        // empty string.
        if (m_savedSource.isEmpty())
            qunsetenv("CHALKON_VIDEO_SOURCE");
        else
            qputenv("CHALKON_VIDEO_SOURCE", m_savedSource);
        m_pulse.stop();
        // A set-up that failed early has no folder: QDir("") would be the current folder.
        if (!m_dir.isEmpty()) QDir(m_dir).removeRecursively();
    }

    // Plays a 440 Hz sine into the output "spk", whose monitor "loopmic" records.
    void playTone() {
        // The module keeps playing until the server stops in TearDown; no test has to end the tone
        // itself.
        const auto [rc, out] = m_pulse.pactl({QStringLiteral("load-module"), QStringLiteral("module-sine"),
                                              QStringLiteral("sink=spk"), QStringLiteral("frequency=440")});
        ASSERT_EQ(rc, 0) << out.toStdString();
    }
    // Returns an index into the current list, the form in which SelectAudioDevice takes a device,
    // and looks it up anew each time. When the input is missing, -1 is returned, which
    // SelectAudioDevice refuses.
    int loopmic() const {
        const QList<TCaptureDevice> devices = EnumerateAudioCaptureDevices();
        for (int i = 0; i < devices.size(); ++i)
            if (devices[i].Id == QLatin1String("loopmic")) return i;
        return -1;
    }
    static QString videoProfile(const char* name) {
        return testsupport::binDir() + QStringLiteral("/Video Profiles/") + QLatin1String(name);
    }
    // A video lecture of the bars, recorded from "loopmic".
    void prepareVideo(TVideoCap& cap, const char* profile, const QString& output, const char* source = BarsSource) {
        // Has to come before the enumeration, since it is this variable that makes a video device
        // appear.
        qputenv("CHALKON_VIDEO_SOURCE", source);
        // The generated picture is the one video device, as a camera would be.
        const QList<TCaptureDevice> cameras = EnumerateVideoCaptureDevices();
        ASSERT_EQ(cameras.size(), 1);
        EXPECT_EQ(cameras[0].Id, QString::fromLatin1(source));
        ASSERT_TRUE(cap.SelectVideoDevice(0));
        EXPECT_EQ(cap.VideoDevice(), 0);
        EXPECT_FALSE(cap.HasCrossbar());
        ASSERT_TRUE(cap.SelectAudioDevice(loopmic()));
        // In these tests 3 stands for a lecture with picture and sound, and 1 for sound alone.
        cap.ContentType = 3;
        cap.ProfileFile = videoProfile(profile);
        cap.SetOutputFileName(output);
    }

    testsupport::PulseServer m_pulse;
    QString m_dir, m_savedWork;
    QByteArray m_savedSource;
};

TEST_F(CaptureGraph, AudioLectureRecordsTheToneIntoAWmaFile) {
    playTone();
    TVideoCap cap;
    const int mic = loopmic();
    ASSERT_GE(mic, 0);
    ASSERT_TRUE(cap.SelectAudioDevice(mic));
    EXPECT_EQ(cap.AudioDevice(), mic);
    cap.ContentType = 1;
    cap.SetOutputFileName(WorkFolder + QStringLiteral("$Audio.wma"));
    // The capture's state and position are followed through the whole test: state 1 while
    // recording, 4 after the stop and 3 with a file open, and the position is zero outside a
    // recording.
    EXPECT_EQ(cap.CurrentPosition(), 0);

    QElapsedTimer wall;
    wall.start();
    cap.StartCapture();
    EXPECT_EQ(cap.State(), 1);
    // A null output's monitor starts delivering only after the sound server's first block.
    ASSERT_TRUE(waitUntil([&] { return cap.CurrentPosition() > 0; }, 10000));
    QTest::qWait(1000);
    // Two readings two seconds apart show that the clock runs. The later one also serves as the
    // lower bound for the length of the file.
    const qint64 early = cap.CurrentPosition();
    QTest::qWait(2000);
    const qint64 late = cap.CurrentPosition();
    cap.StopCapture();
    // Nanoseconds divided by 100 give the units of the capture clock. The time is read after
    // StopCapture, so it spans the whole recording and is an upper bound for the sound in it.
    const qint64 elapsed = wall.nsecsElapsed() / 100;
    EXPECT_GT(early, 0);
    EXPECT_GT(late, early) << "the clock moves while the lecture records";
    EXPECT_EQ(cap.State(), 4);
    EXPECT_EQ(cap.CurrentPosition(), 0);

    const ChalkonMediaInfo info = probe(WorkFolder + QStringLiteral("$Audio.wma"));
    ASSERT_GT(info.duration, 0);
    EXPECT_STREQ(info.container, "asf");
    EXPECT_STREQ(info.audioCodec, "wmav2");
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.channels, 2);
    EXPECT_FALSE(info.hasVideo);
    // The file holds what the clock showed at the stop, and never more sound than time passed.
    EXPECT_GE(info.duration, late - Second / 10);
    EXPECT_LE(info.duration, elapsed + Second / 2);
    EXPECT_GE(info.duration, 2 * Second);

    // The function finds the file by its fixed name in WorkFolder, which is why the recording had
    // to be written there.
    EXPECT_EQ(GetRecordedDuration(1), info.duration);
    EXPECT_EQ(GetRecordedDuration(2), 0) << "no video file in the work folder";
    // The argument is not the ContentType: a video lecture has ContentType 3 but its length is
    // asked for with 2, and 3 gives zero.
    EXPECT_EQ(GetRecordedDuration(3), 0);
    EXPECT_TRUE(cap.OpenMediaFile(WorkFolder + QStringLiteral("$Audio.wma")));
    EXPECT_EQ(cap.State(), 3);
    EXPECT_EQ(cap.Duration(), info.duration);

    const TDecoded decoded = decode(WorkFolder + QStringLiteral("$Audio.wma"));
    EXPECT_NEAR(double(decoded.length), double(info.duration), 0.2 * Second);
    ASSERT_EQ(decoded.sampleRate, 44100);
    // The decoder hands over one mono sample per moment although the file has two channels, so the
    // count divided by the rate is the length in seconds.
    EXPECT_NEAR(double(decoded.sound.size()) / 44100, double(info.duration) / Second, 0.2);
    EXPECT_GT(rms(decoded.sound), 0.01) << "the tone is heard, not silence";
    EXPECT_NEAR(dominantFrequency(decoded.sound, decoded.sampleRate), 440, 5);

    // A copy cut in half (a full disk while copying, a broken download) reads as what is left
    // of it, not as the length its header promises.
    const QString cut = m_dir + QStringLiteral("/cut.wma");
    ASSERT_TRUE(QFile::copy(WorkFolder + QStringLiteral("$Audio.wma"), cut));
    // Removing the tail leaves the header intact, so the header still states the full length.
    ASSERT_TRUE(QFile::resize(cut, QFileInfo(cut).size() / 2));
    ASSERT_TRUE(cap.OpenMediaFile(cut));
    // Half the bytes should hold about half the lecture. The limits of a quarter and three
    // quarters leave room for data that is not spread evenly.
    EXPECT_LT(cap.Duration(), info.duration * 3 / 4);
    EXPECT_GT(cap.Duration(), info.duration / 4);
    EXPECT_NEAR(double(decode(cut).length), double(cap.Duration()), 0.2 * Second);
}

// What the profile demands of the file. The generated source stays at 640 by 480 and 25 pictures a
// second, so the smaller profile also tests scaling and the dropping of pictures.
struct TVideoCase {
    const char* profile;
    int width, height, fps;
};

// The parameter comes in through WithParamInterface because CaptureGraph is already a GoogleTest
// Test; TestWithParam would bring in a second one.
class CaptureGraphVideo : public CaptureGraph, public ::testing::WithParamInterface<TVideoCase> {};

TEST_P(CaptureGraphVideo, VideoLectureWritesTheProfilesFramesAndShowsThePreview) {
    const TVideoCase c = GetParam();
    playTone();
    TVideoCap cap;
    const QString file = WorkFolder + QStringLiteral("$Video.wmv");
    prepareVideo(cap, c.profile, file);
    int previews = 0;
    bool previewOnUiThread = true;
    QImage lastPreview;
    // Set before the start so that the first frames are seen too. The thread flag is combined with
    // its old value, so a single call from another thread keeps it false for good.
    cap.PreviewFrame = [&](const QImage& frame) {
        ++previews;
        previewOnUiThread = previewOnUiThread && QThread::currentThread() == qApp->thread();
        lastPreview = frame;
    };
    cap.StartCapture();
    ASSERT_EQ(cap.State(), 1);
    ASSERT_TRUE(waitUntil([&] { return cap.CurrentPosition() > 0; }, 10000));
    QTest::qWait(3000);
    const qint64 late = cap.CurrentPosition();
    cap.StopCapture();

    EXPECT_GT(previews, 0);
    EXPECT_TRUE(previewOnUiThread);
    // The preview has the size of the profile, not that of the source.
    EXPECT_EQ(lastPreview.size(), QSize(c.width, c.height));
    EXPECT_EQ(barsDiffer(lastPreview), "");

    const ChalkonMediaInfo info = probe(file);
    ASSERT_GT(info.duration, 0);
    EXPECT_STREQ(info.container, "asf");
    EXPECT_STREQ(info.videoCodec, "wmv2");
    EXPECT_STREQ(info.audioCodec, "wmav2");
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    EXPECT_EQ(info.channels, 1) << "the profile's sound: mono";
    EXPECT_EQ(GetRecordedDuration(2), info.duration);
    EXPECT_GE(info.duration, late - Second / 10);

    const TDecoded decoded = decode(file);
    EXPECT_TRUE(decoded.sizesAgree);
    EXPECT_EQ(decoded.size, QSize(c.width, c.height));
    // Length in seconds times the profile's rate: 3 seconds at 15 pictures a second give 45. The
    // limits below then accept from 22.5 to 47 pictures.
    const double expectedFrames = double(info.duration) / Second * c.fps;
    EXPECT_GE(decoded.frames, expectedFrames * 0.5) << "pictures are dropped only when the writer is behind";
    EXPECT_LE(decoded.frames, expectedFrames + 2) << "never more pictures than frame slots";
    EXPECT_EQ(barsDiffer(decoded.sample), "");
    EXPECT_NEAR(dominantFrequency(decoded.sound, decoded.sampleRate), 440, 5);
}

// The size becomes the test's name, for example 640x480, so two profiles of the same size would
// clash.
INSTANTIATE_TEST_SUITE_P(Profiles, CaptureGraphVideo,
                         ::testing::Values(TVideoCase{"640x480 25fps.prx", 640, 480, 25},
                                           TVideoCase{"320x240 15fps.prx", 320, 240, 15}),
                         [](const auto& info) { return std::to_string(info.param.width) + "x" +
                                                       std::to_string(info.param.height); });

// Each case starts from a capture that is ready to run and then spoils one thing, so the failure
// can be put down to that one change.
TEST_F(CaptureGraph, StartThatCannotRunThrowsAndChangesNothing) {
    const QString damaged = m_dir + QStringLiteral("/damaged.prx");
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The text breaks off inside a tag. The enclosing block closes the file, so the data is on
        // disk before a capture reads it.
        f.write("<profile version=\"589824\"><streamconfig majortype=");
    }
    const QString output = WorkFolder + QStringLiteral("$Video.wmv");
    // The change is a function and not data because some cases alter the capture and others the
    // environment or the sound server.
    struct TCase {
        const char* name;
        std::function<void(TVideoCap&)> prepare;
    };
    const std::vector<TCase> cases = {
        {"missing profile", [&](TVideoCap& cap) { cap.ProfileFile = m_dir + QStringLiteral("/none.prx"); }},
        {"damaged profile", [&](TVideoCap& cap) { cap.ProfileFile = damaged; }},
        {"profile without video",
         [&](TVideoCap& cap) {
             cap.ProfileFile = testsupport::binDir() + QStringLiteral("/Audio Profiles/Lecture 64 kbps.prx");
         }},
        {"no video device", [&](TVideoCap&) { qunsetenv("CHALKON_VIDEO_SOURCE"); }},
        {"video source that does not exist",
         [&](TVideoCap&) { qputenv("CHALKON_VIDEO_SOURCE", m_dir.toLocal8Bit() + "/video9"); }},
        {"no audio device",
         [&](TVideoCap& cap) {
             // Sound alone is asked for, so that the missing microphone is what stops the start
             // and not the picture.
             cap.ContentType = 1;
             cap.SelectAudioDevice(-1);
         }},
        {"unknown content type", [&](TVideoCap& cap) { cap.ContentType = 2; }},
        {"no output file", [&](TVideoCap& cap) { cap.SetOutputFileName(QString()); }},
        {"output folder missing",
         [&](TVideoCap& cap) { cap.SetOutputFileName(m_dir + QStringLiteral("/gone/$Video.wmv")); }},
        // Last: the sound input is gone for good.
        {"audio device gone since it was selected",
         [&](TVideoCap& cap) {
             cap.ContentType = 1;
             // Once the module is unloaded, loopmic() finds nothing and a later case would already
             // fail when selecting the microphone.
             m_pulse.pactl({QStringLiteral("unload-module"), QStringLiteral("module-remap-source")});
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case, so that state 0 below cannot be a leftover of the one
        // before.
        TVideoCap cap;
        const bool selectsMic = std::string(c.name) != "no audio device";
        // Set again in each round, because some cases unset or replace the variable.
        qputenv("CHALKON_VIDEO_SOURCE", BarsSource);
        // The case without an audio device must never have selected one, so the usual selection is
        // skipped for it.
        if (selectsMic) {
            ASSERT_TRUE(cap.SelectAudioDevice(loopmic()));
        }
        cap.ContentType = 3;
        cap.ProfileFile = videoProfile("640x480 25fps.prx");
        cap.SetOutputFileName(output);
        // Runs last, so that what it changes is not overwritten by the ordinary settings.
        c.prepare(cap);
        bool failedWithText = false;
        try {
            cap.StartCapture();
        } catch (const TCaptureError& e) {
            // The length check only makes sure that the exception carries a message; its wording
            // is left open.
            failedWithText = std::string(e.what()).size() > 5;
        }
        EXPECT_TRUE(failedWithText);
        EXPECT_EQ(cap.State(), 0);
        EXPECT_EQ(cap.CurrentPosition(), 0);
        // All cases but those about the output name use this one path, so a file left by one case
        // would also show in the cases after it.
        EXPECT_FALSE(QFile::exists(output)) << "a recording that never started leaves no file";
    }
}

TEST_F(CaptureGraph, DevicesAreRememberedOnlyWhenTheyExist) {
    TVideoCap cap;
    EXPECT_EQ(cap.AudioDevice(), -1);
    EXPECT_FALSE(cap.SelectAudioDevice(-1));
    // The number of devices is one past the last valid index.
    EXPECT_FALSE(cap.SelectAudioDevice(EnumerateAudioCaptureDevices().size()));
    EXPECT_EQ(cap.AudioDevice(), -1);
    ASSERT_TRUE(cap.SelectAudioDevice(loopmic()));
    // A refused selection leaves the earlier one in place, as the next line checks.
    EXPECT_FALSE(cap.SelectAudioDevice(99));
    EXPECT_EQ(cap.AudioDevice(), loopmic());

    const int cameras = EnumerateVideoCaptureDevices().size();
    EXPECT_FALSE(cap.SelectVideoDevice(cameras));
    EXPECT_EQ(cap.VideoDevice(), -1);
    EXPECT_TRUE(cap.CrossbarInputs().isEmpty());
    EXPECT_FALSE(cap.HasCrossbar());
}

TEST_F(CaptureGraph, FilesThatAreNotMediaHaveNoDuration) {
    const QString text = m_dir + QStringLiteral("/notes.wma");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    const QString empty = m_dir + QStringLiteral("/empty.wmv");
    // The temporary QFile is closed at the end of the statement, which leaves an existing file of
    // zero bytes.
    QFile(empty).open(QIODevice::WriteOnly);
    // Four ways to have no media: no such file, a file of plain text, an empty file and an empty
    // path. Each must leave a new capture in its initial state.
    for (const QString& path : {m_dir + QStringLiteral("/missing.wma"), text, empty, QString()}) {
        SCOPED_TRACE(path.toStdString());
        TVideoCap cap;
        EXPECT_FALSE(cap.OpenMediaFile(path));
        EXPECT_EQ(cap.State(), 0);
        EXPECT_EQ(cap.Duration(), 0);
    }
    // A folder that does not exist must give zero as well. TearDown puts WorkFolder back.
    WorkFolder = m_dir + QStringLiteral("/nothing-here/");
    EXPECT_EQ(GetRecordedDuration(1), 0);
}

TEST_F(CaptureGraph, SecondStartFinishesTheFirstRecording) {
    playTone();
    TVideoCap cap;
    const QString first = m_dir + QStringLiteral("/first.wmv"), second = m_dir + QStringLiteral("/second.wmv");
    prepareVideo(cap, "320x240 15fps.prx", first);
    cap.StartCapture();
    // One and a half seconds are recorded, so that each file passes the one-second minimum below
    // with some room.
    ASSERT_TRUE(waitUntil([&] { return cap.CurrentPosition() > Second * 3 / 2; }, 10000));
    // The name changes while the first capture is still running. It must affect only the next
    // start, or the first file would not be complete.
    cap.SetOutputFileName(second);
    cap.StartCapture();
    EXPECT_EQ(cap.State(), 1);
    // Relies on the position counting from the second start; a clock that ran on would end this
    // wait at once and leave the second file too short.
    ASSERT_TRUE(waitUntil([&] { return cap.CurrentPosition() > Second * 3 / 2; }, 10000));
    cap.StopCapture();
    for (const QString& path : {first, second}) {
        SCOPED_TRACE(path.toStdString());
        const ChalkonMediaInfo info = probe(path);
        EXPECT_GE(info.duration, Second);
        const TDecoded decoded = decode(path);
        EXPECT_NEAR(double(decoded.length), double(info.duration), 0.2 * Second);
        EXPECT_GT(decoded.frames, 5);
    }
}

TEST_F(CaptureGraph, PicturesThatStartLateDoNotLengthenTheFile) {
    // The first picture comes three seconds after the start, when the sound has long begun.
    playTone();
    TVideoCap cap;
    const QString file = WorkFolder + QStringLiteral("$Video.wmv");
    // The select filter drops each generated picture whose time is below three seconds.
    prepareVideo(cap, "320x240 15fps.prx", file, "lavfi:pal75bars=size=640x480:rate=25,select='gte(t,3)'");
    cap.StartCapture();
    // Five seconds of clock leave about two seconds with pictures, some 30 at 15 a second, well
    // above the five required.
    ASSERT_TRUE(waitUntil([&] { return cap.CurrentPosition() > 5 * Second; }, 15000));
    const qint64 atStop = cap.CurrentPosition();
    cap.StopCapture();

    const ChalkonMediaInfo info = probe(file);
    const TDecoded decoded = decode(file);
    EXPECT_GT(decoded.frames, 5);
    EXPECT_EQ(barsDiffer(decoded.sample), "");
    EXPECT_NEAR(double(info.duration), double(decoded.length), 0.2 * Second);
    // A gap before the first picture that was added to the clock would make the file about eight
    // seconds long instead of five.
    EXPECT_NEAR(double(info.duration), double(atStop), 0.3 * Second);
}

// How a running capture loses its source or its disk.
enum class TLoss { SoundServerQuits, SoundServerFreezes, SourceRemoved, FileTooLarge };

class CaptureGraphLoss : public CaptureGraph, public ::testing::WithParamInterface<TLoss> {};

// The loss is caused while the capture runs, and the report must come once, on the UI thread,
// without ending the capture. Limits and signal handling are put back before the first ASSERT, so
// that a failure cannot leave them changed for later tests.
TEST_P(CaptureGraphLoss, FailureReachesTheUiThreadAndTheFileSoFarDecodes) {
    playTone();
    TVideoCap cap;
    const QString file = WorkFolder + QStringLiteral("$Video.wmv");
    // Unlike the still bars this picture changes all the time, which gives the encoder more to
    // write.
    prepareVideo(cap, "640x480 25fps.prx", file, "lavfi:testsrc2=size=640x480:rate=25");
    QStringList reasons;
    bool onUiThread = true;
    // Reasons are collected in a list, so that a second report of the same loss is noticed.
    cap.CaptureFailed = [&](const QString& reason) {
        reasons << reason;
        onUiThread = onUiThread && QThread::currentThread() == qApp->thread();
    };

    rlimit savedLimit{};
    getrlimit(RLIMIT_FSIZE, &savedLimit);
    // Writing past the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write fail with an error that the capture can report.
    auto savedSignal = signal(SIGXFSZ, SIG_IGN);
    cap.StartCapture();
    // The result is not asserted, since leaving the test here would skip the lines that restore
    // the signal handler.
    waitUntil([&] { return cap.CurrentPosition() > Second; }, 10000);
    switch (GetParam()) {
    case TLoss::SoundServerQuits:
        QTest::qWait(1000);
        m_pulse.stop(true);
        break;
    case TLoss::SoundServerFreezes:
        // It neither answers nor closes: reads of it never return.
        QTest::qWait(1000);
        ::kill(m_pulse.pid(), SIGSTOP);
        break;
    case TLoss::SourceRemoved:
        // The output goes, and with it its monitor and the microphone made from that: no
        // source is left to move the recording to.
        QTest::qWait(1000);
        m_pulse.pactl({QStringLiteral("unload-module"), QStringLiteral("module-null-sink")});
        break;
    case TLoss::FileTooLarge: {
        // The file may grow by about two seconds of a 1 Mbit/s lecture; the next write then
        // fails as on a full disk.
        rlimit small = savedLimit;
        // Only the soft limit is lowered, so it can be raised again without special rights. 256
        // KiB are about 2.1 million bits, the two seconds mentioned above.
        small.rlim_cur = static_cast<rlim_t>(QFileInfo(file).size()) + 256 * 1024;
        setrlimit(RLIMIT_FSIZE, &small);
        break;
    }
    }
    const bool failed = waitUntil([&] { return !reasons.isEmpty(); }, 15000);
    QTest::qWait(300); // a second report would arrive by now
    // Position and state have to be read before StopCapture, which sets the position to zero and
    // the state to 4.
    const qint64 atFailure = cap.CurrentPosition();
    const int stateAtFailure = cap.State();
    cap.StopCapture(); // returns even with a reader stuck in the frozen server
    // The server is woken only after the stop, so that StopCapture really has to cope with a
    // frozen one.
    if (GetParam() == TLoss::SoundServerFreezes) ::kill(m_pulse.pid(), SIGCONT);
    setrlimit(RLIMIT_FSIZE, &savedLimit);
    signal(SIGXFSZ, savedSignal);

    ASSERT_TRUE(failed);
    EXPECT_EQ(reasons.size(), 1);
    // The reason names what went wrong.
    const QString expected = GetParam() == TLoss::FileTooLarge        ? QStringLiteral("cannot be written")
                             : GetParam() == TLoss::SoundServerFreezes ? QStringLiteral("delivers nothing")
                                                                       : QStringLiteral("sound input stopped");
    // value(0) gives an empty string for an empty list, where an index would go out of range.
    EXPECT_TRUE(reasons.value(0).contains(expected)) << reasons.value(0).toStdString();
    EXPECT_TRUE(onUiThread);
    EXPECT_EQ(stateAtFailure, 1) << "the caller decides when to stop";
    EXPECT_EQ(cap.State(), 4);

    const ChalkonMediaInfo info = probe(file);
    ASSERT_GT(info.duration, 0) << "the file so far stays readable";
    EXPECT_EQ(info.width, 640);
    EXPECT_GE(info.duration, Second) << "what was written before the failure is there";
    // The file may reach a little past the last position, but not go on growing after the failure.
    EXPECT_LE(info.duration, atFailure + Second);
    const TDecoded decoded = decode(file);
    EXPECT_NEAR(double(decoded.length), double(info.duration), 0.3 * Second);
    EXPECT_GT(decoded.frames, 10);
    EXPECT_NEAR(dominantFrequency(decoded.sound, decoded.sampleRate), 440, 5);
}

INSTANTIATE_TEST_SUITE_P(Losses, CaptureGraphLoss,
                         ::testing::Values(TLoss::SoundServerQuits, TLoss::SoundServerFreezes, TLoss::SourceRemoved,
                                           TLoss::FileTooLarge),
                         [](const auto& info) {
                             switch (info.param) {
                             case TLoss::SoundServerQuits: return std::string("SoundServerQuits");
                             case TLoss::SoundServerFreezes: return std::string("SoundServerFreezes");
                             case TLoss::SourceRemoved: return std::string("SourceRemoved");
                             case TLoss::FileTooLarge: return std::string("FileTooLarge");
                             }
                             // Each enumerator returns above; this line gives the function a
                             // result on the remaining path.
                             return std::string();
                         });

// A recording whose program is killed leaves a file that decodes up to the last second.
class CaptureGraphKilled : public CaptureGraph, public ::testing::WithParamInterface<int> {};

TEST_P(CaptureGraphKilled, KilledRecordingLeavesADecodableFile) {
    const int contentType = GetParam();
    playTone();
    // The same folder and names as WorkFolder uses, so that GetRecordedDuration at the end finds
    // the file.
    const QString file = m_dir + (contentType == 1 ? QStringLiteral("/$Audio.wma") : QStringLiteral("/$Video.wmv"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The source is set only in the child's environment; the variable of the test process stays as
    // it is.
    env.insert(QStringLiteral("CHALKON_VIDEO_SOURCE"), QString::fromLatin1(BarsSource));
    child.setProcessEnvironment(env);
    // The recording runs in a program of its own, because SIGKILL would otherwise take the tests
    // with it. It is given the program folder, the content type, the profile and the output file.
    child.start(QStringLiteral(CHALKON_RECORD_PROBE),
                {testsupport::binDir(), QString::number(contentType), videoProfile("640x480 25fps.prx"), file});
    ASSERT_TRUE(child.waitForStarted());
    const qint64 pid = child.processId();
    // The child says "recording" when it has begun. The wait ends without success when the child
    // exits or stays silent for 15 seconds.
    bool recording = false;
    while (!recording && child.waitForReadyRead(15000)) recording = child.readAll().contains("recording");
    ASSERT_TRUE(recording) << child.readAllStandardError().toStdString();
    // Recording goes on for about 3.5 seconds before the kill, which the limits of 2 and 5 seconds
    // below are built around.
    QTest::qWait(3500);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));
    // Qt reports a process ended by a signal as a crash, so this shows that the child was still
    // running and had no chance to finish its file.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    const ChalkonMediaInfo info = probe(file);
    ASSERT_GT(info.duration, 0) << "a file without its trailer is still read";
    EXPECT_GE(info.duration, 2 * Second) << "at most the last second is lost";
    EXPECT_LE(info.duration, 5 * Second) << "the length comes from the packets, not a guess";
    EXPECT_EQ(bool(info.hasVideo), contentType == 3);
    const TDecoded decoded = decode(file);
    EXPECT_NEAR(double(decoded.length), double(info.duration), 0.3 * Second);
    EXPECT_NEAR(dominantFrequency(decoded.sound, decoded.sampleRate), 440, 5);
    if (contentType == 3) {
        // More than one second of pictures at the profile's 25 a second.
        EXPECT_GT(decoded.frames, 25);
        EXPECT_EQ(barsDiffer(decoded.sample), "");
    }
    // ContentType 3 is turned into 2 here, the number under which the length of a video file is
    // asked for.
    EXPECT_EQ(GetRecordedDuration(contentType == 1 ? 1 : 2), info.duration);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CaptureGraphKilled, ::testing::Values(1, 3),
                         [](const auto& info) { return info.param == 1 ? "Audio" : "Video"; });

} // namespace

// A whole audio lecture as a teacher makes it: Record on the docked bar, Yes to the question,
// a stroke drawn while the tone plays, Stop. The contents file holds the notes, the timeline,
// the header with the media's length, and the sound of the lecture.
TEST_F(CaptureGraph, AudioLectureThroughTheRecordAndStopButtons) {
    playTone();
    // The settings are global to the process, so they are copied and put back once the window is
    // gone.
    const TSettings saved = Settings;
    canvastest::MsgAnswers boxes;
    // Answers the question that follows the click on Record.
    boxes.answers = {mrYes};
    const QString lectures = m_dir + QStringLiteral("/lectures");
    ASSERT_TRUE(QDir().mkpath(lectures));
    {
        TfrmCanvas canvas{QStringList{}};
        canvastest::showAndSettle(canvas);
        // Set after the window exists, so that nothing done while it is built can overwrite them.
        Settings.Record.ContentsType = 1;
        Settings.Record.Folder = lectures;
        Settings.Record.Nameing = false;
        Settings.Record.AudioDevice = loopmic();
        Settings.Option.Record = true;
        ASSERT_GE(Settings.Record.AudioDevice, 0);
        // Drawn before recording starts, so this stroke belongs to the notes but not to the
        // timeline counted at the end.
        canvastest::drawStroke(canvas.pb, {100, 100}, {300, 200});

        QTest::mouseClick(canvas.DockedBar->btnRec, Qt::LeftButton);
        ASSERT_EQ(canvas.Presentation.RecordingState, TRecordingState::Lecture) << boxes.texts.join('\n').toStdString();
        // The second stroke must fall within the recorded sound, so the test waits for the media
        // clock to move and not just for the click to be handled.
        ASSERT_TRUE(waitUntil([&] { return canvas.Recording->VideoCap->CurrentPosition() > 0; }, 10000));
        QTest::qWait(1000);
        canvastest::drawStroke(canvas.pb, {200, 400}, {600, 450});
        // With the second before the stroke, this gives at least 2.5 seconds of sound, enough for
        // the two seconds required below.
        QTest::qWait(1500);
        EXPECT_GT(canvas.Presentation.RecordingClock, 1.0) << "the clock follows the media";
        QTest::mouseClick(canvas.DockedBar->btnStop, Qt::LeftButton);
        EXPECT_EQ(canvas.Presentation.RecordingState, TRecordingState::Stopped);
    }
    Settings = saved;

    // Looked for only after the window has been destroyed at the end of the block above, so
    // nothing in it can still be writing.
    const QStringList files = QDir(lectures).entryList({QStringLiteral("*.kvt")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    // Eight digits of date, nine of time down to the millisecond and the four characters of ".kvt"
    // make 21.
    EXPECT_EQ(files[0].size(), 21) << "YYYYMMDDHHNNSSZZZ.kvt";
    const QString unpacked = m_dir + QStringLiteral("/unpacked");
    ASSERT_TRUE(QDir().mkpath(unpacked));
    const QStringList members = UnpackArchive(lectures + QLatin1Char('/') + files[0], unpacked);
    ASSERT_TRUE(members.contains(QStringLiteral("$Audio.wma"))) << members.join(' ').toStdString();
    QFile kvt(unpacked + QStringLiteral("/KVT.dat"));
    ASSERT_TRUE(kvt.open(QIODevice::ReadOnly));
    const TContentsHeader h = TContentsHeader::FromBytes(kvt.readAll());
    EXPECT_EQ(h.ContentType, 1);
    const ChalkonMediaInfo info = probe(unpacked + QStringLiteral("/$Audio.wma"));
    EXPECT_GE(info.duration, 2 * Second);
    // The header uses the same 100 ns units as the probe, and the two lengths may differ by 10 ms.
    EXPECT_NEAR(h.Duration, double(info.duration), double(Second) / 100);
    const TDecoded decoded = decode(unpacked + QStringLiteral("/$Audio.wma"));
    // The rate is a divisor in the frequency search, so a recording without sound must end the
    // test here.
    ASSERT_GT(decoded.sampleRate, 0);
    EXPECT_NEAR(dominantFrequency(decoded.sound, decoded.sampleRate), 440, 5);
    // The timeline: the two start markers and the stroke drawn during the lecture at least.
    const qint64 headers = QFileInfo(unpacked + QStringLiteral("/RecHeader.evt")).size();
    // Header records are 17 bytes each with nothing around them, so a remainder would mean a
    // broken record.
    EXPECT_EQ(headers % 17, 0);
    EXPECT_GE(headers / 17, 3);
}
