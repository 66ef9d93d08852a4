// The screen-recording library on a real Wayland desktop: a headless GNOME 43 with its portals
// and PipeWire, started by the suite. The recordings run in a process of the desktop's user
// (the portals answer no other user), through the program's loader; the teacher's answers to
// the desktop's "share your screen?" dialog are clicks through mutter's RemoteDesktop.
#include "platform/Framecast.h"

#include "GnomeDesktop.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <functional>
#include <memory>
#include <sys/stat.h>

using testsupport::GnomeDesktop;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
const QColor kBackground(0x2a, 0x7d, 0x4f);

// Where GNOME 43 puts its screen sharing dialog on a 1920x1080 monitor: the monitor's row
// (chosen first), and the Share and Cancel buttons of its header.
const QPointF kMonitorRow(959, 582);
const QPointF kShareButton(1172, 429);
const QPointF kCancelButton(750, 429);

// The pointer's way across the screen while a lecture records: the picture keeps changing, as
// PipeWire sends pictures only of a screen that changes.
constexpr int kPointerRow = 300;

std::pair<int, QByteArray> RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {-1, {}};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput()};
}

struct Probe {
    int width = 0, height = 0;
    double videoDuration = 0;
    QString codec;
};

Probe ProbeFile(const QString& file) {
    Probe p;
    const auto [code, out] = RunTool(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"),
                                                                QStringLiteral("-of"), QStringLiteral("json"),
                                                                QStringLiteral("-show_streams"), file});
    if (code != 0) return p;
    for (const QJsonValue& v : QJsonDocument::fromJson(out).object().value(QStringLiteral("streams")).toArray()) {
        const QJsonObject s = v.toObject();
        if (s.value(QStringLiteral("codec_type")).toString() != QLatin1String("video")) continue;
        p.codec = s.value(QStringLiteral("codec_name")).toString();
        p.width = s.value(QStringLiteral("width")).toInt();
        p.height = s.value(QStringLiteral("height")).toInt();
        p.videoDuration = s.value(QStringLiteral("duration")).toString().toDouble();
    }
    return p;
}

// The film's pictures, `perSecond` of them a second, decoded by ffmpeg.
QList<QImage> FramesOf(const QString& file, int perSecond, const QString& folder) {
    const QString pattern = folder + QStringLiteral("/frame-%03d.png");
    const auto [code, out] = RunTool(QStringLiteral("ffmpeg"),
                                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                      QStringLiteral("-i"), file, QStringLiteral("-vf"),
                                      QStringLiteral("fps=%1").arg(perSecond), pattern});
    Q_UNUSED(out);
    QList<QImage> frames;
    for (int i = 1; code == 0; ++i) {
        const QImage frame(folder + QStringLiteral("/frame-%1.png").arg(i, 3, 10, QLatin1Char('0')));
        if (frame.isNull()) break;
        frames << frame;
    }
    return frames;
}

bool Near(QRgb c, const QColor& want, int tolerance = 40) {
    return std::abs(qRed(c) - want.red()) <= tolerance && std::abs(qGreen(c) - want.green()) <= tolerance &&
           std::abs(qBlue(c) - want.blue()) <= tolerance;
}

// The middle of what is not background along the pointer's row: where the pointer is drawn.
double PointerX(const QImage& frame) {
    double sum = 0;
    int n = 0;
    for (int y = kPointerRow - 4; y < kPointerRow + 24; ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (!Near(frame.pixel(x, y), kBackground, 60)) {
                sum += x;
                ++n;
            }
    return n > 20 ? sum / n : -1;
}

class FramecastOnGnome : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (const QStringList missing = GnomeDesktop::missingPrograms(); !missing.isEmpty()) {
            s_skip = QStringLiteral("no GNOME desktop to record: not installed: ") + missing.join(QStringLiteral(", "));
            return;
        }
        s_desktop = std::make_unique<GnomeDesktop>();
        GnomeDesktop::Options options;
        options.width = kWidth;
        options.height = kHeight;
        options.background = kBackground.name();
        QString why;
        if (!s_desktop->start(options, &why)) {
            s_failure = why;
            s_desktop.reset();
        }
    }
    static void TearDownTestSuite() { s_desktop.reset(); }

    void SetUp() override {
        if (!s_skip.isEmpty()) GTEST_SKIP() << s_skip.toStdString();
        if (s_failure.startsWith(QLatin1String("the tests run as root"))) GTEST_SKIP() << s_failure.toStdString();
        ASSERT_TRUE(s_desktop) << s_failure.toStdString();
        m_out = s_desktop->makeFolder(QStringLiteral("out-") + QString::fromLatin1(
                                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name()));
        ASSERT_FALSE(m_out.isEmpty());
    }

    // Starts a recorder of the desktop's user into `file`; `programToken` goes through the
    // program's call pair when given.
    void StartRecorder(QProcess& recorder, const QString& file, const QString& programToken = QString()) {
        QStringList args = {QStringLiteral(CHALKON_BIN_DIR), file};
        if (!programToken.isNull()) args << QStringLiteral("--program-token") << programToken;
        s_desktop->startAsUser(recorder, QStringLiteral(CHALKON_FRAMECAST_PROBE), args);
        ASSERT_TRUE(recorder.waitForStarted());
    }

    // The recorder's next line, while `meanwhile` runs now and then (the teacher's clicks);
    // empty when it said nothing in time.
    static QByteArray NextLine(QProcess& recorder, const std::function<void()>& meanwhile, int millis) {
        QDeadlineTimer deadline(millis);
        while (!recorder.canReadLine() && !deadline.hasExpired() && recorder.state() == QProcess::Running) {
            if (meanwhile) meanwhile();
            recorder.waitForReadyRead(500);
        }
        return recorder.canReadLine() ? recorder.readLine().trimmed() : QByteArray();
    }

    // Ends the recording: the recorder's CPU seconds, -1 when it did not end.
    static double End(QProcess& recorder) {
        recorder.write("end\n");
        const QByteArray ended = NextLine(recorder, nullptr, 30000);
        recorder.waitForFinished(10000);
        return ended.startsWith("ended ") ? ended.mid(6).toDouble() : -1;
    }

    static void ShareTheScreen() {
        s_desktop->click(kMonitorRow);
        s_desktop->click(kShareButton);
    }

    QString TokenFile() const { return s_desktop->home() + QStringLiteral("/.config/framecast/screencast-token"); }

    static std::unique_ptr<GnomeDesktop> s_desktop;
    static QString s_skip, s_failure;
    QString m_out;
};
std::unique_ptr<GnomeDesktop> FramecastOnGnome::s_desktop;
QString FramecastOnGnome::s_skip;
QString FramecastOnGnome::s_failure;

TEST_F(FramecastOnGnome, TheTeachersNoIsReportedAsARefusalAndLeavesNoFile) {
    QFile::remove(TokenFile()); // no permission from an earlier test: the desktop asks
    const QString file = m_out + QStringLiteral("/refused.wmv");
    QProcess recorder;
    StartRecorder(recorder, file);
    const QByteArray said = NextLine(recorder, [] { s_desktop->click(kCancelButton); }, 30000);
    EXPECT_TRUE(said.startsWith("not started 3 ")) << said.toStdString();
    EXPECT_TRUE(said.contains("refused")) << said.toStdString();
    recorder.waitForFinished(10000);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(QFile::exists(TokenFile())) << "a refusal is no permission to keep";
}

TEST_F(FramecastOnGnome, RecordsTheLiveScreenAfterTheTeachersYesAndAsksOnlyOnce) {
    const QString first = m_out + QStringLiteral("/first.wmv");
    {
        QProcess recorder;
        StartRecorder(recorder, first);
        // StartEnc returns once pictures flow: only after the Share click.
        ASSERT_EQ(NextLine(recorder, ShareTheScreen, 30000), QByteArray("recording"))
            << recorder.readAllStandardError().toStdString();
        // Three seconds of a pointer crossing the screen.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 3000)
            s_desktop->movePointer(QPointF(200 + clock.elapsed() * 0.45, kPointerRow));
        EXPECT_GT(End(recorder), 0);
    }
    const Probe p = ProbeFile(first);
    EXPECT_EQ(p.codec, QStringLiteral("wmv2"));
    EXPECT_EQ(p.width, kWidth);
    EXPECT_EQ(p.height, kHeight);
    EXPECT_NEAR(p.videoDuration, 3.0, 0.7);

    // The film shows the desktop, not black: its background wherever the pointer was not, the
    // shell's dark top bar, and the pointer crossing the screen as it did.
    const QList<QImage> frames = FramesOf(first, 4, m_out);
    ASSERT_GE(frames.size(), 8);
    for (const QImage* frame : {&frames.first(), &frames.last()}) {
        for (const QPoint& pt : {QPoint(100, 600), QPoint(960, 900), QPoint(1800, 1000), QPoint(1700, 200)})
            EXPECT_TRUE(Near(frame->pixel(pt), kBackground)) << pt.x() << "," << pt.y() << " "
                                                             << QColor(frame->pixel(pt)).name().toStdString();
        EXPECT_LT(qGray(frame->pixel(400, 8)), 60) << "no top bar";
    }
    QList<double> way;
    for (const QImage& frame : frames)
        if (const double x = PointerX(frame); x >= 0) way << x;
    ASSERT_GE(way.size(), 4) << "no pointer in the pictures";
    EXPECT_TRUE(std::is_sorted(way.begin(), way.end())) << "the pointer went back and forth";
    EXPECT_GT(way.last() - way.first(), 600) << "the picture did not follow the pointer";

    // The desktop's permission is kept for the user alone, and the next start asks nothing.
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(TokenFile()).constData(), &st), 0) << "no permission kept";
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const QString second = m_out + QStringLiteral("/second.wmv");
    QProcess recorder;
    StartRecorder(recorder, second);
    ASSERT_EQ(NextLine(recorder, nullptr, 30000), QByteArray("recording")) << "asked again";
    s_desktop->movePointer(QPointF(900, kPointerRow));
    s_desktop->movePointer(QPointF(1000, kPointerRow));
    EXPECT_GT(End(recorder), 0);
    EXPECT_EQ(ProbeFile(second).width, kWidth);
}

// The program keeps the permission in its settings: handed over before the start, the one to
// keep taken back after it; the library's own file is left alone.
TEST_F(FramecastOnGnome, TheProgramsKeptPermissionSparesTheQuestion) {
    QFile kept(TokenFile());
    if (!kept.exists()) {
        // This test alone: the teacher says yes once, through the library's own keeping.
        QProcess recorder;
        StartRecorder(recorder, m_out + QStringLiteral("/once.wmv"));
        ASSERT_EQ(NextLine(recorder, ShareTheScreen, 30000), QByteArray("recording"));
        End(recorder);
    }
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QString token = QString::fromUtf8(kept.readAll()).trimmed();
    kept.close();
    ASSERT_FALSE(token.isEmpty());

    const QString file = m_out + QStringLiteral("/program.wmv");
    QProcess recorder;
    StartRecorder(recorder, file, token);
    ASSERT_EQ(NextLine(recorder, nullptr, 30000), QByteArray("recording")) << "asked again";
    const QByteArray newToken = NextLine(recorder, nullptr, 5000);
    EXPECT_TRUE(newToken.startsWith("token ") && newToken.size() > 10) << newToken.toStdString();
    s_desktop->movePointer(QPointF(700, kPointerRow));
    s_desktop->movePointer(QPointF(800, kPointerRow));
    EXPECT_GT(End(recorder), 0);
    EXPECT_EQ(ProbeFile(file).width, kWidth);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(kept.readAll()).trimmed(), token);
}

} // namespace
