#include "draw/BmpFile.h"

#include "draw/PageMemory.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

template <class T>
T le(const uchar* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return qFromLittleEndian(v);
}

} // namespace

QImage ReadPlainBmp(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const qint64 size = file.size();
    uchar head[14 + 40];
    if (file.read(reinterpret_cast<char*>(head), sizeof head) != qint64(sizeof head)) return {};
    if (head[0] != 'B' || head[1] != 'M') return {};
    const quint32 offset = le<quint32>(head + 10);
    const quint32 infoSize = le<quint32>(head + 14);
    const qint32 width = le<qint32>(head + 18);
    const qint32 height = le<qint32>(head + 22);
    const quint16 planes = le<quint16>(head + 26);
    const quint16 bits = le<quint16>(head + 28);
    const quint32 compression = le<quint32>(head + 30);
    if (infoSize < 40 || planes != 1 || bits != 24 || compression != 0) return {};
    if (width <= 0 || height == 0 || height == std::numeric_limits<qint32>::min()) return {};
    const qint64 rows = height < 0 ? -qint64(height) : qint64(height);
    // Within Qt's own limit for a picture read from a file (256 MB of pixels); larger ones
    // go to Qt, which refuses them the same way.
    if (qint64(width) * rows * 4 > 256LL * 1024 * 1024) return {};
    const qint64 rowBytes = ((qint64(width) * 24 + 31) / 32) * 4;
    if (qint64(offset) < 14 + qint64(infoSize) || qint64(offset) + rowBytes * rows > size) return {};
    if (!file.seek(offset)) return {};

    QImage img = NewPageImage(width, int(rows), QImage::Format_RGB32);
    if (img.isNull()) return {};
    // The file's rows in blocks of about 256 KB, in file order (bottom-up unless the height
    // is negative): a small buffer, not a second copy of the picture.
    const qint64 perBlock = std::max<qint64>(1, (256 * 1024) / rowBytes);
    QByteArray block(perBlock * rowBytes, Qt::Uninitialized);
    for (qint64 done = 0; done < rows;) {
        const qint64 n = std::min(perBlock, rows - done);
        if (file.read(block.data(), n * rowBytes) != n * rowBytes) return {};
        for (qint64 i = 0; i < n; ++i) {
            const qint64 fileRow = done + i;
            const qint64 y = height > 0 ? rows - 1 - fileRow : fileRow;
            const uchar* src = reinterpret_cast<const uchar*>(block.constData()) + i * rowBytes;
            QRgb* dst = reinterpret_cast<QRgb*>(img.scanLine(int(y)));
            for (qint32 x = 0; x < width; ++x, src += 3)
                dst[x] = 0xFF000000u | (QRgb(src[2]) << 16) | (QRgb(src[1]) << 8) | src[0];
        }
        done += n;
    }
    return img;
}
