#include "base/Profiles.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>

namespace {

// Profiles are a few kilobytes; anything far larger is not one, and is not read into memory.
constexpr qint64 MaxProfileBytes = 1 << 20;
constexpr qint64 MaxFrameSide = 16384;
constexpr qint64 MaxFrameDuration = 1'000'000'000; // 100 s per frame

const QString VideoMajorType = QStringLiteral("73646976-0000-0010-8000-00aa00389b71");

QString NormalizedGuid(QStringView text) {
    QString g = text.trimmed().toString().toLower();
    if (g.startsWith(u'{') && g.endsWith(u'}')) g = g.mid(1, g.size() - 2);
    return g;
}

// An attribute that must be a number when present: nullopt when absent, false in `ok` when
// present but not a number.
std::optional<qint64> Number(const QXmlStreamAttributes& attrs, QLatin1String name, bool& ok) {
    for (const QXmlStreamAttribute& a : attrs) {
        if (a.name().compare(name, Qt::CaseInsensitive) != 0) continue;
        bool isNumber = false;
        const qint64 v = a.value().trimmed().toLongLong(&isNumber);
        if (!isNumber) {
            ok = false;
            return std::nullopt;
        }
        return v;
    }
    return std::nullopt;
}

QStringView Attribute(const QXmlStreamAttributes& attrs, QLatin1String name) {
    for (const QXmlStreamAttribute& a : attrs)
        if (a.name().compare(name, Qt::CaseInsensitive) == 0) return a.value();
    return {};
}

bool Is(const QXmlStreamReader& r, QLatin1String name) {
    return r.name().compare(name, Qt::CaseInsensitive) == 0;
}

struct TVideoStream {
    std::optional<qint64> rcRight, rcBottom, biWidth, biHeight, timePerFrame;
};

bool Parse(const QByteArray& data, bool& hasVideo, TVideoStream& video) {
    QXmlStreamReader r(data); // bytes: the reader honours a UTF-16 byte-order mark
    bool ok = true;
    bool sawRoot = false;
    int depth = 0;
    int videoDepth = 0; // depth of the video <streamconfig> being read, 0 when outside
    while (!r.atEnd() && ok) {
        r.readNext();
        if (r.isStartElement()) {
            ++depth;
            if (depth == 1) {
                if (!Is(r, QLatin1String("profile"))) return false;
                sawRoot = true;
                continue;
            }
            const QXmlStreamAttributes attrs = r.attributes();
            if (Is(r, QLatin1String("streamconfig"))) {
                const bool isVideo =
                    NormalizedGuid(Attribute(attrs, QLatin1String("majortype"))) ==
                    VideoMajorType;
                // The first video stream is the one recorded; later ones are not looked at.
                if (isVideo && !hasVideo && videoDepth == 0) {
                    hasVideo = true;
                    videoDepth = depth;
                }
            } else if (videoDepth != 0) {
                if (Is(r, QLatin1String("videoinfoheader"))) {
                    video.timePerFrame = Number(attrs, QLatin1String("avgtimeperframe"), ok);
                } else if (Is(r, QLatin1String("rcsource"))) {
                    video.rcRight = Number(attrs, QLatin1String("right"), ok);
                    video.rcBottom = Number(attrs, QLatin1String("bottom"), ok);
                } else if (Is(r, QLatin1String("bitmapinfoheader"))) {
                    video.biWidth = Number(attrs, QLatin1String("biwidth"), ok);
                    video.biHeight = Number(attrs, QLatin1String("biheight"), ok);
                }
            }
        } else if (r.isEndElement()) {
            if (depth == videoDepth) videoDepth = 0;
            --depth;
        }
    }
    return ok && sawRoot && !r.hasError();
}

} // namespace

bool ReadProfileVideo(const QString& path, TProfileVideo& out) {
    out = {};
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly)) return false;
    const QByteArray data = f.read(MaxProfileBytes + 1);
    if (data.size() > MaxProfileBytes) return false;

    bool hasVideo = false;
    TVideoStream v;
    if (!Parse(data, hasVideo, v)) return false;
    if (!hasVideo) return true;

    // The source rectangle is what is captured; a profile written without one still names
    // its frame in the bitmap header (a negative height there only means top-down rows).
    qint64 w = v.rcRight.value_or(0), h = v.rcBottom.value_or(0);
    if (w == 0 && h == 0) {
        w = v.biWidth.value_or(0);
        h = v.biHeight.value_or(0);
        if (h < 0 && h >= -MaxFrameSide) h = -h;
    }
    const qint64 d = v.timePerFrame.value_or(0);
    if (w < 1 || w > MaxFrameSide || h < 1 || h > MaxFrameSide) return false;
    if (d < 0 || d > MaxFrameDuration) return false;
    out.Width = int(w);
    out.Height = int(h);
    out.FrameDuration100ns = d;
    return true;
}

bool ReadProfileVideoSize(const QString& path, int& width, int& height) {
    TProfileVideo v;
    const bool ok = ReadProfileVideo(path, v);
    width = v.Width;
    height = v.Height;
    return ok;
}

int CompareProfileNames(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            // Compare the runs of digits by value: skip leading zeros, then longer is larger.
            qsizetype si = i, sj = j;
            while (si < a.size() && a[si] == u'0') ++si;
            while (sj < b.size() && b[sj] == u'0') ++sj;
            qsizetype ei = si, ej = sj;
            while (ei < a.size() && a[ei].isDigit()) ++ei;
            while (ej < b.size() && b[ej].isDigit()) ++ej;
            if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
            const int c = QStringView(a).mid(si, ei - si).compare(QStringView(b).mid(sj, ej - sj));
            if (c != 0) return c;
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a[i].toCaseFolded(), cb = b[j].toCaseFolded();
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    // Names equal but for case or leading zeros: a fixed order all the same.
    return a.compare(b);
}

QStringList ProfileFileNames(const QString& folder) {
    if (folder.isEmpty()) return {};
    // Profiles copied from elsewhere may be spelt ".PRX": they are profiles all the same.
    QStringList names;
    for (const QString& n : QDir(folder).entryList(QDir::Files))
        if (n.endsWith(QLatin1String(".prx"), Qt::CaseInsensitive)) names << n;
    std::sort(names.begin(), names.end(),
              [](const QString& x, const QString& y) { return CompareProfileNames(x, y) < 0; });
    return names;
}
