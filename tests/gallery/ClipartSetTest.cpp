// The program's own clipart, as the build lays it out beside the program, and the build tool
// that renders it.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSet>

namespace {

// The picture kinds the gallery lists (compared upper case).
bool IsGalleryPicture(const QString& path) {
    // The extension is what follows the last dot, so "Blue.JPG" and "blue.jpg" both count, while
    // "blue.jpeg" is passed over because JPEG is not in the set.
    static const QSet<QString> kinds{QStringLiteral("BMP"), QStringLiteral("PNG"), QStringLiteral("GIF"),
                                     QStringLiteral("JPG")};
    return kinds.contains(QFileInfo(path).suffix().toUpper());
}

// What is wrong with one laid-out picture, or empty when nothing is.
QString Fault(const QString& path) {
    // The checks run in order and the first fault found is the answer. The null check comes first
    // because the later ones read sizes and pixels.
    QImage img(path);
    if (img.isNull()) return QStringLiteral("does not load");
    if (img.width() > 256 || img.height() > 256) return QStringLiteral("is larger than 256 pixels");
    if (!img.hasAlphaChannel()) return QStringLiteral("has no transparency");
    img = img.convertToFormat(QImage::Format_ARGB32);
    // One pixel with alpha above 0 is enough, even a faint one, and both loop conditions then stop
    // the scan.
    bool drawn = false;
    for (int y = 0; y < img.height() && !drawn; ++y)
        for (int x = 0; x < img.width() && !drawn; ++x) drawn = qAlpha(img.pixel(x, y)) > 0;
    if (!drawn) return QStringLiteral("is fully transparent");
    // Only a picture with all four corners at least partly opaque is at fault; a single clear
    // corner passes. For a 256 x 64 picture the last column is 255 and the last row 63.
    const int r = img.width() - 1, b = img.height() - 1;
    if (qAlpha(img.pixel(0, 0)) && qAlpha(img.pixel(r, 0)) && qAlpha(img.pixel(0, b)) && qAlpha(img.pixel(r, b)))
        return QStringLiteral("has no transparent corner");
    return {};
}

QString ToolPath() { return testsupport::binDir() + QStringLiteral("/../tools/chalkon_clipartgen"); }

// ASSERT_TRUE needs a function returning void, and its failure leaves only this helper, not the
// calling test. The parent folders are made first because QFile does not create them. The file is
// closed on return, so the tool sees the whole content.
void WriteFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

struct ToolRun {
    int exitCode = -1;
    QString errors;
};

ToolRun RunTool(const QString& src, const QString& out) {
    QProcess tool;
    tool.start(ToolPath(), {src, out});
    tool.waitForFinished(60000);
    // A crashed tool has no meaningful exit code, so it is reported as -1, which cannot be
    // mistaken for success.
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            QString::fromUtf8(tool.readAllStandardError())};
}

// The circle with half its stroke reaches from 46 to 210 in both directions, so the corners stay
// clear and Fault accepts the rendered picture.
const QByteArray GoodSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 256 256">
<circle cx="128" cy="128" r="80" fill="#FFD54F" stroke="#263238" stroke-width="4"/></svg>)";

} // namespace

TEST(ClipartSet, LaidOutBesideTheProgramAsTransparentPicturesInSubFolders) {
    const QString root = testsupport::binDir() + QStringLiteral("/Clipart");
    ASSERT_TRUE(QFileInfo(root).isDir()) << root.toStdString();

    int pngs = 0;
    QSet<QString> subFolders;
    // Faults are gathered rather than asserted one at a time, so a single run names every bad
    // picture.
    QStringList faults;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!IsGalleryPicture(path)) continue;
        const QString rel = QDir(root).relativeFilePath(path);
        if (QFileInfo(path).suffix().toUpper() == QLatin1String("PNG")) ++pngs;
        // Only the first part of the path counts: "Marks/Sun face.png" adds "Marks", deeper
        // folders add nothing new, and a picture directly in the root adds none.
        if (rel.contains(QLatin1Char('/'))) subFolders.insert(rel.section(QLatin1Char('/'), 0, 0));
        if (const QString why = Fault(path); !why.isEmpty()) faults << rel + QLatin1Char(' ') + why;
    }
    // The lower bounds also keep an empty folder from passing, since it would yield no faults.
    EXPECT_GE(pngs, 60);
    EXPECT_GE(subFolders.size(), 6) << QStringList(subFolders.begin(), subFolders.end()).join(u", ").toStdString();
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

TEST(ClipartSet, ToolRendersEachSvgIntoItsSubFolderAndRemovesLeftoverPictures) {
    const QString dir = testsupport::freshTempDir(QStringLiteral("clipartgen"));
    const QString src = dir + QStringLiteral("/src"), out = dir + QStringLiteral("/out");
    WriteFile(src + QStringLiteral("/Marks/Sun face.svg"), GoodSvg);
    WriteFile(src + QStringLiteral("/Wide/Banner.svg"),
              R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 128"><rect x="8" y="8" width="496" height="112" fill="#42A5F5"/></svg>)");
    // Left over from pictures that are gone: a PNG beside a kept one and a whole sub-folder.
    WriteFile(out + QStringLiteral("/Marks/Old face.png"), "x");
    WriteFile(out + QStringLiteral("/Gone/Old arrow.png"), "x");

    const ToolRun run = RunTool(src, out);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();

    const QImage face(out + QStringLiteral("/Marks/Sun face.png"));
    EXPECT_EQ(face.size(), QSize(256, 256));
    EXPECT_TRUE(Fault(out + QStringLiteral("/Marks/Sun face.png")).isEmpty());
    // The longer side is brought to 256 with the proportions kept: 512 x 128 is halved to 256 x
    // 64.
    EXPECT_EQ(QImage(out + QStringLiteral("/Wide/Banner.png")).size(), QSize(256, 64));
    EXPECT_FALSE(QFile::exists(out + QStringLiteral("/Marks/Old face.png")));
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/Gone")));
    // Reached only if no ASSERT in this test body failed; after such a failure the folder stays on
    // disk.
    QDir(dir).removeRecursively();
}

TEST(ClipartSet, ToolFailsNamingTheFileOfAPictureThatWouldNotShowAsDrawn) {
    struct Case {
        const char* what;
        QByteArray svg;
    };
    // The last picture needs the "svg" raw string delimiter, because its url(#none) is followed by
    // a quote, which would end a plain raw string there.
    const Case cases[] = {
        {"not SVG at all", "this is not a picture"},
        {"broken XML", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 256 256"><circle r="20")"},
        {"draws nothing", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 256 256"><g/></svg>)"},
        {"text element",
         R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 256 256"><text x="10" y="100">Hi</text></svg>)"},
        {"linked image", R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 256 256">
<image width="256" height="256" xlink:href="photo.png"/></svg>)"},
        {"unknown colour", R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 256 256"><rect width="90" height="90" fill="url(#none)"/></svg>)svg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own folder, so output from an earlier one cannot affect the checks.
        const QString dir = testsupport::freshTempDir(QStringLiteral("clipartgen"));
        // A good picture lies beside the faulty one, so the run has to fail even though part of
        // the input is fine.
        WriteFile(dir + QStringLiteral("/src/Shapes/Good.svg"), GoodSvg);
        WriteFile(dir + QStringLiteral("/src/Shapes/Faulty picture.svg"), c.svg);
        const ToolRun run = RunTool(dir + QStringLiteral("/src"), dir + QStringLiteral("/out"));
        // EXPECT rather than ASSERT lets the remaining cases run and the folder be removed after a
        // failure.
        EXPECT_NE(run.exitCode, 0);
        EXPECT_TRUE(run.errors.contains(QLatin1String("Shapes/Faulty picture.svg"))) << run.errors.toStdString();
        EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/out/Shapes/Faulty picture.png")));
        QDir(dir).removeRecursively();
    }
}
