// Renders the program's own clipart from its SVG sources at build time.
//
//   chalkon_clipartgen <source folder> <output folder> [--sheet <contact sheet.png>]
//
// Every <source>/<Sub-folder>/<name>.svg becomes <output>/<Sub-folder>/<name>.png: transparent,
// antialiased, at most 256 pixels on its longer side. The gallery lists the output folder as it
// stands, so a PNG whose SVG is gone is removed (and a sub-folder left empty with it).
//
// A picture that would look different on another machine or not at all stops the build: an SVG
// that does not parse, draws nothing, makes Qt's SVG reader complain, or uses text (fonts differ
// between machines), embedded or linked images, or filters.
//
// --sheet also writes every picture, named, on a white contact sheet for a quick look.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSvgRenderer>

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

namespace {

constexpr int MaxSide = 256;

struct Picture {
    QString relSvg; // "Arrows/Curved arrow.svg"
    QString relPng; // "Arrows/Curved arrow.png"
    QImage image;
};

// Qt's SVG reader reports what it skips (unknown elements, bad attributes, unresolved
// references) as warnings only; here each of them fails the picture being read.
QStringList g_svgComplaints;
QtMessageHandler g_previousHandler = nullptr;

void CollectSvgComplaints(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (context.category && QByteArray(context.category).startsWith("qt.svg")) {
        g_svgComplaints << text;
        return;
    }
    if (g_previousHandler) g_previousHandler(type, context, text);
}

[[noreturn]] void Fail(const QString& file, const QString& why) {
    std::fprintf(stderr, "chalkon_clipartgen: %s: %s\n", qPrintable(QDir::toNativeSeparators(file)), qPrintable(why));
    std::exit(1);
}

// Things the pictures must not use, with the reason given to whoever drew them.
void CheckSource(const QString& file, const QByteArray& svg) {
    struct Rule {
        const char* pattern;
        const char* why;
    };
    static const Rule rules[] = {
        {R"(<\s*(svg:)?text[\s>/])", "uses a text element (fonts differ between machines): draw the shape instead"},
        {R"(<\s*(svg:)?image[\s>/])", "embeds or links an image: draw it with paths and shapes"},
        {R"(<\s*(svg:)?filter[\s>/]|\sfilter\s*=)", "uses a filter (not drawn by Qt's SVG renderer)"},
        {R"(href\s*=\s*["'](?!#))", "refers to something outside the file"},
        {R"(url\(\s*['"]?(?!#))", "refers to something outside the file"},
    };
    const QString text = QString::fromUtf8(svg);
    for (const Rule& r : rules) {
        if (QRegularExpression(QString::fromLatin1(r.pattern), QRegularExpression::CaseInsensitiveOption)
                .match(text)
                .hasMatch())
            Fail(file, QString::fromLatin1(r.why));
    }
}

QImage Render(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) Fail(file, QStringLiteral("cannot be read"));
    const QByteArray svg = f.readAll();
    CheckSource(file, svg);

    g_svgComplaints.clear();
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) Fail(file, QStringLiteral("is not a valid SVG picture"));
    if (!g_svgComplaints.isEmpty()) Fail(file, g_svgComplaints.join(QStringLiteral("; ")));

    QSizeF size = renderer.viewBoxF().size();
    if (size.isEmpty()) size = renderer.defaultSize();
    if (size.isEmpty()) Fail(file, QStringLiteral("has no size (give it a viewBox)"));
    const QSize out = size.scaled(MaxSide, MaxSide, Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1));

    QImage image(out, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(out)));
    }
    if (!g_svgComplaints.isEmpty()) Fail(file, g_svgComplaints.join(QStringLiteral("; ")));

    bool drawn = false;
    for (int y = 0; y < image.height() && !drawn; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 0) {
                drawn = true;
                break;
            }
    }
    if (!drawn) Fail(file, QStringLiteral("renders empty"));
    return image;
}

// Written through a temporary file so that an interrupted build never leaves half a picture.
void Save(const QImage& image, const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || !image.save(&f, "PNG") || !f.commit())
        Fail(path, QStringLiteral("cannot be written"));
}

// Removes the PNGs nobody draws any more, then the sub-folders that became empty.
void RemoveStale(const QString& outDir, const std::set<QString>& wanted) {
    QDirIterator it(outDir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) continue;
        const QString rel = QDir(outDir).relativeFilePath(path);
        if (!wanted.count(rel) && !QFile::remove(path)) Fail(path, QStringLiteral("cannot be removed"));
    }
    // Deepest first, so that a parent emptied by its children goes too.
    std::vector<QString> dirs;
    QDirIterator dit(outDir, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (dit.hasNext()) dirs.push_back(dit.next());
    std::sort(dirs.begin(), dirs.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& d : dirs)
        if (QDir(d).isEmpty()) QDir().rmdir(d);
}

void WriteSheet(const std::vector<Picture>& pictures, const QString& path) {
    constexpr int Cell = 150, Thumb = 110, Columns = 10;
    const int rows = (int(pictures.size()) + Columns - 1) / Columns;
    QImage sheet(Columns * Cell, rows * Cell, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QFont font = p.font();
    font.setPixelSize(11);
    p.setFont(font);
    for (int i = 0; i < int(pictures.size()); ++i) {
        const QRect cell((i % Columns) * Cell, (i / Columns) * Cell, Cell, Cell);
        p.setPen(QColor(0xE0, 0xE0, 0xE0));
        p.drawRect(cell.adjusted(0, 0, -1, -1));
        const QImage& img = pictures[i].image;
        const QSize s = img.size().scaled(Thumb, Thumb, Qt::KeepAspectRatio);
        p.drawImage(QRect(cell.x() + (Cell - s.width()) / 2, cell.y() + 8, s.width(), s.height()), img);
        p.setPen(Qt::black);
        p.drawText(cell.adjusted(2, Thumb + 12, -2, -2), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   QFileInfo(pictures[i].relPng).completeBaseName());
    }
    p.end();
    if (!sheet.save(path)) Fail(path, QStringLiteral("cannot be written"));
}

} // namespace

int main(int argc, char** argv) {
    g_previousHandler = qInstallMessageHandler(CollectSvgComplaints);
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    QString sheetPath;
    if (const int i = int(args.indexOf(QStringLiteral("--sheet"))); i >= 0) {
        if (i + 1 >= args.size()) {
            std::fprintf(stderr, "chalkon_clipartgen: --sheet needs a file name\n");
            return 2;
        }
        sheetPath = args.at(i + 1);
        args.remove(i, 2);
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: chalkon_clipartgen <source folder> <output folder> [--sheet <file.png>]\n");
        return 2;
    }
    const QDir src(args.at(0));
    const QString outDir = QDir(args.at(1)).absolutePath();
    if (!src.exists()) Fail(args.at(0), QStringLiteral("no such folder"));

    std::vector<Picture> pictures;
    QDirIterator it(src.absolutePath(), {QStringLiteral("*.svg"), QStringLiteral("*.SVG")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = src.relativeFilePath(path);
        pictures.push_back({rel, rel.left(rel.size() - 4) + QLatin1String(".png"), {}});
    }
    if (pictures.empty()) Fail(src.absolutePath(), QStringLiteral("holds no SVG pictures"));
    std::sort(pictures.begin(), pictures.end(), [](const Picture& a, const Picture& b) { return a.relSvg < b.relSvg; });

    std::set<QString> wanted;
    for (Picture& pic : pictures) {
        pic.image = Render(src.absoluteFilePath(pic.relSvg));
        Save(pic.image, outDir + QLatin1Char('/') + pic.relPng);
        wanted.insert(pic.relPng);
    }
    RemoveStale(outDir, wanted);
    if (!sheetPath.isEmpty()) {
        // Only the sheet's names need fonts, hence an application object.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        WriteSheet(pictures, sheetPath);
    }
    return 0;
}
