// Generator of the paper pictures (BlackBoard, MusicNote, EnglishNote, ManuScript_j/_k, GraphNote).
//
// Qt cannot write GIF, so this tool writes PNG files and make_paper.sh turns them into
// few-colour GIFs with ImageMagick. Everything is drawn at 1920 x 1080 with pixel-aligned,
// non-antialiased rules so that the lines stay crisp on a full-HD page. The random texture of
// the blackboard uses a fixed seed: running the tool again gives the same pictures.
//
// Build and run: see make_paper.sh beside this file.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int W = 1920;
constexpr int H = 1080;

// Smooth value noise on a lattice of the given cell size, bicubic-ish (smoothstep) blend.
class ValueNoise {
public:
    ValueNoise(int cell, unsigned seed) : cell_(cell) {
        cols_ = W / cell + 3;
        rows_ = H / cell + 3;
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> d(-1.0, 1.0);
        v_.resize(size_t(cols_) * rows_);
        for (auto& x : v_) x = d(rng);
    }
    double at(double x, double y) const {
        const double gx = x / cell_, gy = y / cell_;
        const int ix = int(gx), iy = int(gy);
        const double fx = s(gx - ix), fy = s(gy - iy);
        auto g = [&](int cx, int cy) { return v_[size_t(cy) * cols_ + cx]; };
        const double a = g(ix, iy) + (g(ix + 1, iy) - g(ix, iy)) * fx;
        const double b = g(ix, iy + 1) + (g(ix + 1, iy + 1) - g(ix, iy + 1)) * fx;
        return a + (b - a) * fy;
    }

private:
    static double s(double t) { return t * t * (3 - 2 * t); }
    int cell_, cols_, rows_;
    std::vector<double> v_;
};

QImage blank(QColor c) {
    QImage img(W, H, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

void hline(QPainter& p, int x0, int x1, int y, int thick, QColor c) {
    p.fillRect(x0, y, x1 - x0, thick, c);
}
void vline(QPainter& p, int x, int y0, int y1, int thick, QColor c) {
    p.fillRect(x, y0, thick, y1 - y0, c);
}

// ---- Blackboard ----------------------------------------------------------------------------

QImage blackBoard() {
    QImage img = blank(QColor(30, 44, 37));
    const int frame = 46;      // wooden frame on three sides
    const int tray = 62;       // the bottom rail doubles as chalk tray
    const QRect board(frame, frame, W - 2 * frame, H - frame - tray);

    // Slate: a dark green-black with a slow mottle, faint eraser sweeps and the ghosts of old
    // writing. The light field is built in "shade steps" and quantised to a few close shades
    // with a 4 x 4 ordered dither: that gives the fine grain of real slate while the GIF keeps
    // a handful of colours and repeating patterns that compress well.
    QImage dust(W, H, QImage::Format_Grayscale8);
    dust.fill(0);
    {
        QPainter d(&dust);
        d.setRenderHint(QPainter::Antialiasing, true);
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        for (int i = 0; i < 8; ++i) {
            QPainterPath path;
            const double cx = board.left() + u(rng) * board.width();
            const double cy = board.top() + u(rng) * board.height();
            const double len = 300 + u(rng) * 500;
            const double bend = (u(rng) - 0.5) * 160;
            path.moveTo(cx - len / 2, cy);
            path.quadTo(cx, cy + bend, cx + len / 2, cy + (u(rng) - 0.5) * 60);
            const double w = 80 + u(rng) * 60;
            for (int k = 0; k < 6; ++k) { // nested strokes give a soft edge
                d.setPen(QPen(QColor(255, 255, 255, 20), w * (1.0 - k * 0.15), Qt::SolidLine,
                              Qt::RoundCap));
                d.drawPath(path);
            }
        }
        for (int i = 0; i < 7; ++i) { // ghosts of wiped-off writing
            QPainterPath path;
            double x = board.left() + 80 + u(rng) * (board.width() - 500);
            double y = board.top() + 60 + u(rng) * (board.height() - 160);
            path.moveTo(x, y);
            for (int k = 0; k < 10; ++k) {
                x += 16 + u(rng) * 28;
                path.quadTo(x - 10, y - 26 + u(rng) * 52, x, y + (u(rng) - 0.5) * 14);
            }
            d.setPen(QPen(QColor(255, 255, 255, 70), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            d.drawPath(path);
        }
    }
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    ValueNoise n1(300, 11), n2(120, 23), n3(40, 37);
    for (int y = board.top(); y <= board.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        const uchar* dl = dust.constScanLine(y);
        for (int x = board.left(); x <= board.right(); ++x) {
            const double mottle = 0.55 * n1.at(x, y) + 0.30 * n2.at(x, y) + 0.15 * n3.at(x, y);
            const double f = 2.0 + 1.6 * mottle + dl[x] / 255.0 * 3.2 + (bayer[y & 3][x & 3] + 0.5) / 16.0;
            const int k = std::clamp(int(std::floor(f)), 0, 5);
            line[x] = qRgb(26 + 3 * k, 40 + 4 * k, 33 + 3 * k);
        }
    }

    QPainter p(&img);
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // Chalk dust settles along the bottom of the board.
    std::uniform_int_distribution<int> dx(board.left(), board.right());
    for (int i = 0; i < 700; ++i) {
        const int x = dx(rng);
        const int y = board.bottom() - int(std::pow(u(rng), 2.5) * 80);
        p.fillRect(x, y, 1 + (u(rng) < 0.3), 1, QColor(78, 96, 86));
    }

    // Wooden frame: four mitred bars with grain running along each bar.
    ValueNoise grain(14, 71), knot(120, 83);
    auto wood = [&](double along, double across) {
        const double g = std::sin(across * 0.55 + 3.0 * knot.at(along * 0.7, across * 9)) +
                         0.6 * grain.at(along * 0.08, across * 2.2);
        const int k = std::clamp(int(std::floor((g + 1.6) * 1.25)), 0, 3); // 0..3
        static const QRgb shades[4] = {qRgb(112, 70, 36), qRgb(132, 86, 46), qRgb(150, 100, 56),
                                       qRgb(166, 114, 66)};
        return shades[k];
    };
    for (int y = 0; y < H; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < W; ++x) {
            const int dl = x, dr = W - 1 - x, dt = y, db = H - 1 - y;
            const bool inLeft = dl < frame, inRight = dr < frame, inTop = dt < frame,
                       inBottom = db < tray;
            if (!(inLeft || inRight || inTop || inBottom)) continue;
            // Mitre: each pixel belongs to the bar whose inner edge is nearest (relative depth).
            const double rl = inLeft ? double(dl) / frame : 9, rr = inRight ? double(dr) / frame : 9;
            const double rt = inTop ? double(dt) / frame : 9, rb = inBottom ? double(db) / tray : 9;
            const double m = std::min({rl, rr, rt, rb});
            QRgb c;
            if (m == rt || m == rb) c = wood(x, m == rt ? dt : db);
            else c = wood(y + 500, m == rl ? dl : dr);
            line[x] = c;
        }
    }
    // Bevels: light outer edge, dark inner edge, a shadow line onto the slate.
    p.setPen(Qt::NoPen);
    const QColor light(190, 140, 90), dark(78, 48, 24), shadow(14, 22, 18);
    hline(p, 0, W, 0, 3, light);
    vline(p, 0, 0, H, 3, light);
    hline(p, 0, W, H - 3, 3, dark);
    vline(p, W - 3, 0, H, 3, dark);
    hline(p, frame - 3, W - frame + 3, frame - 3, 3, dark);
    vline(p, frame - 3, frame - 3, H - tray + 3, 3, dark);
    vline(p, W - frame, frame - 3, H - tray + 3, 3, light);
    hline(p, frame - 3, W - frame + 3, H - tray, 3, light);
    hline(p, frame, W - frame, frame, 4, shadow);
    vline(p, frame, frame, H - tray, 4, shadow);
    // Tray lip: a darker groove along the bottom rail.
    hline(p, 3, W - 3, H - tray + 22, 2, dark);
    // A stick of chalk and a felt eraser lying in the tray.
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(QColor(236, 236, 228));
    p.drawRoundedRect(QRectF(W - 420, H - tray + 30, 86, 13), 6, 6);
    p.setBrush(QColor(248, 226, 120));
    p.drawRoundedRect(QRectF(W - 300, H - tray + 31, 54, 12), 6, 6);
    p.setBrush(QColor(60, 60, 66));
    p.drawRoundedRect(QRectF(W - 220, H - tray + 26, 150, 22), 4, 4);
    p.setBrush(QColor(176, 140, 96));
    p.drawRoundedRect(QRectF(W - 220, H - tray + 26, 150, 9), 3, 3);
    return img;
}

// ---- Ruled papers ---------------------------------------------------------------------------

QImage musicNote() {
    QImage img = blank(Qt::white);
    QPainter p(&img);
    const QColor ink(64, 64, 64);
    const int left = 96, right = W - 96, space = 18, pitch = 112, staves = 9;
    const int top = (H - ((staves - 1) * pitch + 4 * space)) / 2;
    for (int s = 0; s < staves; ++s) {
        const int y0 = top + s * pitch;
        for (int l = 0; l < 5; ++l) hline(p, left, right, y0 + l * space, 2, ink);
        vline(p, left, y0, y0 + 4 * space + 2, 2, ink);   // system start
        vline(p, right - 2, y0, y0 + 4 * space + 2, 2, ink); // end bar
    }
    return img;
}

QImage englishNote() {
    QImage img = blank(Qt::white);
    QPainter p(&img);
    const QColor blue(110, 150, 215), red(222, 80, 80);
    const int left = 80, right = W - 80, space = 20, pitch = 104, groups = 10;
    const int top = (H - ((groups - 1) * pitch + 3 * space)) / 2;
    for (int g = 0; g < groups; ++g) {
        const int y0 = top + g * pitch;
        hline(p, left, right, y0, 2, blue);                  // ascender line
        for (int x = left; x < right; x += 12)                // dashed x-height line
            hline(p, x, std::min(x + 7, right), y0 + space, 1, blue);
        hline(p, left, right, y0 + 2 * space, 2, red);       // base line
        hline(p, left, right, y0 + 3 * space, 2, blue);      // descender line
    }
    // Margin rule on the left, as in school exercise books.
    vline(p, left + 60, top - 20, top + (groups - 1) * pitch + 3 * space + 22, 1, red);
    return img;
}

// Korean manuscript paper: rows of squares read left to right, a narrow band between rows.
QImage manuScriptK() {
    QImage img = blank(Qt::white);
    QPainter p(&img);
    const QColor ink(58, 140, 92);
    const int cell = 40, band = 12, cols = 44, rows = 18;
    const int gw = cols * cell, gh = rows * cell + (rows - 1) * band;
    const int x0 = (W - gw) / 2, y0 = (H - gh) / 2;
    for (int r = 0; r < rows; ++r) {
        const int y = y0 + r * (cell + band);
        hline(p, x0, x0 + gw + 1, y, 2, ink);
        hline(p, x0, x0 + gw + 1, y + cell, 2, ink);
        for (int c = 0; c <= cols; ++c) vline(p, x0 + c * cell, y, y + cell, c % 10 == 0 ? 2 : 1, ink);
    }
    // Outer frame.
    p.setPen(Qt::NoPen);
    const int m = 10;
    hline(p, x0 - m, x0 + gw + m + 1, y0 - m, 3, ink);
    hline(p, x0 - m, x0 + gw + m + 1, y0 + gh + m, 3, ink);
    vline(p, x0 - m, y0 - m, y0 + gh + m + 3, 3, ink);
    vline(p, x0 + gw + m - 2, y0 - m, y0 + gh + m + 3, 3, ink);
    return img;
}

// Japanese manuscript paper: columns of squares read top to bottom, right to left, with the
// folding column in the middle carrying the fish-tail mark.
QImage manuScriptJ() {
    QImage img = blank(Qt::white);
    QPainter p(&img);
    const QColor ink(186, 72, 52);
    const int cell = 42, gap = 10, rows = 20, half = 14, centre = 64;
    const int colPitch = cell + gap;
    const int gw = 2 * (half * colPitch - gap) + 2 * gap + centre;
    const int gh = rows * cell;
    const int x0 = (W - gw) / 2, y0 = (H - gh) / 2;
    auto column = [&](int x) {
        vline(p, x, y0, y0 + gh + 1, 2, ink);
        vline(p, x + cell, y0, y0 + gh + 1, 2, ink);
        for (int r = 0; r <= rows; ++r) hline(p, x, x + cell, y0 + r * cell, r % 5 == 0 ? 2 : 1, ink);
    };
    for (int c = 0; c < half; ++c) column(x0 + c * colPitch);
    const int cx = x0 + half * colPitch - gap + gap;           // start of the centre column
    for (int c = 0; c < half; ++c) column(cx + centre + gap + c * colPitch);
    // Centre column: two rules and the fish-tail mark (two triangles meeting in a notch).
    vline(p, cx, y0, y0 + gh + 1, 2, ink);
    vline(p, cx + centre - 2, y0, y0 + gh + 1, 2, ink);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    const double my = y0 + gh / 2.0, l = cx + 2, r = cx + centre - 2, mid = cx + centre / 2.0;
    QPolygonF top{{l, my - 34}, {r, my - 34}, {r, my - 8}, {mid, my - 20}, {l, my - 8}};
    QPolygonF bottom{{l, my + 8}, {mid, my + 20}, {r, my + 8}, {r, my + 34}, {l, my + 34}};
    p.drawPolygon(top);
    p.drawPolygon(bottom);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Outer frame.
    const int m = 12;
    hline(p, x0 - m, x0 + gw + m, y0 - m, 3, ink);
    hline(p, x0 - m, x0 + gw + m, y0 + gh + m - 1, 3, ink);
    vline(p, x0 - m, y0 - m, y0 + gh + m + 2, 3, ink);
    vline(p, x0 + gw + m - 3, y0 - m, y0 + gh + m + 2, 3, ink);
    return img;
}

QImage graphNote() {
    QImage img = blank(Qt::white);
    QPainter p(&img);
    const QColor minor(196, 222, 208), major(112, 170, 140);
    const int step = 12;
    for (int x = 0; x < W; x += step) vline(p, x, 0, H, 1, (x / step) % 5 == 0 ? major : minor);
    for (int y = 0; y < H; y += step) hline(p, 0, W, y, 1, (y / step) % 5 == 0 ? major : minor);
    // Major lines drawn again so they cross the minor ones cleanly.
    for (int x = 0; x < W; x += 5 * step) vline(p, x, 0, H, 1, major);
    for (int y = 0; y < H; y += 5 * step) hline(p, 0, W, y, 1, major);
    return img;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    struct Item { const char* name; QImage (*make)(); };
    const Item items[] = {{"BlackBoard", blackBoard},   {"MusicNote", musicNote},
                          {"EnglishNote", englishNote}, {"ManuScript_k", manuScriptK},
                          {"ManuScript_j", manuScriptJ}, {"GraphNote", graphNote}};
    for (const auto& it : items) {
        const QString path = out + "/" + it.name + ".png";
        if (!it.make().save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
