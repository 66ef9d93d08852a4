// A recorded lecture exported as a video: read back with FFmpeg, frame by frame against the
// replay, through the function and through the real chalkon-player program.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "LectureFixture.h"
#include "media/MediaReader.h"
#include "media/VideoExport.h"
#include "notes/ContentsHeader.h"
#include "notes/ProjectArchive.h"
#include "replay/Replay.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <map>

namespace {

// What FFmpeg reads back from a written video.
struct TReadBack {
    bool Opened = false;
    QString Container, VideoCodec, AudioCodec;
    double Duration = 0.0;
    QSize Size;
    int SampleRate = 0;
    std::map<int, QImage> Frames; // by frame number, the ones asked for
    int FrameCount = 0;
};

TReadBack ReadBack(const QString& path, double fps, const QList<double>& times) {
    TReadBack rb;
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) return rb;
    if (avformat_find_stream_info(ic, nullptr) < 0) {
        avformat_close_input(&ic);
        return rb;
    }
    rb.Opened = true;
    rb.Container = ic->iformat->name;
    rb.Duration = ic->duration / double(AV_TIME_BASE);
    const int v = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int a = av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (a >= 0) {
        rb.AudioCodec = avcodec_get_name(ic->streams[a]->codecpar->codec_id);
        rb.SampleRate = ic->streams[a]->codecpar->sample_rate;
    }
    if (v < 0) {
        avformat_close_input(&ic);
        return rb;
    }
    const AVCodecParameters* par = ic->streams[v]->codecpar;
    rb.VideoCodec = avcodec_get_name(par->codec_id);
    rb.Size = QSize(par->width, par->height);
    std::map<int, bool> wanted;
    for (double t : times) wanted[int(std::lround(t * fps))] = true;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, par);
    avcodec_open2(dec, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    SwsContext* sws = nullptr;
    const AVRational tb = ic->streams[v]->time_base;
    auto take = [&] {
        while (avcodec_receive_frame(dec, f) >= 0) {
            const int n = int(std::lround(f->best_effort_timestamp * av_q2d(tb) * fps));
            ++rb.FrameCount;
            if (wanted.count(n)) {
                sws = sws_getCachedContext(sws, f->width, f->height, AVPixelFormat(f->format), f->width, f->height,
                                           AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
                QImage img(f->width, f->height, QImage::Format_RGB32);
                uint8_t* dst[4] = {img.bits(), nullptr, nullptr, nullptr};
                int lines[4] = {int(img.bytesPerLine()), 0, 0, 0};
                sws_scale(sws, f->data, f->linesize, 0, f->height, dst, lines);
                rb.Frames[n] = img;
            }
            av_frame_unref(f);
        }
    };
    while (av_read_frame(ic, pkt) >= 0) {
        if (pkt->stream_index == v) {
            avcodec_send_packet(dec, pkt);
            take();
        }
        av_packet_unref(pkt);
    }
    avcodec_send_packet(dec, nullptr);
    take();
    sws_freeContext(sws);
    av_frame_free(&f);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&ic);
    return rb;
}

// The replayed view at t as the video should show it: scaled into `size`, black bars around.
QImage Expected(TReplay& replay, double t, QSize size) {
    const QImage& view = replay.Frame(t);
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::black);
    const QSize scaled = view.size().scaled(size, Qt::KeepAspectRatio);
    const QRect r(QPoint((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2), scaled);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(r, view);
    return out;
}

// Mean absolute difference per channel (0..255) over the pixels where `mask` holds (all when
// there is no mask).
double MeanDiff(const QImage& a, const QImage& b, const std::function<bool(int, int)>& mask = {}) {
    if (a.size() != b.size()) return 255.0;
    double sum = 0;
    long count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (mask && !mask(x, y)) continue;
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
            ++count;
        }
    return count ? sum / (3.0 * count) : 0.0;
}

// Where two pictures differ clearly: the ink added between two moments.
std::function<bool(int, int)> InkBetween(const QImage& before, const QImage& after) {
    return [before, after](int x, int y) {
        const QRgb p = before.pixel(x, y), q = after.pixel(x, y);
        return std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 96;
    };
}

class VideoExportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Dir = new QTemporaryDir;
        Audio = fixtures::RecordLecture(Dir->path(), fixtures::TenSecondLecture());
    }
    static void TearDownTestSuite() {
        delete Dir;
        Dir = nullptr;
    }
    void SetUp() override { ASSERT_FALSE(Audio.Path.isEmpty()); }
    QString Out(const QString& name) const { return Own.filePath(name); }
    // Nothing but what the test expects in its output folder.
    QStringList OutFiles() const { return QDir(Own.path()).entryList(QDir::Files); }

    static QTemporaryDir* Dir;
    static fixtures::TLectureFile Audio;
    QTemporaryDir Own;
};
QTemporaryDir* VideoExportTest::Dir = nullptr;
fixtures::TLectureFile VideoExportTest::Audio;

// Thresholds for the lossy codecs. The whole frame: within 1 level (of 0..255 per channel, on
// average) of the replay's; the codecs here reach 0.05. The ink drawn between two moments, where
// thin lines lose most in the coding: within a quarter of the ink's own contrast (the codecs
// here reach 6 %), while a frame without that ink keeps most of it.
constexpr double FrameTolerance = 1.0;
constexpr double InkKept = 0.25;
constexpr double InkMissing = 0.8;

struct TFormatCase {
    const char* Name;
    QSize Size;
    const char* Container;
    const char* Video;
    const char* Audio;
};

class VideoExportFormats : public VideoExportTest, public ::testing::WithParamInterface<TFormatCase> {};

// The 10 s lecture, exported: its length, the asked size, sound, and the frame at 5 s is the
// replay's frame at 5 s, with the second stroke's ink and without the third.
TEST_P(VideoExportFormats, ExportsTheLectureAsTheReplayShowsIt) {
    const TFormatCase c = GetParam();
    TVideoExportSettings s;
    s.Input = Audio.Path;
    s.Output = Out(c.Name);
    s.Size = c.Size;
    QList<int> progress;
    s.Progress = [&progress](int p) { progress << p; };
    TVideoExportResult r;
    ASSERT_NO_THROW(r = ExportVideo(s));
    EXPECT_EQ(OutFiles(), QStringList{c.Name}); // no .part left
    EXPECT_NEAR(r.Frames, 250, 2);
    // The page stands still between strokes: those frames are not converted again.
    EXPECT_LT(r.ConvertedFrames, 100);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    const TReadBack rb = ReadBack(s.Output, 25, {0.5, 2.0, 5.0, 9.5});
    ASSERT_TRUE(rb.Opened);
    EXPECT_NE(rb.Container.indexOf(c.Container), -1) << rb.Container.toStdString();
    EXPECT_EQ(rb.VideoCodec, c.Video);
    EXPECT_EQ(rb.AudioCodec, c.Audio);
    EXPECT_EQ(rb.SampleRate, 48000);
    EXPECT_NEAR(rb.Duration, 10.0, 0.2);
    EXPECT_EQ(rb.Size, c.Size);
    EXPECT_NEAR(rb.FrameCount, r.Frames, 1);

    auto lecture = TLecture::Open(Audio.Path);
    ASSERT_TRUE(lecture);
    TReplay replay(*lecture);
    const QImage at2 = Expected(replay, 2.0, c.Size);
    const QImage at5 = Expected(replay, 5.0, c.Size);
    const QImage at9 = Expected(replay, 9.5, c.Size);
    // The lecture itself: the second stroke is there at 5 s, not at 2 s.
    const auto ink = InkBetween(at2, at5);
    long inkPixels = 0;
    for (int y = 0; y < at5.height(); ++y)
        for (int x = 0; x < at5.width(); ++x) inkPixels += ink(x, y);
    ASSERT_GT(inkPixels, 50) << "the replay shows no stroke drawn between 2 s and 5 s";

    auto frameAt = [&rb](double t) {
        const auto it = rb.Frames.find(int(std::lround(t * 25)));
        return it == rb.Frames.end() ? QImage() : it->second;
    };
    const QImage got = frameAt(5.0);
    ASSERT_FALSE(got.isNull());
    const double contrast = MeanDiff(at2, at5, ink);
    EXPECT_LT(MeanDiff(got, at5), FrameTolerance);
    EXPECT_LT(MeanDiff(got, at5, ink), InkKept * contrast);
    EXPECT_GT(MeanDiff(frameAt(2.0), at5, ink), InkMissing * contrast); // the frame at 2 s lacks it
    EXPECT_LT(MeanDiff(frameAt(2.0), at2), FrameTolerance);
    EXPECT_LT(MeanDiff(frameAt(9.5), at9), FrameTolerance);

    // MP4: the index before the pictures, so playing starts before the whole file is there.
    if (QString(c.Container) == "mp4") {
        QFile f(s.Output);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        ASSERT_GE(bytes.indexOf("moov"), 0);
        EXPECT_LT(bytes.indexOf("moov"), bytes.indexOf("mdat"));
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, VideoExportFormats,
                         ::testing::Values(TFormatCase{"lecture.mp4", {1280, 720}, "mp4", "h264", "aac"},
                                           TFormatCase{"lecture.webm", {640, 480}, "webm", "vp9", "opus"},
                                           TFormatCase{"lecture.mkv", {480, 480}, "matroska", "h264", "aac"}),
                         [](const auto& info) { return QString(info.param.Name).replace('.', '_').toStdString(); });

// The sound of the video is the lecture's tone, in step with the pictures: the tone's phase
// at 4 s is that of the lecture's clock.
TEST_F(VideoExportTest, TheSoundIsTheLecturesInStep) {
    TVideoExportSettings s;
    s.Input = Audio.Path;
    s.Output = Out("sound.mp4");
    s.Size = {320, 240};
    ASSERT_NO_THROW(ExportVideo(s));
    TMediaReader r(s.Output, 48000, 1);
    ASSERT_TRUE(r.HasAudio());
    r.Seek(4.0);
    TMediaReader::TPiece p;
    std::vector<int16_t> pcm;
    while (pcm.size() < 4800 && r.Read(p))
        if (!p.Pcm.isEmpty()) {
            const auto* d = reinterpret_cast<const int16_t*>(p.Pcm.constData());
            pcm.insert(pcm.end(), d, d + p.Pcm.size() / 2);
        }
    ASSERT_GE(pcm.size(), 4800u);
    const fixtures::TMediaRecipe tone;
    // The best lag against the ideal tone, within +-2 ms: AAC keeps the phase when in step.
    int bestLag = 0;
    double best = 1e9;
    for (int lag = -96; lag <= 96; ++lag) {
        double err = 0;
        for (int i = 200; i < 4800 - 200; ++i) err += std::abs(pcm[i] / 32768.0 - fixtures::Tone(tone, 4.0 + (i - lag) / 48000.0));
        if (err < best) {
            best = err;
            bestLag = lag;
        }
    }
    EXPECT_LE(std::abs(bestLag), 2) << "the sound is " << bestLag << " samples off";
    EXPECT_LT(best / 4400, 0.03);
}

// A video lecture: the camera's picture of that moment in the bottom-right corner, in the
// black bar beside the page when the page's shape leaves one (the page stays whole).
TEST_F(VideoExportTest, AVideoLectureShowsTheCameraInACorner) {
    QTemporaryDir dir;
    const fixtures::TLectureRecipe recipe = fixtures::TenSecondLecture(true);
    const fixtures::TLectureFile video = fixtures::RecordLecture(dir.path(), recipe);
    ASSERT_FALSE(video.Path.isEmpty());
    TVideoExportSettings s;
    s.Input = video.Path;
    s.Output = Out("camera.mp4");
    ASSERT_NO_THROW(ExportVideo(s));
    const TReadBack rb = ReadBack(s.Output, 25, {4.5, 5.5});
    ASSERT_TRUE(rb.Opened);
    EXPECT_EQ(rb.Size, QSize(1280, 720));
    for (double t : {4.5, 5.5}) {
        SCOPED_TRACE(t);
        const QImage& f = rb.Frames.at(int(std::lround(t * 25)));
        const QColor want = recipe.Media.Colours[size_t(std::floor(t)) % recipe.Media.Colours.size()];
        const QColor got = f.pixelColor(1280 - 80, 720 - 65);
        EXPECT_LT(std::abs(got.red() - want.red()) + std::abs(got.green() - want.green()) +
                      std::abs(got.blue() - want.blue()),
                  60)
            << got.name().toStdString() << " instead of " << want.name().toStdString();
        // The page, all of it: its corners are white paper (the view is narrower than 16:9).
        const QSize view = video.ViewSize.scaled(1280, 720, Qt::KeepAspectRatio);
        ASSERT_LT(view.width(), 1280 - 160);
        const int left = (1280 - view.width()) / 2, right = left + view.width() - 1;
        for (QPoint corner : {QPoint(left + 4, 4), QPoint(right - 4, 4), QPoint(left + 4, 715), QPoint(right - 4, 715)})
            EXPECT_GT(f.pixelColor(corner).lightness(), 230) << corner.x() << "," << corner.y();
    }
}

// An export stopped half-way (Ctrl+C in the terminal) leaves nothing, and an older video of
// that name as it was.
TEST_F(VideoExportTest, AStoppedExportLeavesNothing) {
    const QString out = Out("stopped.mp4");
    {
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("last week's video");
    }
    std::atomic<bool> stop{false};
    TVideoExportSettings s;
    s.Input = Audio.Path;
    s.Output = out;
    s.Size = {320, 240};
    s.Stop = &stop;
    int reached = 0;
    s.Progress = [&](int p) {
        reached = p;
        if (p >= 40) stop = true;
    };
    try {
        ExportVideo(s);
        ADD_FAILURE() << "the export did not stop";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(QString(e.what()).indexOf("stopped"), -1) << e.what();
    }
    EXPECT_LT(reached, 50);
    EXPECT_EQ(OutFiles(), QStringList{"stopped.mp4"});
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("last week's video"));
}

// A lecture whose header claims a million seconds over its ten of sound, and whose sound file
// claims as much in its own header: the lecture lasts ten seconds, and so does its video.
TEST_F(VideoExportTest, TheLengthComesFromWhatTheLectureHolds) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("members");
    ASSERT_TRUE(QDir().mkpath(folder));
    UnpackArchive(Audio.Path, folder);
    {
        QFile f(folder + "/KVT.dat");
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        TContentsHeader h = TContentsHeader::FromBytes(f.read(TContentsHeader::Size));
        h.Duration = 1.0e6 * 1e7; // 100 ns units
        f.seek(0);
        f.write(h.ToBytes());
    }
    {
        // The ASF file properties: play and send duration, 100 ns units.
        QFile f(folder + "/$Audio.wma");
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray b = f.readAll();
        const QByteArray guid = QByteArray::fromHex("a1dcab8c47a9cf118ee400c00c205365");
        const qsizetype at = b.indexOf(guid);
        ASSERT_GE(at, 0);
        const quint64 claim = quint64(1.0e6 * 1e7);
        for (int field : {64, 72})
            for (int i = 0; i < 8; ++i) b[at + field + i] = char((claim >> (8 * i)) & 0xff);
        f.seek(0);
        f.write(b);
    }
    const QString lying = dir.filePath("lying.kvt");
    PackFolder(folder, lying);

    EXPECT_NEAR(MediaLength(folder + "/$Audio.wma"), 10.0, 0.2);
    const auto lecture = TLecture::Open(lying, MediaLength);
    ASSERT_TRUE(lecture);
    EXPECT_NEAR(lecture->Duration(), 10.0, 0.2);

    TVideoExportSettings s;
    s.Input = lying;
    s.Output = Out("lying.mp4");
    s.Size = {320, 240};
    TVideoExportResult r;
    ASSERT_NO_THROW(r = ExportVideo(s));
    EXPECT_NEAR(r.Frames, 250, 5);
    const TReadBack rb = ReadBack(s.Output, 25, {});
    ASSERT_TRUE(rb.Opened);
    EXPECT_NEAR(rb.Duration, 10.0, 0.3);
}

// A lecture whose sound file is damaged still gives its drawing, as far as its timeline goes,
// with silence and a word about it.
TEST_F(VideoExportTest, ADamagedSoundStillGivesTheDrawing) {
    QTemporaryDir dir;
    fixtures::TLectureRecipe recipe = fixtures::TenSecondLecture();
    recipe.DamagedMedia = true;
    const fixtures::TLectureFile lecture = fixtures::RecordLecture(dir.path(), recipe);
    ASSERT_FALSE(lecture.Path.isEmpty());
    QProcess p;
    const QString out = Out("damaged.mp4");
    p.start(CHALKON_BIN_DIR "/chalkon-player", {"--export-video", out, lecture.Path, "--size", "320x240"});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(err.contains("sound cannot be read")) << err.toStdString();
    const TReadBack rb = ReadBack(out, 25, {});
    EXPECT_EQ(rb.Size, QSize(320, 240));
    EXPECT_EQ(rb.AudioCodec, "aac");
    // The last stroke ends at 6.5 s.
    EXPECT_GT(rb.Duration, 6.3);
}

// Through the real program, without a display: progress on standard error, the file at the
// asked size (made even, as 4:2:0 pictures need), nothing else left in the folder.
TEST_F(VideoExportTest, TheProgramExportsWithoutADisplay) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    p.setProcessEnvironment(env);
    const QString out = Out("lesson.mp4");
    p.start(CHALKON_BIN_DIR "/chalkon-player", {"--export-video", out, Audio.Path, "--size", "855x481"});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(err.contains("\rExporting 100% ...")) << err.toStdString();
    EXPECT_EQ(OutFiles(), QStringList{"lesson.mp4"});
    const TReadBack rb = ReadBack(out, 25, {});
    EXPECT_EQ(rb.Size, QSize(854, 480));
    EXPECT_NEAR(rb.Duration, 10.0, 0.2);
}

// Wrong use of the command: the exit code, a message that says what is wrong, and no file
// left behind (an older file of the output's name is kept as it was).
TEST_F(VideoExportTest, BadCommandsFailCleanly) {
    const QString older = Out("kept.mp4");
    {
        QFile f(older);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("an older video");
    }
    const QString plain = fixtures::SavePlainProject(Own.path() + "/plain.kvp");
    ASSERT_FALSE(plain.isEmpty());
    const QString notes = Out("notes.kvt");
    {
        QFile f(notes);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not an archive at all");
    }
    struct TCase {
        QStringList Args;
        int Code;
        const char* Says;
    };
    const QList<TCase> cases = {
        {{"--export-video"}, 2, "usage:"},
        {{"--export-video", Out("a.mp4")}, 2, "usage:"},
        {{"--export-video", Out("a.mp4"), Audio.Path, "--size", "big"}, 2, "WIDTHxHEIGHT"},
        {{"--export-video", Out("a.mp4"), Audio.Path, "--size", "8x8"}, 2, "out of range"},
        {{"--export-video", Out("a.mp4"), Audio.Path, "--size"}, 2, "needs a value"},
        {{"--export-video", Out("a.mp4"), Audio.Path, "--fast"}, 2, "unknown option"},
        {{"--export-video", Out("a.avi"), Audio.Path}, 2, ".mp4"},
        {{"--export-video", Out("a.mp4"), Out("missing.kvt")}, 1, "does not exist"},
        {{"--export-video", older, notes}, 1, "notes.kvt"},
        {{"--export-video", older, plain}, 1, "not a recorded lecture"},
        {{"--export-video", Out("a.mp4"), Own.path() + "/no/such/folder.kvt"}, 1, "does not exist"},
        {{"--export-video", Own.path() + "/no/folder/a.mp4", Audio.Path}, 1, "/no/folder\" does not exist"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Args.join(' ').toStdString());
        QProcess p;
        p.start(CHALKON_BIN_DIR "/chalkon-player", c.Args);
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), c.Code) << err.toStdString();
        EXPECT_TRUE(err.contains(c.Says)) << err.toStdString();
        QStringList left = OutFiles();
        left.sort();
        EXPECT_EQ(left, (QStringList{"kept.mp4", "notes.kvt", "plain.kvp"}));
    }
    QFile f(older);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("an older video"));
}

} // namespace
