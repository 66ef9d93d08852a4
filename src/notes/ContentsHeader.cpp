/*
 * Converts the header to and from its 480-byte record. Both directions spell out the offsets
 * separately, so a change in one must be made in the other too. The put and get helpers do no
 * bounds check and rely on the record already having its full size.
 */
#include "notes/ContentsHeader.h"

#include "notes/ProjectHeader.h"

#include <QtEndian>

#include <cstring>

namespace {

void putInt(QByteArray& rec, int offset, std::int32_t v) {
    qToLittleEndian<qint32>(v, rec.data() + offset);
}

// The bits go through a 64-bit integer so that the byte order can be set: 1.0 is 3FF0000000000000
// in hex and is stored with 3F as its last byte.
void putDouble(QByteArray& rec, int offset, double v) {
    quint64 bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    qToLittleEndian<quint64>(bits, rec.data() + offset);
}

std::int32_t getInt(const QByteArray& rec, int offset) { return qFromLittleEndian<qint32>(rec.constData() + offset); }

double getDouble(const QByteArray& rec, int offset) {
    const quint64 bits = qFromLittleEndian<quint64>(rec.constData() + offset);
    double v = 0.0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

} // namespace

QByteArray TContentsHeader::ToBytes() const {
    QByteArray rec(Size, '\0');
    rec[0] = char(ContentType);
    putDouble(rec, 80, SaveTime);
    putDouble(rec, 152, Duration);
    PutShortString(rec, 160, 20, Version);
    putInt(rec, 184, VideoWidth);
    putInt(rec, 188, VideoHeight);
    putInt(rec, 192, WindowWidth);
    putInt(rec, 196, WindowHeight);
    putInt(rec, 200, NoteColor);
    PutShortString(rec, 204, 255, LogoFile);
    putInt(rec, 460, LogoTrans);
    putInt(rec, 464, LogoPos);
    putInt(rec, 468, StartNote);
    putInt(rec, 472, LastObjectIndex);
    return rec;
}

TContentsHeader TContentsHeader::FromBytes(const QByteArray& bytes) {
    // Cutting and zero-padding to Size first makes every offset below readable. An input of 190
    // bytes leaves VideoHeight with only its two low bytes, and the integers after it 0.
    QByteArray rec = bytes.left(Size);
    rec.resize(Size, '\0');
    TContentsHeader h;
    h.ContentType = std::uint8_t(rec[0]);
    h.SaveTime = getDouble(rec, 80);
    h.Duration = getDouble(rec, 152);
    h.Version = GetShortString(rec, 160, 20);
    h.VideoWidth = getInt(rec, 184);
    h.VideoHeight = getInt(rec, 188);
    h.WindowWidth = getInt(rec, 192);
    h.WindowHeight = getInt(rec, 196);
    h.NoteColor = getInt(rec, 200);
    h.LogoFile = GetShortString(rec, 204, 255);
    h.LogoTrans = getInt(rec, 460);
    h.LogoPos = getInt(rec, 464);
    h.StartNote = getInt(rec, 468);
    h.LastObjectIndex = getInt(rec, 472);
    return h;
}
