// Renders the desktop's icons at build time: each SVG at every size a desktop picks from the
// hicolor theme when it does not scale the SVG itself (menus, file managers, task bars).
//
//   chalkon_icongen <icon root> <n>,<n>,... <category>=<file.svg>...
//
// Writes <icon root>/<n>x<n>/<category>/<name>.png for each size n. An SVG that does not
// parse or has nothing to draw stops the build.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QList<int> sizes;
    for (const QString& n : args.value(1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (const int v = n.toInt(); v > 0) sizes << v;
    if (args.size() < 3 || sizes.isEmpty()) {
        std::fprintf(stderr, "usage: chalkon_icongen <icon root> <n>,<n>,... <category>=<file.svg>...\n");
        return 2;
    }
    const QString root = args.first();
    for (const QString& arg : args.mid(2)) {
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        const QString category = arg.left(eq);
        const QString svg = arg.mid(eq + 1);
        QSvgRenderer renderer(svg);
        if (eq <= 0 || !renderer.isValid() || renderer.viewBoxF().isEmpty()) {
            std::fprintf(stderr, "chalkon_icongen: %s: not a drawable SVG\n", qPrintable(svg));
            return 1;
        }
        const QString name = QFileInfo(svg).completeBaseName();
        for (int n : sizes) {
            QImage image(n, n, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            renderer.render(&p, QRectF(0, 0, n, n));
            p.end();
            const QString dir = QStringLiteral("%1/%2x%2/%3").arg(root).arg(n).arg(category);
            const QString out = dir + QLatin1Char('/') + name + QStringLiteral(".png");
            if (!QDir().mkpath(dir) || !image.save(out, "PNG")) {
                std::fprintf(stderr, "chalkon_icongen: cannot write %s\n", qPrintable(out));
                return 1;
            }
        }
    }
    return 0;
}
