// Renders the toolbar pictures from their SVG sources at build time.
//
//   chalkon_artgen <source folder> <output folder> [--sheet <contact sheet.png>]
//
// The source folder holds manifest.txt, the glyphs (glyphs/*.svg, 24x24, drawn with the colour
// tokens INK, ACCENT and PAPER) and a few templates (swatch, width line, logos). Every
// picture of a button family is derived here from one glyph: resting, hover (tinted tile
// with a ring), pressed (deeper tint, glyph nudged down), selected (accent tile, white
// glyph) and disabled (grey-scale, faded). The output folder receives png/<NAME>.png and
// toolbar_art.qrc listing them under the resource prefix "/toolbar-art".
#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTextStream>

#include <cstdio>
#include <functional>
#include <map>

namespace {

const QColor Ink(0x1F, 0x29, 0x37);
const QColor Accent(0x25, 0x63, 0xEB);
const QColor OverFill(0xE3, 0xEC, 0xFD);
const QColor DownFill(0xC6, 0xD7, 0xFA);
const QColor Rim(0xCB, 0xD5, 0xE1);

// The defaults are the resting look. ColoursFor replaces all three for a selected button, and a
// plain Colours() stands for unchanged colours wherever no state applies.
struct Colours {
    QColor ink = Ink, accent = Accent, paper = Qt::white;
};

enum class Variant { Normal, Over, Down, Select, Disabled };

// Set by main before RunManifest, because Glyph, Template and the manifest path are all built on
// it.
QString g_source;
// Filled by the family functions and read back by WriteOutput and WriteSheet. Assigning a name a
// second time replaces the earlier picture, so a repeated manifest name keeps the last one.
std::map<QString, QImage> g_pictures; // sorted by name

// Ends the process with code 1 when the file cannot be opened, so callers use the text without
// checking it.
QString ReadText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "artgen: cannot read %s\n", qPrintable(path));
        std::exit(1);
    }
    return QString::fromUtf8(f.readAll());
}

// Gives "#rrggbb" without alpha, for example "#2563eb" for Accent, which can stand directly in an
// SVG attribute.
QString Hex(const QColor& c) { return c.name(QColor::HexRgb); }

// Works on its own copy of the text, so one loaded glyph can be coloured again for the next state.
// A token is matched together with its double quotes: stroke="INK" becomes stroke="#1f2937", while
// INK inside a longer attribute value stays as it is.
QString Substitute(QString svg, const Colours& c, const std::map<QString, QString>& extra = {}) {
    svg.replace(QLatin1String("\"INK\""), QLatin1Char('"') + Hex(c.ink) + QLatin1Char('"'));
    svg.replace(QLatin1String("\"ACCENT\""), QLatin1Char('"') + Hex(c.accent) + QLatin1Char('"'));
    svg.replace(QLatin1String("\"PAPER\""), QLatin1Char('"') + Hex(c.paper) + QLatin1Char('"'));
    for (const auto& [k, v] : extra) svg.replace(QLatin1Char('"') + k + QLatin1Char('"'), QLatin1Char('"') + v + QLatin1Char('"'));
    return svg;
}

// Parses the text on each call and scales the picture to `target`. Text that does not parse is
// printed and ends the run, so a broken glyph stops the build instead of leaving an empty picture.
void DrawSvg(QPainter& p, const QString& svg, const QRectF& target) {
    QSvgRenderer r(svg.toUtf8());
    if (!r.isValid()) {
        std::fprintf(stderr, "artgen: bad SVG\n%s\n", qPrintable(svg));
        std::exit(1);
    }
    r.render(&p, target);
}

QString Glyph(const QString& name) { return ReadText(g_source + QLatin1String("/glyphs/") + name + QLatin1String(".svg")); }
QString Template(const QString& name) { return ReadText(g_source + QLatin1Char('/') + name + QLatin1String(".svg")); }

QImage Blank(QSize size) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before anything is painted over
    // it.
    img.fill(Qt::transparent);
    return img;
}

// Grey-scale and faded: the picture of a control that cannot be used.
QImage Disabled(const QImage& src) {
    // In this format the colour channels are not multiplied by alpha, so the grey can be worked
    // out from the true colour and the alpha scaled on its own.
    QImage img = src.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = line[x];
            // Weighted brightness in eighths, then two fifths of the way towards white. Ink (31,
            // 41, 55) gives 312 / 8 = 39 and is lifted by 216 * 2 / 5 = 86 to 125; black ends at
            // 102 and white stays 255.
            const int g = (3 * qRed(c) + 4 * qGreen(c) + qBlue(c)) / 8;
            const int lifted = g + (255 - g) * 2 / 5;
            // Alpha falls to 45 per cent, so an opaque 255 becomes 114 and clear pixels stay
            // clear.
            line[x] = qRgba(lifted, lifted, lifted, qAlpha(c) * 45 / 100);
        }
    }
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Select is the one state with other colours. Its paper is the accent of the tile, so parts of a
// glyph filled with PAPER blend into the tile as they blend into white at rest.
Colours ColoursFor(Variant v) {
    Colours c;
    if (v == Variant::Select) {
        c.ink = Qt::white;
        c.accent = QColor(0xBF, 0xD3, 0xFF);
        c.paper = Accent;
    }
    return c;
}

// A rounded tile behind a docked button's glyph; nothing for the resting picture.
void DrawTile(QPainter& p, const QRectF& r, Variant v, qreal radius) {
    // Set ahead of the switch so that it also holds for a resting button, where no tile is drawn
    // but the same painter goes on to draw the glyph.
    p.setRenderHint(QPainter::Antialiasing);
    switch (v) {
    case Variant::Over:
        p.setBrush(OverFill);
        p.setPen(QPen(QColor(Accent.red(), Accent.green(), Accent.blue(), 110), 1));
        // A 1 px pen is centred on its path. Moving the path in by half a pixel puts the line on
        // whole pixels inside `r` instead of smearing it over two rows.
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        break;
    case Variant::Down:
        p.setBrush(DownFill);
        p.setPen(QPen(QColor(Accent.red(), Accent.green(), Accent.blue(), 150), 1));
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        break;
    // Without a pen there is nothing to make room for, so this tile fills `r` to its edge.
    case Variant::Select:
        p.setBrush(Accent);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(r, radius, radius);
        break;
    default:
        break;
    }
}

using Content = std::function<void(QPainter&, const QRectF& glyphRect, const Colours&)>;

// The six pictures of a docked button from one content painter.
void DockedFamily(const QString& name, QSize size, qreal glyphSize, const Content& content, qreal radius = 7,
                  bool withSelect = true) {
    // Leaves 2 px free left and right and 1 px above and below: a 40x36 button gets a 36x34 tile.
    const QRectF tile = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(2, 1, -2, -1);
    const auto render = [&](Variant v) {
        QImage img = Blank(size);
        QPainter p(&img);
        DrawTile(p, tile, v, radius);
        // Centres the glyph in the button. For 40x36 and a glyph of 24 this is (8, 6, 24, 24); the
        // pressed state then moves it to y = 7 while the tile stays put.
        QRectF g((size.width() - glyphSize) / 2.0, (size.height() - glyphSize) / 2.0, glyphSize, glyphSize);
        if (v == Variant::Down) g.translate(0, 1);
        content(p, g, ColoursFor(v));
        return img;
    };
    // Rendered once and used three times: for the bare name, for _UP, and as the source that
    // Disabled turns grey.
    const QImage normal = render(Variant::Normal);
    g_pictures[name] = normal;
    g_pictures[name + QLatin1String("_UP")] = normal;
    g_pictures[name + QLatin1String("_OVER")] = render(Variant::Over);
    g_pictures[name + QLatin1String("_DOWN")] = render(Variant::Down);
    if (withSelect) g_pictures[name + QLatin1String("_SELECT")] = render(Variant::Select);
    g_pictures[name + QLatin1String("_DIS")] = Disabled(normal);
}

// The file is read here, once, and the returned painter owns the text. DockedFamily can therefore
// call it for several states with other colours without going back to the disk.
Content GlyphContent(const QString& glyph) {
    const QString svg = Glyph(glyph);
    return [svg](QPainter& p, const QRectF& r, const Colours& c) { DrawSvg(p, Substitute(svg, c), r); };
}

// For "auto" the template is drawn without substitution, so its colours are the same in all
// states. Any other word goes into the COLOR token as written and must be a colour that SVG
// understands.
Content SwatchContent(const QString& colour) {
    if (colour == QLatin1String("auto")) {
        const QString svg = Template(QStringLiteral("autocolor"));
        return [svg](QPainter& p, const QRectF& r, const Colours&) { DrawSvg(p, svg, r); };
    }
    const QString svg = Template(QStringLiteral("swatch"));
    return [svg, colour](QPainter& p, const QRectF& r, const Colours& c) {
        DrawSvg(p, Substitute(svg, c, {{QStringLiteral("COLOR"), colour}}), r);
    };
}

// The stroke width is fixed when the painter is made: level 3 gives 0.5 + 2.7 and the text "3.20".
// Colours are still put in at drawing time, so the line can turn white on a selected button.
Content WidthContent(int level) {
    const QString svg = Template(QStringLiteral("width"));
    // Level 1 is a hairline, level 10 a broad marker: 1.4 .. 9.5 units of 24.
    const QString w = QString::number(0.5 + 0.9 * level, 'f', 2);
    return [svg, w](QPainter& p, const QRectF& r, const Colours& c) {
        DrawSvg(p, Substitute(svg, c, {{QStringLiteral("WIDTH"), w}}), r);
    };
}

// Floating palette item: a round button, white at rest, accent when it is the current one.
void FloatingFamily(const QString& name, const Content& content, bool withDisabled) {
    const QSize size(36, 36);
    const auto render = [&](bool selected) {
        QImage img = Blank(size);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(selected ? Accent : QColor(Qt::white));
        p.setPen(selected ? QPen(Accent.darker(115), 1) : QPen(Rim, 1));
        p.drawEllipse(QRectF(1, 1, 34, 34));
        // The 22 px box with 7 px on either side is centred in the 36 px picture.
        content(p, QRectF(7, 7, 22, 22), ColoursFor(selected ? Variant::Select : Variant::Normal));
        return img;
    };
    g_pictures[name] = render(false);
    g_pictures[name + QLatin1String("_SELECT")] = render(true);
    // Made from the resting picture stored just above, so it has to come after that assignment.
    if (withDisabled) g_pictures[name + QLatin1String("_DIS")] = Disabled(g_pictures[name]);
}

// Selection shows as a thick accent ring and not as a filled button, and the swatch gets the plain
// colours both times, so the offered colour looks the same in either state.
void FloatingSwatch(const QString& name, const QString& colour) {
    const Content swatch = SwatchContent(colour);
    const auto render = [&](bool selected) {
        QImage img = Blank(QSize(36, 36));
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::white);
        p.setPen(selected ? QPen(Accent, 3) : QPen(Rim, 1));
        // The ellipse shrinks as the pen grows, which keeps the outer edge in place: 2 - 1.5 and 1
        // - 0.5 both give 0.5 px from the border.
        p.drawEllipse(selected ? QRectF(2, 2, 32, 32) : QRectF(1, 1, 34, 34));
        swatch(p, QRectF(4, 4, 28, 28), Colours());
        return img;
    };
    g_pictures[name] = render(false);
    g_pictures[name + QLatin1String("_SELECT")] = render(true);
}

void Centre(const QString& name, const QString& glyph, bool highlight) {
    QImage img = Blank(QSize(71, 71));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::white);
    p.setPen(QPen(Accent, 3));
    p.drawEllipse(QRectF(2, 2, 67, 67));
    const QRectF g(16.5, 16.5, 38, 38);
    // Drawn before the glyph so that it lies under it, 4 px lower.
    if (highlight) DrawSvg(p, Substitute(Glyph(QStringLiteral("highlight")), Colours()), g.translated(0, 4));
    DrawSvg(p, Substitute(Glyph(glyph), Colours()), g);
    g_pictures[name] = img;
}

void Arrow(const QString& name, const QString& dir, QSize size) {
    const QString svg = Glyph(QStringLiteral("chevron"));
    // Chevron is taken as pointing up and is turned clockwise. Any word other than up, right or
    // down counts as left.
    const qreal angle = dir == QLatin1String("up") ? 0 : dir == QLatin1String("right") ? 90 : dir == QLatin1String("down") ? 180 : 270;
    const auto render = [&](Variant v) {
        QImage img = Blank(size);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF tile = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(1, 1, -1, -1);
        DrawTile(p, tile, v, 3);
        const qreal s = qMin(size.width(), size.height()) - 1;
        // The origin moves to the middle before the rotation, so the glyph turns about its own
        // centre. The pressed nudge is part of this move and therefore goes down on screen
        // whatever the arrow's direction.
        p.translate(size.width() / 2.0, size.height() / 2.0 + (v == Variant::Down ? 1 : 0));
        p.rotate(angle);
        DrawSvg(p, Substitute(svg, ColoursFor(v)), QRectF(-s / 2, -s / 2, s, s));
        return img;
    };
    const QImage normal = render(Variant::Normal);
    g_pictures[name] = normal;
    g_pictures[name + QLatin1String("_UP")] = normal;
    g_pictures[name + QLatin1String("_OVER")] = render(Variant::Over);
    g_pictures[name + QLatin1String("_DOWN")] = render(Variant::Down);
    g_pictures[name + QLatin1String("_DIS")] = Disabled(normal);
}

// A single picture without states. The template is scaled to the given width and height, so their
// ratio should match the drawing.
void Logo(const QString& name, const QString& templ, QSize size) {
    QImage img = Blank(size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    DrawSvg(p, Substitute(Template(templ), Colours()), QRectF(QPointF(0, 0), QSizeF(size)));
    g_pictures[name] = img;
}

void Fail(int line, const QString& text) {
    std::fprintf(stderr, "artgen: manifest line %d: %s\n", line, qPrintable(text));
    std::exit(1);
}

void RunManifest() {
    const QStringList lines = ReadText(g_source + QLatin1String("/manifest.txt")).split(QLatin1Char('\n'));
    const QSize docked(40, 36);
    for (int i = 0; i < lines.size(); ++i) {
        // Trimming also removes the carriage return of a file with Windows line ends, which would
        // otherwise stick to the last word.
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString& kind = f[0];
        // `n` counts the kind word too, so "tool NAME GLYPH" needs 3. It has to run before the
        // fields are indexed.
        const auto need = [&](int n) {
            if (f.size() < n) Fail(i + 1, line);
        };
        if (kind == QLatin1String("tool")) {
            need(3);
            DockedFamily(f[1], docked, 24, GlyphContent(f[2]));
        } else if (kind == QLatin1String("swatch")) {
            need(3);
            DockedFamily(f[1], docked, 26, SwatchContent(f[2]));
        } else if (kind == QLatin1String("width")) {
            need(3);
            // The third word is a count: "width PEN 3" makes the families PEN1, PEN2 and PEN3. A
            // word that is not a number reads as 0 and makes none.
            for (int level = 1; level <= f[2].toInt(); ++level)
                DockedFamily(f[1] + QString::number(level), docked, 28, WidthContent(level));
        } else if (kind == QLatin1String("arrow")) {
            need(5);
            Arrow(f[1], f[2], QSize(f[3].toInt(), f[4].toInt()));
        } else if (kind == QLatin1String("float")) {
            need(3);
            FloatingFamily(f[1], GlyphContent(f[2]), true);
        } else if (kind == QLatin1String("floatswatch")) {
            need(3);
            FloatingSwatch(f[1], f[2]);
        } else if (kind == QLatin1String("floatwidth")) {
            need(3);
            FloatingFamily(f[1], WidthContent(f[2].toInt()), false);
        } else if (kind == QLatin1String("centre")) {
            need(3);
            Centre(f[1], f[2], f.size() > 3 && f[3] == QLatin1String("highlight"));
        } else if (kind == QLatin1String("logo")) {
            need(5);
            Logo(f[1], f[2], QSize(f[3].toInt(), f[4].toInt()));
        } else {
            Fail(i + 1, line);
        }
    }
}

void WriteOutput(const QString& out) {
    QDir().mkpath(out + QLatin1String("/png"));
    // The list grows under a temporary name. A picture that cannot be saved ends the run before
    // the previous list is touched.
    QFile qrc(out + QLatin1String("/toolbar_art.qrc.tmp"));
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::exit(1);
    QTextStream s(&qrc);
    s << "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/toolbar-art\">\n";
    for (const auto& [name, img] : g_pictures) {
        const QString file = QLatin1String("png/") + name + QLatin1String(".png");
        if (!img.save(out + QLatin1Char('/') + file, "PNG")) {
            std::fprintf(stderr, "artgen: cannot write %s\n", qPrintable(file));
            std::exit(1);
        }
        // The file path is relative to the list, while the alias drops the png folder, so programs
        // load ":/toolbar-art/NAME.png".
        s << "  <file alias=\"" << name << ".png\">" << file << "</file>\n";
    }
    s << "</qresource>\n</RCC>\n";
    s.flush();
    qrc.close();
    // QFile::rename does not replace an existing file, so the old list has to go first.
    QFile::remove(out + QLatin1String("/toolbar_art.qrc"));
    qrc.rename(out + QLatin1String("/toolbar_art.qrc"));
}

// Every picture on a light panel, ten to a row, enlarged twice, for a look at the set.
void WriteSheet(const QString& path) {
    const int cell = 80, cols = 10, scale = 2;
    // Rounds up, so a last row that is not full still gets its space: 43 pictures make 5 rows.
    const int rows = int((g_pictures.size() + cols - 1) / cols);
    QImage sheet(cols * (cell + 60), rows * (cell + 14), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0xEE, 0xF1, 0xF5));
    QPainter p(&sheet);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(9);
    p.setFont(font);
    int i = 0;
    for (const auto& [name, img] : g_pictures) {
        const int x = (i % cols) * (cell + 60), y = (i / cols) * (cell + 14);
        const QSize s = img.size() * scale;
        // Width and height are limited separately to 132 and 76. A 40x36 button is shown at 80x72,
        // while a 71x71 centre picture is squeezed to 132x76 on this sheet.
        p.drawImage(QRect(QPoint(x + 4, y + 4), s.boundedTo(QSize(cell + 52, cell - 4))), img);
        p.setPen(Qt::black);
        p.drawText(QPoint(x + 4, y + cell + 8), name);
        ++i;
    }
    p.end();
    sheet.save(path);
}

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while the application object is built, so this must come first.
    // With "offscreen" the tool runs on a build machine without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: chalkon_artgen <source folder> <output folder> [--sheet file.png]\n");
        return 2;
    }
    g_source = args[1];
    RunManifest();
    WriteOutput(args[2]);
    const int sheet = int(args.indexOf(QStringLiteral("--sheet")));
    // A trailing --sheet without a file name is ignored. The sheet comes last because it shows
    // what the manifest has put into g_pictures.
    if (sheet > 0 && sheet + 1 < args.size()) WriteSheet(args[sheet + 1]);
    return 0;
}
