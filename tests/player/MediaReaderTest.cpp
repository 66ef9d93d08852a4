// The player's media reader on files made as the recorder makes them: a 440 Hz tone in wmav2.
#include "MediaFixtures.h"
#include "media/MediaReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

struct TSound {
    double FirstTime = -1.0;
    std::vector<int16_t> Samples; // interleaved
    int Pieces = 0;
    double LargestGap = 0.0; // between a piece's time and where the one before ended
};

// Reads up to `frames` sample frames of sound (all when 0).
TSound ReadSound(TMediaReader& r, size_t frames = 0) {
    TSound s;
    TMediaReader::TPiece p;
    double expected = -1.0;
    const int ch = r.Channels();
    while (r.Read(p)) {
        if (p.Pcm.isEmpty()) continue;
        const size_t n = static_cast<size_t>(p.Pcm.size()) / 2 / static_cast<size_t>(ch);
        if (s.FirstTime < 0) s.FirstTime = p.Time;
        if (expected >= 0) s.LargestGap = std::max(s.LargestGap, std::abs(p.Time - expected));
        expected = p.Time + static_cast<double>(n) / r.SampleRate();
        const size_t old = s.Samples.size();
        s.Samples.resize(old + n * static_cast<size_t>(ch));
        std::memcpy(s.Samples.data() + old, p.Pcm.constData(), n * static_cast<size_t>(ch) * 2);
        ++s.Pieces;
        if (frames && s.Samples.size() >= frames * static_cast<size_t>(ch)) break;
    }
    return s;
}

// Mean absolute difference between the left channel of `got` from time `t0` and the ideal tone
// there, over `n` frames, in full-scale units.
double ToneError(const TSound& got, int channels, size_t n, int rate, const fixtures::TMediaRecipe& recipe, double t0) {
    const size_t from = static_cast<size_t>(std::llround((t0 - got.FirstTime) * rate));
    if ((from + n) * static_cast<size_t>(channels) > got.Samples.size()) return 1.0;
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double v = got.Samples[(from + i) * static_cast<size_t>(channels)] / 32768.0;
        sum += std::abs(v - fixtures::Tone(recipe, t0 + static_cast<double>(i) / rate));
    }
    return sum / static_cast<double>(n);
}

class MediaReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        QString why;
        ASSERT_TRUE(fixtures::WriteAsf(Wma(), Recipe, &why)) << why.toStdString();
    }
    QString Wma() const { return Dir.filePath("$Audio.wma"); }
    QTemporaryDir Dir;
    fixtures::TMediaRecipe Recipe; // 3 s, 44.1 kHz stereo, 440 Hz at half scale
};

// The whole file as 48 kHz stereo: its length, a sample count of rate x length, pieces that
// follow one another without gaps, and the tone itself (a lossy codec: within 3 % of full scale).
TEST_F(MediaReaderTest, ReadsTheWholeToneAtTheAskedRate) {
    TMediaReader r(Wma(), 48000, 2);
    EXPECT_TRUE(r.HasAudio());
    EXPECT_FALSE(r.HasVideo());
    EXPECT_TRUE(r.VideoSize().isEmpty());
    EXPECT_NEAR(r.Duration(), Recipe.Seconds, 0.15);
    const TSound s = ReadSound(r);
    // The codec's first frame only primes the decoder.
    EXPECT_GE(s.FirstTime, 0.0);
    EXPECT_LT(s.FirstTime, 0.05);
    EXPECT_LT(s.LargestGap, 0.5 / 48000);
    const double frames = static_cast<double>(s.Samples.size()) / 2;
    EXPECT_NEAR(frames, 48000 * Recipe.Seconds, 0.1 * 48000);
    // Away from the edges the codec's start-up and end do not count.
    EXPECT_LT(ToneError(s, 2, 48000, 48000, Recipe, 0.1), 0.03);
}

// Mono at another rate: the channel count and rate asked are what comes out.
TEST_F(MediaReaderTest, MixesDownToTheAskedChannels) {
    TMediaReader r(Wma(), 22050, 1);
    EXPECT_EQ(r.Channels(), 1);
    EXPECT_EQ(r.SampleRate(), 22050);
    const TSound s = ReadSound(r);
    EXPECT_NEAR(static_cast<double>(s.Samples.size()), 22050 * Recipe.Seconds, 0.1 * 22050);
    EXPECT_LT(ToneError(s, 1, 22050, 22050, Recipe, 0.1), 0.03);
}

// Seek lands on the very sample: what follows Seek(t) is what a reading from the start gives
// at t (a sample off would differ by ~0.018 on average at 440 Hz), and the tone's phase is
// that of t (the codec's own delay left in would be far above the threshold).
TEST_F(MediaReaderTest, SeekIsExactToTheSample) {
    TMediaReader whole(Wma(), 48000, 2);
    const TSound all = ReadSound(whole);
    for (double t : {1.0, 0.3, 2.2, 1.0 + 7.0 / 48000}) {
        SCOPED_TRACE(t);
        TMediaReader r(Wma(), 48000, 2);
        r.Seek(t);
        const TSound s = ReadSound(r, 9600);
        ASSERT_GE(s.Samples.size(), 9600u * 2);
        EXPECT_NEAR(s.FirstTime, t, 0.5 / 48000);
        EXPECT_LT(ToneError(s, 2, 9600, 48000, Recipe, t), 0.03);
        const size_t at = static_cast<size_t>(std::llround((t - all.FirstTime) * 48000));
        double diff = 0;
        for (size_t i = 0; i < 9600 * 2; ++i) diff += std::abs(s.Samples[i] - all.Samples[at * 2 + i]) / 32768.0;
        EXPECT_LT(diff / (9600 * 2), 0.01);
    }
    // Seeking back after reading on, in the same reader.
    TMediaReader r(Wma(), 48000, 2);
    ReadSound(r, 48000 * 2);
    r.Seek(1.0);
    const TSound s = ReadSound(r, 4800);
    EXPECT_NEAR(s.FirstTime, 1.0, 0.5 / 48000);
    EXPECT_LT(ToneError(s, 2, 4800, 48000, Recipe, 1.0), 0.03);
}

// A recording cut off (its writer killed, the disk full): the reader gives what is there and
// ends without an error; its length is measured from what is there.
TEST_F(MediaReaderTest, ACutFileReadsToItsCut) {
    QFile in(Wma());
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    for (double part : {0.5, 0.77}) {
        SCOPED_TRACE(part);
        const QString cut = Dir.filePath(QString("cut%1.wma").arg(part));
        QFile out(cut);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes.left(static_cast<int>(bytes.size() * part)));
        out.close();
        TMediaReader r(cut, 48000, 2);
        const double length = r.Duration();
        EXPECT_GT(length, Recipe.Seconds * part - 0.4);
        EXPECT_LT(length, Recipe.Seconds * part + 0.4);
        TSound s;
        EXPECT_NO_THROW(s = ReadSound(r));
        const double frames = static_cast<double>(s.Samples.size()) / 2;
        EXPECT_NEAR(frames / 48000, length, 0.25);
        EXPECT_LT(ToneError(s, 2, 24000, 48000, Recipe, 0.1), 0.03);
        // Seeking past the cut ends the reading too.
        r.Seek(Recipe.Seconds - 0.1);
        TMediaReader::TPiece p;
        EXPECT_NO_THROW(while (r.Read(p)) {});
    }
}

// Pictures come as RGB32 with their times, in the file's order with the sound; a seek gives the
// picture shown at that moment first.
TEST_F(MediaReaderTest, ReadsPicturesWithTheirTimes) {
    fixtures::TMediaRecipe recipe = Recipe;
    recipe.Video = true;
    const QString wmv = Dir.filePath("$Video.wmv");
    QString why;
    ASSERT_TRUE(fixtures::WriteAsf(wmv, recipe, &why)) << why.toStdString();
    TMediaReader r(wmv, 48000, 2);
    ASSERT_TRUE(r.HasVideo());
    ASSERT_TRUE(r.HasAudio());
    EXPECT_EQ(r.VideoSize(), QSize(320, 240));
    int pictures = 0;
    double last = -1;
    TMediaReader::TPiece p;
    while (r.Read(p)) {
        if (p.Picture.isNull()) continue;
        EXPECT_EQ(p.Picture.format(), QImage::Format_RGB32);
        EXPECT_EQ(p.Picture.size(), QSize(320, 240));
        EXPECT_GT(p.Time, last);
        last = p.Time;
        const QColor want = recipe.Colours[static_cast<size_t>(std::floor(p.Time + 1e-6)) % 3];
        const QColor got = p.Picture.pixelColor(160, 120);
        EXPECT_LT(std::abs(got.red() - want.red()) + std::abs(got.green() - want.green()) +
                      std::abs(got.blue() - want.blue()),
                  40)
            << p.Time;
        ++pictures;
    }
    EXPECT_NEAR(pictures, 45, 2);

    r.Seek(1.5);
    bool sawPicture = false;
    while (r.Read(p)) {
        if (p.Picture.isNull()) continue;
        EXPECT_LE(p.Time, 1.5 + 1e-6);
        EXPECT_GT(p.Time, 1.5 - 1.0 / 15 - 1e-6);
        EXPECT_GT(p.Picture.pixelColor(160, 120).green(), 200);
        sawPicture = true;
        break;
    }
    EXPECT_TRUE(sawPicture);
}

// Files that are not media give a sentence, not a crash.
TEST_F(MediaReaderTest, ANonMediaFileThrowsAReadableError) {
    const QString text = Dir.filePath("notes.txt");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("these are not sounds");
    f.close();
    for (const QString& path : {text, Dir.filePath("missing.wma")}) {
        try {
            TMediaReader r(path);
            ADD_FAILURE() << "no error for " << path.toStdString();
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("media file"), std::string::npos) << e.what();
        }
    }
}

// A lecture's sound member that is a playlist or a list of other files, naming a private
// file of the user (here the tone): refused, and nothing of that file is played.
TEST_F(MediaReaderTest, AMemberThatNamesOtherFilesIsRefused) {
    // The private file under a name FFmpeg's playlists accept.
    ASSERT_TRUE(QDir().mkpath(Dir.filePath("member")));
    ASSERT_TRUE(QFile::copy(Wma(), Dir.filePath("member/secret.mp3")));
    const QByteArray secret = QFile::encodeName(Dir.filePath("member/secret.mp3"));
    const struct {
        const char* what;
        QByteArray bytes;
    } members[] = {
        {"HLS playlist", "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXTINF:3.0,\n" + secret +
                             "\n#EXT-X-ENDLIST\n"},
        {"HLS playlist by URL", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:3.0,\nfile://" + secret +
                                    "\n#EXT-X-ENDLIST\n"},
        {"concat list", "ffconcat version 1.0\nfile 'secret.mp3'\n"},
        {"HLS playlist, relative", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:3.0,\nsecret.mp3\n#EXT-X-ENDLIST\n"},
        {"SDP session", "v=0\no=- 0 0 IN IP4 127.0.0.1\ns=x\nc=IN IP4 127.0.0.1\nt=0 0\nm=audio 5004 RTP/AVP 0\n"},
    };
    for (const auto& m : members) {
        SCOPED_TRACE(m.what);
        const QString member = Dir.filePath("member/$Audio.wma");
        QFile f(member);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(m.bytes);
        f.close();
        bool opened = false;
        try {
            TMediaReader r(member, 48000, 2);
            opened = true;
            const TSound got = ReadSound(r);
            EXPECT_TRUE(got.Samples.empty()) << "the private file was played";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("media file"), std::string::npos) << e.what();
        }
        EXPECT_FALSE(opened);
    }
}

} // namespace
