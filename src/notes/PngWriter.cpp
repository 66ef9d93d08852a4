#include "notes/PngWriter.h"

#include <QFile>

#include <libdeflate.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

void put32(QByteArray& out, quint32 v) {
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 4);
}

// One chunk: length, type, data, CRC over type and data.
void chunk(QByteArray& out, const char type[4], const char* data, size_t size) {
    put32(out, quint32(size));
    const qsizetype typeAt = out.size();
    out.append(type, 4);
    if (size) out.append(data, qsizetype(size));
    const quint32 crc = libdeflate_crc32(0, out.constData() + typeAt, size + 4);
    put32(out, crc);
}

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

} // namespace

QByteArray EncodeNotePng(QImage picture, int level) {
    if (picture.isNull()) return {};
    if (picture.format() != QImage::Format_RGB32 && picture.format() != QImage::Format_ARGB32_Premultiplied &&
        picture.format() != QImage::Format_ARGB32)
        picture.convertTo(QImage::Format_RGB32);
    const int w = picture.width(), h = picture.height();
    const size_t stride = 1 + 3 * size_t(w);
    const size_t rawSize = stride * size_t(h);

    // The rows as PNG wants them (filter byte 0, then R, G, B) are made in place, in the
    // picture's own buffer: a packed row is shorter than a pixel row, and each pixel is read
    // before its bytes are written, so nothing is overwritten before it is read. This saves
    // a second page-sized buffer per worker (bits() copies only when the caller kept a copy).
    uchar* const bits = picture.bits();
    const size_t lineBytes = size_t(picture.bytesPerLine());
    for (int y = 0; y < h; ++y) {
        const uchar* line = bits + size_t(y) * lineBytes;
        quint8* o = bits + size_t(y) * stride;
        QRgb p;
        std::memcpy(&p, line, sizeof p); // before the filter byte may cover it
        *o++ = 0;
        for (int x = 0; x < w; ++x, o += 3) {
            if (x > 0) std::memcpy(&p, line + 4 * size_t(x), sizeof p);
            o[0] = quint8(p >> 16);
            o[1] = quint8(p >> 8);
            o[2] = quint8(p);
        }
    }
    const quint8* const raw = bits;

    std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(libdeflate_alloc_compressor(level));
    if (!compressor) return {};
    const size_t bound = libdeflate_zlib_compress_bound(compressor.get(), rawSize);
    std::unique_ptr<quint8[]> packed(new quint8[bound]);
    const size_t packedSize = libdeflate_zlib_compress(compressor.get(), raw, rawSize, packed.get(), bound);
    picture = QImage();
    if (packedSize == 0) return {};

    QByteArray out;
    out.reserve(qsizetype(packedSize) + 64);
    out.append("\x89PNG\r\n\x1a\n", 8);
    char ihdr[13];
    for (int i = 0; i < 4; ++i) {
        ihdr[i] = char(quint32(w) >> (24 - 8 * i));
        ihdr[4 + i] = char(quint32(h) >> (24 - 8 * i));
    }
    ihdr[8] = 8;  // bits per sample
    ihdr[9] = 2;  // truecolour
    ihdr[10] = 0; // deflate
    ihdr[11] = 0; // adaptive filtering (each row names its filter)
    ihdr[12] = 0; // no interlace
    chunk(out, "IHDR", ihdr, sizeof ihdr);
    chunk(out, "IDAT", reinterpret_cast<const char*>(packed.get()), packedSize);
    chunk(out, "IEND", nullptr, 0);
    return out;
}

bool WriteNotePng(QImage picture, const QString& path, QString* error) {
    const QByteArray bytes = EncodeNotePng(std::move(picture));
    if (bytes.isEmpty()) {
        if (error) *error = QStringLiteral("the picture is empty");
        return false;
    }
    // Written under a second name and renamed at the end, so a full disk never leaves a
    // truncated picture under the real name. No sync to the disk: these are copies made for
    // sharing (a batch export writes hundreds), and waiting for the disk on each one would
    // cost more than encoding it.
    const QString part = path + QStringLiteral(".part");
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()) {
        if (error) *error = file.errorString();
        file.close();
        QFile::remove(part);
        return false;
    }
    file.close();
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0) {
        if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(part);
        return false;
    }
    return true;
}
