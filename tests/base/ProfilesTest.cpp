// Recording profiles: the files we ship beside the program and what broken files give.
#include "base/Profiles.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// A stream counts as video by this majortype. The two values differ only in their first group, and
// the "lower-case guid without braces" row shows that case and braces do not matter.
const char* const VideoGuid = "{73646976-0000-0010-8000-00AA00389B71}";
const char* const AudioGuid = "{73647561-0000-0010-8000-00AA00389B71}";

// Returns the path even if the file could not be written; the failure then shows in the caller's
// checks.
QString Write(const QString& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir + "/" + name;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    return path;
}

// A profile with an audio stream and, when `video` is given, a video stream whose
// <videoinfoheader> holds `video`.
QByteArray Profile(const QByteArray& video) {
    // The audio stream comes first, so a reader has to go past a stream of another type to find
    // the video.
    QByteArray p = QByteArray("<profile version=\"589824\" name=\"t\">\n"
                              "  <streamconfig majortype=\"") +
                   AudioGuid +
                   "\" bitrate=\"64000\"><wmmediatype><waveformatex nChannels=\"1\"/>"
                   "</wmmediatype></streamconfig>\n";
    // The test is for null, not empty: QByteArray() leaves the video stream out, while an empty
    // but non-null array would give a stream without a header.
    if (!video.isNull())
        p += QByteArray("  <streamconfig majortype=\"") + VideoGuid +
             "\" bitrate=\"300000\"><wmmediatype>" + video + "</wmmediatype></streamconfig>\n";
    return p + "</profile>\n";
}

// With left and top at 0, right and bottom are the width and height, and the bitmap header repeats
// them. The arguments are pasted in as raw text, so a row can pass "fast" or "&big;".
QByteArray Header(const char* time, const char* right, const char* bottom) {
    return QByteArray("<videoinfoheader avgtimeperframe=\"") + time +
           "\"><rcsource left=\"0\" top=\"0\" right=\"" + right + "\" bottom=\"" + bottom +
           "\"/><bitmapinfoheader biwidth=\"" + right + "\" biheight=\"" + bottom +
           "\"/></videoinfoheader>";
}

} // namespace

TEST(Profiles, ShippedVideoProfilesGiveTheirFrames) {
    const QString dir = testsupport::binDir() + "/Video Profiles";
    struct Case {
        const char* file;
        int w, h;
        qint64 duration;
    };
    // Durations are in units of 100 ns: 10,000,000 / 15 is 666,666.7, rounded to 666667, and 25
    // frames a second give exactly 400000.
    const Case shipped[] = {
        {"320x240 15fps.prx", 320, 240, 666667},
        {"640x480 25fps.prx", 640, 480, 400000},
        {"1280x720 30fps.prx", 1280, 720, 333333},
    };
    // Collected in table order and compared with the folder at the end, so a profile added to the
    // folder but not to the table fails. Plain text order would put 1280x720 first.
    QStringList names;
    for (const Case& c : shipped) {
        SCOPED_TRACE(c.file);
        names << QString::fromLatin1(c.file);
        TProfileVideo v;
        ASSERT_TRUE(ReadProfileVideo(dir + "/" + c.file, v));
        EXPECT_EQ(v.Width, c.w);
        EXPECT_EQ(v.Height, c.h);
        EXPECT_EQ(v.FrameDuration100ns, c.duration);
        // No profile gives -1, so a size the call left untouched would be noticed.
        int w = -1, h = -1;
        ASSERT_TRUE(ReadProfileVideoSize(dir + "/" + c.file, w, h));
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
    // Smallest frame first, as a person reads the sizes.
    EXPECT_EQ(ProfileFileNames(dir), names);
}

TEST(Profiles, ShippedAudioProfilesHaveNoVideo) {
    const QString dir = testsupport::binDir() + "/Audio Profiles";
    const QStringList names = ProfileFileNames(dir);
    EXPECT_EQ(names, QStringList({"Lecture 64 kbps.prx", "Music 128 kbps.prx",
                                  "Voice 32 kbps.prx"}));
    for (const QString& n : names) {
        SCOPED_TRACE(n.toStdString());
        int w = -1, h = -1;
        // Having no video is not an error: the call succeeds and sets the size to 0 by 0.
        EXPECT_TRUE(ReadProfileVideoSize(dir + "/" + n, w, h));
        EXPECT_EQ(w, 0);
        EXPECT_EQ(h, 0);
    }
}

TEST(Profiles, BrokenAndOddFilesGiveTheDocumentedResults) {
    const QString dir = testsupport::freshTempDir(QStringLiteral("prx"));
    QByteArray utf16;
    {
        // The encoder writes no byte order mark unless asked, and this row is about a file that
        // has one.
        QStringEncoder enc(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        utf16 = enc(QString::fromUtf8(Profile(Header("400000", "640", "480"))));
    }
    struct Case {
        const char* name;
        QByteArray bytes; // null: the file is not made
        bool ok;
        int w, h;
        qint64 duration;
    };
    // Every refused file gives zeros. A zero duration with a true result means only that the frame
    // time is missing. A negative bitmap height marks a top-down picture, so -480 reads as 480,
    // but a negative width is refused. The "empty" row passes QByteArray(""), which is not null,
    // so its file is made. The oversized row is a good profile followed by 2 MiB of blanks, so
    // only its length can be the reason for refusal.
    const Case table[] = {
        {"missing", QByteArray(), false, 0, 0, 0},
        {"empty", QByteArray(""), false, 0, 0, 0},
        {"not xml", "this is no profile \x01\x02\xff", false, 0, 0, 0},
        {"other root", "<config><streamconfig/></config>", false, 0, 0, 0},
        {"cut short", Profile(Header("400000", "640", "480")).left(300), false, 0, 0, 0},
        {"no video stream", Profile(QByteArray()), true, 0, 0, 0},
        {"good", Profile(Header("400000", "640", "480")), true, 640, 480, 400000},
        {"utf-16 with mark", utf16, true, 640, 480, 400000},
        {"lower-case guid without braces",
         Profile(Header("333333", "1280", "720"))
             .replace(VideoGuid, "73646976-0000-0010-8000-00aa00389b71"),
         true, 1280, 720, 333333},
        {"no frame time", Profile(Header("", "320", "240")).replace(" avgtimeperframe=\"\"", ""),
         true, 320, 240, 0},
        {"size only in the bitmap header, top-down",
         Profile("<videoinfoheader avgtimeperframe=\"400000\"><bitmapinfoheader biwidth=\"640\" "
                 "biheight=\"-480\"/></videoinfoheader>"),
         true, 640, 480, 400000},
        {"no size", Profile("<videoinfoheader avgtimeperframe=\"400000\"/>"), false, 0, 0, 0},
        {"zero size", Profile(Header("400000", "0", "0")), false, 0, 0, 0},
        {"negative size", Profile(Header("400000", "-640", "480")), false, 0, 0, 0},
        {"absurd size", Profile(Header("400000", "100000", "480")), false, 0, 0, 0},
        {"beyond 64 bits", Profile(Header("400000", "99999999999999999999999", "480")), false, 0,
         0, 0},
        {"negative frame time", Profile(Header("-1", "640", "480")), false, 0, 0, 0},
        {"absurd frame time", Profile(Header("9223372036854775807", "640", "480")), false, 0, 0,
         0},
        {"garbage numbers", Profile(Header("fast", "wide", "tall")), false, 0, 0, 0},
        {"too large to be a profile",
         Profile(Header("400000", "640", "480")) + QByteArray(2 << 20, ' '), false, 0, 0, 0},
        {"undeclared entity", Profile(Header("400000", "&big;", "480")), false, 0, 0, 0},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        const QString path = c.bytes.isNull() ? dir + "/missing.prx"
                                              : Write(dir, QString::fromLatin1(c.name) + ".prx",
                                                      c.bytes);
        TProfileVideo v;
        // No row expects 7, so this shows that a failed read clears all the fields instead of
        // leaving old values.
        v.Width = v.Height = 7;
        v.FrameDuration100ns = 7;
        EXPECT_EQ(ReadProfileVideo(path, v), c.ok);
        EXPECT_EQ(v.Width, c.w);
        EXPECT_EQ(v.Height, c.h);
        EXPECT_EQ(v.FrameDuration100ns, c.duration);
        int w = -1, h = -1;
        EXPECT_EQ(ReadProfileVideoSize(path, w, h), c.ok);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
    // A folder is no profile either.
    int w = -1, h = -1;
    EXPECT_FALSE(ReadProfileVideoSize(dir, w, h));
    QDir(dir).removeRecursively();
}

TEST(Profiles, FileNamesAreTheProfilesOnlyInReadingOrder) {
    const QString dir = testsupport::freshTempDir(QStringLiteral("prxdir"));
    // The extension matches in any case, but "prx" has no dot and ".prx.bak" ends differently. The
    // content "x" is no valid profile: the listing goes by name alone.
    for (const char* name : {"b.prx", "A.PRX", "notes.txt", "10 x.prx", "9 x.prx", "a2.prx",
                             "a10.prx", "prx", ".prx.bak"})
        Write(dir, QString::fromLatin1(name), "x");
    // A folder with the right extension must not be listed.
    QDir(dir).mkdir("folder.prx");
    // Runs of digits compare as numbers and letters without regard to case, so 9 comes before 10
    // and a2 before a10.
    EXPECT_EQ(ProfileFileNames(dir),
              QStringList({"9 x.prx", "10 x.prx", "A.PRX", "a2.prx", "a10.prx", "b.prx"}));
    EXPECT_TRUE(ProfileFileNames(dir + "/missing").isEmpty());
    // QDir itself would take an empty path as the current folder; here it must give no names.
    EXPECT_TRUE(ProfileFileNames(QString()).isEmpty());
    QDir(dir).removeRecursively();
}
