// The screen-recording library as the program loads it (dlopen from the program's folder),
// recording a private X screen with a known picture and a private sound server. The files are
// read back with ffprobe/ffmpeg.
#include "platform/Framecast.h"

#include "PulseServer.h"
#include "ScreenScene.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <optional>

using testsupport::PulseServer;
using testsupport::XvfbServer;

namespace {

constexpr int kScreenW = 1280;
constexpr int kScreenH = 800;
const QColor kBackground(20, 40, 120);
const QColor kRed(255, 0, 0);
const QRect kRedRect(160, 120, 320, 200);
const QPoint kPointer(900, 560);

// Sets an environment variable (or removes it with a null value) for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value) : m_name(name) {
        m_had = qEnvironmentVariableIsSet(name);
        m_old = qgetenv(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// Runs a tool to its end: exit code (-1 when it could not run) and standard output.
std::pair<int, QByteArray> RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return {-1, {}};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput()};
}

struct Probe {
    QStringList codecs;
    int width = 0, height = 0;
    double duration = 0; // of the file
    double videoDuration = 0;
};

std::optional<Probe> ProbeFile(const QString& file) {
    const auto [code, out] =
        RunTool(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-of"),
                                       QStringLiteral("json"), QStringLiteral("-show_streams"),
                                       QStringLiteral("-show_format"), file});
    if (code != 0) return std::nullopt;
    const QJsonObject root = QJsonDocument::fromJson(out).object();
    Probe p;
    for (const QJsonValue& v : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject s = v.toObject();
        p.codecs << s.value(QStringLiteral("codec_name")).toString();
        if (s.value(QStringLiteral("codec_type")).toString() == QLatin1String("video")) {
            p.width = s.value(QStringLiteral("width")).toInt();
            p.height = s.value(QStringLiteral("height")).toInt();
            p.videoDuration = s.value(QStringLiteral("duration")).toString().toDouble();
        }
    }
    p.duration = root.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble();
    return p;
}

// Pictures a player can decode from the file.
int DecodableFrames(const QString& file) {
    const auto [code, out] = RunTool(QStringLiteral("ffprobe"),
                                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                                  QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                                  QStringLiteral("-show_entries"), QStringLiteral("stream=nb_read_frames"),
                                  QStringLiteral("-of"), QStringLiteral("csv=p=0"), file});
    return code == 0 ? out.trimmed().toInt() : -1;
}

QImage FrameAt(const QString& file, double seconds, const QString& png) {
    const auto [code, out] =
        RunTool(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                      QStringLiteral("-ss"), QString::number(seconds), QStringLiteral("-i"), file,
                                      QStringLiteral("-frames:v"), QStringLiteral("1"), png});
    Q_UNUSED(out);
    return code == 0 ? QImage(png) : QImage();
}

bool Near(QRgb c, const QColor& want, int tolerance = 48) {
    return std::abs(qRed(c) - want.red()) <= tolerance && std::abs(qGreen(c) - want.green()) <= tolerance &&
           std::abs(qBlue(c) - want.blue()) <= tolerance;
}

// First and last position along a line where the picture shows the red of the rectangle.
std::pair<int, int> RedSpan(const QImage& img, bool horizontal, int at) {
    int first = -1, last = -1;
    const int n = horizontal ? img.width() : img.height();
    for (int i = 0; i < n; ++i) {
        const QRgb c = horizontal ? img.pixel(i, at) : img.pixel(at, i);
        if (Near(c, kRed, 80)) {
            if (first < 0) first = i;
            last = i;
        }
    }
    return {first, last};
}

class Framecast : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_xvfb = std::make_unique<XvfbServer>(XvfbServer::Options{kScreenW, kScreenH, false, false});
        if (!PulseServer::binary().isEmpty()) {
            s_pulse = std::make_unique<PulseServer>();
            QString why;
            if (!s_pulse->start(PulseServer::standardModules(), &why)) s_pulse.reset();
        }
        s_library = std::make_unique<TFramecastLibrary>();
        s_library->Load(QStringLiteral(CHALKON_BIN_DIR));
    }
    static void TearDownTestSuite() {
        s_library.reset();
        s_pulse.reset();
        s_xvfb.reset();
    }

    void SetUp() override {
        ASSERT_TRUE(s_xvfb->running());
        ASSERT_TRUE(s_pulse) << "no private sound server";
        ASSERT_TRUE(s_library->Loaded()) << "libframecast.so is not beside the program";
        ASSERT_TRUE(s_library->StartEnc && s_library->EndEnc);
        ASSERT_TRUE(m_dir.isValid());
        m_display = std::make_unique<ScopedEnv>("DISPLAY", s_xvfb->display().toLocal8Bit());
        // An X11 session, whatever session the tests were started from.
        m_sessionType = std::make_unique<ScopedEnv>("XDG_SESSION_TYPE", QByteArray("x11"));
        m_wayland = std::make_unique<ScopedEnv>("WAYLAND_DISPLAY", QByteArray());
        ASSERT_TRUE(m_scene.Open(s_xvfb->display(), kBackground, kRedRect, kRed));
        m_scene.MovePointer(kPointer.x(), kPointer.y());
    }
    void TearDown() override {
        // A failed test must not leave the library recording for the next one.
        if (s_library && s_library->EndEnc) s_library->EndEnc();
    }

    QString Path(const QString& name) const { return m_dir.filePath(name); }
    bool Start(const QString& path) { return s_library->StartEnc(QFile::encodeName(path).constData(), 0); }
    void End() { s_library->EndEnc(); }

    static std::unique_ptr<XvfbServer> s_xvfb;
    static std::unique_ptr<PulseServer> s_pulse;
    static std::unique_ptr<TFramecastLibrary> s_library;
    QTemporaryDir m_dir;
    ScreenScene m_scene;
    std::unique_ptr<ScopedEnv> m_display, m_sessionType, m_wayland;
};
std::unique_ptr<XvfbServer> Framecast::s_xvfb;
std::unique_ptr<PulseServer> Framecast::s_pulse;
std::unique_ptr<TFramecastLibrary> Framecast::s_library;

// The two recording calls, why a start failed, and the program's keeping of the desktop's
// permission to share the screen; nothing else.
TEST(FramecastLibrary, ExportsOnlyItsEntryPoints) {
    const QString lib = QStringLiteral(CHALKON_BIN_DIR) + QStringLiteral("/libframecast.so");
    ASSERT_TRUE(QFile::exists(lib));
    const auto [code, out] = RunTool(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), lib});
    ASSERT_EQ(code, 0);
    QStringList names;
    for (const QByteArray& line : out.split('\n'))
        if (const QList<QByteArray> parts = line.simplified().split(' '); parts.size() == 3)
            names << QString::fromLatin1(parts[2]);
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("EndEnc"), QStringLiteral("FramecastLastError"),
                                  QStringLiteral("FramecastRestoreToken"), QStringLiteral("FramecastSetRestoreToken"),
                                  QStringLiteral("StartEnc")}));
}

// Loading the library at every program start must not load FFmpeg: the engine that links it
// lies beside the library and is loaded when a recording starts.
TEST(FramecastLibrary, LinksNoFFmpegItself) {
    const QString bin = QStringLiteral(CHALKON_BIN_DIR);
    ASSERT_TRUE(QFile::exists(bin + QStringLiteral("/libframecast-engine.so")));
    const auto [code, out] = RunTool(QStringLiteral("ldd"), {bin + QStringLiteral("/libframecast.so")});
    ASSERT_EQ(code, 0);
    EXPECT_FALSE(out.contains("libav")) << out.toStdString();
    EXPECT_FALSE(out.contains("libsw")) << out.toStdString();
}

TEST_F(Framecast, RecordsTheWholeScreenAndTheSoundForAsLongAsItRuns) {
    const QString file = Path(QStringLiteral("lecture.wmv"));
    ASSERT_TRUE(Start(file));
    QThread::msleep(3000);
    End();

    const std::optional<Probe> p = ProbeFile(file);
    ASSERT_TRUE(p) << "not a readable file";
    EXPECT_TRUE(p->codecs.contains(QStringLiteral("wmv2"))) << p->codecs.join(u',').toStdString();
    EXPECT_TRUE(p->codecs.contains(QStringLiteral("wmav2"))) << p->codecs.join(u',').toStdString();
    EXPECT_EQ(p->width, kScreenW);
    EXPECT_EQ(p->height, kScreenH);
    EXPECT_NEAR(p->duration, 3.0, 0.6);
    EXPECT_NEAR(p->videoDuration, 3.0, 0.6);

    const QImage frame = FrameAt(file, 2.0, Path(QStringLiteral("at2.png")));
    ASSERT_FALSE(frame.isNull());
    ASSERT_EQ(frame.size(), QSize(kScreenW, kScreenH));
    // The rectangle's inside is red and the screen around it keeps its colour.
    const QRect inner = kRedRect.adjusted(8, 8, -8, -8);
    for (const QPoint& pt : {inner.topLeft(), inner.topRight(), inner.bottomLeft(), inner.bottomRight(),
                             inner.center()})
        EXPECT_TRUE(Near(frame.pixel(pt), kRed)) << pt.x() << "," << pt.y();
    const QRect outer = kRedRect.adjusted(-8, -8, 8, 8);
    for (const QPoint& pt : {outer.topLeft(), outer.topRight(), outer.bottomLeft(), outer.bottomRight(),
                             QPoint(1200, 60), QPoint(60, 740)})
        EXPECT_TRUE(Near(frame.pixel(pt), kBackground)) << pt.x() << "," << pt.y();
    // And it sits exactly where it is on the screen.
    const auto [left, right] = RedSpan(frame, true, kRedRect.center().y());
    const auto [top, bottom] = RedSpan(frame, false, kRedRect.center().x());
    EXPECT_NEAR(left, kRedRect.left(), 2);
    EXPECT_NEAR(right, kRedRect.right(), 2);
    EXPECT_NEAR(top, kRedRect.top(), 2);
    EXPECT_NEAR(bottom, kRedRect.bottom(), 2);
    // The pointer is part of the picture.
    int pointerPixels = 0;
    for (int y = kPointer.y() - 16; y < kPointer.y() + 16; ++y)
        for (int x = kPointer.x() - 16; x < kPointer.x() + 16; ++x)
            if (!Near(frame.pixel(x, y), kBackground, 60)) ++pointerPixels;
    EXPECT_GT(pointerPixels, 10);
}

struct RefusedCase {
    const char* what;
    QByteArray display; // null: no DISPLAY at all; empty: the test's screen
    bool inFolder;      // the path is in the test's folder
    const char* path;
    const char* reason; // what FramecastLastError says
};

TEST_F(Framecast, RefusesToStartWithoutScreenOrWritableFileAndLeavesNoFile) {
    const RefusedCase cases[] = {
        {"no display", QByteArray(), true, "a.wmv", "There is no X display to record (DISPLAY is not set)."},
        {"display not running", QByteArray(":4711"), true, "b.wmv", "Cannot open the screen \":4711\": "},
        {"folder missing", QByteArray(""), true, "missing/c.wmv", "Cannot create the file \""},
        {"path is a folder", QByteArray(""), true, "", "Cannot create the file \""},
        {"place nobody may write", QByteArray(""), false, "/proc/chalkon-framecast.wmv", "Cannot create the file \""},
        {"empty path", QByteArray(""), false, "", "No file to record into."},
    };
    ASSERT_TRUE(s_library->LastError);
    const QStringList before = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const RefusedCase& c : cases) {
        std::optional<ScopedEnv> display;
        if (c.display.isNull() || !c.display.isEmpty()) display.emplace("DISPLAY", c.display);
        const QString path = c.inFolder ? Path(QString::fromLatin1(c.path)) : QString::fromLatin1(c.path);
        EXPECT_FALSE(Start(path)) << c.what;
        EXPECT_TRUE(s_library->LastErrorText().startsWith(QString::fromUtf8(c.reason)))
            << c.what << ": " << s_library->LastErrorText().toStdString();
        if (!path.isEmpty() && !QFileInfo(path).isDir()) {
            EXPECT_FALSE(QFile::exists(path)) << c.what;
        }
        End(); // nothing to end: does nothing
    }
    EXPECT_FALSE(s_library->StartEnc(nullptr, 0));
    EXPECT_EQ(s_library->LastErrorText(), QStringLiteral("No file to record into."));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);

    // The refusals left nothing behind: a recording starts as usual afterwards.
    const QString file = Path(QStringLiteral("after.wmv"));
    ASSERT_TRUE(Start(file));
    EXPECT_EQ(s_library->LastErrorText(), QString()) << "a start that worked has no reason to give";
    QThread::msleep(1000);
    End();
    EXPECT_GT(DecodableFrames(file), 3);
}

// A private session bus with nothing on it: a desktop without the ScreenCast portal.
class BareSessionBus {
public:
    explicit BareSessionBus(const QString& folder) : m_socket(folder + QStringLiteral("/bare-bus")) {
        const QString config = folder + QStringLiteral("/bare-bus.conf");
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly)) return;
        f.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig><type>session</type>"
                "<listen>unix:path=" + QFile::encodeName(m_socket) + "</listen><auth>EXTERNAL</auth>"
                "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                "<allow own=\"*\"/></policy></busconfig>\n");
        f.close();
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                                                     QStringLiteral("--nopidfile")});
        // Until it runs, waiting for its end returns at once: wait for the start first, then
        // for the socket, up to 5 s.
        if (!m_bus.waitForStarted(5000)) return;
        for (int i = 0; i < 200 && !QFileInfo(m_socket).exists() && m_bus.state() != QProcess::NotRunning; ++i)
            m_bus.waitForFinished(25);
    }
    ~BareSessionBus() {
        m_bus.kill(); // by its pid
        m_bus.waitForFinished();
    }
    bool running() const { return m_bus.state() == QProcess::Running && QFileInfo(m_socket).exists(); }
    QByteArray address() const { return "unix:path=" + QFile::encodeName(m_socket); }

private:
    QString m_socket;
    QProcess m_bus;
};

struct WaylandCase {
    const char* what;
    QByteArray sessionType;   // null: not set
    QByteArray waylandDisplay;
    bool bareBus;             // a session bus without the portal; else none at all
};

// On a Wayland session the X server (here the test's Xvfb stands in for XWayland) shows none
// of the native programs: recording it would give a black film that looks like a lecture.
// Without the desktop's screen sharing the library refuses and says why.
TEST_F(Framecast, OnAWaylandSessionWithoutScreenSharingRefusesWithTheReasonAndNeverRecordsXWayland) {
    const WaylandCase cases[] = {
        {"Wayland session, no session bus", "wayland", "wayland-0", false},
        {"Wayland session, a session bus without the portal", "wayland", "wayland-0", true},
        {"a compositor announced by a session that does not say its kind", QByteArray(), "wayland-0", true},
    };
    ASSERT_TRUE(s_library->LastError);
    BareSessionBus bare(m_dir.path());
    ASSERT_TRUE(bare.running()) << "dbus-daemon did not start";
    for (const WaylandCase& c : cases) {
        ScopedEnv type("XDG_SESSION_TYPE", c.sessionType);
        ScopedEnv wayland("WAYLAND_DISPLAY", c.waylandDisplay);
        ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", c.bareBus ? bare.address() : QByteArray());
        ScopedEnv runtime("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path())); // no "bus" socket in it
        const QString file = Path(QStringLiteral("wayland.wmv"));
        EXPECT_FALSE(Start(file)) << c.what;
        EXPECT_FALSE(QFile::exists(file)) << c.what;
        char why[1024] = {};
        EXPECT_EQ(s_library->LastError(why, sizeof why), int(TFramecastFailure::NoScreenSharing)) << c.what;
        EXPECT_TRUE(QString::fromUtf8(why).contains(QStringLiteral("screen sharing"))) << c.what << ": " << why;
        End();
    }
    // Back on the X11 session the same library records as before, and says nothing is wrong.
    const QString file = Path(QStringLiteral("x11-again.wmv"));
    ASSERT_TRUE(Start(file));
    char why[64] = {};
    EXPECT_EQ(s_library->LastError(why, sizeof why), 0);
    QThread::msleep(1000);
    End();
    EXPECT_GT(DecodableFrames(file), 3);
}

TEST_F(Framecast, SecondStartWhileRecordingIsRefusedAndTheFirstGoesOn) {
    const QString first = Path(QStringLiteral("first.wmv"));
    const QString second = Path(QStringLiteral("second.wmv"));
    ASSERT_TRUE(Start(first));
    EXPECT_FALSE(Start(second));
    EXPECT_EQ(s_library->LastErrorText(), QStringLiteral("A screen recording is already running."));
    EXPECT_FALSE(QFile::exists(second));
    QThread::msleep(1500);
    End();
    const std::optional<Probe> p = ProbeFile(first);
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->videoDuration, 1.5, 0.6);
    EXPECT_GT(DecodableFrames(first), 8);
}

TEST_F(Framecast, EndWithoutStartAndEndTwiceDoNothing) {
    End();
    End();
    const QString file = Path(QStringLiteral("once.wmv"));
    ASSERT_TRUE(Start(file));
    QThread::msleep(1000);
    End();
    auto digest = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                           : QByteArray();
    };
    const QByteArray finished = digest();
    ASSERT_FALSE(finished.isEmpty());
    End();
    EXPECT_EQ(digest(), finished);
    EXPECT_GT(DecodableFrames(file), 3);
}

TEST_F(Framecast, RecordsThePictureAloneWithoutASoundServer) {
    ScopedEnv noServer("PULSE_SERVER", QByteArray("unix:") + QFile::encodeName(Path(QStringLiteral("no-such-socket"))));
    const QString file = Path(QStringLiteral("silent.wmv"));
    ASSERT_TRUE(Start(file));
    QThread::msleep(1500);
    End();
    const std::optional<Probe> p = ProbeFile(file);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->codecs, QStringList{QStringLiteral("wmv2")});
    EXPECT_EQ(p->width, kScreenW);
    EXPECT_NEAR(p->videoDuration, 1.5, 0.6);
}

TEST_F(Framecast, KilledRecorderLeavesAPlayableFile) {
    const QString file = Path(QStringLiteral("killed.wmv"));
    QProcess recorder;
    recorder.start(QStringLiteral(CHALKON_FRAMECAST_PROBE), {QStringLiteral(CHALKON_BIN_DIR), file});
    ASSERT_TRUE(recorder.waitForStarted());
    QByteArray said;
    while (!said.contains('\n') && recorder.waitForReadyRead(20000)) said += recorder.readAllStandardOutput();
    ASSERT_EQ(said.trimmed(), QByteArray("recording"));
    QThread::msleep(2500);
    recorder.kill(); // SIGKILL: no trailer, no clean-up
    ASSERT_TRUE(recorder.waitForFinished());
    EXPECT_EQ(recorder.exitStatus(), QProcess::CrashExit);

    ASSERT_TRUE(ProbeFile(file)) << "not a readable file";
    EXPECT_GT(DecodableFrames(file), 10);
    const QImage frame = FrameAt(file, 1.0, Path(QStringLiteral("at1.png")));
    ASSERT_FALSE(frame.isNull());
    EXPECT_TRUE(Near(frame.pixel(kRedRect.center()), kRed));
}

} // namespace
